#include "game/water/water_flood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tessarin::Miniva {
namespace {

using engine::Color;
using engine::IVec2;
using engine::Vec2;

Color Grey(float v) { return Color(v, v, v, 1.0f); }

// Rows are written top row first, as they read on screen; the image stores the bottom row first.
// Digit d is the ground d / 16 (exact in binary, so the sums below have no rounding surprises).
WaterFlood FromRows(const std::vector<std::string>& rows) {
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows.front().size());
  std::vector<Color> ground;
  for (int y = 0; y < height; ++y)
    for (char c : rows[static_cast<std::size_t>(height - 1 - y)]) ground.push_back(Grey(static_cast<float>(c - '0') / 16.0f));
  return WaterFlood(width, height, std::move(ground));
}

Vec2 CentreUv(int x, int y, const WaterFlood& flood) {
  return {(static_cast<float>(x) + 0.5f) / static_cast<float>(flood.Width()),
          (static_cast<float>(y) + 0.5f) / static_cast<float>(flood.Height())};
}

void Drain(WaterFlood& flood) { flood.Flood(INT_MAX); }

// '#' marks pixels expected at `level`; any other character a pixel still at its ground.
void ExpectLevels(const WaterFlood& flood, const std::vector<std::string>& mask, float level) {
  for (int y = 0; y < flood.Height(); ++y) {
    for (int x = 0; x < flood.Width(); ++x) {
      const bool wet = mask[static_cast<std::size_t>(flood.Height() - 1 - y)][static_cast<std::size_t>(x)] == '#';
      const Color expected = wet ? Grey(level) : flood.Ground(x, y);
      EXPECT_EQ(flood.Level(x, y), expected) << "pixel (" << x << ", " << y << ")";
    }
  }
}

TEST(WaterFlood, RejectsAGroundImageOfTheWrongSize) {
  EXPECT_THROW(WaterFlood(4, 3, std::vector<Color>(11)), std::invalid_argument);
  EXPECT_THROW(WaterFlood(0, 3, {}), std::invalid_argument);
}

// A basin (floors 2 and 3, an island of 4) inside a rim of 5, with low ground (1) outside the rim
// that water would run into if it crossed it.
TEST(WaterFlood, FillsABasinToTheTappedLevelAndStopsAtItsRim) {
  WaterFlood flood = FromRows({
      "999999999",
      "911111119",
      "915555519",
      "915232519",
      "915243519",
      "915222519",
      "915555519",
      "911111119",
      "999999999",
  });
  const Vec2 tap = CentreUv(3, 3, flood);  // a floor pixel of 2
  ASSERT_TRUE(flood.Tap(tap, 0.1f));
  Drain(flood);
  const float first = 2.0f / 16.0f + 0.1f;  // above 3/16, below the island's 4/16
  ExpectLevels(flood,
               {
                   ".........",
                   ".........",
                   ".........",
                   "...###...",
                   "...#.#...",
                   "...###...",
                   ".........",
                   ".........",
                   ".........",
               },
               first);

  ASSERT_TRUE(flood.Tap(tap, 0.1f));
  Drain(flood);
  // first + 0.1 lies above the rim (5/16): the water runs over it into the low ground outside.
  ExpectLevels(flood,
               {
                   ".........",
                   ".#######.",
                   ".#######.",
                   ".#######.",
                   ".#######.",
                   ".#######.",
                   ".#######.",
                   ".#######.",
                   ".........",
               },
               first + 0.1f);
}

// Ground exactly at the level keeps the level (its level already equals it) and is not queued: the
// flood neither rises on it nor crosses it to the low ground beyond. Higher ground stays dry.
TEST(WaterFlood, GroundEqualToTheLevelIsMetButNotCrossed) {
  const float g = 0.25f;
  const float e = g + 0.1f;
  // One interior row: to the right of the tapped pixel (x = 3) low ground, a plateau at exactly e
  // and low ground beyond it; to the left ground just above e and low ground beyond that.
  const std::vector<float> row = {1.0f, 0.0f, e + 0.01f, g, 0.125f, e, 0.0f, 1.0f};
  const int width = static_cast<int>(row.size());
  std::vector<Color> ground;
  for (int y = 0; y < 3; ++y)
    for (float v : row) ground.push_back(Grey(y == 1 ? v : 1.0f));
  WaterFlood flood(width, 3, ground);
  ASSERT_TRUE(flood.Tap(CentreUv(3, 1, flood), 0.1f));
  Drain(flood);
  EXPECT_EQ(flood.Level(3, 1), Grey(e));
  EXPECT_EQ(flood.Level(4, 1), Grey(e)) << "low ground next to the tap fills";
  EXPECT_EQ(flood.Level(5, 1), Grey(e)) << "the plateau reads the level";
  EXPECT_EQ(flood.Level(6, 1), Grey(0.0f)) << "the flood went across the plateau";
  EXPECT_EQ(flood.Level(2, 1), Grey(e + 0.01f)) << "higher ground was flooded";
  EXPECT_EQ(flood.Level(1, 1), Grey(0.0f)) << "the flood went over higher ground";
  EXPECT_EQ(flood.PixelsToProcess().Count(), 0);
}

