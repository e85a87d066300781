#include "game/presentation/move_animation.h"

#include "engine/core/runtime.h"
#include "engine/core/transform.h"

namespace Tessarin::Miniva {

engine::AnimationCurve MoveAnimation::DefaultCurve() { return engine::AnimationCurve::EaseInOut(0.0f, 0.0f, 1.0f, 1.0f); }

void MoveAnimation::Run(float time, const engine::Vec3& target) { Run(time, target, DefaultCurve()); }

void MoveAnimation::Run(float time, const engine::Vec3& target, engine::AnimationCurve curve) {
  _startPos = Transform().Position();
  _curve = std::move(curve);
  _targetPos = target;
  _time = time;
  _t = time;
  // Without time to run there are no frames to reach the target in: arrive now rather than
  // stay at the start.
  if (!(time > 0.0f)) {
    Transform().SetPosition(target);
    Finish();
  }
}

void MoveAnimation::OnFrame() {
  if (!(_t > 0.0f)) return;
  _t -= Time().DeltaTime();
  const float f = engine::math::Clamp01(_curve.Evaluate(_t / _time));
  Transform().SetPosition(_targetPos + (_startPos - _targetPos) * f);
  if (!(_t > 0.0f)) Finish();
}

void MoveAnimation::Finish() {
  _t = 0.0f;
  SetEnabled(false);
  GetRuntime().Destroy(*this);
}

}  // namespace Tessarin::Miniva
