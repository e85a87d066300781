/*
 * Makes its node follow the heading of a Rotator, keeping its own x and z angles. The headings of
 * both at the start are stored, and only the Rotator's change since then is added.
 */
#include "game/presentation/match_rotation.h"

#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "game/presentation/rotation_blend.h"
#include "game/presentation/rotator.h"

namespace Tessarin::Miniva {

Rotator* MatchRotation::Followed() const { return _rotator.Get(); }

void MatchRotation::TakeRotator() {
  Rotator* rotator = settings._rotator.Get();
  if (rotator == nullptr) rotator = GetRuntime().FindByType<Rotator>();
  if (rotator == nullptr) return;
  _rotator = rotator->HandleAs<Rotator>();
  rotator->Validate();
  _startAngle = Heading(rotator->InitialRotation());
}

void MatchRotation::OnCreate() {
  _originalAngle = Heading(Transform().Rotation());
  TakeRotator();
}

void MatchRotation::OnFirstFrame() {
  // Second try, for a Rotator that could not be found yet in OnCreate.
  if (_rotator.Get() == nullptr) TakeRotator();
}

void MatchRotation::OnAfterUpdate() {
  const Rotator* rotator = _rotator.Get();
  if (rotator == nullptr) return;
  // Own heading 30, Rotator started at 10 and now at 55: the node is set to 30 + 55 - 10 = 75.
  const float a = Heading(rotator->CurrentRotation());
  const engine::Vec3 own = Transform().EulerAngles();
  Transform().SetEulerAngles(engine::Vec3(own.x, _originalAngle + a - _startAngle, own.z));
}

}  // namespace Tessarin::Miniva
