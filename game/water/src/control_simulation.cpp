/*
 * Counts down from the configured time, then stops the simulation and deactivates its own object;
 * the next enabling starts the full countdown again.
 */
#include "game/water/control_simulation.h"

#include "engine/core/scene_object.h"

namespace Tessarin::Miniva {

void ControlSimulation::OnEnable() {
  _t = settings._timer;
  elapsed_ = 0.0;
}

void ControlSimulation::VisitReferences(engine::ReferenceVisitor& v) { v(settings._rivoSimulation); }

void ControlSimulation::OnFrame() {
  // A timer of zero or less never fires.
  if (!(_t > 0.0f)) return;
  elapsed_ += Time().DeltaTime();
  _t = static_cast<float>(static_cast<double>(settings._timer) - elapsed_);
  if (elapsed_ < static_cast<double>(settings._timer)) return;
  _t = 0.0f;
  if (RIVO::RivoSimulation* simulation = settings._rivoSimulation.Get()) simulation->SetSimulating(false);
  Object().SetActive(false);
}

}  // namespace Tessarin::Miniva
