// What samplers, adapters, fluid recognition and triggers make of read-back results. The
// results are fed in directly, in the reader's layouts; the GPU tests check the layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/testkit/fixture.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/fluid_view/rivo_sample_area.h"
#include "game/fluid_view/rivo_trigger.h"

namespace RIVO {
namespace {

using engine::Color;
using engine::Vec3;

// Five texels of a point read with every channel distinct.
std::vector<Color> PointResult(float ground, float depth) {
  // Motion holds the x and z velocity, the ground and the wet height; the normal is followed by
  // the depth; then come colour, material (emission, smoothness, metallic, viscosity), and foam
  // with three custom values.
  return {Color(0.5f, -0.25f, ground, ground + 0.2f), Color(0.1f, 0.9f, 0.2f, depth), Color(0.1f, 0.6f, 0.7f, 0.9f),
          Color(0.05f, 0.8f, 0.15f, 0.3f), Color(0.4f, 0.11f, 0.12f, 0.13f)};
}

// One started simulation with its corner at (10, 0, 20) and a column spacing of 0.5, which the
// position and volume checks rely on. Tests pass it to HandleSamples themselves, so no read-back
// is involved.
class SampleTest : public ::testing::Test {
 protected:
  SampleTest() {
    sim_ = &RivoSimulation::Create(fixture_.Rt(), 0, nullptr, Vec3(10, 0, 20), engine::Quat(1, 0, 0, 0), Vec3(1.0f));
    sim_->SetSize(Vec3(8, 0, 8));
    sim_->SetResolution(4.0f);  // spacing 0.5
    sim_->StartUp();
  }
  RivoSample& Sample(const Vec3& position) {
    return RivoSample::Create(fixture_.Rt(), 0, nullptr, position, engine::Quat(1, 0, 0, 0), Vec3(1.0f));
  }
  engine::testkit::EngineFixture fixture_;
  // Borrowed: the object is created in the fixture's runtime, and the pointer is valid only as
  // long as that is.
  RivoSimulation* sim_ = nullptr;
};

TEST_F(SampleTest, AResultIsUnpackedAndRaisesSampledOnlyAboveTheDepthThreshold) {
  struct Case {
    float depth;
    bool wet;
  };
  // A depth of exactly 0.001 still counts as dry; only more than that is liquid.
  constexpr Case kCases[] = {{0.0f, false}, {0.001f, false}, {0.0011f, true}, {2.0f, true}};
  RivoSample& s = Sample(Vec3(12, 0, 22));
  int wet = 0, dry = 0;
  s.OnSampled().AddListener([&](RivoSample& x) {
    EXPECT_EQ(&x, &s);
    ++wet;
  });
  s.OnSampledNothing().AddListener([&](RivoSample&) { ++dry; });
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.depth);
    // Reset for each case, so every result must raise exactly one of the two events.
    wet = dry = 0;
    s.SetPendingOverlap(1.0f);
    s.HandleSamples(*sim_, PointResult(3.0f, c.depth));
    EXPECT_EQ(wet, c.wet ? 1 : 0);
    EXPECT_EQ(dry, c.wet ? 0 : 1);
  }
  // What follows reads the state left by the last case, ground 3 and depth 2.
  EXPECT_TRUE(s.Sampled());
  EXPECT_EQ(s.Overlap(), 1.0f);
  // The texel's first two channels are x and z; the velocity has no vertical part.
  EXPECT_EQ(s.FluidVelocity(), Vec3(0.5f, 0.0f, -0.25f));
  EXPECT_EQ(s.GroundHeight(), 3.0f);
  // The wet height is taken from the texel, 3 + 0.2, whereas the fluid height further down is the
  // sum of ground and depth, 5.
  EXPECT_FLOAT_EQ(s.WetHeight(), 3.2f);
  EXPECT_EQ(s.FluidNormal(), Vec3(0.1f, 0.9f, 0.2f));
  EXPECT_EQ(s.FluidDepth(), 2.0f);
  EXPECT_EQ(s.FluidHeight(), 5.0f);
  EXPECT_EQ(s.FluidColor(), Color(0.1f, 0.6f, 0.7f, 0.9f));
  EXPECT_EQ(s.FluidEmission(), 0.05f);
  EXPECT_EQ(s.FluidSmoothness(), 0.8f);
  EXPECT_EQ(s.FluidMetallic(), 0.15f);
  EXPECT_EQ(s.FluidViscosity(), 0.3f);
  EXPECT_EQ(s.FluidFoam(), 0.4f);
  EXPECT_EQ(s.FluidCustom1(), 0.11f);
  EXPECT_EQ(s.FluidCustom2(), 0.12f);
  EXPECT_EQ(s.FluidCustom3(), 0.13f);

