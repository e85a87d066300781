#include "game/fluid/rivo_manager.h"

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "game/fluid/rivo_reader.h"
#include "game/fluid/rivo_simulation.h"

namespace RIVO {
namespace {

std::list<RivoManager*>& Registry() {
  static std::list<RivoManager*> instances;
  return instances;
}

RivoManager::StepHooks& Hooks() {
  static RivoManager::StepHooks hooks;
  return hooks;
}

void ParticlesOf(RivoSimulation& sim, float delta) {
  if (Hooks().particles) {
    if (sim.Simulating()) Hooks().particles(sim, delta);
  } else {
    sim.UpdateParticles(delta);
  }
}

}  // namespace

RivoManager::~RivoManager() {
  if (instanceNode) Registry().erase(*instanceNode);
}

const std::list<RivoManager*>& RivoManager::Instances() { return Registry(); }

void RivoManager::SetStepHooks(StepHooks hooks) { Hooks() = std::move(hooks); }

const RivoManager::StepHooks& RivoManager::GetStepHooks() { return Hooks(); }

void RivoManager::OnEnable() {
  if (!instanceNode) {
    Registry().push_back(this);
    instanceNode = std::prev(Registry().end());
  }
}

void RivoManager::OnDisable() {
  if (instanceNode) {
    Registry().erase(*instanceNode);
    instanceNode.reset();
  }
}

void RivoManager::EnsureThisComponentExists(engine::Runtime& runtime) {
  if (!Registry().empty()) return;
  if (runtime.FindByType<RivoManager>() != nullptr) return;
  runtime.CreateObject("RivoManager").AddComponent<RivoManager>();
}

void RivoManager::OnPhysicsStep() {
  if (Registry().empty() || Registry().front() != this) return;
  UpdateAllSimulations(Time().FixedDeltaTime());
  UpdateAllSamples();
}

void RivoManager::UpdateAllSimulations(float delta) {
  const auto& sims = RivoSimulation::Instances();
  // Copies: a listener of OnUpdated may enable or disable simulations.
  auto each = [&](auto&& fn) {
    const std::vector<RivoSimulation*> list(sims.begin(), sims.end());
    for (RivoSimulation* s : list) fn(*s);
  };
  switch (updateMode) {
    case UpdateType::EveryFrame:
      each([](RivoSimulation& s) { s.UpdateFluidForces(); });
      each([delta](RivoSimulation& s) { s.UpdateFluidTransport(delta); });
      UpdateAllModifiers(delta);
      each([delta](RivoSimulation& s) { ParticlesOf(s, delta); });
      break;
    case UpdateType::EveryOtherFrame:
      if (!partiallyUpdated) {
        each([](RivoSimulation& s) { s.UpdateFluidForces(); });
        each([delta](RivoSimulation& s) { ParticlesOf(s, delta); });
      } else {
        each([delta](RivoSimulation& s) { s.UpdateFluidTransport(2.0f * delta); });
        UpdateAllModifiers(2.0f * delta);
        each([delta](RivoSimulation& s) { ParticlesOf(s, delta); });
      }
      partiallyUpdated = !partiallyUpdated;
      break;
  }
  const float fixedStep = Time().FixedDeltaTime();
  each([fixedStep](RivoSimulation& s) {
    s.UpdateFluidWetness(fixedStep);
    s.NotifyUpdated();
  });
}

void RivoManager::UpdateAllModifiers(float delta) {
  if (Hooks().modifiers) Hooks().modifiers(delta);
}

void RivoManager::UpdateAllSamples() {
  if (Hooks().samples) Hooks().samples();
  // Also without a point-sample module: modifiers' measurements read back through it too.
  RivoReader::Update();
}

}  // namespace RIVO
