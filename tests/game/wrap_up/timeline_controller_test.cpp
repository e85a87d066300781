// The reveal of a finished piece in the game's level scene, with a scripted pointer: the start
// delay, the hold at the action frame, swipes that scrub it and swipes that do not, the release
// that plays it to its end once, and the way back to the menu.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/anim/timeline.h"
#include "engine/core/transform.h"
#include "engine/testkit/input_script.h"
#include "game/level/stage_manager.h"
#include "game/shell/boot.h"
#include "game/wrap_up/timeline_controller.h"
#include "shell_test_support.h"

namespace {

using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;
using Tessarin::Miniva::AutoMove;
using Tessarin::Miniva::TimelineController;
using State = TimelineController::RevealState;

/// Counts the reveal's events.
class Tally final : public engine::ComponentBase<Tally> {
 public:
  Tally() = default;
  Tally(const Tally&) = default;
  void Wait() { ++waits; }
  void Open() { ++opens; }
  void End() { ++ends; }
  int waits = 0, opens = 0, ends = 0;
};

/// An inactive "Reveal" in the level scene being built (see WrapUpReveal).
void BuildReveal(engine::Runtime& rt, engine::Scene& scene, const Tessarin::Miniva::Scenes::LevelSceneParts&) {
  SceneObject& reveal = rt.CreateObjectIn(scene, "Reveal");
  reveal.SetActive(false);
  SceneObject& rig = rt.CreateObjectIn(scene, "Rig", &reveal.Transform());
  SceneObject& hint = rt.CreateObjectIn(scene, "Hint", &reveal.Transform());
  hint.Transform().SetPosition(Vec3(0.0f, 2.0f, 0.0f));
  auto& bob = hint.AddComponent<AutoMove>();
  bob.SetEnabled(false);

  auto timeline = std::make_shared<engine::Timeline>();
  timeline->duration = 57.0 / 25.0;
  timeline->Add("rig", engine::TransformTrack{.localEulerAngles = engine::Vec3Curve::OnAxis(
                                                  1, engine::AnimationCurve::Linear(0.0f, 0.0f, 2.28f, 228.0f))});
  timeline->Add("hint", engine::ActivationTrack{.clips = {{1.2, 1.3}}});
  SceneObject& directorObject = rt.CreateObjectIn(scene, "Director", &reveal.Transform());
  auto& director = directorObject.AddComponent<engine::TimelinePlayer>();
  director.settings.timeline = timeline;
  director.settings.bindings = {rig.Handle(), hint.Handle()};
  auto& tally = directorObject.AddComponent<Tally>();
  auto& controller = directorObject.AddComponent<TimelineController>();
  controller.settings._director = director.HandleAs<engine::TimelinePlayer>();
  controller.settings._autoMove = bob.HandleAs<AutoMove>();
  controller.settings._onWaitForInput.AddListener(tally.HandleAs<Tally>(), &Tally::Wait);
  controller.settings._onOpenMoment.AddListener(tally.HandleAs<Tally>(), &Tally::Open);
  controller.settings._onEndMoment.AddListener(tally.HandleAs<Tally>(), &Tally::End);
}

/// The level scene with an inactive "Reveal": a director playing a timeline of the default
/// length (57 frames at 25 per second) that turns "Rig" 100 degrees per second of timeline time
/// and shows "Hint" around the hold, the controller with its default frames, and a tally of
/// its events.
class WrapUpReveal : public shelltest::ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    Tessarin::Miniva::Scenes::MinivaBuildOptions options;
    options.buildLevelContent = &BuildReveal;
    Game(options);
    Rt().Scenes().LoadImmediate(2);
    ASSERT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(0) && !Tessarin::Mobile::FadeUI::IsFading(); }));
    input = std::make_unique<engine::testkit::InputDriver>(*fixture);
  }

  /// Shows the reveal, as the final-preview group is shown when the piece is finished.
  void Start() {
    SceneObject& reveal = shelltest::Must(FindInactive("Reveal"));
    reveal.SetActive(true);
    controller = &shelltest::Must(reveal.Transform().Find("Director")->Object().GetComponent<TimelineController>());
    director = &shelltest::Must(reveal.Transform().Find("Director")->Object().GetComponent<engine::TimelinePlayer>());
    tally = &shelltest::Must(reveal.Transform().Find("Director")->Object().GetComponent<Tally>());
    hint = &shelltest::Must(reveal.Transform().Find("Hint")->Object().GetComponent<AutoMove>());
    rig = &reveal.Transform().Find("Rig")->Object();
  }
  SceneObject* FindInactive(const char* name) {
    for (SceneObject* root : Rt().Scenes().LoadedScene(2)->RootObjects())
      if (root->Name() == name) return root;
    return nullptr;
  }
  /// Degrees the rig turned: 100 per second of timeline time.
  double RigTime() const { return std::fmod(rig->Transform().LocalEulerAngles().y + 360.0, 360.0) / 100.0; }

  /// A drag of dx pixels per frame over frames frames, pressed first and released after.
  void Swipe(Vec2 from, float dx, int frames) {
    input->Press(from);
    fixture->StepFrames(1);
    Vec2 at = from;
    for (int i = 0; i < frames; ++i) {
      at.x += dx;
      input->Move(at);
      fixture->StepFrames(1);
    }
    input->Release(at);
    fixture->StepFrames(1);
  }
  void HoldReached() {
    Start();
    ASSERT_TRUE(StepUntil([&] { return controller->State() == State::Held; }, 300));
  }

  std::unique_ptr<engine::testkit::InputDriver> input;
  TimelineController* controller = nullptr;
  engine::TimelinePlayer* director = nullptr;
  Tally* tally = nullptr;
  AutoMove* hint = nullptr;
  SceneObject* rig = nullptr;
};

