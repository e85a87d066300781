#pragma once
// Recognises which configured fluid lies under the sample of its object: on every wet result
// the closest fluid within the thresholds (or none) is raised, and its per-fluid triggers fire.
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "game/fluid/rivo_fluid.h"

namespace RIVO {

class RivoSample;

class RivoSampleFluid : public engine::ComponentBase<RivoSampleFluid> {
 public:
  /// A per-fluid event; an entry without a fluid fires when no fluid qualified.
  struct Trigger {
    engine::Ref<RivoFluid> Fluid;
    engine::Event<> OnSampled;
  };

  struct Settings {
    std::vector<engine::Ref<RivoFluid>> fluids;
    float colorThreshold = 0.3f, emissionThreshold = 0.3f, smoothnessThreshold = 0.3f, metallicThreshold = 0.3f;
    float colorWeight = 1.0f, emissionWeight = 1.0f, smoothnessWeight = 1.0f, metallicWeight = 1.0f;
  };

  RivoSampleFluid() = default;
  /// Copies fluids, thresholds and weights; triggers keep their fluids but not their listeners.
  RivoSampleFluid(const RivoSampleFluid& other);
  void VisitReferences(engine::ReferenceVisitor& v) override;

  void OnEnable() override;
  void OnDisable() override;

  std::vector<engine::Ref<RivoFluid>>& Fluids() { return settings.fluids; }
  std::vector<Trigger>& Triggers() { return triggers; }
  float ColorThreshold() const { return settings.colorThreshold; }
  void SetColorThreshold(float v) { settings.colorThreshold = v; }
  float EmissionThreshold() const { return settings.emissionThreshold; }
  void SetEmissionThreshold(float v) { settings.emissionThreshold = v; }
  float SmoothnessThreshold() const { return settings.smoothnessThreshold; }
  void SetSmoothnessThreshold(float v) { settings.smoothnessThreshold = v; }
  float MetallicThreshold() const { return settings.metallicThreshold; }
  void SetMetallicThreshold(float v) { settings.metallicThreshold = v; }
  float ColorWeight() const { return settings.colorWeight; }
  void SetColorWeight(float v) { settings.colorWeight = v; }
  float EmissionWeight() const { return settings.emissionWeight; }
  void SetEmissionWeight(float v) { settings.emissionWeight = v; }
  float SmoothnessWeight() const { return settings.smoothnessWeight; }
  void SetSmoothnessWeight(float v) { settings.smoothnessWeight = v; }
  float MetallicWeight() const { return settings.metallicWeight; }
  void SetMetallicWeight(float v) { settings.metallicWeight = v; }

  /// Raised with the recognised fluid, or null when none qualified.
  engine::Event<RivoFluid*>& OnSampledFluid() { return onSampledFluid; }
  RivoFluid* LastSampledFluid() const { return lastSampledFluid.Get(); }

  /// Weighted distance between the fluid and the last reading of sample; infinity for a
  /// null fluid or one outside a threshold. The fluid's colour is compared in linear space,
  /// as the simulation stores it.
  float GetDistance(const RivoFluid* fluid, const RivoSample& sample) const;
  float GetDistance(const RivoFluid* fluid) const;
  void HandleSampled(RivoSample& sample);

  Settings settings;

 private:
  // Each trigger's fluid is configuration, its event is not: the copy constructor copies the
  // fluids (and VisitReferences declares them) but none of the listeners.
  std::vector<Trigger> triggers;
  engine::Event<RivoFluid*> onSampledFluid;
  engine::Ref<RivoSample> cachedSample;
  engine::ListenerId listener = 0;
  engine::Ref<RivoFluid> lastSampledFluid;
};

}  // namespace RIVO
