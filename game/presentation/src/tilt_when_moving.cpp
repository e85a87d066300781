/*
 * Eases an object from its starting local rotation to one tilted about X while a flag is set, and
 * back once it clears, driving blend shape 0 by the same fraction.
 */
#include "game/presentation/tilt_when_moving.h"

#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"

namespace Tessarin::Miniva {

void TiltWhenMoving::OnCreate() {
  _startRotation = Transform().LocalEulerAngles();
  _targetRotation = _startRotation + engine::Vec3(settings._tiltAmount, 0.0f, 0.0f);
}

void TiltWhenMoving::OnFrame() {
  const float dt = Time().DeltaTime();
  if (_isTilting) {
    if (!(_moveT < settings._moveTime)) return;
    _moveT += dt;
  } else {
    if (!(_moveT > 0.0f)) return;
    _moveT -= dt;
  }
  // With _moveTime 2 and _moveT 0.5, f is 0.25 and the blend weight 25; the clamp absorbs the last
  // frame's overshoot.
  const float f = settings._moveTime > 0.0f ? engine::math::Clamp01(_moveT / settings._moveTime) : (_isTilting ? 1.0f : 0.0f);
  Transform().SetLocalEulerAngles(_startRotation + (_targetRotation - _startRotation) * f);
  if (engine::gfx::MeshRenderer* shape = settings._additionalShape.Get()) shape->SetBlendShapeWeight(0, f * 100.0f);
}

}  // namespace Tessarin::Miniva
