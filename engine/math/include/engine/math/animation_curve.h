#pragma once
// A curve of keys (time, value, in- and out-tangent) evaluated piecewise by cubic
// Hermite interpolation. Before the first key and after the last the curve holds the
// end value. Times are in whatever unit the owner uses (seconds or 0..1 progress).

#include <vector>

namespace engine {

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  /// Slope (value per unit time) arriving at this key from the left.
  float inTangent = 0.0f;
  /// Slope leaving this key to the right. An infinite slope on either side of a segment
  /// makes that segment hold its left key's value (a step).
  float outTangent = 0.0f;
  bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  /// The keys are sorted by time; keys with equal times keep their order.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  /// A straight line from (t0, v0) to (t1, v1); both keys carry its slope.
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  /// The value v from t0 to t1 (and, held, everywhere else).
  static AnimationCurve Constant(float t0, float t1, float value);
  /// Smooth start and stop from (t0, v0) to (t1, v1): two keys with zero slopes.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  /// The value at time; 0 for a curve without keys.
  float Evaluate(float time) const;

  /// Inserts key in time order; returns its index.
  int AddKey(const Keyframe& key);
  const std::vector<Keyframe>& Keys() const { return keys_; }
  int Length() const { return static_cast<int>(keys_.size()); }
  bool Empty() const { return keys_.empty(); }
  bool operator==(const AnimationCurve&) const = default;

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace engine