// A one-pixel corridor of flat ground: each pixel taken from the queue wets exactly one new pixel,
// so the wet length after a frame counts the pixels taken in it.
TEST(WaterFlood, TakesAtMostTheSmallerPerFrameCapFromTheQueue) {
  struct Case {
    int fillRatePerFrame, maxRecursionDepth, perFrame;
  };
  constexpr Case kCases[] = {{10, 500, 10}, {10, 3, 3}, {1, 500, 1}, {4, 4, 4}};
  constexpr int kWidth = 30;
  for (const Case& c : kCases) {
    SCOPED_TRACE("fillRatePerFrame " + std::to_string(c.fillRatePerFrame) + ", maxRecursionDepth " +
                 std::to_string(c.maxRecursionDepth));
    std::vector<Color> ground;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < kWidth; ++x) ground.push_back(Grey(y == 1 ? 0.0f : 1.0f));
    WaterFlood flood(kWidth, 3, ground);
    const WaterFloodSettings settings{.fillRatePerFrame = c.fillRatePerFrame, .maxRecursionDepth = c.maxRecursionDepth};
    auto wetLength = [&] {
      int n = 0;
      for (int x = 0; x < kWidth; ++x) n += flood.Level(x, 1) != flood.Ground(x, 1) ? 1 : 0;
      return n;
    };
    ASSERT_TRUE(flood.Frame(CentreUv(1, 1, flood), settings));
    EXPECT_EQ(wetLength(), 1 + c.perFrame);
    ASSERT_TRUE(flood.Frame(std::nullopt, settings));
    EXPECT_EQ(wetLength(), 1 + 2 * c.perFrame);
  }
}

// Taps along u (v in the middle) and along v (u in the middle) on a 16x8 image.
// Over level ground every pixel ties with every other: taken first in first out, the flood grows
// ring by ring around the tap (a diamond of whole rings and part of the next), frame after frame,
// instead of running ahead in strokes along one axis.
TEST(WaterFlood, OverLevelGroundTheFloodSpreadsAsAFront) {
  constexpr int kSize = 41;
  const IVec2 tap(20, 21);
  WaterFlood flood(kSize, kSize, std::vector<Color>(kSize * kSize, Grey(0.25f)));
  ASSERT_TRUE(flood.Tap(CentreUv(tap.x, tap.y, flood), 0.1f));
  int taken = 0;
  for (int frame : {1, 12, 60, 150, 220}) {
    SCOPED_TRACE("after " + std::to_string(frame) + " more pixels");
    taken += flood.Flood(frame);
    int reach = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (flood.Level(x, y) != flood.Ground(x, y)) reach = std::max(reach, std::abs(x - tap.x) + std::abs(y - tap.y));
    ASSERT_GT(reach, 0);
    for (int y = 1; y < kSize - 1; ++y) {
      for (int x = 1; x < kSize - 1; ++x) {
        if (std::abs(x - tap.x) + std::abs(y - tap.y) >= reach) continue;
        ASSERT_EQ(flood.Level(x, y), Grey(0.35f)) << "pixel (" << x << ", " << y << ") inside the front is dry";
      }
    }
  }
  EXPECT_EQ(taken, 1 + 12 + 60 + 150 + 220);
}

