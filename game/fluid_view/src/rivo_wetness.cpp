#include "game/fluid_view/rivo_wetness.h"

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "game/fluid/rivo_simulation.h"

namespace RIVO {

RivoWetness::~RivoWetness() = default;

RivoSimulation* RivoWetness::Simulation() const { return settings.simulation.Get(); }

void RivoWetness::SetSimulation(RivoSimulation* value) {
  settings.simulation = value != nullptr ? value->HandleAs<RivoSimulation>() : engine::Ref<RivoSimulation>{};
}

RivoSimulation* RivoWetness::RegisteredSimulation() const { return registeredSimulation.Get(); }

engine::gfx::MeshRenderer* RivoWetness::CachedRenderer() const { return cachedRenderer.Get(); }

void RivoWetness::OnEnable() { FetchRenderer(); }

void RivoWetness::FetchRenderer() {
  auto* r = GetComponent<engine::gfx::MeshRenderer>();
  cachedRenderer = r != nullptr ? r->HandleAs<engine::gfx::MeshRenderer>() : engine::Ref<engine::gfx::MeshRenderer>{};
}

void RivoWetness::OnFrame() {
  RivoSimulation* found =
      RivoSimulation::FindSimulation(GetRuntime(), Transform().Position(), settings.simulation.Get());
  if (found != registeredSimulation.Get()) {
    Unsubscribe();
    registeredSimulation = found != nullptr ? found->HandleAs<RivoSimulation>() : engine::Ref<RivoSimulation>{};
    if (found != nullptr) {
      const auto self = HandleAs<RivoWetness>();
      registeredListener = found->OnUpdated.AddListener([self] {
        if (RivoWetness* w = self.Get()) w->HandleUpdated();
      });
    }
  }
  HandleUpdated();
}

void RivoWetness::OnDisable() {
  Unsubscribe();
  // Forgotten, so that enabled again it subscribes anew to whichever simulation covers it.
  registeredSimulation = {};
}

void RivoWetness::OnDestroy() { Unsubscribe(); }

void RivoWetness::Unsubscribe() {
  if (RivoSimulation* sim = registeredSimulation.Get()) sim->OnUpdated.RemoveListener(registeredListener);
  registeredListener = 0;
}

void RivoWetness::HandleUpdated() {
  RivoSimulation* sim = registeredSimulation.Get();
  if (sim == nullptr || !sim->Activated()) return;
  // A renderer added after this component was enabled (a terrain makes its own at start) is
  // found when the first variables are due.
  if (!cachedRenderer.Get()) FetchRenderer();
  engine::gfx::MeshRenderer* r = cachedRenderer.Get();
  if (r == nullptr) return;
  // A renderer has one override sheet for all its material slots: one write serves them all.
  r->GetOverrides(properties);
  sim->SetWetnessVariables(properties);
  r->SetOverrides(properties);
}

}  // namespace RIVO
