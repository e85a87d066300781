/*
 * Checks Random for repeatable sequences, exact range ends and even distributions. Generators are
 * seeded with fixed numbers, so the statistical tests draw the same values on every run and their
 * tolerances cannot fail by chance now and then. Bounds are asserted on each draw, while evenness
 * is judged from counts at the end. The shared generator is tested separately, because it depends
 * on which Runtime is current.
 */
#include "engine/platform/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engine/core/runtime.h"

namespace engine {
namespace {

// Published output of the PCG32 reference (pcg32_srandom_r(&rng, 42, 54)): an oracle for
// the generator core that does not come from this implementation.
TEST(RandomTest, MatchesThePcg32ReferenceSequence) {
  Random random;
  random.Seed(42, 54);
  const std::uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (const std::uint32_t value : expected) EXPECT_EQ(random.NextUInt32(), value);
}

TEST(RandomTest, SameSeedSameSequenceAcrossEveryKindOfDraw) {
  // Mixes the kinds of draw in one sequence, so a method that consumed a different number of raw
  // outputs would shift everything after it. Each of the 200 rounds adds 8 floats.
  auto draw = [](Random& r) {
    std::vector<float> out;
    for (int i = 0; i < 200; ++i) {
      out.push_back(r.Value());
      out.push_back(r.Range(-3.0f, 9.0f));
      out.push_back(static_cast<float>(r.Range(-50, 50)));
      const Vec2 c = r.InsideUnitCircle();
      const Vec3 s = r.OnUnitSphere();
      out.insert(out.end(), {c.x, c.y, s.x, s.y, s.z});
    }
    return out;
  };
  Random a(1234), b(1234), other(1235);
  const std::vector<float> first = draw(a);
  EXPECT_EQ(first, draw(b));
  EXPECT_NE(first, draw(other));

  a.Seed(1234);
  EXPECT_EQ(first, draw(a)) << "re-seeding restarts the sequence";

  // The shared generator belongs to a runtime, so one has to exist before ResetShared.
  Runtime rt;
  Random::ResetShared(1234);
  EXPECT_EQ(first, draw(Random::Shared()));
}

// Each runtime has its own shared generator: a fresh one starts from seed 0 whatever an
// earlier or an enclosing runtime drew or seeded.
TEST(RandomTest, TheSharedGeneratorBelongsToTheRuntime) {
  // Reference value: the first output of a generator seeded with 0.
  const std::uint32_t seedZero = Random(0).NextUInt32();
  {
    Runtime first;
    Random::ResetShared(99);
    Random::Shared().NextUInt32();
    // Becomes the current runtime while it lives, so Shared() without an argument now means its
    // generator and not the one seeded with 99.
    Runtime nested;
    EXPECT_EQ(&Random::Shared(), &Random::Shared(nested));
    EXPECT_EQ(Random::Shared().NextUInt32(), seedZero);
    EXPECT_NE(&Random::Shared(first), &Random::Shared(nested));
  }
  Runtime later;
  EXPECT_EQ(Random::Shared().NextUInt32(), seedZero);
}

// Value() reaches 0 and 1 only once in about 2^24 draws; find the generator states that
// produce each, then replay those draws through Range(float): both ends come out exactly.
TEST(RandomTest, FloatRangeIncludesBothEnds) {
  Random scan(7);
  std::optional<Random> beforeZero, beforeOne;
  // Each end takes about 2^24, or 16.8 million, draws on average, so the cap leaves room for
  // roughly 24 times that.
  for (std::int64_t i = 0; i < 400'000'000 && (!beforeZero || !beforeOne); ++i) {
    // Copying a Random copies its state, so this snapshot can repeat the draw that follows.
    const Random before = scan;
    const float v = scan.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    if (v == 0.0f && !beforeZero) beforeZero = before;
    if (v == 1.0f && !beforeOne) beforeOne = before;
  }
  ASSERT_TRUE(beforeZero && beforeOne);

  struct Case {
    float min, max;
  };
  // {5, -5} is reversed, so min maps to the upper end. The span of the last case, 6e38, exceeds
  // the largest float, so computing max - min in float would give infinity.
  constexpr Case kCases[] = {{0.0f, 1.0f}, {-2.5f, 7.25f}, {0.1f, 0.3f}, {5.0f, -5.0f}, {-3e38f, 3e38f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "Range(" << c.min << ", " << c.max << ")");
    Random atZero = *beforeZero, atOne = *beforeOne;
    EXPECT_EQ(atZero.Range(c.min, c.max), c.min);
    EXPECT_EQ(atOne.Range(c.min, c.max), c.max);
    Random r(99);
    for (int i = 0; i < 20000; ++i) {
      const float v = r.Range(c.min, c.max);
      ASSERT_GE(v, std::min(c.min, c.max));
      ASSERT_LE(v, std::max(c.min, c.max));
    }
  }
}

TEST(RandomTest, IntRangeExcludesMaxAndHitsEveryValueEvenly) {
  struct Case {
    int min, max;
  };
  constexpr Case kCases[] = {{3, 7}, {-3, 2}, {0, 1}, {-10, 0}};
  Random r(5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "Range(" << c.min << ", " << c.max << ")");
    std::map<int, int> counts;
    constexpr int kDraws = 40000;
    for (int i = 0; i < kDraws; ++i) ++counts[r.Range(c.min, c.max)];
    // The map holds only values that were drawn, so for {3, 7} a size of 4 together with the two
    // end checks means 3, 4, 5 and 6 all came up.
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(c.max - c.min));
    EXPECT_EQ(counts.begin()->first, c.min);
    EXPECT_EQ(counts.rbegin()->first, c.max - 1);
    const double expected = static_cast<double>(kDraws) / (c.max - c.min);
    // For {3, 7} that is 10000 draws per value, give or take 800.
    for (const auto& [value, count] : counts) EXPECT_NEAR(count, expected, expected * 0.08) << value;
  }
}

