// Fluid recognition from point results fed in directly, in the reader's layout.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/testkit/fixture.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/fluid_view/rivo_sample_fluid.h"

namespace RIVO {
namespace {

using engine::Color;
using engine::Vec3;

std::vector<Color> PointResult(float ground, float depth) {
  return {Color(0, 0, ground, ground), Color(0, 1, 0, depth), Color(0, 0, 0, 0), Color(0, 0, 0, 0), Color(0, 0, 0, 0)};
}

class FluidTest : public ::testing::Test {
 protected:
  FluidTest() {
    sim_ = &RivoSimulation::Create(fixture_.Rt());
    sim_->SetSize(Vec3(8, 0, 8));
    sim_->StartUp();
  }
  RivoSample& Sample(const Vec3& position) {
    return RivoSample::Create(fixture_.Rt(), 0, nullptr, position, engine::Quat(1, 0, 0, 0), Vec3(1.0f));
  }
  RivoFluid& Fluid(const Color& gamma, float smoothness) {
    RivoFluid& f = fixture_.Rt().CreateObject("Fluid").AddComponent<RivoFluid>();
    f.SetColor(gamma);
    f.SetSmoothness(smoothness);
    return f;
  }
  static std::vector<Color> Reading(const Color& linear, float smoothness) {
    auto r = PointResult(0.0f, 1.0f);
    r[2] = linear;
    r[3] = Color(0, smoothness, 0, 0);
    return r;
  }
  engine::testkit::EngineFixture fixture_;
  RivoSimulation* sim_ = nullptr;
};

TEST_F(FluidTest, TheClosestQualifyingFluidIsRecognisedAndItsTriggersFire) {
  RivoSample& s = Sample(Vec3(12, 0, 22));
  RivoSampleFluid& recog = s.Object().AddComponent<RivoSampleFluid>();
  RivoFluid& water = Fluid(Color(0.2f, 0.7f, 0.8f, 1), 0.9f);
  RivoFluid& lava = Fluid(Color(0.9f, 0.3f, 0.1f, 1), 0.2f);
  RivoFluid& teal = Fluid(Color(0.25f, 0.7f, 0.75f, 1), 0.9f);
  recog.Fluids() = {lava.HandleAs<RivoFluid>(), teal.HandleAs<RivoFluid>(), water.HandleAs<RivoFluid>()};
  recog.Triggers().push_back({water.HandleAs<RivoFluid>(), {}});
  recog.Triggers().push_back({teal.HandleAs<RivoFluid>(), {}});
  recog.Triggers().push_back({{}, {}});
  int fired[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) recog.Triggers()[k].OnSampled.AddListener([&fired, k] { ++fired[k]; });
  std::vector<RivoFluid*> seen;
  recog.OnSampledFluid().AddListener([&](RivoFluid* f) { seen.push_back(f); });
  fixture_.StepFrames(1);

  // The simulation holds linear colour: a reading of water's own colour is water, not teal.
  s.HandleSamples(*sim_, Reading(water.Color().ToLinear(), 0.9f));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], &water);
  EXPECT_EQ(recog.LastSampledFluid(), &water);
  EXPECT_EQ(fired[0], 1);
  EXPECT_EQ(fired[1], 0);

  // Nothing within the thresholds: none is raised, and the trigger without a fluid fires.
  s.HandleSamples(*sim_, Reading(Color(0.5f, 0.0f, 0.5f, 1), 0.5f));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], nullptr);
  EXPECT_EQ(recog.LastSampledFluid(), nullptr);
  EXPECT_EQ(fired[2], 1);

  // A dry reading raises OnSampledNothing, which recognition does not follow.
  s.HandleSamples(*sim_, PointResult(0.0f, 0.0f));
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(FluidTest, DistanceIsInfiniteOutsideAThresholdAndWeightedInside) {
  RivoSample& s = Sample(Vec3(12, 0, 22));
  RivoSampleFluid& recog = s.Object().AddComponent<RivoSampleFluid>();
  // Black with zero alpha is black in linear space too, so the differences below are exact.
  RivoFluid& f = Fluid(Color(0, 0, 0, 0), 0.5f);
  fixture_.StepFrames(1);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    Color reading;
    float smoothness;
    float expected;
  };
  constexpr Case kCases[] = {
      {Color(0, 0, 0, 0), 0.5f, 0.0f},
      {Color(0.125f, 0, 0, 0.125f), 0.625f, 0.25f * 2 + 0.125f * 3},
      {Color(0.25f, 0, 0, 0), 0.5f, 0.25f * 2},  // red may reach the threshold
      {Color(0, 0.25f, 0, 0), 0.5f, kInf},       // green, blue and alpha must stay below it
      {Color(0, 0, 0.25f, 0), 0.5f, kInf},
      {Color(0, 0, 0, 0.25f), 0.5f, kInf},
      {Color(0, 0, 0, 0), 0.75f, 0.25f * 3},     // smoothness may reach its threshold
      {Color(0, 0, 0, 0), 0.875f, kInf},
  };
  recog.SetColorThreshold(0.25f);
  recog.SetSmoothnessThreshold(0.25f);
  recog.SetColorWeight(2.0f);
  recog.SetSmoothnessWeight(3.0f);
  EXPECT_EQ(recog.GetDistance(nullptr), kInf);
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.reading.r << " " << c.reading.g << " " << c.reading.b << " " << c.reading.a
                                    << " smoothness " << c.smoothness);
    s.HandleSamples(*sim_, Reading(c.reading, c.smoothness));
    EXPECT_EQ(recog.GetDistance(&f), c.expected);
  }
}

}  // namespace
}  // namespace RIVO
