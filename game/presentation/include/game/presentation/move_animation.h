#pragma once
// Moves its own node to a world point along a curve once, then removes itself. Added at run
// time and started with Run, as the chests drop a placed item:
//   item.AddComponent<MoveAnimation>().Run(0.3f, landingPoint);
// Each frame the remaining time shrinks by the frame time and the node stands at
// target + (start - target) * clamp(curve(remaining / time), 0, 1): a curve from (0, 0) to
// (1, 1) starts it at its start and ends it exactly at the target. When the time is used up the
// component disables itself and is destroyed (at the end of that frame: handles to it then
// read null).

#include "engine/core/component.h"
#include "engine/math/animation_curve.h"
#include "engine/math/types.h"

namespace Tessarin::Miniva {

class MoveAnimation : public engine::ComponentBase<MoveAnimation> {
 public:
  MoveAnimation() = default;
  /// A copy does not run: Run it anew.
  MoveAnimation(const MoveAnimation& other) : ComponentBase(other) {}

  /// The ease-in-out curve from (0, 0) to (1, 1) with zero slopes at both ends.
  static engine::AnimationCurve DefaultCurve();

  /// Run(time, target, DefaultCurve()).
  void Run(float time, const engine::Vec3& target);
  /// Starts from the node's world position now towards `target` (world) over `time` seconds.
  /// A time of 0 or less puts the node at the target at once and removes the component.
  /// Calling it again restarts from where the node is.
  void Run(float time, const engine::Vec3& target, engine::AnimationCurve curve);

  void OnFrame() override;

  /// Seconds still to run (0 or less: finished, or never run).
  float Remaining() const { return _t; }
  float Duration() const { return _time; }
  const engine::Vec3& StartPosition() const { return _startPos; }
  const engine::Vec3& TargetPosition() const { return _targetPos; }

 private:
  void Finish();

  engine::Vec3 _startPos{0.0f};
  engine::Vec3 _targetPos{0.0f};
  engine::AnimationCurve _curve;
  float _time = 0.0f;
  float _t = 0.0f;
};

}  // namespace Tessarin::Miniva