TEST_F(WrapUpReveal, ItWaitsItsDelayPlaysAndHoldsAtTheActionFrame) {
  Start();
  EXPECT_DOUBLE_EQ(controller->LoopStartTime(), 1.2);
  EXPECT_DOUBLE_EQ(controller->ActionStartTime(), 1.28);
  EXPECT_DOUBLE_EQ(controller->ActionEndTime(), 1.68);
  EXPECT_DOUBLE_EQ(controller->EndTime(), 2.28);
  EXPECT_FLOAT_EQ(controller->DragNeeded(), 270.0f) << "half the screen's width";
  fixture->StepSeconds(0.28f);
  EXPECT_EQ(controller->State(), State::StartDelay);
  EXPECT_DOUBLE_EQ(director->Time(), 0.0);
  fixture->StepSeconds(0.05f);
  EXPECT_EQ(controller->State(), State::Playing);
  EXPECT_FALSE(hint->Enabled());

  ASSERT_TRUE(StepUntil([&] { return controller->State() == State::Held; }, 120));
  EXPECT_EQ(director->TimeUpdateMode(), engine::TimelineUpdate::Manual);
  EXPECT_DOUBLE_EQ(director->Time(), 1.28);
  EXPECT_NEAR(RigTime(), 1.28, 1e-3) << "shown at the action frame";
  EXPECT_TRUE(hint->Enabled());
  EXPECT_TRUE(hint->Object().ActiveFlag());
  EXPECT_EQ(tally->waits, 1);
  fixture->StepSeconds(3.0f);
  EXPECT_DOUBLE_EQ(director->Time(), 1.28) << "it waits for the player";
  EXPECT_EQ(tally->waits, 1);
  EXPECT_EQ(tally->opens, 0);
}

TEST_F(WrapUpReveal, ASwipeLeftScrubsTheActionRangeAndOneToTheRightDoesNot) {
  HoldReached();
  Swipe(Vec2(400.0f, 480.0f), 20.0f, 6);  // to the right
  EXPECT_DOUBLE_EQ(director->Time(), 1.28);
  EXPECT_EQ(controller->Dragged(), 0.0f);

  Swipe(Vec2(400.0f, 480.0f), -27.0f, 5);  // 135 px to the left: half the swipe needed
  EXPECT_EQ(controller->State(), State::Held);
  EXPECT_NEAR(director->Time(), 1.28 + 0.5 * 0.4, 1e-6);
  EXPECT_NEAR(RigTime(), 1.48, 1e-3);
  // Back to the right in the same drag: no undoing; then on to the left.
  input->Press(Vec2(300.0f, 480.0f));
  fixture->StepFrames(1);
  input->Move(Vec2(380.0f, 480.0f));
  fixture->StepFrames(1);
  EXPECT_NEAR(director->Time(), 1.48, 1e-6);
  input->Move(Vec2(326.0f, 480.0f));  // 54 px: to 189 of 270
  fixture->StepFrames(1);
  EXPECT_NEAR(director->Time(), 1.28 + 0.7 * 0.4, 1e-6);
  EXPECT_EQ(tally->opens, 0);
}

