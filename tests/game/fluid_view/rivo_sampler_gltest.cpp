// Samplers and triggers driven by the manager's physics step: which simulation a sample
// reads, entering and leaving liquid, area reads and their pixel offsets, and a simulation
// that goes away under a pending area read.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/fluid_view/rivo_sample_fluid.h"
#include "game/fluid_view/rivo_sample_area.h"
#include "game/fluid_view/rivo_trigger.h"
#include "reader_gl_fixture.h"

namespace RIVO {
namespace {

using engine::Color;
using engine::Vec3;

class SamplerGlTest : public testing::ReaderGlTest {
 protected:
  /// Steps frames until pred holds (at most limit); returns the frames it took.
  int StepUntil(const std::function<bool()>& pred, int limit = 300) {
    int frames = 0;
    while (!pred() && frames < limit) {
      fixture_->StepFrames(1);
      ++frames;
    }
    EXPECT_TRUE(pred()) << "not reached within " << limit << " frames";
    return frames;
  }
  /// A started simulation of n x n columns placed at origin, filled with depth.
  RivoSimulation& Lake(int n, const Vec3& origin, float depth) {
    RivoSimulation& sim = MakeSimulation(n, n, false);
    sim.Transform().SetPosition(origin);
    sim.StartUp();
    sim.ReplaceFluids(depth, Color(0.1f, 0.6f, 0.7f, 1), 0, 0.9f, 0, 0, 0);
    return sim;
  }
  RivoSample& SampleAt(const Vec3& p) {
    return RivoSample::Create(Rt(), 0, nullptr, p, engine::Quat(1, 0, 0, 0), Vec3(1.0f));
  }
};

TEST_F(SamplerGlTest, ASampleReadsThroughTheManagerAFewStepsAfterItAsked) {
  Lake(10, Vec3(0), 1.5f);
  RivoSample& s = SampleAt(Vec3(4.5f, 0.0f, 3.0f));
  int wet = 0;
  s.OnSampled().AddListener([&](RivoSample&) { ++wet; });
  fixture_->StepFrames(1);
  EXPECT_FALSE(s.Sampled()) << "asked in this step, answered in a later one";
  StepUntil([&] { return s.Sampled(); });
  EXPECT_GE(wet, 1);
  EXPECT_NEAR(s.FluidDepth(), 1.5f, 1e-4f);
  EXPECT_NEAR(s.GroundHeight(), 0.0f, 1e-6f);
  EXPECT_NEAR(s.FluidNormal().y, 1.0f, 1e-4f);
  EXPECT_NEAR(s.FluidColor().g, 0.6f, 1e-5f);
  EXPECT_EQ(s.Overlap(), 1.0f);
}

TEST_F(SamplerGlTest, TheSampleReadsItsPreferredSimulationElseTheOneUnderIt) {
  RivoSimulation& a = Lake(10, Vec3(0), 1.0f);
  RivoSimulation& b = Lake(10, Vec3(20, 0, 0), 2.0f);
  RivoSample& plain = SampleAt(Vec3(5, 0, 5));
  RivoSample& prefersB = SampleAt(Vec3(5, 0, 5));
  prefersB.SetSimulation(&b);
  RivoSample& nearB = SampleAt(Vec3(33, 0, 5));  // beyond B's edge, far from A
  StepUntil([&] { return plain.Sampled() && prefersB.Sampled() && nearB.Sampled(); });
  EXPECT_NEAR(plain.FluidDepth(), 1.0f, 1e-4f);
  EXPECT_EQ(plain.Overlap(), 1.0f);
  EXPECT_NEAR(prefersB.FluidDepth(), 2.0f, 1e-4f);
  EXPECT_EQ(prefersB.Overlap(), 0.0f) << "the point is not over B's grid";
  EXPECT_NEAR(nearB.FluidDepth(), 2.0f, 1e-4f);
  EXPECT_EQ(nearB.Overlap(), 0.0f);

  // With no simulation left, the sample is cleared once.
  int nothing = 0;
  plain.OnSampledNothing().AddListener([&](RivoSample&) { ++nothing; });
  a.SetEnabled(false);
  b.SetEnabled(false);
  fixture_->StepFrames(3);
  EXPECT_FALSE(plain.Sampled());
  EXPECT_EQ(nothing, 1);
}

TEST_F(SamplerGlTest, ATriggerFiresOnEnteringAndLeavingTheLiquid) {
  RivoSimulation& sim = Lake(12, Vec3(0), 0.0f);
  RivoReplace::Replace(sim.CurrentRivoDataC(), engine::IntRect{0, 0, 5, 12}, {}, engine::Vec4(1.0f, 0, 0, 0));
  sim.SetSimulating(false);  // keep the lake where it was put
  RivoTrigger& trigger = RivoTrigger::Create(Rt(), 0, nullptr, Vec3(9, 0, 6), engine::Quat(1, 0, 0, 0), Vec3(1));
  RivoSample& sample = RivoSample::Create(Rt(), 0, &trigger.Transform());
  trigger.SetCriteria(RivoTrigger::CriteriaType::FluidDepthAbove);
  trigger.SetDepth(0.5f);
  int met = 0, unmet = 0;
  trigger.OnMet().AddListener([&] { ++met; });
  trigger.OnUnmet().AddListener([&] { ++unmet; });
  StepUntil([&] { return sample.Sampled(); });
  fixture_->StepFrames(2);
  EXPECT_EQ(met, 0) << "dry land";

  trigger.Transform().SetPosition(Vec3(2, 0, 6));
  StepUntil([&] { return trigger.Met(); });
  trigger.Transform().SetPosition(Vec3(10, 0, 6));
  StepUntil([&] { return !trigger.Met(); });
  fixture_->StepFrames(5);
  EXPECT_EQ(met, 1);
  EXPECT_EQ(unmet, 1);
}

TEST_F(SamplerGlTest, AManualAreaReadsOnceAtStartWithItsPixelOffsetAndColumnArea) {
  RivoSimulation& sim = MakeSimulation(16, 16, false);
  sim.SetResolution(4.0f);  // 31 x 31 columns spaced 0.5 over the same 15 x 15 units
  sim.StartUp();
  RivoCpuModel m(31, 31);
  for (int j = 0; j < 31; ++j)
    for (int i = 0; i < 31; ++i) m.Depth(i, j) = i == 14 && j == 9 ? 3.0f : 0.25f;
  WriteState(sim, m);
  sim.SetSimulating(false);
  RivoSampleArea& area = RivoSampleArea::Create(Rt(), 0, nullptr, Vec3(7, 0, 5), engine::Quat(1, 0, 0, 0), Vec3(1));
  area.SetSize(Vec3(4, 0, 2));
  area.SetCheck(CheckType::Manually);
  int reads = 0;
  area.OnSampled().AddListener([&](RivoSampleArea&) { ++reads; });
  StepUntil([&] { return area.Sampled(); });
  fixture_->StepFrames(10);
  EXPECT_EQ(reads, 1) << "Manually still reads once at start";
  EXPECT_EQ(area.DeepestColumn(), engine::IVec2(14, 9));
  EXPECT_FLOAT_EQ(area.DeepestFluidDepth(), 3.0f);
  EXPECT_NEAR(area.DeepestGroundPosition().x, 7.0f, 1e-5f);
  EXPECT_NEAR(area.DeepestGroundPosition().z, 4.5f, 1e-5f);
  // The shape counts the 9 x 5 columns of the 4 x 2 box, edges included.
  const float columns = 9.0f * 5.0f;
  EXPECT_NEAR(area.TotalFluidVolume(), (0.25f * (columns - 1.0f) + 3.0f) * 0.25f, 1e-4f);

  area.CheckNow();
  StepUntil([&] { return reads == 2; });
}

TEST_F(SamplerGlTest, AnAreaWhoseSimulationVanishedInFlightIsNotCalledAndCanAskAgain) {
  if (!device_->Caps().asyncReadback) GTEST_SKIP() << "no asynchronous read-back on this device";
  RivoSimulation& first = Lake(8, Vec3(0), 1.0f);
  RivoSampleArea& area = RivoSampleArea::Create(Rt(), 0, nullptr, Vec3(4, 0, 4), engine::Quat(1, 0, 0, 0), Vec3(1));
  area.SetCheck(CheckType::Manually);
  StepUntil([&] { return area.Pending(); });
  Rt().DestroyImmediate(first.Object());
  fixture_->StepFrames(5);
  EXPECT_FALSE(area.Sampled());
  EXPECT_FALSE(area.Pending()) << "the dropped request no longer holds the area";
  Lake(8, Vec3(0), 2.0f);
  area.CheckNow();
  StepUntil([&] { return area.Sampled(); });
  EXPECT_EQ(area.Simulation(), nullptr);
  EXPECT_NEAR(area.TotalFluidDepth(), 2.0f, 1e-4f) << "the one column inside the 1 x 1 area, of the new lake";
}

// A fluid poured through a modifier is written in linear colour (8 bits, as in the game) and
// recognised as itself: the match compares in that space. A grey's gamma and linear values lie
// far apart, and a second grey sits where the first one's linear value is, so a match in the
// wrong space would pick the second.
TEST_F(SamplerGlTest, APouredFluidIsRecognisedAsItself) {
  RivoSimulation& sim = MakeSimulation(12, 12, false);
  sim.SetPrecisionD(Precision01::Byte);
  sim.SetPrecisionE(Precision01::Byte);
  sim.StartUp();
  auto fluid = [&](const char* name, const Color& gamma) -> RivoFluid& {
    RivoFluid& f = Rt().CreateObject(name).AddComponent<RivoFluid>();
    f.SetColor(gamma);
    f.SetSmoothness(0.9f);
    return f;
  };
  RivoFluid& grey = fluid("Grey", Color(0.6f, 0.6f, 0.6f, 1.0f));
  RivoFluid& dark = fluid("Dark", Color(0.33f, 0.33f, 0.33f, 1.0f));
  RivoFluid& water = fluid("Water", Color(0.30f, 0.85f, 0.82f, 0.85f));
  auto pour = [&](RivoFluid& f, const Vec3& at) {
    RivoModifier& m = RivoModifier::Create(Rt(), 0, nullptr, at, engine::Quat(1, 0, 0, 0), Vec3(1));
    m.SetMode(ModeType::AddFluid);
    m.SetApply(ApplyType::Manually);
    m.SetSize(Vec3(3, 0, 3));
    m.SetStrength(0.5f);
    m.SetFluid(&f);
    m.ApplyNow();
  };
  sim.SetSimulating(false);  // each fluid stays where it was poured
  pour(grey, Vec3(2.5f, 0, 2.5f));
  pour(water, Vec3(8.5f, 0, 8.5f));
  std::vector<RivoFluid*> seen[2];
  RivoSample* probes[2] = {};
  const Vec3 at[2] = {Vec3(2.5f, 0, 2.5f), Vec3(8.5f, 0, 8.5f)};
  for (int k = 0; k < 2; ++k) {
    probes[k] = &SampleAt(at[k]);
    RivoSampleFluid& recognise = probes[k]->Object().AddComponent<RivoSampleFluid>();
    recognise.Fluids() = {dark.HandleAs<RivoFluid>(), grey.HandleAs<RivoFluid>(), water.HandleAs<RivoFluid>()};
    recognise.OnSampledFluid().AddListener([&seen, k](RivoFluid* f) { seen[k].push_back(f); });
  }
  StepUntil([&] { return !seen[0].empty() && !seen[1].empty(); });
  EXPECT_EQ(seen[0].back(), &grey);
  EXPECT_EQ(seen[1].back(), &water);
  EXPECT_NEAR(probes[0]->FluidColor().r, grey.Color().ToLinear().r, 1.0f / 255.0f);
}

}  // namespace
}  // namespace RIVO