  // A frozen liquid does not flow: the outflows its last step left read as no current.
  sim_->SetSimulating(false);
  // The same texels as before with a velocity in them: the sample ignores it while the simulation
  // is stopped, but still takes over the depth.
  s.HandleSamples(*sim_, PointResult(3.0f, 2.0f));
  EXPECT_EQ(s.FluidVelocity(), Vec3(0.0f));
  EXPECT_EQ(s.FluidDepth(), 2.0f);
  sim_->SetSimulating(true);

  // Clear raises OnSampledNothing once, then nothing until the next result.
  dry = 0;
  // The second call finds no reading left to clear and so raises nothing.
  s.Clear();
  s.Clear();
  EXPECT_EQ(dry, 1);
  EXPECT_FALSE(s.Sampled());
}

TEST_F(SampleTest, SubmersionRunsFromZeroAboveTheBandToOneBelowIt) {
  struct Case {
    float y, radius, expected;
  };
  // Fluid height 5 (ground 3 + depth 2).
  constexpr Case kCases[] = {{5.5f, 1.0f, 0.25f}, {5.0f, 1.0f, 0.5f}, {6.0f, 1.0f, 0.0f}, {9.0f, 1.0f, 0.0f},
                             {4.0f, 1.0f, 1.0f},  {1.0f, 1.0f, 1.0f}, {5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
  // The expected values follow (fluid height - (y - radius)) / (2 * radius), limited to 0 to 1. At
  // y 5.5 with radius 1 that is (5 - 4.5) / 2 = 0.25. A radius of 0 gives 0, even far below the
  // surface, instead of a division by zero.
  RivoSample& s = Sample(Vec3(12, 0, 22));
  s.HandleSamples(*sim_, PointResult(3.0f, 2.0f));
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "y " << c.y << " radius " << c.radius);
    // One reading serves all cases: submersion follows the current position and radius without a
    // new result.
    s.Transform().SetPosition(Vec3(12, c.y, 22));
    s.SetRadius(c.radius);
    EXPECT_FLOAT_EQ(s.Submersion(), c.expected);
  }
}

TEST_F(SampleTest, EnabledSamplesAreListedInEnableOrderAndEnsureAManager) {
  RivoSample& a = Sample(Vec3(0));
  RivoSample& b = Sample(Vec3(0));
  fixture_.StepFrames(1);
  ASSERT_EQ(RivoSample::Instances().size(), 2u);
  EXPECT_EQ(RivoSample::Instances().front(), &a);
  // Disabling takes the sample off the list and enabling appends it again, so the other one moves
  // to the front.
  a.SetEnabled(false);
  a.SetEnabled(true);
  EXPECT_EQ(RivoSample::Instances().front(), &b);
  // The test creates no manager itself; enabling the samples has to bring one about, along with
  // the step hook.
  EXPECT_NE(fixture_.Rt().FindByType<RivoManager>(), nullptr);
  EXPECT_TRUE(RivoStepHooks::Of(fixture_.Rt()).Has("samples"));
}

