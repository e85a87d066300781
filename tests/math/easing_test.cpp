/*
 * Checks the easing curves against two tables: one gives each curve's shape and symmetry, the
 * other ties the In, Out and InOut members of a family together. The parameterized tests run once
 * per row of the first table, while the plain tests loop over the tables themselves. General
 * properties such as end values, continuity and mirroring are checked by dense sampling, and a
 * short list of worked values pins the actual formulas. The name tests convert curves to text and
 * back. A coverage test compares the first table with math::AllEases, so a curve added without a
 * row is reported. The tests share only constants and can run in any order.
 */
#include "engine/math/easing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>

namespace engine {
namespace {

using math::Evaluate;

// Selects the assertions in ShapeMatchesItsFamily. Monotone and Bounce stay within 0 to 1, but
// Bounce also has to fall somewhere; Overshoot and Elastic have to leave that range.
enum class Shape { Monotone, Overshoot, Elastic, Bounce };

struct CurveCase {
  Ease ease;
  Shape shape;
  bool inOut;  // symmetric about (0.5, 0.5)
};

constexpr CurveCase kCurves[] = {
    {Ease::Linear, Shape::Monotone, true},
    {Ease::InSine, Shape::Monotone, false},    {Ease::OutSine, Shape::Monotone, false},
    {Ease::InOutSine, Shape::Monotone, true},  {Ease::InQuad, Shape::Monotone, false},
    {Ease::OutQuad, Shape::Monotone, false},   {Ease::InOutQuad, Shape::Monotone, true},
    {Ease::InCubic, Shape::Monotone, false},   {Ease::OutCubic, Shape::Monotone, false},
    {Ease::InOutCubic, Shape::Monotone, true}, {Ease::InQuart, Shape::Monotone, false},
    {Ease::OutQuart, Shape::Monotone, false},  {Ease::InOutQuart, Shape::Monotone, true},
    {Ease::InQuint, Shape::Monotone, false},   {Ease::OutQuint, Shape::Monotone, false},
    {Ease::InOutQuint, Shape::Monotone, true}, {Ease::InExpo, Shape::Monotone, false},
    {Ease::OutExpo, Shape::Monotone, false},   {Ease::InOutExpo, Shape::Monotone, true},
    {Ease::InCirc, Shape::Monotone, false},    {Ease::OutCirc, Shape::Monotone, false},
    {Ease::InOutCirc, Shape::Monotone, true},  {Ease::InBack, Shape::Overshoot, false},
    {Ease::OutBack, Shape::Overshoot, false},  {Ease::InOutBack, Shape::Overshoot, true},
    {Ease::InElastic, Shape::Elastic, false},  {Ease::OutElastic, Shape::Elastic, false},
    {Ease::InOutElastic, Shape::Elastic, true}, {Ease::InBounce, Shape::Bounce, false},
    {Ease::OutBounce, Shape::Bounce, false},   {Ease::InOutBounce, Shape::Bounce, true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CurveCase. Without it, a failing parameter would be printed as raw bytes.
void PrintTo(const CurveCase& c, std::ostream* os) { *os << math::EaseName(c.ease); }

constexpr int kSteps = 10000;
// Dividing two integers that float holds exactly makes At(0) exactly 0 and At(kSteps) exactly 1,
// so sampling includes both ends.
float At(int i) { return static_cast<float>(i) / kSteps; }

class EasingCurve : public ::testing::TestWithParam<CurveCase> {};

// The comparisons are exact on purpose: a finished animation has to land on its end value, not
// near it. Inputs outside 0 to 1 give the value of the nearer end.
TEST_P(EasingCurve, StartsAtZeroEndsAtOneAndClampsItsInput) {
  const Ease e = GetParam().ease;
  EXPECT_EQ(Evaluate(e, 0.0f), 0.0f);
  EXPECT_EQ(Evaluate(e, 1.0f), 1.0f);
  EXPECT_EQ(Evaluate(e, -0.5f), 0.0f);
  EXPECT_EQ(Evaluate(e, 3.0f), 1.0f);
}

TEST_P(EasingCurve, HasNoJumps) {
  // In steps of 1e-5 the steepest stretches (Circ's vertical ends, about sqrt(2e-5),
  // and Elastic's middle) move less than 0.005; a wrong piece offset in a piecewise
  // curve shows as a larger step.
  constexpr int kFine = 100000;
  const Ease e = GetParam().ease;
  float prev = Evaluate(e, 0.0f);
  for (int i = 1; i <= kFine; ++i) {
    const float t = static_cast<float>(i) / kFine;
    const float v = Evaluate(e, t);
    ASSERT_TRUE(std::isfinite(v)) << "t=" << t;
    // ASSERT stops at the first jump, which names the place and avoids one failure for each later
    // sample.
    ASSERT_LT(std::fabs(v - prev), 0.005f) << "t=" << t;
    prev = v;
  }
}

TEST_P(EasingCurve, ShapeMatchesItsFamily) {
  const CurveCase c = GetParam();
  // The extremes start at 0, so lo stays exactly 0 for a curve that never goes negative.
  float lo = 0.0f, hi = 0.0f, prev = 0.0f;
  bool monotone = true;
  for (int i = 0; i <= kSteps; ++i) {
    const float v = Evaluate(c.ease, At(i));
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    // The comparison is strict, so equal neighbouring samples are allowed, but even a drop of one
    // rounding step counts as falling.
    if (i > 0 && v < prev) monotone = false;
    prev = v;
  }
  switch (c.shape) {
    case Shape::Monotone:
      EXPECT_TRUE(monotone);
      EXPECT_GE(lo, 0.0f);
      EXPECT_LE(hi, 1.0f);
      break;
    case Shape::Overshoot: {
      // About ten percent past the end it moves away from (or towards), on the side(s)
      // its name says.
      const bool in = c.ease != Ease::OutBack, out = c.ease != Ease::InBack;
      // InOutBack sets both flags and must overshoot at both ends; InBack may only dip below 0 and
      // OutBack may only rise above 1.
      if (in) {
        EXPECT_LT(lo, -0.05f);
      } else {
        EXPECT_GE(lo, 0.0f);
      }
      if (out) {
        EXPECT_GT(hi, 1.05f);
      } else {
        EXPECT_LE(hi, 1.0f);
      }
      EXPECT_GT(lo, -0.15f);
      EXPECT_LT(hi, 1.15f);
      break;
    }
    case Shape::Elastic:
      EXPECT_FALSE(monotone);
      // One side is enough: OutElastic reaches 1.015625 at 0.5, and its mirror InElastic is
      // therefore -0.015625 there.
      EXPECT_TRUE(lo < 0.0f || hi > 1.0f);
      break;
    case Shape::Bounce:
      EXPECT_FALSE(monotone);
      EXPECT_GE(lo, 0.0f);
      EXPECT_LE(hi, 1.0f);
      break;
  }
}

// The curve's name becomes the test's suffix, so it has to be unique and made of characters
// GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(All, EasingCurve, ::testing::ValuesIn(kCurves),
                         [](const ::testing::TestParamInfo<CurveCase>& p) { return std::string(math::EaseName(p.param.ease)); });

TEST(Easing, TableCoversEveryCurve) {
  std::set<Ease> listed;
  for (const CurveCase& c : kCurves) listed.insert(c.ease);
  for (Ease e : math::AllEases()) EXPECT_TRUE(listed.count(e)) << math::EaseName(e);
}

TEST(Easing, InOutCurvesArePointSymmetric) {
  for (const CurveCase& c : kCurves) {
    if (!c.inOut) continue;
    SCOPED_TRACE(math::EaseName(c.ease));
    for (int i = 0; i <= kSteps; i += 7) {
      const float t = At(i);
      // Symmetry means f(1 - t) = 1 - f(t). InOutQuart gives 0.03125 at 0.25, so it must give
      // 0.96875 at 0.75.
      ASSERT_NEAR(Evaluate(c.ease, 1.0f - t), 1.0f - Evaluate(c.ease, t), 2e-6f) << "t=" << t;
    }
    // The step of 7 never lands on i = 5000, so the midpoint is checked separately.
    EXPECT_NEAR(Evaluate(c.ease, 0.5f), 0.5f, 1e-6f);
  }
}

struct Family {
  Ease in, out, inOut;
  bool inOutFromIn;  // InOut is In squeezed into each half (all but Back and Elastic)
};
constexpr Family kFamilies[] = {
    {Ease::InSine, Ease::OutSine, Ease::InOutSine, true},
    {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, true},
    {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, true},
    {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart, true},
    {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint, true},
    {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo, true},
    {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc, true},
    {Ease::InBack, Ease::OutBack, Ease::InOutBack, false},
    {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic, false},
    {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce, true},
};

TEST(Easing, OutMirrorsInAndInOutJoinsHalves) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(math::EaseName(f.in));
    for (int i = 0; i <= kSteps; i += 13) {
      const float t = At(i);
      // Out is In turned about the centre. For Cubic at 0.5 that is 1 - 0.5^3 = 0.875.
      ASSERT_NEAR(Evaluate(f.out, t), 1.0f - Evaluate(f.in, 1.0f - t), 2e-6f) << "t=" << t;
      // Only the first half is compared, because the symmetry test above already fixes the second.
      // InOutQuart at 0.25 is half of InQuart at 0.5: 0.5 * 0.0625 = 0.03125.
      if (f.inOutFromIn && t < 0.5f) {
        ASSERT_NEAR(Evaluate(f.inOut, t), 0.5f * Evaluate(f.in, 2.0f * t), 2e-6f) << "t=" << t;
      }
    }
  }
}

// Shape and symmetry cannot tell Quad from Cubic, so these values pin down the formulas. The three
// OutBounce rows fall on different hops, each with its own offset.
TEST(Easing, ReferenceValues) {
  struct Ref {
    Ease ease;
    float t, expected;
  };
  // Worked out by hand from the curves' definitions.
  constexpr Ref kRefs[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutQuart, 0.25f, 0.03125f},
      {Ease::OutQuint, 0.5f, 0.96875f},
      {Ease::InSine, 0.5f, 0.29289322f},      // 1 - cos(pi/4)
      {Ease::InExpo, 0.5f, 0.03125f},         // 2^-5
      {Ease::InCirc, 0.5f, 0.13397460f},      // 1 - sqrt(3/4)
      {Ease::InBack, 0.5f, -0.08769750f},     // 0.25 (0.5 - 0.5 s), s = 1.70158
      {Ease::OutElastic, 0.5f, 1.015625f},    // 2^-5 sin(4.25 * 2pi/3) + 1
      {Ease::OutBounce, 0.5f, 0.765625f},     // 7.5625 (0.5 - 1.5/2.75)^2 + 0.75
      {Ease::OutBounce, 0.9f, 0.988125f},     // third hop: 7.5625 (0.9 - 2.25/2.75)^2 + 0.9375
      {Ease::OutBounce, 0.95f, 0.98453125f},  // last hop: 7.5625 (0.95 - 2.625/2.75)^2 + 0.984375
  };
  for (const Ref& r : kRefs) {
    SCOPED_TRACE(math::EaseName(r.ease));
    EXPECT_NEAR(Evaluate(r.ease, r.t), r.expected, 1e-5f);
  }
}

