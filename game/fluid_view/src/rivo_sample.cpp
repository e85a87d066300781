/*
 * Measures the liquid at one point of the scene. Enabled samples sit in a registry per runtime,
 * and a hook that runs after each simulation step walks it: UpdateAllSamples finds the simulation
 * for each sample's position and hands the sample to RivoReader as the receiver. The answer
 * arrives in HandleSamples, which stores the values and raises OnSampled or OnSampledNothing. A
 * sample with no simulation to read is cleared instead.
 */
#include "game/fluid_view/rivo_sample.h"

#include <algorithm>

#include "engine/core/guarded_call.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
RivoSample::~RivoSample() {
  // Covers a sample destroyed while still registered; after OnDisable the pointer is null and
  // nothing is left to remove.
  if (registry != nullptr) registry->Remove(*this);
}

void RivoSample::OnEnable() {
  engine::Runtime& runtime = GetRuntime();
  RivoManager::EnsureThisComponentExists(runtime);
  // Runs on each enable of each sample, so the hook is added only if it is missing; a second one
  // would read every sample twice per step.
  InstallStepHook(runtime);
  registry = &RivoRegistry<RivoSample>::Of(runtime);
  registry->Add(*this);
}

void RivoSample::OnDisable() {
  if (registry != nullptr) registry->Remove(*this);
  registry = nullptr;
}

RivoSimulation* RivoSample::Simulation() const { return settings.simulation.Get(); }

void RivoSample::SetSimulation(RivoSimulation* value) {
  settings.simulation = value != nullptr ? value->HandleAs<RivoSimulation>() : engine::Ref<RivoSimulation>{};
}

engine::Event<RivoSample&>& RivoSample::OnSampled() {
  // Created on first request; HandleSamples and Clear test the pointer, so a sample nobody listens
  // to carries no event.
  if (!onSampled) onSampled = std::make_unique<engine::Event<RivoSample&>>();
  return *onSampled;
}

engine::Event<RivoSample&>& RivoSample::OnSampledNothing() {
  if (!onSampledNothing) onSampledNothing = std::make_unique<engine::Event<RivoSample&>>();
  return *onSampledNothing;
}

float RivoSample::Submersion() const {
  const float h = FluidHeight();
  const float top = h + settings.radius;
  const float bottom = h - settings.radius;
  if (top == bottom) return 0.0f;
  const float y = Transform().Position().y;
  // Runs from 0 at one radius above the surface to 1 at one radius below it. With the surface at
  // 10 and radius 1, y = 10 gives (10 - 11) / (9 - 11) = 0.5. A radius of 0 has already returned
  // 0, which avoids dividing by zero.
  return std::clamp((y - top) / (bottom - top), 0.0f, 1.0f);
}

void RivoSample::HandleSamples(RivoSimulation& simulation, const std::vector<engine::Color>& samples) {
  // A short answer is dropped whole, so the previous results stay in place.
  if (samples.size() < static_cast<std::size_t>(RivoReader::POINT_TEXELS)) return;
  const engine::Color& motion = samples[0];
  const engine::Color& normal = samples[1];
  const engine::Color& color = samples[2];
  const engine::Color& material = samples[3];
  const engine::Color& foam = samples[4];
  // A frozen liquid does not flow, whatever outflows its last step left in texture B.
  fluidVelocity = simulation.Simulating() ? engine::Vec3(motion.r, 0.0f, motion.g) : engine::Vec3(0.0f);
  groundHeight = motion.b;
  wetHeight = motion.a;
  fluidNormal = engine::Vec3(normal.r, normal.g, normal.b);
  fluidDepth = normal.a;
  fluidColor = color;
  fluidEmission = material.r;
  fluidSmoothness = material.g;
  fluidMetallic = material.b;
  fluidViscosity = material.a;
  fluidFoam = foam.r;
  fluidCustom1 = foam.g;
  fluidCustom2 = foam.b;
  fluidCustom3 = foam.a;
  sampled = true;
  // Taken over together with the other results, so Overlap does not change ahead of them.
  overlap = pendingOverlap;
  // A dry reading still counts as sampled; only the choice of event depends on the depth. Both
  // events come after all fields are written, so listeners see one complete result.
  if (fluidDepth > SAMPLED_DEPTH) {
    if (onSampled) onSampled->Invoke(*this);
  } else {
    if (onSampledNothing) onSampledNothing->Invoke(*this);
  }
}

void RivoSample::Clear() {
  // Only the change from sampled to not sampled raises the event, so a sample left outside every
  // simulation does not repeat it each step. The last values stay readable.
  if (!sampled) return;
  sampled = false;
  if (onSampledNothing) onSampledNothing->Invoke(*this);
}

const RivoRegistry<RivoSample>& RivoSample::Instances(engine::Runtime& runtime) {
  return RivoRegistry<RivoSample>::Of(runtime);
}

const RivoRegistry<RivoSample>& RivoSample::Instances() {
  // Lets callers loop over an empty registry when there is no current runtime.
  static const RivoRegistry<RivoSample> kNone;
  engine::Runtime* runtime = CurrentRuntime("RivoSample::Instances()");
  return runtime != nullptr ? Instances(*runtime) : kNone;
}

void RivoSample::UpdateAllSamples(engine::Runtime& runtime) {
  if (!RivoReader::Ready(runtime)) return;
  // By handles: a listener of Clear may enable, disable or destroy samples.
  Instances(runtime).ForEach([&runtime](RivoSample& sample) {
    const engine::Vec3 q = sample.Transform().Position();
    RivoSimulation* sim = RivoSimulation::FindSimulation(runtime, q, sample.Simulation());
    if (sim != nullptr) {
      sample.SetPendingOverlap(sim->GetOverlapXZ(q) ? 1.0f : 0.0f);
      RivoReader::SampleFluid(sim, q, &sample);
    } else {
      engine::GuardedCall([&] { sample.Clear(); },
                          [&] { return "RivoSample::OnSampledNothing of '" + sample.Object().Name() + "'"; });
    }
  });
}

void RivoSample::UpdateAllSamples() {
  if (engine::Runtime* runtime = CurrentRuntime("RivoSample::UpdateAllSamples()")) UpdateAllSamples(*runtime);
}

void RivoSample::InstallStepHook(engine::Runtime& runtime) {
  RivoStepHooks::Of(runtime).AddIfMissing(RivoStepHook{
      .name = "samples",
      .stage = RivoStepStage::AfterStep,
      .run = [](const RivoStepWork& work) { RivoSample::UpdateAllSamples(work.runtime); }});
}

RivoSample& RivoSample::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoSample& RivoSample::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                               const engine::Vec3& localPosition, const engine::Quat& localRotation,
                               const engine::Vec3& localScale) {
  engine::SceneObject& object =
      VX::Common::VxHelper::CreateSceneObject(runtime, "Sample", layer, parent, localPosition, localRotation, localScale);
  return object.AddComponent<RivoSample>();
}

}  // namespace RIVO
