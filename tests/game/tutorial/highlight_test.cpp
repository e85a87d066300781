// What a tutorial step points at: anchors on UI controls and world objects, the highlight that
// follows them, how the flow passes over or waits for steps by their highlights, a step that
// ends when its highlight leaves the screen, and a tutorial shown only once.
#include <gtest/gtest.h>

#include "game/shell/preferences.h"
#include "game/tutorial/first_time_tutorial.h"
#include "tutorial_test_rig.h"

namespace {

using engine::Rect;
using engine::Vec2;
using engine::Vec3;
using engine::ui::RectDesc;
using State = Tutorials::TutorialTarget::State;
using Tutorials::ActionSequence;
using Tutorials::TutorialAnchor;
using Tutorials::TutorialStep;
using Tutorials::TutorialTarget;
using tutorialtest::ExpectRectNear;
using tutorialtest::TutorialRig;
namespace ui = engine::ui;

/// A camera looking down -z: x and y scaled by 100 pixels a unit about (500, 900); nothing
/// behind z = 10.
class FlatProjection final : public Tutorials::ScreenProjection {
 public:
  std::optional<Vec2> WorldToScreen(const Vec3& p) const override {
    if (p.z > 10.0f) return std::nullopt;
    return Vec2(500.0f + 100.0f * p.x, 900.0f + 100.0f * p.y);
  }
};

/// A second canvas at another scale, as the stage UI is beside the tutorial's.
ui::Canvas& GameCanvas(TutorialRig& rig, float scale) {
  ui::Canvas& canvas = ui::CreateCanvas(rig.Rt(), "GameCanvas");
  canvas.settings.scaleMode = ui::ScaleMode::ConstantPixelSize;
  canvas.settings.scaleFactor = scale;
  canvas.Refresh();
  return canvas;
}

TutorialTarget& Follower(TutorialRig& rig, const std::string& anchor, Vec2 padding = Vec2(10.0f), Vec2 minSize = Vec2(0.0f)) {
  ui::RectNode& rect = rig.FixedTarget(anchor + "Highlight");
  auto& target = rect.Object().AddComponent<TutorialTarget>();
  target.settings._anchor = anchor;
  target.settings._padding = padding;
  target.settings._minSize = minSize;
  return target;
}

TEST(TutorialHighlight, FollowsAControlOnAnotherCanvasAndAWorldBoxThroughTheProjection) {
  TutorialRig rig(0.05f, 0.5f);
  rig.Rt().Services().Set<Tutorials::ScreenProjection>(std::make_shared<FlatProjection>());
  ui::Canvas& game = GameCanvas(rig, 1.0f);
  ui::RectNode& button = ui::CreateRect(game.Object(), "Button", RectDesc::At({1.0f, 0.0f}, {-200.0f, 150.0f}, {300.0f, 120.0f}));
  button.Object().AddComponent<TutorialAnchor>().settings._name = "Button";
  engine::SceneObject& ball = rig.Rt().CreateObject("Ball");
  ball.Transform().SetPosition(Vec3(2.0f, -1.0f, 0.0f));
  auto& world = ball.AddComponent<TutorialAnchor>();
  world.settings._name = "Ball";
  world.settings._bounds = engine::Bounds{Vec3(0.0f, 0.5f, 0.0f), Vec3(0.25f)};

  TutorialTarget& onButton = Follower(rig, "Button");
  TutorialTarget& onBall = Follower(rig, "Ball");
  TutorialTarget& small = Follower(rig, "Ball", Vec2(0.0f), Vec2(400.0f, 100.0f));
  rig.Go();
  ui::UpdateAllLayouts(rig.Rt());
  ASSERT_EQ(onButton.Follow(), State::Shown);
  ASSERT_EQ(onBall.Follow(), State::Shown);
  ASSERT_EQ(small.Follow(), State::Shown);
  // 10 canvas units of padding are 5 pixels on the tutorial's canvas.
  const Rect b = button.ScreenRect();
  ExpectRectNear(onButton.GetComponent<ui::RectNode>()->ScreenRect(), {b.x - 5, b.y - 5, b.width + 10, b.height + 10});
  ExpectRectNear(onBall.GetComponent<ui::RectNode>()->ScreenRect(), {675.0f - 5, 825.0f - 5, 50.0f + 10, 50.0f + 10});
  // At least the smallest size (canvas units), about the same middle.
  ExpectRectNear(small.GetComponent<ui::RectNode>()->ScreenRect(), {700.0f - 100, 850.0f - 25, 200.0f, 50.0f});
  EXPECT_EQ(onBall.Followed(), &world);
}

TEST(TutorialHighlight, IsMissingWithoutAnAnchorHiddenWhileItsAnchorIsOffOrOffScreen) {
  TutorialRig rig;
  rig.Rt().Services().Set<Tutorials::ScreenProjection>(std::make_shared<FlatProjection>());
  engine::SceneObject& thing = rig.Rt().CreateObject("Thing");
  auto& anchor = thing.AddComponent<TutorialAnchor>();
  anchor.settings._name = "Thing";
  anchor.settings._bounds = engine::Bounds{Vec3(0.0f), Vec3(0.5f)};
  TutorialTarget& target = Follower(rig, "Thing");
  TutorialTarget& nothing = Follower(rig, "Nothing");
  rig.Go();

  EXPECT_EQ(nothing.Follow(), State::Missing);
  EXPECT_EQ(target.Follow(), State::Shown);
  thing.SetActive(false);
  EXPECT_EQ(target.Follow(), State::Hidden);
  thing.SetActive(true);
  thing.Transform().SetPosition(Vec3(40.0f, 0.0f, 0.0f));
  EXPECT_EQ(target.Follow(), State::Hidden) << "wholly off the screen";
  thing.Transform().SetPosition(Vec3(0.0f, 0.0f, 20.0f));
  EXPECT_EQ(target.Follow(), State::Hidden) << "behind the camera";

  // Of many carriers of one name, the one on screen nearest the middle.
  thing.Transform().SetPosition(Vec3(0.0f));
  engine::SceneObject& other = rig.Rt().CreateObject("Other");
  other.Transform().SetPosition(Vec3(0.4f, 0.6f, 0.0f));
  auto& nearer = other.AddComponent<TutorialAnchor>();
  nearer.settings = anchor.settings;
  EXPECT_EQ(target.Follow(), State::Shown);
  EXPECT_EQ(target.Followed(), &nearer);
}

TEST(TutorialHighlight, AWorldAnchorWithoutTheProjectionServiceIsOneErrorLine) {
  TutorialRig rig;
  engine::SceneObject& thing = rig.Rt().CreateObject("Thing");
  auto& anchor = thing.AddComponent<TutorialAnchor>();
  anchor.settings._name = "Thing";
  anchor.settings._bounds = engine::Bounds{Vec3(0.0f), Vec3(0.5f)};
  TutorialTarget& target = Follower(rig, "Thing");
  rig.Go();
  EXPECT_EQ(target.Follow(), State::Hidden);
  EXPECT_EQ(target.Follow(), State::Hidden);
  EXPECT_EQ(rig.logs.Count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(rig.logs.Contains(engine::LogLevel::Error, "ScreenProjection"));
}

/// A step of the game's kind that highlights the anchor named anchor and waits for key.
TutorialStep& Step(TutorialRig& rig, const std::string& name, const std::string& anchor, const std::string& key) {
  auto& step = rig.AddStep<TutorialStep>(name);
  step.settings._actionKeys = {key};
  rig.AddFade(step, *Follower(rig, anchor).GetComponent<ui::RectNode>());
  return step;
}

/// A control on the game's canvas carrying an anchor named name.
engine::SceneObject& Control(ui::Canvas& canvas, const std::string& name, float y) {
  ui::RectNode& rect = ui::CreateRect(canvas.Object(), name, RectDesc::At({0.5f, 0.0f}, {0.0f, y}, {200.0f, 100.0f}));
  rect.Object().AddComponent<TutorialAnchor>().settings._name = name;
  return rect.Object();
}

TEST(TutorialHighlight, TheFlowPassesOverMissingTargetsWaitsForHiddenOnesOrGoesOnToOneOnScreen) {
  TutorialRig rig;
  ui::Canvas& game = GameCanvas(rig, 0.5f);
  engine::SceneObject& first = Control(game, "First", 200.0f);
  engine::SceneObject& second = Control(game, "Second", 400.0f);
  engine::SceneObject& third = Control(game, "Third", 600.0f);
  first.SetActive(false);
  second.SetActive(false);
  third.SetActive(false);
  auto& a = Step(rig, "A", "Absent", "MovedController");
  auto& b = Step(rig, "B", "First", "StartedWater");
  auto& c = Step(rig, "C", "Second", "PouredWater");
  auto& d = Step(rig, "D", "Third", "PlacedItem");
  auto& flow = rig.Flow({&a, &b, &c, &d});
  rig.Go();

  rig.fx.StepFrames(10);
  EXPECT_TRUE(rig.logs.Contains(engine::LogLevel::Info, "step 1 'A' passed over"));
  EXPECT_EQ(flow.TutorialIndex(), 1) << "B waits: nothing after it is on screen";
  EXPECT_FALSE(rig.manager->IsRunning());

  first.SetActive(true);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.Current() == "B"; }, 3));
  ASSERT_TRUE(rig.StepUntil([&] { return b.IsInited(); }));
  ActionSequence::CompleteAction("StartedWater");
  ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }));

  // C's control stays off; D's comes on: the tutorial goes on with D.
  rig.fx.StepFrames(10);
  EXPECT_EQ(flow.TutorialIndex(), 2);
  third.SetActive(true);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.Current() == "D"; }, 3));
  EXPECT_FALSE(c.IsInited());
  EXPECT_TRUE(rig.logs.Contains(engine::LogLevel::Info, "on to step 4 'D'"));
  (void)second;
}

