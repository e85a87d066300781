#pragma once
// The turning stand. So far only the state the stage machine sets (through the level scene's
// StageTools): the forced heading and the automatic spin; the turning itself comes with the
// presentation module.

#include "engine/core/runtime.h"

namespace Tessarin::Miniva {

class Rotator : public engine::ComponentBase<Rotator> {
 public:
  struct Settings {
    /// Degrees per second of the automatic spin.
    float _autoSpeed = 10.0f;
  };

  Rotator() = default;
  Rotator(const Rotator& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  /// Heading in degrees to ease towards; negative: not forced. Written by the stage machine.
  float _forceToRotation = -1.0f;

  /// Spins on its own from now on.
  void StartAuto() { _auto = true; }
  void SetForce(float force) { _forceToRotation = force; }
  bool IsAuto() const { return _auto; }

 private:
  bool _auto = false;
};

}  // namespace Tessarin::Miniva