// The step's walk over the samples goes by handles: a listener that destroys or disables a
// later sample leaves it out and the samples after it still get their turn (the walk over a
// copied list of pointers read the destroyed sample after it was freed).
TEST_F(SampleTest, ASampleDestroyedOrDisabledByAnEarlierOnesListenerIsSkipped) {
  engine::Runtime& rt = fixture_.Rt();
  for (const bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "destroyed" : "disabled");
    // Outside every simulation: the walk clears each sample, which raises OnSampledNothing.
    RivoSample& a = Sample(Vec3(-50, 0, 0));
    RivoSample& b = Sample(Vec3(-50, 0, 0));
    RivoSample& c = Sample(Vec3(-50, 0, 0));
    // Each sample needs a reading first, because clearing raises OnSampledNothing only once per
    // reading.
    for (RivoSample* x : {&a, &b, &c}) x->HandleSamples(*sim_, PointResult(0.0f, 1.0f));
    std::string order;
    a.OnSampledNothing().AddListener([&](RivoSample&) {
      order += "a";
      if (destroy) rt.DestroyImmediate(b.Object());
      else b.SetEnabled(false);
    });
    // The listener on b would add its letter if the walk still reached it. In the other pass b is
    // destroyed before its turn, so it gets none.
    if (!destroy) b.OnSampledNothing().AddListener([&](RivoSample&) { order += "b"; });
    c.OnSampledNothing().AddListener([&](RivoSample&) { order += "c"; });
    RivoSample::UpdateAllSamples(rt);
    // The order proves two things: b is left out, and c still gets its turn after the list changed
    // under the walk.
    EXPECT_EQ(order, "ac");
    if (!destroy) {
      EXPECT_TRUE(b.Sampled()) << "left alone, it keeps its reading";
    }
    // Two remain either way, since a disabled sample is not listed any more than a destroyed one.
    EXPECT_EQ(RivoSample::Instances(rt).size(), 2u);
    // Removes this pass's samples so that the next one counts only its own. The destroyed b is
    // recognised by its address alone and must not be touched.
    for (RivoSample* x : {&a, &b, &c}) {
      if (destroy && x == &b) continue;
      rt.DestroyImmediate(x->Object());
    }
  }
}

TEST_F(SampleTest, TriggersRaiseMetOnEnteringAndUnmetOnLeavingTheirCondition) {
  using C = RivoTrigger::CriteriaType;
  struct Case {
    C criteria;
    float depth;       // the trigger's depth threshold
    float triggerY;    // the trigger's own height
    bool metAt[4];     // for fluid depths 0.5, 2, 2, 0.5 over ground 3
  };
  // The position criteria compare ground plus depth, so 3.5, 5, 5 and 3.5 against the trigger's
  // height of 4. A value outside the enumeration is never met.
  constexpr Case kCases[] = {
      {C::FluidDepthAbove, 1.0f, 0.0f, {false, true, true, false}},
      {C::FluidDepthBelow, 1.0f, 0.0f, {true, false, false, true}},
      {C::FluidHeightAbovePosition, 0.0f, 4.0f, {false, true, true, false}},
      {C::FluidHeightBelowPosition, 0.0f, 4.0f, {true, false, false, true}},
      {static_cast<C>(5), 1.0f, 0.0f, {false, false, false, false}},
  };
  // The repeated 2 checks that staying on one side of the condition raises no second event.
  constexpr float kDepths[4] = {0.5f, 2.0f, 2.0f, 0.5f};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.criteria));
    RivoTrigger& trigger = RivoTrigger::Create(fixture_.Rt(), 0, nullptr, Vec3(12, c.triggerY, 22),
                                               engine::Quat(1, 0, 0, 0), Vec3(1.0f));
    // Created as a child of the trigger, where the trigger looks for its sample during the frame
    // stepped below.
    RivoSample& s = RivoSample::Create(fixture_.Rt(), 0, &trigger.Transform());
    trigger.SetCriteria(c.criteria);
    trigger.SetDepth(c.depth);
    int met = 0, unmet = 0;
    trigger.OnMet().AddListener([&] { ++met; });
    trigger.OnUnmet().AddListener([&] { ++unmet; });
    fixture_.StepFrames(1);
    EXPECT_EQ(trigger.Sample(), &s) << "the first sample of its children";
    EXPECT_FALSE(trigger.Met()) << "unmet before the sample has a result";
    bool was = false;
    int expectMet = 0, expectUnmet = 0;
    // Frames would let the manager clear the sample (no simulation here is activated), so
    // the per-frame update is called directly.
    for (int k = 0; k < 4; ++k) {
      s.HandleSamples(*sim_, PointResult(3.0f, kDepths[k]));
      trigger.UpdateCriteria();
      EXPECT_EQ(trigger.Met(), c.metAt[k]) << "step " << k;
      // An event is expected only when the state differs from the step before. The sequence true,
      // false, false, true, starting from unmet, gives two met events and one unmet.
      if (c.metAt[k] != was) (c.metAt[k] ? expectMet : expectUnmet)++;
      was = c.metAt[k];
    }
    // Checked before the sample is cleared, because a trigger that ended met changes state once
    // more then.
    EXPECT_EQ(met, expectMet);
    EXPECT_EQ(unmet, expectUnmet);
    // Leaving every simulation clears the sample: the trigger falls back to unmet.
    s.Clear();
    trigger.UpdateCriteria();
    EXPECT_FALSE(trigger.Met());
    // Removes the trigger and its child sample before the next case builds its own.
    fixture_.Rt().Destroy(trigger.Object());
    fixture_.StepFrames(1);
  }
}

