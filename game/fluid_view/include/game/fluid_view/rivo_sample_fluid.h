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

  RivoSampleFluid() = default;
  /// Copies fluids, thresholds and weights; triggers keep their fluids but not their listeners.
  RivoSampleFluid(const RivoSampleFluid& other);

  void OnEnable() override;
  void OnDisable() override;

  std::vector<engine::Ref<RivoFluid>>& Fluids() { return fluids; }
  std::vector<Trigger>& Triggers() { return triggers; }
  float ColorThreshold() const { return colorThreshold; }
  void SetColorThreshold(float v) { colorThreshold = v; }
  float EmissionThreshold() const { return emissionThreshold; }
  void SetEmissionThreshold(float v) { emissionThreshold = v; }
  float SmoothnessThreshold() const { return smoothnessThreshold; }
  void SetSmoothnessThreshold(float v) { smoothnessThreshold = v; }
  float MetallicThreshold() const { return metallicThreshold; }
  void SetMetallicThreshold(float v) { metallicThreshold = v; }
  float ColorWeight() const { return colorWeight; }
  void SetColorWeight(float v) { colorWeight = v; }
  float EmissionWeight() const { return emissionWeight; }
  void SetEmissionWeight(float v) { emissionWeight = v; }
  float SmoothnessWeight() const { return smoothnessWeight; }
  void SetSmoothnessWeight(float v) { smoothnessWeight = v; }
  float MetallicWeight() const { return metallicWeight; }
  void SetMetallicWeight(float v) { metallicWeight = v; }

  /// Raised with the recognised fluid, or null when none qualified.
  engine::Event<RivoFluid*>& OnSampledFluid() { return onSampledFluid; }
  RivoFluid* LastSampledFluid() const { return lastSampledFluid.Get(); }

  /// Weighted distance between the fluid and the last reading of sample; infinity for a
  /// null fluid or one outside a threshold. The fluid's colour is compared in linear space,
  /// as the simulation stores it.
  float GetDistance(const RivoFluid* fluid, const RivoSample& sample) const;
  float GetDistance(const RivoFluid* fluid) const;
  void HandleSampled(RivoSample& sample);

 private:
  std::vector<engine::Ref<RivoFluid>> fluids;
  std::vector<Trigger> triggers;
  float colorThreshold = 0.3f, emissionThreshold = 0.3f, smoothnessThreshold = 0.3f, metallicThreshold = 0.3f;
  float colorWeight = 1.0f, emissionWeight = 1.0f, smoothnessWeight = 1.0f, metallicWeight = 1.0f;
  engine::Event<RivoFluid*> onSampledFluid;
  engine::Ref<RivoSample> cachedSample;
  engine::ListenerId listener = 0;
  engine::Ref<RivoFluid> lastSampledFluid;
};

}  // namespace RIVO
