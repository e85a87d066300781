#include "game/fluid/rivo_cpu_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace RIVO {
namespace {

constexpr PhysicsType kAllModels[] = {PhysicsType::Standard, PhysicsType::Alive, PhysicsType::InversePeaks,
                                      PhysicsType::Simple};

std::string ModelName(PhysicsType t) {
  switch (t) {
    case PhysicsType::Standard: return "Standard";
    case PhysicsType::Alive: return "Alive";
    case PhysicsType::InversePeaks: return "InversePeaks";
    case PhysicsType::Simple: return "Simple";
  }
  return "?";
}

template <typename T>
void Step(RivoCpuModelT<T>& m, const RivoForceParams& p, T foamClear = T(0)) {
  m.Forces(p);
  m.Transport(foamClear, p.overflow);
}

template <typename T>
void FillRandomTerrain(RivoCpuModelT<T>& m, std::mt19937& rng, float groundRange, float depthRange) {
  std::uniform_real_distribution<float> g(0.0f, groundRange);
  std::uniform_real_distribution<float> d(0.0f, depthRange);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int j = 0; j < m.Height(); ++j) {
    for (int i = 0; i < m.Width(); ++i) {
      m.Ground(i, j) = static_cast<T>(g(rng));
      m.Depth(i, j) = static_cast<T>(d(rng));
      m.Color(i, j) = {static_cast<T>(u(rng)), static_cast<T>(u(rng)), static_cast<T>(u(rng)), T(1)};
      m.Foam(i, j) = {static_cast<T>(u(rng)), T(0), T(0), T(0)};
    }
  }
}

template <typename T>
T MinDepth(const RivoCpuModelT<T>& m) {
  T lo = m.Depth(0, 0);
  for (int j = 0; j < m.Height(); ++j)
    for (int i = 0; i < m.Width(); ++i) lo = std::min(lo, m.Depth(i, j));
  return lo;
}

// Walls keep every drop: over 5,000 steps on uneven ground the total moves only by rounding,
// and no column ever goes below zero, for every model, in float (like the GPU) and in double.
template <typename T>
class RivoCpuModelConservation : public ::testing::Test {};
using Scalars = ::testing::Types<float, double>;
TYPED_TEST_SUITE(RivoCpuModelConservation, Scalars);

TYPED_TEST(RivoCpuModelConservation, VolumeKeptWithWallsAndDepthNeverNegative) {
  using T = TypeParam;
  for (PhysicsType model : kAllModels) {
    SCOPED_TRACE(ModelName(model));
    std::mt19937 rng(7);
    RivoCpuModelT<T> m(24, 17);
    FillRandomTerrain(m, rng, 3.0f, 2.0f);
    RivoForceParams p;
    p.model = model;
    p.instability = 0.6f;
    const double start = m.TotalDepth();
    for (int s = 0; s < 5000; ++s) {
      Step(m, p);
      if (s % 50 == 0) {
        ASSERT_GE(MinDepth(m), T(0)) << "step " << s;
      }
    }
    EXPECT_GE(MinDepth(m), T(0));
    EXPECT_LT(std::fabs(m.TotalDepth() - start) / start, 1e-5);
  }
}

TEST(RivoCpuModel, OverflowDrainsThroughTheBordersWallsDoNot) {
  for (bool overflow : {false, true}) {
    SCOPED_TRACE(overflow ? "overflow" : "walls");
    RivoCpuModelD m(10, 10);
    for (int j = 0; j < 10; ++j)
      for (int i = 0; i < 10; ++i) m.Depth(i, j) = 1.0;
    RivoForceParams p;
    p.overflow = overflow;
    double previous = m.TotalDepth();
    for (int s = 0; s < 2000; ++s) {
      Step(m, p);
      ASSERT_LE(m.TotalDepth(), previous + 1e-12);
      previous = m.TotalDepth();
    }
    if (overflow) {
      EXPECT_LT(m.TotalDepth(), 1.0);  // of the 100 columns' worth, less than one is left
    } else {
      EXPECT_NEAR(m.TotalDepth(), 100.0, 1e-9);
    }
  }
}

// A flat surface over uneven ground has no surface difference anywhere: nothing moves.
TEST(RivoCpuModel, LakeAtRestStaysAtRest) {
  for (PhysicsType model : kAllModels) {
    SCOPED_TRACE(ModelName(model));
    RivoCpuModel m(16, 12);
    for (int j = 0; j < 12; ++j) {
      for (int i = 0; i < 16; ++i) {
        // Ground in eighths below the level 4: ground + depth is exactly 4 in float.
        m.Ground(i, j) = static_cast<float>((i * 5 + j * 3) % 24) / 8.0f;
        m.Depth(i, j) = 4.0f - m.Ground(i, j);
      }
    }
    RivoForceParams p;
    p.model = model;
    p.instability = 0.5f;
    for (int s = 0; s < 500; ++s) Step(m, p);
    for (int j = 0; j < 12; ++j) {
      for (int i = 0; i < 16; ++i) {
        ASSERT_FLOAT_EQ(m.Ground(i, j) + m.Depth(i, j), 4.0f) << i << "," << j;
        for (float f : m.Outflow(i, j)) ASSERT_EQ(f, 0.0f);
      }
    }
  }
}