class AreaTest : public SampleTest {
 protected:
  RivoSampleArea& Area() {
    RivoSampleArea& a = RivoSampleArea::Create(fixture_.Rt());
    // Leaves the results to the HandleSamples calls of the tests.
    a.SetCheck(CheckType::Manually);
    return a;
  }
  // Turns a braced list into a result with one texel per column: total depth, deepest depth, row
  // of the deepest, and the ground there.
  static std::vector<Color> Columns(std::initializer_list<Color> c) { return c; }
};

TEST_F(AreaTest, TheFirstOfEqualDeepestColumnsWinsAndVolumeUsesTheColumnArea) {
  RivoSampleArea& area = Area();
  // Columns 1 and 2 are both 1.5 deep, and the first of them wins with its row 4 and ground 1.25.
  // The totals add up to 3.5, and each column covers 0.5 * 0.5 = 0.25, so the volume is 0.875.
  area.HandleSamples(*sim_, Columns({Color(0.5f, 0.5f, 3, 1.0f), Color(2.0f, 1.5f, 4, 1.25f),
                                     Color(1.0f, 1.5f, 6, 9.0f), Color(0, 0, 0, 0)}));
  EXPECT_TRUE(area.Sampled());
  EXPECT_FLOAT_EQ(area.TotalFluidDepth(), 3.5f);
  EXPECT_FLOAT_EQ(area.TotalFluidVolume(), 3.5f * 0.25f);
  EXPECT_EQ(area.DeepestColumn(), engine::IVec2(1, 4));
  EXPECT_EQ(area.DeepestFluidDepth(), 1.5f);
  // Column (1, 4) of a grid at (10, 0, 20) spaced 0.5.
  EXPECT_FLOAT_EQ(area.DeepestGroundPosition().x, 10.5f);
  EXPECT_FLOAT_EQ(area.DeepestGroundPosition().z, 22.0f);
  EXPECT_FLOAT_EQ(area.DeepestGroundPosition().y, 1.25f);
  // The surface is the ground plus the deepest depth, 1.25 + 1.5.
  EXPECT_FLOAT_EQ(area.DeepestFluidPosition().y, 2.75f);

  // With no liquid the deepest column stays and the heights drop to 0.
  area.HandleSamples(*sim_, Columns({Color(0, 0, 7, 5), Color(0, 0, 7, 5)}));
  // The row 7 and ground 5 in the dry texels must not replace what the last wet result left.
  EXPECT_EQ(area.DeepestColumn(), engine::IVec2(1, 4));
  EXPECT_EQ(area.TotalFluidVolume(), 0.0f);
  EXPECT_EQ(area.DeepestGroundPosition().y, 0.0f);
  EXPECT_EQ(area.DeepestFluidPosition().y, 0.0f);
}

