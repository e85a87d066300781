// Keyed curves and the timeline player on a bare runtime stepped at a fixed frame time.
#include "engine/anim/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <memory>
#include <vector>

#include "engine/anim/curves.h"
#include "engine/core/check.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/euler.h"

namespace engine {
namespace {

constexpr float kFrame = 1.0f / 50.0f;

// Curves -----------------------------------------------------------------------------------

TEST(Curves, SmoothCurvesPassThroughTheirPointsAndStartAndEndAtRest) {
  const std::vector<CurvePoint> points = {{2.0f, 5.0f}, {0.0f, 0.0f}, {0.5f, 3.0f}, {1.5f, -1.0f}};
  const AnimationCurve c = SmoothCurve(points);
  for (const CurvePoint& p : points) EXPECT_NEAR(c.Evaluate(p.time), p.value, 1e-5f) << p.time;
  const float h = 1e-4f;
  EXPECT_NEAR((c.Evaluate(h) - c.Evaluate(0.0f)) / h, 0.0f, 0.05f) << "starts at rest";
  EXPECT_NEAR((c.Evaluate(2.0f) - c.Evaluate(2.0f - h)) / h, 0.0f, 0.05f) << "ends at rest";
  // An inner point keeps moving: on both sides the slope there is the neighbours' chord,
  // (-1 - 0) / 1.5 (the curve is smooth, its curvature is not, so one-sided differences).
  const float chord = -1.0f / 1.5f, fine = 1e-4f;
  EXPECT_NEAR((c.Evaluate(0.5f + fine) - c.Evaluate(0.5f)) / fine, chord, 0.01f);
  EXPECT_NEAR((c.Evaluate(0.5f) - c.Evaluate(0.5f - fine)) / fine, chord, 0.01f);
  EXPECT_TRUE(SmoothCurve({}).Empty());
  EXPECT_EQ(SmoothCurve(std::vector<CurvePoint>{{1.0f, 4.0f}}).Evaluate(-3.0f), 4.0f);
}

TEST(Curves, EasedCurvesFollowTheirEasing) {
  const Ease kEases[] = {Ease::Linear, Ease::InOutSine, Ease::OutQuad, Ease::InOutCubic, Ease::OutBack, Ease::InExpo};
  for (Ease ease : kEases) {
    SCOPED_TRACE(std::string(math::EaseName(ease)));
    const AnimationCurve c = EasedCurve(ease, 1.0f, 10.0f, 3.0f, 30.0f);
    EXPECT_FLOAT_EQ(c.Evaluate(1.0f), 10.0f);
    EXPECT_FLOAT_EQ(c.Evaluate(3.0f), 30.0f);
    EXPECT_FLOAT_EQ(c.Evaluate(9.0f), 30.0f) << "holds after its end";
    float worst = 0.0f;
    for (int i = 0; i <= 200; ++i) {
      const float u = static_cast<float>(i) / 200.0f;
      const float expected = 10.0f + 20.0f * math::Evaluate(ease, u);
      worst = std::max(worst, std::abs(c.Evaluate(1.0f + 2.0f * u) - expected));
    }
    EXPECT_LT(worst, 0.01f * 20.0f);
  }
}

TEST(Curves, AVectorCurveLeavesItsUnkeyedAxesToTheFallback) {
  const Vec3Curve c = Vec3Curve::OnAxis(1, AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 4.0f));
  EXPECT_EQ(c.Evaluate(0.5f, Vec3(7.0f, 7.0f, 7.0f)), Vec3(7.0f, 2.0f, 7.0f));
  EXPECT_FALSE(c.Empty());
  EXPECT_TRUE(Vec3Curve{}.Empty());
  const std::vector<float> times = {0.0f, 1.0f};
  const std::vector<Vec3> values = {Vec3(0.0f), Vec3(1.0f, 2.0f, 3.0f)};
  EXPECT_EQ(Vec3Curve::Smooth(times, values).Evaluate(1.0f), Vec3(1.0f, 2.0f, 3.0f));
}

// The player -------------------------------------------------------------------------------

/// A runtime with one bound object per track kind: "Switch" (activation), "Mover" (transform)
/// and "Puppet" with a child "Arm" (animation), and the player on "Director".
class TimelinePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    sw = &rt.CreateObject("Switch");
    mover = &rt.CreateObject("Mover");
    puppet = &rt.CreateObject("Puppet");
    arm = &rt.CreateObject("Arm", &puppet->Transform());
    director = &rt.CreateObject("Director");
  }

  /// 2 s: Switch on over [0.5, 1) and [1.5, 2]; Mover rises 0 -> 4 in y over the two seconds;
  /// Puppet's Arm scales up in a 0.5 s clip placed at 1 s.
  std::shared_ptr<Timeline> Standard() {
    auto tl = std::make_shared<Timeline>();
    tl->duration = 2.0;
    tl->frameRate = 25.0;
    tl->Add("switch", ActivationTrack{.clips = {{0.5, 1.0}, {1.5, 2.0}}, .postPlayback = PostPlayback::Revert});
    tl->Add("mover", TransformTrack{.localPosition = Vec3Curve::OnAxis(1, AnimationCurve::Linear(0.0f, 0.0f, 2.0f, 4.0f))});
    auto grow = std::make_shared<AnimationClip>();
    grow->length = 0.5;
    for (auto p : {AnimatedProperty::LocalScaleX, AnimatedProperty::LocalScaleY})
      grow->channels.push_back({"Arm", p, AnimationCurve::Linear(0.0f, 1.0f, 0.5f, 2.0f)});
    tl->Add("puppet", AnimationTrack{.clips = {{.clip = grow, .start = 1.0, .duration = 0.5}}});
    return tl;
  }

  TimelinePlayer& MakePlayer(std::shared_ptr<const Timeline> tl, TimelineWrap wrap = TimelineWrap::Hold) {
    auto& p = director->AddComponent<TimelinePlayer>();
    p.settings.timeline = std::move(tl);
    p.settings.bindings = {sw->Handle(), mover->Handle(), puppet->Handle()};
    p.settings.wrap = wrap;
    return p;
  }

  void Step(int frames) {
    for (int i = 0; i < frames; ++i) rt.StepFrame(kFrame);
  }

  Runtime rt;
  SceneObject* sw = nullptr;
  SceneObject* mover = nullptr;
  SceneObject* puppet = nullptr;
  SceneObject* arm = nullptr;
  SceneObject* director = nullptr;
};