TEST(RandomTest, IntRangeEmptyOrReversedGivesMin) {
  Random r(1);
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range(7, 3), 7);
  // The distance between these ends does not fit an int, so subtracting them as ints would
  // overflow.
  EXPECT_EQ(r.Range(INT_MAX, INT_MIN), INT_MAX);
}

// A span of 3 * 2^30 is where a plain modulo is worst: the lowest 2^30 results would come
// up half the time instead of a third.
TEST(RandomTest, IntRangeOverWideSpansHasNoModuloBias) {
  Random r(11);
  const int min = INT_MIN;
  // Computed in 64 bits because 3 * 2^30 = 3221225472 does not fit an int; the sum, 1073741824,
  // does.
  const int max = static_cast<int>(static_cast<std::int64_t>(INT_MIN) + 3 * (std::int64_t{1} << 30));
  constexpr int kDraws = 60000;
  int low = 0;
  for (int i = 0; i < kDraws; ++i) {
    const int v = r.Range(min, max);
    ASSERT_LT(v, max);
    if (static_cast<std::int64_t>(v) - min < (std::int64_t{1} << 30)) ++low;
  }
  // The standard deviation of this share is about 0.002, so 0.015 is generous for chance yet far
  // from the half that a plain modulo would give.
  EXPECT_NEAR(static_cast<double>(low) / kDraws, 1.0 / 3.0, 0.015);

  // The widest span an int pair can express, 2^32 - 1 values; max stays excluded.
  for (int i = 0; i < 1000; ++i) ASSERT_LT(r.Range(INT_MIN, INT_MAX), INT_MAX);
}

TEST(RandomTest, InsideUnitCircleIsUniformOverTheDisc) {
  Random r(3);
  constexpr int kDraws = 40000;
  int inner = 0, right = 0, top = 0;
  for (int i = 0; i < kDraws; ++i) {
    const Vec2 p = r.InsideUnitCircle();
    ASSERT_LE(glm::dot(p, p), 1.0f);
    if (glm::length(p) <= 0.5f) ++inner;
    if (p.x > 0) ++right;
    if (p.y > 0) ++top;
  }
  // A radius drawn evenly from 0 to 1 would crowd the centre and put half the points here.
  EXPECT_NEAR(static_cast<double>(inner) / kDraws, 0.25, 0.01) << "area inside radius 0.5 is a quarter";
  EXPECT_NEAR(static_cast<double>(right) / kDraws, 0.5, 0.01);
  EXPECT_NEAR(static_cast<double>(top) / kDraws, 0.5, 0.01);
}

TEST(RandomTest, SpherePointsAreUniform) {
  Random r(4);
  constexpr int kDraws = 40000;
  int band = 0, inner = 0;
  Vec3 mean{0.0f};
  for (int i = 0; i < kDraws; ++i) {
    const Vec3 p = r.OnUnitSphere();
    ASSERT_NEAR(glm::length(p), 1.0f, 1e-5f);
    // Dividing each point first makes the sum the average itself, which is near zero when no
    // direction is favoured.
    mean += p / static_cast<float>(kDraws);
    // On a sphere z is uniform in [-1, 1], so |z| < 0.5 covers half the surface.
    if (std::abs(p.z) < 0.5f) ++band;
    const Vec3 q = r.InsideUnitSphere();
    ASSERT_LE(glm::dot(q, q), 1.0f);
    if (glm::length(q) <= 0.5f) ++inner;
  }
  EXPECT_NEAR(static_cast<double>(band) / kDraws, 0.5, 0.012);
  EXPECT_LT(glm::length(mean), 0.02f);
  EXPECT_NEAR(static_cast<double>(inner) / kDraws, 0.125, 0.008) << "volume inside radius 0.5 is an eighth";
}

}  // namespace
}  // namespace engine
