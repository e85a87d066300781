#pragma once
// Freezes the liquid a fixed time after being enabled: in the first frame in which at least
// _timer seconds of frame time have passed, the simulation stops simulating (the liquid keeps
// its shape) and this component's scene object is deactivated. Once per enabling.

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/fluid/rivo_simulation.h"

namespace Tessarin::Miniva {

class ControlSimulation : public engine::ComponentBase<ControlSimulation> {
 public:
  struct Settings {
    engine::Ref<RIVO::RivoSimulation> _rivoSimulation;
    /// Seconds from enabling to freezing.
    float _timer = 1.0f;
  };

  ControlSimulation() = default;
  ControlSimulation(const ControlSimulation& other) : ComponentBase(other), settings(other.settings) {}

  void OnEnable() override;
  void OnFrame() override;
  void VisitReferences(engine::ReferenceVisitor& v) override;

  Settings settings;
  /// Seconds left (0 or less: done).
  float _t = 0.0f;

 private:
  // Frame time summed in double since enabling, so that the frame that completes _timer is
  // found exactly (1 - 45 x (1/45.f) in float steps is still above 0).
  double elapsed_ = 0.0;
};

}  // namespace Tessarin::Miniva