TEST_F(TimelinePlay, EvaluatingATimeAppliesEveryTrackThere) {
  TimelinePlayer& p = MakePlayer(Standard());
  p.SetTimeUpdateMode(TimelineUpdate::Manual);
  struct Case {
    double time;
    bool switchOn;
    float moverY;
    float armScale;
  };
  const Case kCases[] = {
      {0.0, false, 0.0f, 1.0f},   // before the clip: the arm as it was
      {0.5, true, 1.0f, 1.0f},    // a clip's start is inside it
      {0.99, true, 1.98f, 1.0f},
      {1.0, false, 2.0f, 1.0f},   // its end is not
      {1.25, false, 2.5f, 1.5f},  // halfway through the arm's clip
      {1.75, true, 3.5f, 2.0f},   // after the clip ended, its last values hold
      {2.0, true, 4.0f, 2.0f},    // a clip running to the end covers the end itself
      {5.0, true, 4.0f, 2.0f},    // past the end: the last frame (wrap Hold)
      {0.25, false, 0.5f, 2.0f},  // back before the clip, the arm keeps what it was given
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.time);
    p.SetTime(c.time);
    p.Evaluate();
    EXPECT_EQ(sw->ActiveFlag(), c.switchOn);
    EXPECT_NEAR(mover->Transform().LocalPosition().y, c.moverY, 1e-5f);
    EXPECT_NEAR(arm->Transform().LocalScale().x, c.armScale, 1e-5f);
    EXPECT_NEAR(arm->Transform().LocalScale().y, c.armScale, 1e-5f);
    EXPECT_EQ(arm->Transform().LocalScale().z, 1.0f) << "an unkeyed axis is left alone";
  }
  EXPECT_DOUBLE_EQ(p.Time(), 0.25);
  Step(10);
  EXPECT_DOUBLE_EQ(p.Time(), 0.25) << "nothing advances a manual player";
}

