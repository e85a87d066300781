/*
 * Works out which of a list of fluids the liquid at a sample resembles most. While enabled it
 * listens to the RivoSample on the same object; each wet reading goes through HandleSampled, which
 * asks GetDistance for every candidate, keeps the nearest and then raises the general event and
 * the matching triggers. An infinite distance marks a candidate that is ruled out.
 */
#include "game/fluid_view/rivo_sample_fluid.h"

#include <cmath>
#include <limits>

#include "engine/core/scene_object.h"
#include "game/fluid/vx_helper.h"
#include "game/fluid_view/rivo_sample.h"

namespace RIVO {

RivoSampleFluid::RivoSampleFluid(const RivoSampleFluid& other) : ComponentBase(other), settings(other.settings) {
  // The copy takes over each trigger's fluid but starts with no listeners, so it does not call
  // those of the original.
  for (const Trigger& t : other.triggers) triggers.push_back(Trigger{t.Fluid, {}});
}

void RivoSampleFluid::VisitReferences(engine::ReferenceVisitor& v) {
  v(settings.fluids);
  for (Trigger& t : triggers) v(t.Fluid);
}

void RivoSampleFluid::OnEnable() {
  RivoSample* sample = GetComponent<RivoSample>();
  if (sample == nullptr) return;
  cachedSample = sample->HandleAs<RivoSample>();
  const auto self = HandleAs<RivoSampleFluid>();
  listener = sample->OnSampled().AddListener([self](RivoSample& s) {
    if (RivoSampleFluid* f = self.Get()) f->HandleSampled(s);
  });
}

void RivoSampleFluid::OnDisable() {
  if (RivoSample* sample = cachedSample.Get()) sample->OnSampled().RemoveListener(listener);
  listener = 0;
}

float RivoSampleFluid::GetDistance(const RivoFluid* fluid) const {
  const RivoSample* sample = cachedSample.Get();
  if (sample == nullptr) return std::numeric_limits<float>::infinity();
  return GetDistance(fluid, *sample);
}

float RivoSampleFluid::GetDistance(const RivoFluid* fluid, const RivoSample& sample) const {
  constexpr float kNever = std::numeric_limits<float>::infinity();
  if (fluid == nullptr) return kNever;
  // The fluid's colour is converted to linear before it is compared with the sampled one.
  const engine::Color c = VX::Common::VxHelper::ToLinear(fluid->Color());
  const engine::Color s = sample.FluidColor();
  const float dr = std::fabs(c.r - s.r);
  const float dg = std::fabs(c.g - s.g);
  const float db = std::fabs(c.b - s.b);
  const float da = std::fabs(c.a - s.a);
  const float de = std::fabs(fluid->Emission() - sample.FluidEmission());
  const float ds = std::fabs(fluid->Smoothness() - sample.FluidSmoothness());
  const float dm = std::fabs(fluid->Metallic() - sample.FluidMetallic());
  if (!(da < settings.colorThreshold) || !(db < settings.colorThreshold) || !(dg < settings.colorThreshold) || !(dr <= settings.colorThreshold)) return kNever;
  // The negated form also rejects a difference that is not a number.
  if (!(de <= settings.emissionThreshold) || !(ds <= settings.smoothnessThreshold) || !(dm <= settings.metallicThreshold)) return kNever;
  // Smaller means more alike. A red difference of 0.1 at weight 1 plus an emission difference of
  // 0.2 at weight 0.5 gives 0.2.
  return (dr + dg + db + da) * settings.colorWeight + de * settings.emissionWeight + ds * settings.smoothnessWeight + dm * settings.metallicWeight;
}

void RivoSampleFluid::HandleSampled(RivoSample& sample) {
  RivoFluid* best = nullptr;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (const engine::Ref<RivoFluid>& ref : settings.fluids) {
    RivoFluid* fluid = ref.Get();
    const float d = GetDistance(fluid, sample);
    // The strict comparison leaves out infinite distances and lets the earlier fluid in the list
    // win a tie.
    if (d < bestDistance) {
      bestDistance = d;
      best = fluid;
    }
  }
  lastSampledFluid = best != nullptr ? best->HandleAs<RivoFluid>() : engine::Ref<RivoFluid>{};
  // The argument is null when no candidate passed the thresholds; triggers whose own fluid is null
  // then fire as well.
  onSampledFluid.Invoke(best);
  for (Trigger& t : triggers) {
    if (t.Fluid.Get() == best) t.OnSampled.Invoke();
  }
}

}  // namespace RIVO
