/*
 * Builds keyed curves by computing a time, a value and a slope for each key, with the same slope
 * on both sides so that the curve has no corner there. SmoothCurve derives slopes from
 * neighbouring points, EasedCurve by sampling an easing function, and the Vec3Curve builders run
 * one of these per axis.
 */
#include "engine/anim/curves.h"

#include <algorithm>
#include <vector>

namespace engine {

AnimationCurve SmoothCurve(std::span<const CurvePoint> points) {
  std::vector<CurvePoint> p(points.begin(), points.end());
  // Stable, so points that share a time keep the caller's order.
  std::stable_sort(p.begin(), p.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.time < b.time; });
  std::vector<Keyframe> keys;
  keys.reserve(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    float slope = 0.0f;
    if (i > 0 && i + 1 < p.size()) {
      const float span = p[i + 1].time - p[i - 1].time;
      // For points (0, 0), (1, 2) and (4, 6) the middle slope is 6 / 4 = 1.5. A zero span, when
      // all three times coincide, falls back to flat instead of dividing by zero.
      slope = span > 0.0f ? (p[i + 1].value - p[i - 1].value) / span : 0.0f;
    }
    keys.push_back({p[i].time, p[i].value, slope, slope});
  }
  return AnimationCurve(std::move(keys));
}

AnimationCurve EasedCurve(Ease ease, float t0, float v0, float t1, float v1, int segments) {
  segments = std::max(segments, 1);
  const float duration = t1 - t0;
  // Written as a negation so that a NaN duration also ends here, along with zero and negative
  // ones; the result holds the end value.
  if (!(duration > 0.0f)) return AnimationCurve::Constant(t0, t0, v1);
  const float range = v1 - v0;
  // The slope of the easing at u, by a central difference inside [0, 1] (one-sided at the ends,
  // where the easing is clamped); scaled from progress per unit to value per second.
  const float h = 0.25f / static_cast<float>(segments * 8);
  auto slopeAt = [&](float u) {
    const float a = std::max(0.0f, u - h), b = std::min(1.0f, u + h);
    return (math::Evaluate(ease, b) - math::Evaluate(ease, a)) / (b - a) * range / duration;
  };
  std::vector<Keyframe> keys;
  keys.reserve(static_cast<std::size_t>(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(segments);
    const float slope = slopeAt(u);
    keys.push_back({t0 + u * duration, v0 + math::Evaluate(ease, u) * range, slope, slope});
  }
  return AnimationCurve(std::move(keys));
}

Vec3 Vec3Curve::Evaluate(float time, const Vec3& fallback) const {
  return {x.Empty() ? fallback.x : x.Evaluate(time), y.Empty() ? fallback.y : y.Evaluate(time),
          z.Empty() ? fallback.z : z.Evaluate(time)};
}

Vec3Curve Vec3Curve::Smooth(std::span<const float> times, std::span<const Vec3> values) {
  const std::size_t n = std::min(times.size(), values.size());
  std::vector<CurvePoint> px, py, pz;
  for (std::size_t i = 0; i < n; ++i) {
    px.push_back({times[i], values[i].x});
    py.push_back({times[i], values[i].y});
    pz.push_back({times[i], values[i].z});
  }
  return {SmoothCurve(px), SmoothCurve(py), SmoothCurve(pz)};
}

Vec3Curve Vec3Curve::Eased(Ease ease, float t0, const Vec3& v0, float t1, const Vec3& v1, int segments) {
  // Every axis gets keys, even one whose two ends are equal, so Evaluate never uses its fallback
  // on the result.
  return {EasedCurve(ease, t0, v0.x, t1, v1.x, segments), EasedCurve(ease, t0, v0.y, t1, v1.y, segments),
          EasedCurve(ease, t0, v0.z, t1, v1.z, segments)};
}

Vec3Curve Vec3Curve::OnAxis(int axis, AnimationCurve curve) {
  // Any axis other than 0 or 1 selects z.
  Vec3Curve c;
  (axis == 0 ? c.x : axis == 1 ? c.y : c.z) = std::move(curve);
  return c;
}

}  // namespace engine
