/*
 * Turns fluid readings into events: one component watches a single sample, the other the total
 * volume of a sample area. Both work alike: the first frame fills an unset source from the
 * object's children, and every frame evaluates the chosen criteria and passes the result to a
 * shared helper, which raises an event on a change. The components read what the sampler last
 * measured and do not start a measurement themselves.
 */
#include "game/fluid_view/rivo_trigger.h"

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid/vx_helper.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/fluid_view/rivo_sample_area.h"

namespace RIVO {

// Moves `met` to `now` and raises the matching event when it changed.
namespace {
// Results of false, true, true, false, starting from false, raise onMet once and onUnmet once. The
// state is stored before the event goes out, so a listener that evaluates the criteria again with
// the same result does not raise it a second time.
void Update(bool now, bool& met, engine::Event<>& onMet, engine::Event<>& onUnmet) {
  if (now == met) return;
  met = now;
  if (met) onMet.Invoke();
  else onUnmet.Invoke();
}
}  // namespace

// --- RivoTrigger ---------------------------------------------------------------------------

void RivoTrigger::OnFirstFrame() {
  // A sample set beforehand is kept. The search happens here once, so clearing the sample later
  // leaves the trigger without one until SetSample or ResetSample is called.
  if (!settings.sample) ResetSample();
}

void RivoTrigger::OnFrame() { UpdateCriteria(); }

RivoSample* RivoTrigger::Sample() const { return settings.sample.Get(); }

void RivoTrigger::SetSample(RivoSample* value) {
  settings.sample = value != nullptr ? value->HandleAs<RivoSample>() : engine::Ref<RivoSample>{};
}

// Replaces the present sample even when the search finds none, which leaves it empty.
void RivoTrigger::ResetSample() { SetSample(Object().GetComponentInChildren<RivoSample>(true)); }

void RivoTrigger::UpdateCriteria() { Update(CalculateCriteriaMet(), met, onMet, onUnmet); }

bool RivoTrigger::CalculateCriteriaMet() const {
  const RivoSample* s = settings.sample.Get();
  // No reading counts as not met for the "below" criteria too, so a missing sample is not taken
  // for dry ground. Losing the sample while met raises onUnmet.
  if (s == nullptr || !s->Sampled()) return false;
  switch (settings.criteria) {
    // The comparisons are strict: with depth 0.5, a reading of exactly 0.5 meets neither this
    // criterion nor the next.
    case CriteriaType::FluidDepthAbove: return s->FluidDepth() > settings.depth;
    case CriteriaType::FluidDepthBelow: return s->FluidDepth() < settings.depth;
    // Compares with the height of the trigger's own node, not the sampler's, so moving the trigger
    // moves the threshold.
    case CriteriaType::FluidHeightAbovePosition: return s->FluidHeight() > Transform().Position().y;
    case CriteriaType::FluidHeightBelowPosition: return s->FluidHeight() < Transform().Position().y;
  }
  return false;
}

RivoTrigger& RivoTrigger::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoTrigger& RivoTrigger::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                 const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                 const engine::Vec3& localScale) {
  engine::SceneObject& object = VX::Common::VxHelper::CreateSceneObject(runtime, "Trigger", layer, parent,
                                                                        localPosition, localRotation, localScale);
  // The new object has no sample yet: add one as a child before the first frame, or call
  // SetSample.
  return object.AddComponent<RivoTrigger>();
}

// --- RivoTriggerArea -----------------------------------------------------------------------

void RivoTriggerArea::OnFirstFrame() {
  if (!settings.sampleArea) ResetSampleArea();
}

void RivoTriggerArea::OnFrame() { UpdateCriteria(); }

RivoSampleArea* RivoTriggerArea::SampleArea() const { return settings.sampleArea.Get(); }

void RivoTriggerArea::SetSampleArea(RivoSampleArea* value) {
  settings.sampleArea = value != nullptr ? value->HandleAs<RivoSampleArea>() : engine::Ref<RivoSampleArea>{};
}

void RivoTriggerArea::ResetSampleArea() { SetSampleArea(Object().GetComponentInChildren<RivoSampleArea>(true)); }

void RivoTriggerArea::UpdateCriteria() { Update(CalculateCriteriaMet(), met, onMet, onUnmet); }

bool RivoTriggerArea::CalculateCriteriaMet() const {
  const RivoSampleArea* a = settings.sampleArea.Get();
  if (a == nullptr || !a->Sampled()) return false;
  const float volume = a->TotalFluidVolume();
  switch (settings.criteria) {
    // volumeMin is the threshold for both "above" and "below"; volumeMax matters for "within"
    // alone.
    case CriteriaType::TotalFluidVolumeAbove: return volume > settings.volumeMin;
    case CriteriaType::TotalFluidVolumeBelow: return volume < settings.volumeMin;
    // Both ends count: with 2 and 5, volumes of 2 and 5 are within. A volumeMax under volumeMin
    // can't be met.
    case CriteriaType::TotalFluidVolumeWithin: return settings.volumeMin <= volume && volume <= settings.volumeMax;
  }
  return false;
}

RivoTriggerArea& RivoTriggerArea::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoTriggerArea& RivoTriggerArea::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                         const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                         const engine::Vec3& localScale) {
  engine::SceneObject& object = VX::Common::VxHelper::CreateSceneObject(runtime, "Trigger Area", layer, parent,
                                                                        localPosition, localRotation, localScale);
  return object.AddComponent<RivoTriggerArea>();
}

}  // namespace RIVO