TEST_F(TimelinePlay, GameTimeAdvancesBySpeedAndHoldsItsLastFrame) {
  TimelinePlayer& p = MakePlayer(Standard());
  Step(1);
  EXPECT_EQ(p.State(), PlayState::Stopped);
  p.Play();
  Step(26);  // 0.52 s
  EXPECT_NEAR(p.Time(), 0.52, 1e-6);
  EXPECT_TRUE(sw->ActiveFlag());
  EXPECT_NEAR(mover->Transform().LocalPosition().y, 1.04f, 1e-4f);
  p.SetSpeed(2.0);
  Step(25);  // 1 s of timeline in 0.5 s
  EXPECT_NEAR(p.Time(), 1.52, 1e-6);
  p.Pause();
  Step(10);
  EXPECT_NEAR(p.Time(), 1.52, 1e-6);
  p.Resume();
  Step(50);
  EXPECT_DOUBLE_EQ(p.Time(), 2.0) << "the hold frame";
  EXPECT_EQ(p.State(), PlayState::Playing);
  EXPECT_NEAR(mover->Transform().LocalPosition().y, 4.0f, 1e-5f);
  // Backwards, it holds its first frame.
  p.SetSpeed(-4.0);
  Step(50);
  EXPECT_DOUBLE_EQ(p.Time(), 0.0);
  EXPECT_FALSE(sw->ActiveFlag());
}

TEST_F(TimelinePlay, LoopingStartsAgainAndWrapNoneStopsWithItsPostPlaybackState) {
  {
    TimelinePlayer& p = MakePlayer(Standard(), TimelineWrap::Loop);
    p.Play();
    Step(110);  // 2.2 s
    EXPECT_NEAR(p.Time(), 0.2, 1e-4);
    EXPECT_NEAR(mover->Transform().LocalPosition().y, 0.4f, 1e-3f);
    EXPECT_EQ(p.State(), PlayState::Playing);
    rt.DestroyImmediate(*director);
  }
  director = &rt.CreateObject("Director");
  sw->SetActive(true);  // what the switch reverts to
  TimelinePlayer& p = MakePlayer(Standard(), TimelineWrap::None);
  int stops = 0;
  p.Stopped().AddListener([&] { ++stops; });
  p.Play();
  Step(80);  // 1.6 s: the switch is on in its second clip
  EXPECT_TRUE(sw->ActiveFlag());
  sw->SetActive(false);
  Step(15);  // 1.9 s
  EXPECT_TRUE(sw->ActiveFlag()) << "the track sets it each frame";
  EXPECT_EQ(stops, 0);
  Step(10);  // past the end
  EXPECT_EQ(p.State(), PlayState::Stopped);
  EXPECT_EQ(stops, 1);
  EXPECT_DOUBLE_EQ(p.Time(), 0.0);
  EXPECT_NEAR(mover->Transform().LocalPosition().y, 4.0f, 1e-5f) << "the last frame was applied before stopping";
  EXPECT_TRUE(sw->ActiveFlag()) << "reverted to the activation it had when the graph was built";
  Step(10);
  EXPECT_DOUBLE_EQ(p.Time(), 0.0);
  EXPECT_EQ(stops, 1);
}

TEST_F(TimelinePlay, AnUnkeyedAngleKeepsTheValueItHadWhenTheGraphWasBuilt) {
  // A node tilted 30 degrees about x that the timeline only turns about y: whatever angle
  // triple its rotation reads back as during the turn, it stays tilted 30 degrees.
  mover->Transform().SetLocalEulerAngles(Vec3(30.0f, 0.0f, 0.0f));
  auto tl = std::make_shared<Timeline>();
  tl->duration = 1.0;
  tl->Add("turn", TransformTrack{.localEulerAngles = Vec3Curve::OnAxis(1, AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 270.0f))});
  auto& p = director->AddComponent<TimelinePlayer>();
  p.settings.timeline = tl;
  p.settings.bindings = {mover->Handle()};
  p.settings.timeUpdate = TimelineUpdate::Manual;
  p.RebuildGraph();
  for (double t : {0.2, 0.5, 0.6, 0.9, 1.0, 0.4}) {
    SCOPED_TRACE(t);
    p.SetTime(t);
    p.Evaluate();
    const Quat expected = math::EulerToQuat(Vec3(30.0f, static_cast<float>(270.0 * t), 0.0f));
    EXPECT_NEAR(std::abs(glm::dot(mover->Transform().LocalRotation(), expected)), 1.0f, 1e-5f);
  }
}