TEST(WaterFlood, AcceptsTapsOnlyOffTheBorderAndInsideTheImage) {
  constexpr int kW = 16, kH = 8;
  struct Case {
    float t;
    int expectedX, expectedY;  // -1: rejected
  };
  constexpr Case kAlongU[] = {
      {0.0f, -1, -1}, {1.0f / kW, 1, 4}, {0.5f, 8, 4}, {1.0f - 2.0f / kW, 14, 4}, {1.0f - 1.0f / kW, -1, -1},
      {1.0f, -1, -1}, {1.2f, -1, -1},    {-0.1f, -1, -1}, {-0.01f, -1, -1},
  };
  constexpr Case kAlongV[] = {
      {0.0f, -1, -1}, {1.0f / kH, 8, 1}, {0.5f, 8, 4}, {1.0f - 2.0f / kH, 8, 6}, {1.0f - 1.0f / kH, -1, -1},
      {1.0f, -1, -1}, {1.2f, -1, -1},    {-0.1f, -1, -1}, {-0.01f, -1, -1},
  };
  const WaterFloodSettings noFlood{.fillRatePerFrame = 0};
  auto check = [&](Vec2 uv, const Case& c) {
    SCOPED_TRACE("uv (" + std::to_string(uv.x) + ", " + std::to_string(uv.y) + ")");
    WaterFlood flood(kW, kH, std::vector<Color>(kW * kH, Grey(0.25f)));
    const std::vector<Color> before = flood.WaterPixels();
    const bool accepted = flood.Frame(uv, noFlood);
    EXPECT_EQ(accepted, c.expectedX >= 0);
    EXPECT_EQ(flood.PixelsToProcess().Count(), accepted ? 1 : 0);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool tapped = x == c.expectedX && y == c.expectedY;
        EXPECT_EQ(flood.Level(x, y), tapped ? Grey(0.25f + 0.1f) : before[static_cast<std::size_t>(y * kW + x)])
            << "pixel (" << x << ", " << y << ")";
      }
    }
  };
  for (const Case& c : kAlongU) check({c.t, 0.5f}, c);
  for (const Case& c : kAlongV) check({0.5f, c.t}, c);
  for (Vec2 far : {Vec2(1e30f, 0.5f), Vec2(0.5f, -1e30f), Vec2(std::nanf(""), 0.5f)}) check(far, {0, -1, -1});
}

TEST(WaterFlood, ARejectedTapSkipsThatFramesFlooding) {
  WaterFlood flood(8, 8, std::vector<Color>(64, Grey(0.0f)));
  ASSERT_TRUE(flood.Frame(Vec2(0.5f, 0.5f), {}));
  const int pending = flood.PixelsToProcess().Count();
  ASSERT_GT(pending, 0);
  flood.TakeDirtyRect();
  const std::vector<Color> before = flood.WaterPixels();
  EXPECT_FALSE(flood.Frame(Vec2(0.0f, 0.5f), {.fillRatePerFrame = 10}));
  EXPECT_EQ(flood.WaterPixels(), before);
  EXPECT_EQ(flood.PixelsToProcess().Count(), pending);
  EXPECT_TRUE(flood.DirtyRect().Empty());
  EXPECT_TRUE(flood.Frame(std::nullopt, {}));
  EXPECT_NE(flood.WaterPixels(), before);
}

// The texture stores 8-bit channels; 0.2 is 51 / 255 there, compared as rounded bytes.
TEST(WaterFlood, TwoTapsOnOnePixelRaiseItsLevelByTwoTenths) {
  const float ground = 100.0f / 255.0f;
  WaterFlood flood(5, 5, std::vector<Color>(25, Grey(ground)));
  const Vec2 centre = CentreUv(2, 2, flood);
  ASSERT_TRUE(flood.Frame(centre, {}));
  ASSERT_TRUE(flood.Frame(centre, {}));
  const float level = Brightness(flood.Level(2, 2));
  EXPECT_NEAR(level - ground, 0.2f, 1e-6f);
  EXPECT_EQ(std::lround(level * 255.0f) - 100, 51);
}

// An independent model of the flood run to completion: a breadth-first fill from the tapped pixel
// over interior pixels whose level is below the tapped level.
struct OracleFlood {
  int width, height;
  std::vector<float> ground, level;

