#pragma once
// A shaped, placed edit of the liquid: a rectangle (optionally with a shape texture and a
// height range) over the simulation grids that adds or removes liquid, pushes or damps it,
// adds or removes foam, or recolours it, once, continuously or on demand. Each application
// runs one pass per simulation under the footprint plus one copy pass per target texture;
// docs/fluid-modifiers.md is the contract of every mode.
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/gfx/material.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"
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
  RivoModifier() = default;
  /// Copies the settings; the copy has no listeners and is not registered.
  RivoModifier(const RivoModifier& other);
  ~RivoModifier() override;

  void OnEnable() override;
  void OnDisable() override;
  /// Applies a primed Once modifier (multiplier 1).
  void OnFrame() override;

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
  engine::Vec3 Size() const { return size; }
  void SetSize(const engine::Vec3& v) { size = v; }
  /// Shape mask sampled across the footprint; an empty binding is a full rectangle.
  const engine::gfx::TextureBinding& Shape() const { return shape; }
  void SetShape(const engine::gfx::TextureBinding& v) { shape = v; }
  RivoChannel ShapeChannel() const { return shapeChannel; }
  void SetShapeChannel(RivoChannel v) { shapeChannel = v; }
  /// True: footprint centred on the node; false: from the node towards +x, +z.
  bool Center() const { return center; }
  void SetCenter(bool v) { center = v; }
  ApplyType Apply() const { return apply; }
  void SetApply(ApplyType v) { apply = v; }
  ModeType Mode() const { return mode; }
  void SetMode(ModeType v) { mode = v; }
  float HeightMin() const { return heightMin; }
  void SetHeightMin(float v) { heightMin = v; }
  float HeightMax() const { return heightMax; }
  void SetHeightMax(float v) { heightMax = v; }
  /// Liquid added by the AddFluid modes (null: the pass keeps the values set last).
  RivoFluid* Fluid() const;
  void SetFluid(RivoFluid* value);
  /// Direction of the uniform force modes, degrees, from the node's forward.
  float Angle() const { return angle; }
  void SetAngle(float v) { angle = v; }
  /// Direction map of the AddForce modes (r, g: local x, z as value x 2 - 1).
  const engine::gfx::TextureBinding& Directions() const { return directions; }
  void SetDirections(const engine::gfx::TextureBinding& v) { directions = v; }
  /// Colour of ChangeColor, gamma space.
  engine::Color Color() const { return color; }
  void SetColor(const engine::Color& v) { color = v; }
  engine::Vec4 ColorChannels() const { return colorChannels; }
  void SetColorChannels(const engine::Vec4& v) { colorChannels = v; }
  /// 0 disables every effect; per second for Continuously.
  float Strength() const { return strength; }
  void SetStrength(float v) { strength = v; }
  bool MonitorFluidDepth() const { return monitorFluidDepth; }
  void SetMonitorFluidDepth(bool v) { monitorFluidDepth = v; }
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
  /// The enabled modifiers in enable order.
  static const std::list<RivoModifier*>& Instances();
  /// ApplyNow(delta) on every Continuously modifier enabled when the walk starts that is still
  /// enabled when its turn comes (callbacks may enable, disable or destroy modifiers).
  static void UpdateAllModifiers(float delta);

  /// A new object "Modifier" with a RivoModifier, in the active scene of runtime.
  static RivoModifier& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoModifier& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                              const engine::Vec3& localPosition, const engine::Quat& localRotation,
                              const engine::Vec3& localScale);

 private:
  void RunPass(RivoSimulation& simulation, const ModifierPass& pass, float multiplier,
               const engine::Mat4& modifierMatrix, const engine::Mat4& modifierInverse);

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
  bool primed = true;
  std::unique_ptr<engine::Event<float>> onApplied;
  std::unique_ptr<engine::Event<RivoSimulation*, float>> onFluidDepthDelta;
  std::unique_ptr<engine::Event<RivoSimulation*, float>> onFluidVolumeDelta;
  std::optional<std::list<RivoModifier*>::iterator> instanceNode;
};

}  // namespace RIVO