TEST_F(AreaTest, AdaptersForwardDeepestPositionsThenVolume) {
  RivoSampleArea& area = Area();
  auto& deepest = area.Object().AddComponent<RivoSampleAreaDeepest>();
  auto& volume = area.Object().AddComponent<RivoSampleAreaVolume>();
  std::vector<std::string> calls;
  deepest.OnDeepestGroundPosition().AddListener([&](const Vec3& p) { calls.push_back("ground " + std::to_string(p.y)); });
  deepest.OnDeepestSurfacePosition().AddListener([&](const Vec3& p) { calls.push_back("surface " + std::to_string(p.y)); });
  volume.OnVolume().AddListener([&](float v) { calls.push_back("volume " + std::to_string(v)); });
  // A total of 4 over a column area of 0.25 is a volume of 1, and the surface lies at 1 + 2 = 3.
  area.HandleSamples(*sim_, Columns({Color(4.0f, 2.0f, 1, 1.0f)}));
  // All adapters write to one list, so this checks the order of the calls as well as their values:
  // ground, surface, then volume.
  EXPECT_EQ(calls, (std::vector<std::string>{"ground 1.000000", "surface 3.000000", "volume 1.000000"}));
  // A disabled adapter has to stop forwarding, although the area itself goes on taking results.
  deepest.SetEnabled(false);
  volume.SetEnabled(false);
  calls.clear();
  area.HandleSamples(*sim_, Columns({Color(4.0f, 2.0f, 1, 1.0f)}));
  EXPECT_TRUE(calls.empty());
}

TEST_F(AreaTest, TriggerAreaComparesTheTotalVolume) {
  using C = RivoTriggerArea::CriteriaType;
  struct Case {
    C criteria;
    float min, max, volume;
    bool met;
  };
  // Above and below are strict and look at the minimum alone, as the first case passes with a
  // volume over its maximum and the third with a maximum under its volume. Within includes both
  // ends. An unknown criterion is not met.
  constexpr Case kCases[] = {
      {C::TotalFluidVolumeAbove, 1, 1, 1.5f, true},   {C::TotalFluidVolumeAbove, 1, 1, 1.0f, false},
      {C::TotalFluidVolumeBelow, 1, 0.2f, 0.5f, true}, {C::TotalFluidVolumeBelow, 1, 9, 1.0f, false},
      {C::TotalFluidVolumeWithin, 1, 2, 1.0f, true},  {C::TotalFluidVolumeWithin, 1, 2, 2.0f, true},
      {C::TotalFluidVolumeWithin, 1, 2, 2.5f, false}, {static_cast<C>(9), 0, 9, 1.0f, false},
  };
  RivoSampleArea& area = Area();
  RivoTriggerArea& trigger = area.Object().AddComponent<RivoTriggerArea>();
  fixture_.StepFrames(1);
  EXPECT_EQ(trigger.SampleArea(), &area);
  // Asked before the first result, the condition has to be false whatever the criterion's default.
  EXPECT_FALSE(trigger.CalculateCriteriaMet()) << "no result yet";
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << int(c.criteria) << " volume " << c.volume);
    trigger.SetCriteria(c.criteria);
    trigger.SetVolumeMin(c.min);
    trigger.SetVolumeMax(c.max);
    // Dividing by the column area turns the wanted volume into a total depth: 1.5 becomes 6, which
    // the area multiplies back to 1.5.
    area.HandleSamples(*sim_, Columns({Color(c.volume / 0.25f, 0, 0, 0)}));
    EXPECT_EQ(trigger.CalculateCriteriaMet(), c.met);
  }
}

}  // namespace
}  // namespace RIVO