  void Tap(Vec2 uv, float add) {
    const double fx = std::floor(static_cast<double>(uv.x) * width);
    const double fy = std::floor(static_cast<double>(uv.y) * height);
    if (!(fx >= 1 && fx <= width - 2 && fy >= 1 && fy <= height - 2)) return;
    const int tx = static_cast<int>(fx), ty = static_cast<int>(fy);
    const float e = level[static_cast<std::size_t>(ty * width + tx)] + add;
    level[static_cast<std::size_t>(ty * width + tx)] = e;
    std::deque<std::pair<int, int>> open{{tx, ty}};
    while (!open.empty()) {
      const auto [x, y] = open.front();
      open.pop_front();
      const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : around) {
        if (n[0] < 1 || n[0] > width - 2 || n[1] < 1 || n[1] > height - 2) continue;
        const std::size_t i = static_cast<std::size_t>(n[1] * width + n[0]);
        if (level[i] < e && ground[i] <= e) {
          level[i] = e;
          open.push_back({n[0], n[1]});
        }
      }
    }
  }
};

// Smoothed random 8-bit ground gives basins, ridges and plateaus of equal bytes.
std::vector<float> RandomGround(int width, int height, std::mt19937& rng) {
  std::vector<float> noise(static_cast<std::size_t>(width * height));
  for (float& v : noise) v = static_cast<float>(rng() % 256);
  std::vector<float> out(noise.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float sum = 0;
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (x + dx >= 0 && x + dx < width && y + dy >= 0 && y + dy < height) {
            sum += noise[static_cast<std::size_t>((y + dy) * width + x + dx)];
            ++n;
          }
      out[static_cast<std::size_t>(y * width + x)] = std::round(sum / static_cast<float>(n) / 4.0f) * 4.0f / 255.0f;
    }
  }
  return out;
}

TEST(WaterFlood, MatchesABreadthFirstOracleOnRandomGround) {
  for (std::uint32_t seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int width = 8 + static_cast<int>(rng() % 25);
    const int height = 8 + static_cast<int>(rng() % 25);
    OracleFlood oracle{width, height, RandomGround(width, height, rng), {}};
    oracle.level = oracle.ground;
    std::vector<Color> ground;
    for (float v : oracle.ground) ground.push_back(Grey(v));
    WaterFlood flood(width, height, ground);
    const WaterFloodSettings settings{.fillRatePerFrame = 1 + static_cast<int>(rng() % 40), .addVelocity = 0.07f};
    for (int tap = 0; tap < 10; ++tap) {
      const Vec2 uv(std::uniform_real_distribution<float>(-0.1f, 1.1f)(rng),
                    std::uniform_real_distribution<float>(-0.1f, 1.1f)(rng));
      oracle.Tap(uv, settings.addVelocity);
      std::optional<Vec2> pending = uv;
      for (int frame = 0; pending || flood.PixelsToProcess().Count() > 0; ++frame) {
        ASSERT_LT(frame, width * height * 64) << "the flood does not settle";
        flood.Frame(pending, settings);
        pending.reset();
      }
      for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(flood.WaterPixels()[static_cast<std::size_t>(i)], Grey(oracle.level[static_cast<std::size_t>(i)]))
            << "tap " << tap << ", pixel (" << i % width << ", " << i / width << ")";
    }
  }
}

// What the filler uploads: the rectangle must hold every pixel that changed in the frame (or the
// texture would show stale water) and nothing beyond their bounds.
TEST(WaterFlood, DirtyRectIsTheBoundsOfThePixelsChangedInAFrame) {
  std::mt19937 rng(3);
  const int width = 40, height = 30;
  std::vector<Color> ground;
  for (float v : RandomGround(width, height, rng)) ground.push_back(Grey(v));
  WaterFlood flood(width, height, ground);
  for (int frame = 0; frame < 400; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const std::vector<Color> before = flood.WaterPixels();
    std::optional<Vec2> tap;
    if (rng() % 8 == 0) tap = Vec2(std::uniform_real_distribution<float>(0.0f, 1.0f)(rng),
                                   std::uniform_real_distribution<float>(0.0f, 1.0f)(rng));
    flood.Frame(tap, {.fillRatePerFrame = 1 + static_cast<int>(rng() % 6)});
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (flood.Level(x, y) != before[static_cast<std::size_t>(y * width + x)]) {
          minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
        }
    const engine::IntRect expected =
        maxX < minX ? engine::IntRect{} : engine::IntRect{minX, minY, maxX - minX + 1, maxY - minY + 1};
    ASSERT_EQ(flood.TakeDirtyRect(), expected);
    ASSERT_TRUE(flood.DirtyRect().Empty());
  }
}

}  // namespace
}  // namespace Tessarin::Miniva
