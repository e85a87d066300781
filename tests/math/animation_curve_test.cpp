#include "engine/math/animation_curve.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

// Two keys with unequal tangents on a segment of length 2, so that the tangents'
// scaling by the segment length matters.
AnimationCurve TwoKeys() { return AnimationCurve({{0.0f, 0.0f, 0.0f, 2.0f}, {2.0f, 1.0f, -1.0f, 0.0f}}); }

TEST(AnimationCurve, PassesThroughEveryKey) {
  const AnimationCurve c({{0.0f, 1.0f, 0.0f, 3.0f}, {0.5f, -2.0f, 1.0f, -4.0f}, {1.5f, 4.0f, 2.0f, 0.0f}});
  for (const Keyframe& k : c.Keys()) {
    SCOPED_TRACE(k.time);
    EXPECT_FLOAT_EQ(c.Evaluate(k.time), k.value);
  }
}

TEST(AnimationCurve, InterpolatesByHermiteBetweenKeys) {
  // t = 0.5: s = 0.25, h00 = 0.84375, h10 = 0.140625, h01 = 0.15625, h11 = -0.046875;
  // v = 0.140625 * 2 * 2 + 0.15625 * 1 + (-0.046875) * 2 * (-1) = 0.8125.
  // t = 1.5: s = 0.75, h10 = 0.046875, h01 = 0.84375, h11 = -0.140625;
  // v = 0.046875 * 4 + 0.84375 + 0.28125 = 1.3125 (it rises past the last key).
  const AnimationCurve c = TwoKeys();
  EXPECT_NEAR(c.Evaluate(0.5f), 0.8125f, 1e-6f);
  EXPECT_NEAR(c.Evaluate(1.5f), 1.3125f, 1e-6f);
}

TEST(AnimationCurve, HoldsEndValuesOutsideItsKeys) {
  const AnimationCurve c = TwoKeys();
  EXPECT_EQ(c.Evaluate(-1.0f), 0.0f);
  EXPECT_EQ(c.Evaluate(2.0f), 1.0f);
  EXPECT_EQ(c.Evaluate(10.0f), 1.0f);
}

TEST(AnimationCurve, SortsKeysAndInsertsInTimeOrder) {
  AnimationCurve c({{1.0f, 10.0f}, {0.0f, 0.0f}});
  EXPECT_EQ(c.Keys().front().time, 0.0f);
  EXPECT_EQ(c.AddKey({0.5f, 20.0f}), 1);
  EXPECT_EQ(c.AddKey({2.0f, 5.0f}), 3);
  EXPECT_EQ(c.Length(), 4);
  EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 20.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(3.0f), 5.0f);
}

TEST(AnimationCurve, HelpersMakeTheirShapes) {
  const AnimationCurve line = AnimationCurve::Linear(1.0f, 2.0f, 3.0f, 6.0f);
  const AnimationCurve flat = AnimationCurve::Constant(0.0f, 1.0f, 7.0f);
  const AnimationCurve ease = AnimationCurve::EaseInOut(0.0f, 0.0f, 1.0f, 1.0f);
  for (float t : {1.0f, 1.3f, 2.0f, 2.9f, 3.0f}) EXPECT_NEAR(line.Evaluate(t), 2.0f + 2.0f * (t - 1.0f), 1e-5f) << t;
  for (float t : {-1.0f, 0.0f, 0.4f, 1.0f, 2.0f}) EXPECT_EQ(flat.Evaluate(t), 7.0f) << t;
  // Zero slopes at both ends make it the smoothstep 3s^2 - 2s^3.
  for (float s : {0.1f, 0.25f, 0.5f, 0.8f}) EXPECT_NEAR(ease.Evaluate(s), 3 * s * s - 2 * s * s * s, 1e-6f) << s;
}

TEST(AnimationCurve, InfiniteTangentHoldsTheLeftKey) {
  const float inf = std::numeric_limits<float>::infinity();
  const AnimationCurve c({{0.0f, 1.0f, 0.0f, inf}, {1.0f, 5.0f, 0.0f, 0.0f}});
  EXPECT_EQ(c.Evaluate(0.99f), 1.0f);
  EXPECT_EQ(c.Evaluate(1.0f), 5.0f);
}

TEST(AnimationCurve, DegenerateCurves) {
  EXPECT_EQ(AnimationCurve().Evaluate(0.3f), 0.0f);
  const AnimationCurve one({{2.0f, 4.0f, 1.0f, 1.0f}});
  EXPECT_EQ(one.Evaluate(0.0f), 4.0f);
  EXPECT_EQ(one.Evaluate(9.0f), 4.0f);
}

}  // namespace
}  // namespace engine