TEST_F(WrapUpReveal, TheReleasedRevealPlaysToItsEndOnceWhateverTheFingerDoesThenTheMenuOpens) {
  HoldReached();
  Swipe(Vec2(500.0f, 480.0f), -60.0f, 5);  // 300 px: past the swipe needed
  EXPECT_EQ(controller->State(), State::Released);
  EXPECT_EQ(tally->opens, 1);
  EXPECT_FALSE(hint->Enabled()) << "the hint only while waiting";
  EXPECT_EQ(director->TimeUpdateMode(), engine::TimelineUpdate::GameTime);
  EXPECT_GE(director->Time(), 1.68);

  // Another swipe while it plays on: it neither scrubs nor holds again nor opens again.
  std::vector<double> times;
  input->Press(Vec2(500.0f, 480.0f));
  for (int i = 0; i < 40 && controller->State() != State::Finished; ++i) {
    input->Move(Vec2(500.0f - 40.0f * static_cast<float>(i + 1), 480.0f));
    fixture->StepFrames(1);
    times.push_back(director->Time());
    EXPECT_NE(controller->State(), State::Held);
  }
  input->Release(Vec2(0.0f, 480.0f));
  ASSERT_TRUE(StepUntil([&] { return controller->State() == State::Finished; }, 120));
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i], times[i - 1]) << "never back";
  EXPECT_EQ(tally->opens, 1);
  EXPECT_EQ(tally->ends, 1);
  EXPECT_EQ(tally->waits, 1);
  EXPECT_FALSE(controller->Enabled());
  EXPECT_GE(director->Time(), 2.28);

  fixture->StepSeconds(3.9f);
  EXPECT_FALSE(Tessarin::Mobile::LevelLoader::IsLoading());
  fixture->StepSeconds(0.2f);
  EXPECT_TRUE(Tessarin::Mobile::LevelLoader::IsLoading()) << "4 s after the end";
  ASSERT_TRUE(StepUntil([&] { return !Tessarin::Mobile::LevelLoader::IsLoading(); }));
  EXPECT_TRUE(Rt().Scenes().IsLoaded(1));
  EXPECT_FALSE(Rt().Scenes().IsLoaded(2));
}

TEST_F(WrapUpReveal, AFingerAlreadyDownWhenTheHoldBeginsScrubsFromWhereItIs) {
  Start();
  input->Press(Vec2(450.0f, 480.0f));
  ASSERT_TRUE(StepUntil([&] { return controller->State() == State::Held; }, 300));
  input->Move(Vec2(400.0f, 480.0f));
  fixture->StepFrames(1);
  EXPECT_FLOAT_EQ(controller->Dragged(), 50.0f);
}

TEST(WrapUpHint, TheHintBobsAboutWhereItWasCreatedFromWhenItWasEnabled) {
  engine::testkit::EngineFixture fixture({.frameTime = 0.01f});
  SceneObject& o = fixture.Rt().CreateObject("Hint");
  o.Transform().SetPosition(Vec3(1.0f, 2.0f, 3.0f));
  auto& bob = o.AddComponent<AutoMove>();
  bob.SetEnabled(false);
  fixture.StepSeconds(1.0f);
  EXPECT_EQ(o.Transform().Position(), Vec3(1.0f, 2.0f, 3.0f)) << "still while disabled";
  bob.SetEnabled(true);
  // sin(t * 2) peaks at t = pi / 4: half a unit down.
  const int frames = static_cast<int>(std::lround(0.25 * 3.14159265 / 0.01));
  fixture.StepFrames(frames);
  EXPECT_NEAR(bob.RunTime(), 2.0f * frames * 0.01f, 1e-3f);
  EXPECT_NEAR(o.Transform().Position().y, 2.0f - 0.5f * std::sin(bob.RunTime()), 1e-4f);
  EXPECT_NEAR(o.Transform().Position().y, 1.5f, 1e-3f);
  EXPECT_FLOAT_EQ(o.Transform().Position().x, 1.0f);
}

}  // namespace