// A column in the middle of a flat square spreads the same way along +x, -x, +z and -z and the
// diagonals, and ends as a flat sheet.
TEST(RivoCpuModel, ColumnSpreadsSymmetricallyAndSettles) {
  for (PhysicsType model : {PhysicsType::Standard, PhysicsType::InversePeaks, PhysicsType::Simple}) {
    SCOPED_TRACE(ModelName(model));
    constexpr int n = 15;
    RivoCpuModelD m(n, n);
    m.Depth(7, 7) = 10.0;
    RivoForceParams p;
    p.model = model;
    for (int s = 0; s < 60; ++s) Step(m, p);
    EXPECT_LT(m.Depth(7, 7), 10.0);
    EXPECT_GT(m.Depth(7, 10), 0.0);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const double d = m.Depth(i, j);
        ASSERT_NEAR(d, m.Depth(n - 1 - i, j), 1e-9) << i << "," << j;
        ASSERT_NEAR(d, m.Depth(i, n - 1 - j), 1e-9) << i << "," << j;
        ASSERT_NEAR(d, m.Depth(j, i), 1e-9) << i << "," << j;
      }
    }
    for (int s = 0; s < 20000; ++s) Step(m, p);
    const double mean = 10.0 / (n * n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) ASSERT_NEAR(m.Depth(i, j), mean, mean * 1e-3) << i << "," << j;
  }
}

// Liquid poured evenly over a slope ends in the low end, with a flat surface there.
TEST(RivoCpuModel, SlopeGathersLow) {
  for (PhysicsType model : kAllModels) {
    SCOPED_TRACE(ModelName(model));
    RivoCpuModelD m(20, 6);
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i < 20; ++i) {
        m.Ground(i, j) = 0.5 * i;
        m.Depth(i, j) = 0.2;
      }
    }
    RivoForceParams p;
    p.model = model;
    for (int s = 0; s < 6000; ++s) Step(m, p);
    // 20 x 0.2 = 4 per row fills columns 0..3 (ground 0 .. 1.5) to the level L of 4L - 3 = 4,
    // L = 1.75; column 4 (ground 2) and the rest are dry.
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(m.Ground(i, j) + m.Depth(i, j), 1.75, 2e-3) << i << "," << j;
      for (int i = 4; i < 20; ++i) EXPECT_LT(m.Depth(i, j), 1e-3) << i << "," << j;
    }
  }
}

// Colour, material values and foam travel with the liquid as amounts (depth x value): their totals
// stay, and every mixed value lies between the values that went into it.
TEST(RivoCpuModel, CarriedValuesMixByVolume) {
  RivoCpuModelD m(12, 12);
  for (int j = 0; j < 12; ++j) {
    for (int i = 0; i < 12; ++i) {
      const bool left = i < 6;
      m.Depth(i, j) = left ? 1.0 : 3.0;
      m.Color(i, j) = left ? RivoCpuModelD::Value4{1, 0, 0, 1} : RivoCpuModelD::Value4{0, 0, 1, 1};
      m.Material(i, j) = {left ? 0.8 : 0.0, 0.5, left ? 0.0 : 1.0, 0.0};
      m.Foam(i, j) = {left ? 1.0 : 0.0, 0.25, 0.0, 0.0};
    }
  }
  const double red = m.TotalAmount(m.Colors(), 0);
  const double blue = m.TotalAmount(m.Colors(), 2);
  const double emission = m.TotalAmount(m.Materials(), 0);
  const double foam = m.TotalAmount(m.Foams(), 0);
  RivoForceParams p;
  for (int s = 0; s < 3000; ++s) Step(m, p);
  EXPECT_NEAR(m.TotalAmount(m.Colors(), 0), red, red * 1e-9);
  EXPECT_NEAR(m.TotalAmount(m.Colors(), 2), blue, blue * 1e-9);
  EXPECT_NEAR(m.TotalAmount(m.Materials(), 0), emission, emission * 1e-9);
  EXPECT_NEAR(m.TotalAmount(m.Foams(), 0), foam, foam * 1e-9);
  // The surface settled at depth 2 everywhere; the left half took in blue and kept its red share.
  for (int j = 0; j < 12; ++j) {
    for (int i = 0; i < 12; ++i) {
      const auto& c = m.Color(i, j);
      ASSERT_NEAR(m.Depth(i, j), 2.0, 1e-3);
      ASSERT_NEAR(c[0] + c[2], 1.0, 1e-9);  // convex mix of red and blue
      ASSERT_NEAR(c[3], 1.0, 1e-12);
      ASSERT_NEAR(m.Material(i, j)[1], 0.5, 1e-12);
      ASSERT_NEAR(m.Foam(i, j)[1], 0.25, 1e-12);
    }
  }
  EXPECT_GT(m.Color(0, 6)[0], m.Color(11, 6)[0]);
  EXPECT_GT(m.Color(11, 6)[0], 0.0);  // red reached the far side
}

