#pragma once
// A shaped, placed edit of the liquid: a rectangle (optionally with a shape texture and a
// height range) over the simulation grids that adds or removes liquid, pushes or damps it,
// adds or removes foam, or recolours it, once, continuously or on demand. Each application
// runs one pass per simulation under the footprint plus one copy pass per target texture;
// docs/fluid-modifiers.md is the contract of every mode.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/gfx/material.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"
#include "game/fluid/rivo_context.h"
#include "game/fluid/rivo_reader.h"
#include "game/fluid/rivo_types.h"

namespace engine {
class NodeTransform;
class Runtime;
}  // namespace engine

namespace RIVO {

class RivoFluid;
class RivoSimulation;

enum class ApplyType : std::int32_t { Manually = 0, Once = 1, Continuously = 2 };

enum class ModeType : std::int32_t {
  AddFluid = 10,
  AddFluidClip = 11,
  AddFluidClipInv = 12,
  AddFluidBelow = 13,
  RemoveFluid = 20,
  RemoveFluidClip = 21,
  RemoveFluidAbove = 22,
  RemoveFluidAboveClip = 23,
  AddForce = 30,
  AddForceUniform = 31,
  DampenForce = 40,
  AddFoam = 50,
  AddFoamMax = 51,
  RemoveFoam = 60,
  ChangeColor = 70,
  RangeAddForce = 130,
  RangeAddForceUniform = 131,
  RangeDampenForce = 140,
  RangeAddFoam = 150,
  RangeAddFoamMax = 151,
  RangeRemoveFoam = 160,
  RangeChangeColor = 170,
};

/// The data texture a mode's pass writes (C, D, E, F together for the AddFluid modes).
enum class ModifierTarget : std::int32_t { None, Fluid, DepthC, OutflowB, ColorD, FoamF };

/// What a mode runs: shader path, pass, target, whether the multiplier scales the strength.
struct ModifierPass {
  const char* shader = nullptr;  ///< null: the mode runs no pass
  int pass = 0;
  ModifierTarget target = ModifierTarget::None;
  bool scaled = true;
};
/// The table row of mode (a value outside the enumeration runs nothing).
ModifierPass ModifierPassOf(ModeType mode);

class RivoModifier : public engine::ComponentBase<RivoModifier>, public ISampleHandler {
 public:
  /// The configuration (what a builder sets and a copy carries); the accessors read and write it.
  struct Settings {
    engine::Vec3 size{1, 0, 1};
    engine::gfx::TextureBinding shape;
    RivoChannel shapeChannel = RivoChannel::Alpha;
    bool center = true;
    ApplyType apply = ApplyType::Continuously;
    ModeType mode = static_cast<ModeType>(0);
    float heightMin = 0;
    float heightMax = 1;
    engine::Ref<RivoFluid> fluid;
    float angle = 0;
    engine::gfx::TextureBinding directions;
    engine::Color color{1, 1, 1, 1};
    engine::Vec4 colorChannels{1, 1, 1, 1};
    float strength = 1;
    bool monitorFluidDepth = false;
  };

  RivoModifier() = default;
  /// Copies the settings; the copy has no listeners, is not registered and is primed.
  RivoModifier(const RivoModifier& other) : ComponentBase(other), ISampleHandler(other), settings(other.settings) {}
  ~RivoModifier() override;

