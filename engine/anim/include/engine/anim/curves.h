#pragma once
// Building blocks for keyed animation: curves through points with smooth tangents, the named
// easing curves as keyed curves, and a curve of 3-vectors (one curve per axis). All of them are
// engine::AnimationCurve underneath (engine/math/animation_curve.h), so they evaluate the same
// way and hold their end values outside their keys.

#include <span>

#include "engine/math/animation_curve.h"
#include "engine/math/easing.h"
#include "engine/math/types.h"

namespace engine {

/// A point of a curve to build: value at time.
struct CurvePoint {
  float time = 0.0f;
  float value = 0.0f;
};

/// A curve through the points (sorted by time first) whose tangents at the inner points are
/// those of the neighbours' chord (Catmull-Rom, for uneven spacing), flat at the first and last
/// point, so that motion starts and ends at rest and never stops in between. One point gives a
/// constant curve; none an empty one.
AnimationCurve SmoothCurve(std::span<const CurvePoint> points);

/// The easing curve ease from (t0, v0) to (t1, v1) as keys: `segments` + 1 keys whose tangents
/// are the curve's slope there, so the keyed curve follows the easing within a small error
/// (below 1% of |v1 - v0| for the smooth curves at 16 segments; Elastic and Bounce need more).
/// segments is at least 1.
AnimationCurve EasedCurve(Ease ease, float t0, float v0, float t1, float v1, int segments = 16);

/// Three curves, one per axis. An axis whose curve has no keys is "not animated": Evaluate
/// returns the fallback's component there, so a caller can key only the axes it moves.
struct Vec3Curve {
  AnimationCurve x, y, z;

  /// The value at time; axes without keys take fallback's component.
  Vec3 Evaluate(float time, const Vec3& fallback = Vec3(0.0f)) const;
  /// No axis has keys.
  bool Empty() const { return x.Empty() && y.Empty() && z.Empty(); }

  /// SmoothCurve on each axis through the values at the times (the spans are equally long;
  /// the shorter one decides).
  static Vec3Curve Smooth(std::span<const float> times, std::span<const Vec3> values);
  /// EasedCurve on each axis.
  static Vec3Curve Eased(Ease ease, float t0, const Vec3& v0, float t1, const Vec3& v1, int segments = 16);
  /// A curve that keys one axis only (0 x, 1 y, 2 z); the others stay unanimated.
  static Vec3Curve OnAxis(int axis, AnimationCurve curve);
};

}  // namespace engine
