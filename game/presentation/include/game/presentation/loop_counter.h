#pragma once
// Animation helpers: LoopCounter stops an animation controller once one of its states has
// looped a number of times; Speed sets the controller's "Speed" parameter.

#include <string>

#include "engine/anim/animation_controller.h"
#include "engine/core/runtime.h"

namespace Tessarin::Platforms::Mobile::MouseView::Animations {

/// A behaviour of an animation state: when the state named _animationNameToCount has completed
/// _countLimit loops (the integer part of its normalised time), it disables the controller.
class LoopCounter : public engine::AnimatorStateBehaviour {
 public:
  std::string _animationNameToCount;
  int _countLimit = 3;

  void OnStateUpdate(engine::AnimationController& controller, const engine::AnimatorStateInfo& state) override;
};

/// Sets the animation parameter "Speed" of the controller on its object; a state plays faster
/// or slower when its speedParameter is "Speed".
class Speed : public engine::ComponentBase<Speed> {
 public:
  /// The id of the animation parameter "Speed".
  static constexpr int _SpeedNameHash = engine::AnimationController::StringToHash("Speed");

  struct Settings {
    float _startSpeed = 1.0f;
  };
  Settings settings;

  Speed() = default;
  /// The controller is found again by the copy.
  Speed(const Speed& other) : ComponentBase(other), settings(other.settings) {}

  /// Takes the controller on the same object and sets _startSpeed.
  void OnCreate() override;
  /// Sets "Speed"; nothing (one error line at creation) without a controller.
  void SetSpeed(float newSpeed);
  /// The current value of "Speed" (the argument is not used); 0 without a controller.
  float GetSpeed(float newSpeed) const;

 private:
  engine::Ref<engine::AnimationController> _animator;
};

}  // namespace Tessarin::Platforms::Mobile::MouseView::Animations