// The player went on another way: the step's control went off screen before its key came.
TEST(TutorialHighlight, AShownStepEndsWhenItsTargetLeavesTheScreen) {
  TutorialRig rig;
  ui::Canvas& game = GameCanvas(rig, 0.5f);
  engine::SceneObject& next = Control(game, "Next", 200.0f);
  auto& step = Step(rig, "PressNext", "Next", "OpenedChest");
  rig.Flow({&step});
  rig.Go();
  ASSERT_TRUE(rig.StepUntil([&] { return step.IsInited(); }));
  rig.fx.StepFrames(10);
  EXPECT_TRUE(rig.manager->IsRunning());
  next.SetActive(false);
  ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }, 60));
  EXPECT_TRUE(step.IsCompleted());
  EXPECT_FALSE(rig.fadePanel->Object().ActiveInTree()) << "no dim left over the stage";
}

TEST(TutorialOnce, IsStoredAsSeenWhenItsFlowEndsAndIsOffInTheNextLevel) {
  {
    TutorialRig rig;
    auto& step = rig.KeyStep("Only", {"MovedController"});
    auto& flow = rig.Flow({&step});
    auto& once = rig.canvas->Object().AddComponent<Tutorials::FirstTimeTutorial>();
    once.settings._flow = flow.HandleAs<Tutorials::TutorialFlow>();
    once.settings._tutorial = rig.root->Handle();
    rig.Go();
    rig.fx.StepSeconds(1.0f);
    EXPECT_FALSE(Tessarin::Mobile::PlayerPrefsHandler::TutorialSeen());
    ActionSequence::CompleteAction("MovedController");
    ASSERT_TRUE(rig.StepUntil([&] { return flow.IsOver(); }));
    rig.fx.StepFrames(1);
    EXPECT_TRUE(Tessarin::Mobile::PlayerPrefsHandler::TutorialSeen());
    EXPECT_EQ(rig.store->GetInt(Tessarin::Mobile::PlayerPrefsHandler::KEY_TUTORIAL_SEEN, 0), 1);
  }
  // The next level, on a store that remembers it.
  TutorialRig rig;
  Tessarin::Mobile::PlayerPrefsHandler::SetTutorialSeen(true);
  auto& step = rig.KeyStep("Only", {});
  auto& flow = rig.Flow({&step});
  auto& once = rig.canvas->Object().AddComponent<Tutorials::FirstTimeTutorial>();
  once.settings._flow = flow.HandleAs<Tutorials::TutorialFlow>();
  once.settings._tutorial = rig.root->Handle();
  rig.Go();
  rig.fx.StepSeconds(1.0f);
  EXPECT_FALSE(rig.root->ActiveInTree());
  EXPECT_EQ(flow.TutorialIndex(), 0) << "nothing shown";
}

}  // namespace