TEST(RivoCpuModel, ViscosityOneHoldsTheLiquid) {
  RivoCpuModel m(8, 8);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) m.Material(i, j)[3] = 1.0f;
  m.Depth(3, 3) = 5.0f;
  RivoForceParams p;
  for (int s = 0; s < 100; ++s) Step(m, p);
  EXPECT_EQ(m.Depth(3, 3), 5.0f);
  EXPECT_EQ(m.Depth(4, 3), 0.0f);
}

TEST(RivoCpuModel, FoamClearsByTheGivenAmountAndStopsAtZero) {
  RivoCpuModel m(6, 6);
  for (int j = 0; j < 6; ++j) {
    for (int i = 0; i < 6; ++i) {
      m.Depth(i, j) = 1.0f;
      m.Foam(i, j) = {1.0f, 0.5f, 0.5f, 0.5f};
    }
  }
  RivoForceParams p;
  const float clear = 2.0f / 255.0f;
  for (int s = 1; s <= 130; ++s) {
    Step(m, p, clear);
    const float expected = std::max(0.0f, 1.0f - static_cast<float>(2 * s) / 255.0f);
    ASSERT_NEAR(m.Foam(2, 3)[0], expected, 1e-5f) << "step " << s;
    ASSERT_EQ(m.Foam(2, 3)[1], 0.5f);  // custom channels are carried, not cleared
  }
  EXPECT_EQ(m.Foam(0, 0)[0], 0.0f);
}

TEST(RivoCpuModel, WetnessRisesUnderLiquidAndDriesToTheTable) {
  struct Case {
    const char* name;
    float wet, depth, expected;
  };
  // tableDepth 1, dryRate 0.5, delta 0.2: a dry column loses 0.1 per step.
  constexpr Case kCases[] = {
      {"liquid above the wet line raises it", -1.0f, 0.3f, 0.3f},
      {"wet line above the liquid dries slowly", 0.8f, 0.3f, 0.7f},
      {"dry column dries", 0.0f, 0.0f, -0.1f},
      {"a film below the threshold counts as dry", 0.0f, 5e-5f, -0.1f},
      {"drying stops at the table", -0.95f, 0.0f, -1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RivoCpuModel m(2, 2);
    m.WetDepth(1, 0) = c.wet;
    m.Depth(1, 0) = c.depth;
    m.Ground(1, 0) = 3.0f;
    m.Wetness(1.0f, 0.5f, 0.2f);
    EXPECT_NEAR(m.WetDepth(1, 0), c.expected, 1e-6f);
    EXPECT_EQ(m.Ground(1, 0), 3.0f);
  }
}

// Long run on random ground with random pours and random settings, past the stability bound:
// everything stays finite and non-negative.
TEST(RivoCpuModel, HundredThousandRandomStepsStayFinite) {
  std::mt19937 rng(12345);
  RivoCpuModel m(12, 12);
  FillRandomTerrain(m, rng, 5.0f, 1.0f);
  std::uniform_int_distribution<int> cell(0, 11);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  RivoForceParams p;
  for (int s = 0; s < 100000; ++s) {
    if (s % 500 == 0) {
      p.model = kAllModels[s / 500 % 4];
      p.spread = u(rng) * 200.0f;  // gains far above 1/4 are clamped
      p.damping = u(rng) * 1.2f - 0.1f;
      p.instability = u(rng) * 2.0f;
      p.overflow = u(rng) < 0.2f;
    }
    if (s % 7 == 0) {
      const int i = cell(rng), j = cell(rng);
      m.Depth(i, j) += u(rng) * 3.0f;
      m.Material(i, j)[3] = u(rng) * 0.5f;
    }
    Step(m, p, s % 3 == 0 ? 1.0f / 255.0f : 0.0f);
    m.Wetness(1.0f, 1.0f, 0.02f);
    if (s % 1000 == 0 || s == 99999) {
      for (int j = 0; j < 12; ++j) {
        for (int i = 0; i < 12; ++i) {
          ASSERT_TRUE(std::isfinite(m.Depth(i, j))) << "step " << s;
          ASSERT_GE(m.Depth(i, j), 0.0f) << "step " << s;
          ASSERT_TRUE(std::isfinite(m.WetDepth(i, j)));
          for (int ch = 0; ch < 4; ++ch) {
            ASSERT_TRUE(std::isfinite(m.Outflow(i, j)[ch]));
            ASSERT_GE(m.Outflow(i, j)[ch], 0.0f);
            ASSERT_TRUE(std::isfinite(m.Color(i, j)[ch]));
            ASSERT_TRUE(std::isfinite(m.Foam(i, j)[ch]));
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace RIVO
