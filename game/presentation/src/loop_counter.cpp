/*
 * LoopCounter switches an animation controller off once the named state has played its number of
 * loops, and Speed drives a float parameter of the controller on its own object. Until OnCreate
 * has found that controller, SetSpeed does nothing and GetSpeed returns 0.
 */
#include "game/presentation/loop_counter.h"

#include <cmath>

#include "engine/core/check.h"

namespace Tessarin::Platforms::Mobile::MouseView::Animations {

void LoopCounter::OnStateUpdate(engine::AnimationController& controller, const engine::AnimatorStateInfo& state) {
  if (!state.IsName(_animationNameToCount)) return;
  // With a _countLimit of 3, a normalizedTime of 2.9 counts as 2 and plays on; 3.0 stops it.
  if (static_cast<int>(std::floor(state.normalizedTime)) >= _countLimit) controller.SetEnabled(false);
}

void Speed::OnCreate() {
  engine::AnimationController* animator = GetComponent<engine::AnimationController>();
  if (!ENGINE_CHECK(animator != nullptr, "Speed::OnCreate(): '", Object().Name(), "' has no AnimationController") ||
      animator == nullptr)
    return;
  _animator = animator->HandleAs<engine::AnimationController>();
  SetSpeed(settings._startSpeed);
}

void Speed::SetSpeed(float newSpeed) {
  if (engine::AnimationController* a = _animator.Get()) a->SetFloat(_SpeedNameHash, newSpeed);
}

float Speed::GetSpeed(float) const {
  const engine::AnimationController* a = _animator.Get();
  return a != nullptr ? a->GetFloat(_SpeedNameHash) : 0.0f;
}

}  // namespace Tessarin::Platforms::Mobile::MouseView::Animations
