/*
 * Drives the fluid simulations of a runtime from its physics step. Enabled managers enter a
 * registry kept per runtime, and only the one at its front does the work, so extra managers never
 * step the fluid twice. Forces, transport, modifiers and particle work run in an order set by the
 * update mode, followed by wetness and the update notice, then by sampling and readback.
 * Modifiers, particles and samples are reached through step hooks, each run at its own stage.
 */
#include "game/fluid/rivo_manager.h"

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "game/fluid/rivo_reader.h"
#include "game/fluid/rivo_simulation.h"

namespace RIVO {

RivoManager::~RivoManager() {
  if (registry != nullptr) registry->Remove(*this);
}

const RivoRegistry<RivoManager>& RivoManager::Instances(engine::Runtime& runtime) {
  return RivoRegistry<RivoManager>::Of(runtime);
}

const RivoRegistry<RivoManager>& RivoManager::Instances() {
  // Static because callers get a reference, which must outlive this call when there is no current
  // runtime.
  static const RivoRegistry<RivoManager> kNone;
  engine::Runtime* runtime = CurrentRuntime("RivoManager::Instances()");
  return runtime != nullptr ? Instances(*runtime) : kNone;
}

void RivoManager::OnEnable() {
  registry = &RivoRegistry<RivoManager>::Of(GetRuntime());
  registry->Add(*this);
}

void RivoManager::OnDisable() {
  if (registry != nullptr) registry->Remove(*this);
  registry = nullptr;
}

void RivoManager::EnsureThisComponentExists(engine::Runtime& runtime) {
  if (!Instances(runtime).empty()) return;
  // The registry holds only managers whose OnEnable has run, so an empty one does not prove that
  // none exists.
  if (runtime.FindByType<RivoManager>() != nullptr) return;
  runtime.CreateObject("RivoManager").AddComponent<RivoManager>();
}

void RivoManager::OnPhysicsStep() {
  if (registry == nullptr || registry->front() != this) return;
  UpdateAllSimulations(Time().FixedDeltaTime());
  UpdateAllSamples(GetRuntime());
}

void RivoManager::UpdateAllSimulations(float delta) {
  engine::Runtime& runtime = GetRuntime();
  const RivoRegistry<RivoSimulation>& sims = RivoSimulation::Instances(runtime);
  const RivoStepHooks& hooks = RivoStepHooks::Of(runtime);
  // Walked by handles: a listener of OnUpdated may enable, disable or destroy simulations.
  auto each = [&](auto&& fn) { sims.ForEach(fn); };
  auto particles = [&](RivoSimulation& s, float d) {
    if (s.Simulating()) hooks.Run(RivoStepStage::PerSimulation, RivoStepWork{runtime, d, &s});
  };
  switch (settings.updateMode) {
    case UpdateType::EveryFrame:
      each([](RivoSimulation& s) { s.UpdateFluidForces(); });
      each([delta](RivoSimulation& s) { s.UpdateFluidTransport(delta); });
      UpdateAllModifiers(runtime, delta);
      each([&](RivoSimulation& s) { particles(s, delta); });
      break;
    case UpdateType::EveryOtherFrame:
      // Spreads one update over two physics steps: forces first, transport and modifiers on the
      // next. These two take the doubled delta to cover both steps, so 0.02 s steps give one
      // transport of 0.04 s. Particles run in both halves and keep the single delta.
      if (!partiallyUpdated) {
        each([](RivoSimulation& s) { s.UpdateFluidForces(); });
        each([&](RivoSimulation& s) { particles(s, delta); });
      } else {
        each([delta](RivoSimulation& s) { s.UpdateFluidTransport(2.0f * delta); });
        UpdateAllModifiers(runtime, 2.0f * delta);
        each([&](RivoSimulation& s) { particles(s, delta); });
      }
      partiallyUpdated = !partiallyUpdated;
      break;
  }
  const float fixedStep = Time().FixedDeltaTime();
  // Runs on each physics step in either mode, hence the plain fixed step. Listeners are notified
  // last, once wetness is up to date.
  each([fixedStep](RivoSimulation& s) {
    s.UpdateFluidWetness(fixedStep);
    s.NotifyUpdated();
  });
}

void RivoManager::UpdateAllModifiers(engine::Runtime& runtime, float delta) {
  RivoStepHooks::Of(runtime).Run(RivoStepStage::AfterTransport, RivoStepWork{runtime, delta, nullptr});
}

void RivoManager::UpdateAllSamples(engine::Runtime& runtime) {
  RivoStepHooks::Of(runtime).Run(RivoStepStage::AfterStep, RivoStepWork{runtime, 0.0f, nullptr});
  // Also without a point-sample module: modifiers' measurements read back through it too.
  RivoReader::Update(runtime);
}

}  // namespace RIVO
