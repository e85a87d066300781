#pragma once
// Triggers: every frame they test a condition on a sampler's latest result and raise OnMet
// when it becomes true and OnUnmet when it becomes false. They start unmet.
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/math/types.h"

namespace engine {
class NodeTransform;
class Runtime;
}  // namespace engine

namespace RIVO {

class RivoSample;
class RivoSampleArea;

class RivoTrigger : public engine::ComponentBase<RivoTrigger> {
 public:
  enum class CriteriaType : std::int32_t {
    FluidDepthAbove = 0,
    FluidDepthBelow = 1,
    FluidHeightAbovePosition = 10,
    FluidHeightBelowPosition = 11,
  };

  struct Settings {
    engine::Ref<RivoSample> sample;
    CriteriaType criteria = CriteriaType::FluidDepthAbove;
    float depth = 1.0f;
  };

  RivoTrigger() = default;
  /// Copies the configuration; the copy starts unmet without listeners.
  RivoTrigger(const RivoTrigger& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.sample); }

  /// Takes the first sample of the object or its children when none is set.
  void OnFirstFrame() override;
  void OnFrame() override;

  RivoSample* Sample() const;
  void SetSample(RivoSample* value);
  CriteriaType Criteria() const { return settings.criteria; }
  void SetCriteria(CriteriaType value) { settings.criteria = value; }
  /// Depth compared by the depth criteria, world units.
  float Depth() const { return settings.depth; }
  void SetDepth(float value) { settings.depth = value; }
  bool Met() const { return met; }
  engine::Event<>& OnMet() { return onMet; }
  engine::Event<>& OnUnmet() { return onUnmet; }

  /// sample = the first RivoSample on the object or its children.
  void ResetSample();
  /// Recomputes the criterion and raises OnMet / OnUnmet when it changed.
  void UpdateCriteria();
  /// False without a sample or before its first result.
  bool CalculateCriteriaMet() const;

  static RivoTrigger& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoTrigger& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                             const engine::Vec3& localPosition, const engine::Quat& localRotation,
                             const engine::Vec3& localScale);

  Settings settings;

 private:
  bool met = false;
  engine::Event<> onMet;
  engine::Event<> onUnmet;
};

class RivoTriggerArea : public engine::ComponentBase<RivoTriggerArea> {
 public:
  enum class CriteriaType : std::int32_t {
    TotalFluidVolumeAbove = 0,
    TotalFluidVolumeBelow = 1,
    TotalFluidVolumeWithin = 2,
  };

  struct Settings {
    engine::Ref<RivoSampleArea> sampleArea;
    CriteriaType criteria = CriteriaType::TotalFluidVolumeAbove;
    float volumeMin = 1.0f;
    float volumeMax = 1.0f;
  };

  RivoTriggerArea() = default;
  /// Copies the configuration; the copy starts unmet without listeners.
  RivoTriggerArea(const RivoTriggerArea& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.sampleArea); }

  /// Takes the first area of the object or its children when none is set.
  void OnFirstFrame() override;
  void OnFrame() override;

  RivoSampleArea* SampleArea() const;
  void SetSampleArea(RivoSampleArea* value);
  CriteriaType Criteria() const { return settings.criteria; }
  void SetCriteria(CriteriaType value) { settings.criteria = value; }
  /// Volume bounds, world units cubed; Above and Below compare with VolumeMin only.
  float VolumeMin() const { return settings.volumeMin; }
  void SetVolumeMin(float value) { settings.volumeMin = value; }
  float VolumeMax() const { return settings.volumeMax; }
  void SetVolumeMax(float value) { settings.volumeMax = value; }
  bool Met() const { return met; }
  engine::Event<>& OnMet() { return onMet; }
  engine::Event<>& OnUnmet() { return onUnmet; }

  void ResetSampleArea();
  void UpdateCriteria();
  /// False without an area or before its first result.
  bool CalculateCriteriaMet() const;

  static RivoTriggerArea& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoTriggerArea& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                 const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                 const engine::Vec3& localScale);

  Settings settings;

 private:
  bool met = false;
  engine::Event<> onMet;
  engine::Event<> onUnmet;
};

}  // namespace RIVO