TEST(EasingNames, EveryCanonicalNameRoundTripsAndIsUnique) {
  std::set<std::string> names;
  for (Ease e : math::AllEases()) {
    const std::string_view name = math::EaseName(e);
    // insert reports false for a name already in the set, which would mean that two curves share
    // one name and could not both be read back.
    EXPECT_TRUE(names.insert(std::string(name)).second) << name;
    EXPECT_EQ(math::EaseFromName(name), e) << name;
  }
}

TEST(EasingNames, AcceptsPlainAndDecoratedSpellings) {
  struct Case {
    const char* name;
    std::optional<Ease> expected;
  };
  // Letter case, the ease prefix, underscores and hyphens make no difference. The rest must match
  // a whole name: OutBackward is not taken for OutBack, and a bare prefix or direction gives no
  // curve.
  const Case kCases[] = {
      {"easeOutBack", Ease::OutBack},       {"EaseOutBack", Ease::OutBack},
      {"OutBack", Ease::OutBack},           {"outback", Ease::OutBack},
      {"ease_out_back", Ease::OutBack},     {"ease-in-out-cubic", Ease::InOutCubic},
      {"InOutCubic", Ease::InOutCubic},     {"Linear", Ease::Linear},
      {"easeOutBounce", Ease::OutBounce},   {"", std::nullopt},
      {"ease", std::nullopt},               {"easeSideways", std::nullopt},
      {"OutBackward", std::nullopt},        {"InOut", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(math::EaseFromName(c.name), c.expected);
  }
}

}  // namespace
}  // namespace engine