  void OnEnable() override;
  void OnDisable() override;
  /// Applies a primed Once modifier (multiplier 1).
  void OnFrame() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.fluid); }

  /// ApplyNow(1).
  void ApplyNow() { ApplyNow(1.0f); }
  /// Edits every activated simulation under the footprint with strength x multiplier, then
  /// raises OnApplied(multiplier). Nothing at all (no event) when multiplier <= 0 or strength 0.
  void ApplyNow(float multiplier);
  /// Measuring on and the mode adds or removes fluid.
  bool CheckMonitorFluidDepth() const;
  /// The local box of the footprint: height range only with useRange and a range mode.
  engine::Bounds CalculateLocalBounds(bool useRange = true) const;
  /// The unit square (0..1 in x and z) onto the footprint in world space.
  engine::Mat4 CalculateModifierMatrix() const;
  /// World to the modifier's local space with heightMin..heightMax onto -1..1 (height 0
  /// everywhere when heightMin equals heightMax).
  engine::Mat4 CalculateModifierInverse() const;
  /// "_ModifierAngle" of the uniform force modes: Angle minus the node's heading, radians.
  float CalculateUniformAngle() const;
  /// The depth measurement: 2N colours, the first N before and the last N after the edit.
  void HandleSamples(RivoSimulation& simulation, const std::vector<engine::Color>& samples) override;

  bool AddsFluid() const;
  bool RemovesFluid() const;
  bool HasRange() const;

  // --- settings ------------------------------------------------------------------------
  /// Footprint in local units (x, z).
  engine::Vec3 Size() const { return settings.size; }
  void SetSize(const engine::Vec3& v) { settings.size = v; }
  /// Shape mask sampled across the footprint; an empty binding is a full rectangle.
  const engine::gfx::TextureBinding& Shape() const { return settings.shape; }
  void SetShape(const engine::gfx::TextureBinding& v) { settings.shape = v; }
  RivoChannel ShapeChannel() const { return settings.shapeChannel; }
  void SetShapeChannel(RivoChannel v) { settings.shapeChannel = v; }
  /// True: footprint centred on the node; false: from the node towards +x, +z.
  bool Center() const { return settings.center; }
  void SetCenter(bool v) { settings.center = v; }
  ApplyType Apply() const { return settings.apply; }
  void SetApply(ApplyType v) { settings.apply = v; }
  ModeType Mode() const { return settings.mode; }
  void SetMode(ModeType v) { settings.mode = v; }
  float HeightMin() const { return settings.heightMin; }
  void SetHeightMin(float v) { settings.heightMin = v; }
  float HeightMax() const { return settings.heightMax; }
  void SetHeightMax(float v) { settings.heightMax = v; }
  /// Liquid added by the AddFluid modes (null: the pass keeps the values set last).
  RivoFluid* Fluid() const;
  void SetFluid(RivoFluid* value);
  /// Direction of the uniform force modes, degrees, from the node's forward.
  float Angle() const { return settings.angle; }
  void SetAngle(float v) { settings.angle = v; }
  /// Direction map of the AddForce modes (r, g: local x, z as value x 2 - 1).
  const engine::gfx::TextureBinding& Directions() const { return settings.directions; }
  void SetDirections(const engine::gfx::TextureBinding& v) { settings.directions = v; }
  /// Colour of ChangeColor, gamma space.
  engine::Color Color() const { return settings.color; }
  void SetColor(const engine::Color& v) { settings.color = v; }
  engine::Vec4 ColorChannels() const { return settings.colorChannels; }
  void SetColorChannels(const engine::Vec4& v) { settings.colorChannels = v; }
  /// 0 disables every effect; per second for Continuously.
  float Strength() const { return settings.strength; }
  void SetStrength(float v) { settings.strength = v; }
  bool MonitorFluidDepth() const { return settings.monitorFluidDepth; }
  void SetMonitorFluidDepth(bool v) { settings.monitorFluidDepth = v; }
  /// A Once modifier that still has to apply.
  bool Primed() const { return primed; }
  void SetPrimed(bool v) { primed = v; }

  // --- events (created on first access) -----------------------------------------------
  /// After every application, with the multiplier.
  engine::Event<float>& OnApplied();
  /// Summed depth change under the footprint, per simulation, when the read-back arrives.
  engine::Event<RivoSimulation*, float>& OnFluidDepthDelta();
  /// The same as a volume (depth x column area).
  engine::Event<RivoSimulation*, float>& OnFluidVolumeDelta();

  // --- registry ------------------------------------------------------------------------
  /// The enabled modifiers of runtime in enable order.
  static const RivoRegistry<RivoModifier>& Instances(engine::Runtime& runtime);
  /// Those of the current runtime (empty without one).
  static const RivoRegistry<RivoModifier>& Instances();
  /// ApplyNow(delta) on every Continuously modifier of runtime enabled when the walk starts
  /// that is still enabled when its turn comes (callbacks may enable, disable or destroy
  /// modifiers); a modifier whose listeners throw is logged and the others still apply. The
  /// "modifiers" step hook (AfterTransport) that the first enabled modifier adds.
  static void UpdateAllModifiers(engine::Runtime& runtime, float delta);
  /// The same in the current runtime.
  static void UpdateAllModifiers(float delta);

  Settings settings;

  /// A new object "Modifier" with a RivoModifier, in the active scene of runtime.
  static RivoModifier& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoModifier& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                              const engine::Vec3& localPosition, const engine::Quat& localRotation,
                              const engine::Vec3& localScale);

 private:
  void RunPass(RivoSimulation& simulation, const ModifierPass& pass, float multiplier,
               const engine::Mat4& modifierMatrix, const engine::Mat4& modifierInverse);

  bool primed = true;
  std::unique_ptr<engine::Event<float>> onApplied;
  std::unique_ptr<engine::Event<RivoSimulation*, float>> onFluidDepthDelta;
  std::unique_ptr<engine::Event<RivoSimulation*, float>> onFluidVolumeDelta;
  RivoRegistry<RivoModifier>* registry = nullptr;  // where it is registered while enabled
};

}  // namespace RIVO