TEST_F(TimelinePlay, LoopingClipsRepeatOverTheirDurationAtTheirSpeed) {
  auto bob = std::make_shared<AnimationClip>();
  bob->length = 1.0;
  bob->channels.push_back({"", AnimatedProperty::LocalPositionX, AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f)});
  auto tl = std::make_shared<Timeline>();
  tl->duration = 10.0;
  tl->Add("bob", AnimationTrack{.clips = {{.clip = bob, .start = 2.0, .duration = 3.0, .clipIn = 0.5, .speed = 2.0, .loop = true},
                                          {.clip = bob, .start = 6.0, .duration = 1.0}}});
  auto& p = director->AddComponent<TimelinePlayer>();
  p.settings.timeline = tl;
  p.settings.bindings = {puppet->Handle()};
  const std::pair<double, float> kCases[] = {
      {1.0, 0.0f},   // before any clip: untouched
      {2.0, 0.5f},   // clipIn
      {2.2, 0.9f},   // at speed 2
      {2.4, 0.3f},   // wrapped: 0.5 + 0.8 = 1.3
      {5.5, 0.5f},   // held at its end: 0.5 + 6 = 6.5 -> 0.5
      {6.25, 0.25f}, // the next clip
      {9.0, 1.0f},
  };
  for (const auto& [t, x] : kCases) {
    SCOPED_TRACE(t);
    p.SetTime(t);
    p.Evaluate();
    EXPECT_NEAR(puppet->Transform().LocalPosition().x, x, 1e-4f);
  }
}

TEST_F(TimelinePlay, ACopyOfTheTreeDrivesTheCopiedObjects) {
  SceneObject& root = rt.CreateObject("Root");
  sw->Transform().SetParent(&root.Transform());
  mover->Transform().SetParent(&root.Transform());
  puppet->Transform().SetParent(&root.Transform());
  director->Transform().SetParent(&root.Transform());
  MakePlayer(Standard());
  SceneObject& copy = rt.Copy(root);
  auto* copied = copy.Transform().Find("Director")->Object().GetComponent<TimelinePlayer>();
  ASSERT_NE(copied, nullptr);
  copied->SetTimeUpdateMode(TimelineUpdate::Manual);
  copied->SetTime(1.75);
  copied->Evaluate();
  EXPECT_NEAR(copy.Transform().Find("Mover")->LocalPosition().y, 3.5f, 1e-5f);
  EXPECT_NEAR(mover->Transform().LocalPosition().y, 0.0f, 1e-6f) << "the source is untouched";
  EXPECT_TRUE(copy.Transform().Find("Switch")->Object().ActiveFlag());
}

TEST_F(TimelinePlay, ANonFiniteTimeOrSpeedIsRefused) {
  TimelinePlayer& p = MakePlayer(Standard());
  std::vector<std::string> refusals;
  ScopedCheckHandler handler([&](const CheckFailure& f) { refusals.push_back(f.message); });
  p.SetTime(0.5);
  p.SetTime(std::nan(""));
  p.SetSpeed(std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(p.Time(), 0.5);
  EXPECT_DOUBLE_EQ(p.Speed(), 1.0);
  ASSERT_EQ(refusals.size(), 2u);
  EXPECT_NE(refusals[0].find("TimelinePlayer::SetTime(): time nan on 'Director'"), std::string::npos) << refusals[0];
  EXPECT_NE(refusals[1].find("TimelinePlayer::SetSpeed()"), std::string::npos) << refusals[1];
}

}  // namespace
}  // namespace engine
