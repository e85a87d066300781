#pragma once
// An area sampler: reads a shaped rectangle of the liquid (total volume, deepest column) by
// asynchronous read-back, once at start and then periodically or on demand; and two adapters
// that forward its results as events.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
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

class RivoSimulation;

enum class CheckType : std::int32_t { Manually = 0, Once = 1, Continuously = 2 };

class RivoSampleArea : public engine::ComponentBase<RivoSampleArea>, public ISampleHandler {
 public:
  struct Settings {
    engine::Ref<RivoSimulation> simulation;
    engine::Vec3 size{1.0f, 0.0f, 1.0f};
    engine::gfx::TextureBinding shape;
    RivoChannel shapeChannel = RivoChannel::Alpha;
    bool center = true;
    CheckType check = CheckType::Continuously;
    float checkInterval = 1.0f;
  };

  RivoSampleArea() = default;
  /// Copies the configuration, not the readings, the pending request or the events.
  RivoSampleArea(const RivoSampleArea& other) : ComponentBase(other), ISampleHandler(other), settings(other.settings) {}

  void OnFrame() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.simulation); }

  RivoSimulation* Simulation() const;
  void SetSimulation(RivoSimulation* value);
  /// Extent in local x and z (y unused), local units.
  const engine::Vec3& Size() const { return settings.size; }
  void SetSize(const engine::Vec3& value) { settings.size = value; }
  /// Weight mask over the area (null: every column weighs 1).
  const engine::gfx::TextureBinding& Shape() const { return settings.shape; }
  void SetShape(const engine::gfx::TextureBinding& value) { settings.shape = value; }
  RivoChannel ShapeChannel() const { return settings.shapeChannel; }
  void SetShapeChannel(RivoChannel value) { settings.shapeChannel = value; }
  /// Centred on the node (else it starts there and extends along +x and +z).
  bool Center() const { return settings.center; }
  void SetCenter(bool value) { settings.center = value; }
  CheckType Check() const { return settings.check; }
  void SetCheck(CheckType value) { settings.check = value; }
  /// Seconds between reads for Continuously.
  float CheckInterval() const { return settings.checkInterval; }
  void SetCheckInterval(float value) { settings.checkInterval = value; }

  float TotalFluidDepth() const { return totalFluidDepth; }
  /// TotalFluidDepth x column separation x x column separation z, world units cubed.
  float TotalFluidVolume() const { return totalFluidVolume; }
  /// Grid pixel (column, row) of the deepest liquid read.
  const engine::IVec2& DeepestColumn() const { return deepestColumn; }
  float DeepestFluidDepth() const { return deepestFluidDepth; }
  const engine::Vec3& DeepestGroundPosition() const { return deepestGroundPosition; }
  const engine::Vec3& DeepestFluidPosition() const { return deepestFluidPosition; }
  bool Sampled() const { return sampled; }
  /// A read is due (true at creation, so every area reads once as soon as it can).
  bool Primed() const { return primed; }
  /// True while a request of this area is in flight.
  bool Pending() const { return static_cast<bool>(reader); }
  engine::Event<RivoSampleArea&>& OnSampled();

  /// Requests a read now unless one is pending; stays primed when no simulation covers it
  /// or the reader has no room this step.
  void CheckNow();
  void HandleSamples(RivoSimulation& simulation, const std::vector<engine::Color>& samples) override;
  engine::Bounds CalculateLocalBounds() const;

  Settings settings;

  static RivoSampleArea& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoSampleArea& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                const engine::Vec3& localScale);

 private:
  float totalFluidDepth = 0;
  float totalFluidVolume = 0;
  engine::IVec2 deepestColumn{0};
  float deepestFluidDepth = 0;
  engine::Vec3 deepestGroundPosition{0.0f};
  engine::Vec3 deepestFluidPosition{0.0f};
  bool sampled = false;
  std::unique_ptr<engine::Event<RivoSampleArea&>> onSampled;
  bool primed = true;
  float counter = 0;
  RivoReaderRef reader;
  engine::IntRect readerPixels;
};

/// Forwards the deepest point of the area on its object: ground position, then surface position.
class RivoSampleAreaDeepest : public engine::ComponentBase<RivoSampleAreaDeepest> {
 public:
  RivoSampleAreaDeepest() = default;
  // No configuration: the copy finds the area of its own object when enabled.
  RivoSampleAreaDeepest(const RivoSampleAreaDeepest& other) : ComponentBase(other) {}
  void OnEnable() override;
  void OnDisable() override;
  engine::Event<const engine::Vec3&>& OnDeepestGroundPosition();
  engine::Event<const engine::Vec3&>& OnDeepestSurfacePosition();
  void HandleSampled(RivoSampleArea& sampleArea);

 private:
  std::unique_ptr<engine::Event<const engine::Vec3&>> onDeepestGroundPosition;
  std::unique_ptr<engine::Event<const engine::Vec3&>> onDeepestSurfacePosition;
  engine::Ref<RivoSampleArea> cachedSampleArea;
  engine::ListenerId listener = 0;
};

/// Forwards the total volume of the area on its object.
class RivoSampleAreaVolume : public engine::ComponentBase<RivoSampleAreaVolume> {
 public:
  RivoSampleAreaVolume() = default;
  // No configuration: the copy finds the area of its own object when enabled.
  RivoSampleAreaVolume(const RivoSampleAreaVolume& other) : ComponentBase(other) {}
  void OnEnable() override;
  void OnDisable() override;
  engine::Event<float>& OnVolume();
  void HandleSampled(RivoSampleArea& sampleArea);

 private:
  std::unique_ptr<engine::Event<float>> onVolume;
  engine::Ref<RivoSampleArea> cachedSampleArea;
  engine::ListenerId listener = 0;
};

}  // namespace RIVO
