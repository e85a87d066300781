// The action blocks on a scripted clock: the dim's cut-out lands on its target's rectangle and
// the dim covers everything else, the OK button's placement and click, objects popping in at
// entry or at clear, template copies, and the timing of entry actions and tween waits.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/euler.h"
#include "engine/ui/draw_list.h"
#include "tutorial_test_rig.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using engine::ui::RectDesc;
using Tutorials::ActionSequence;
using tutorialtest::ExpectRectNear;
using tutorialtest::TutorialRig;
namespace ui = engine::ui;

// --- The dim and its cut-out -------------------------------------------------------------

struct Layout {
  const char* what;
  RectDesc rect;
  /// A parent between "Steps" and the target, at this local scale (1: none).
  float parentScale;
  float canvasScale;
};

class TutorialCutOut : public ::testing::TestWithParam<Layout> {};

float Cross(Vec2 a, Vec2 b, Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

/// Whether any triangle of the list covers p, and their total area (screen pixels).
std::pair<bool, double> Coverage(const ui::UiDrawList& list, Vec2 p) {
  bool covered = false;
  double area = 0.0;
  for (const ui::UiBatch& batch : list.batches)
    for (std::size_t i = 0; i + 2 < batch.indices.size(); i += 3) {
      const Vec2 a = batch.vertices[batch.indices[i]].position, b = batch.vertices[batch.indices[i + 1]].position,
                 c = batch.vertices[batch.indices[i + 2]].position;
      area += std::fabs(Cross(a, b, c)) * 0.5;
      const float d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
      const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
      if (!(neg && pos)) covered = true;
    }
  return {covered, area};
}

TEST_P(TutorialCutOut, OpensOverItsTargetsRectangleDimsTheRestAndClearsToNothing) {
  const Layout& layout = GetParam();
  TutorialRig rig(0.05f, layout.canvasScale);
  auto& step = rig.AddStep<ActionSequence>("Step");
  step.settings._actionKeys = {"Done"};
  ui::RectNode* parent = rig.steps->GetComponent<ui::RectNode>();
  if (layout.parentScale != 1.0f) {
    parent = &ui::CreateRect(*rig.steps, "Scaled", RectDesc::At({0.3f, 0.6f}, {35.0f, -20.0f}, {500.0f, 400.0f}));
    parent->Transform().SetLocalScale(Vec3(layout.parentScale, layout.parentScale, 1.0f));
  }
  ui::RectNode& target = ui::CreateRect(parent->Object(), "Target", layout.rect);
  auto& fade = rig.AddFade(step, target, 0.5f);
  rig.Go();
  rig.manager->StartSequence(step);
  ASSERT_TRUE(rig.StepUntil([&] { return step.IsInited(); }));

  ui::UpdateAllLayouts(rig.Rt());
  const engine::Rect want = target.ScreenRect();
  ExpectRectNear(rig.mask->ScreenRect(), want, 0.05f);
  EXPECT_FLOAT_EQ(rig.dim->Alpha(), fade.settings._alphaTarget);
  EXPECT_FLOAT_EQ(fade.settings._alphaTarget, 0.8f) << "the default dim";

  // What is drawn: the dim everywhere but over the target.
  ui::UiDrawList list;
  ui::BuildDrawList(rig.Rt(), list);
  const engine::Rect screen{0, 0, 1080, 1920};
  EXPECT_FALSE(Coverage(list, want.Center()).first) << "the target's middle shows through";
  for (Vec2 corner : {want.Min(), want.Max(), Vec2(want.x, want.Max().y), Vec2(want.Max().x, want.y)}) {
    EXPECT_FALSE(Coverage(list, corner + (want.Center() - corner) * 0.02f).first) << "just inside a corner";
    EXPECT_TRUE(Coverage(list, corner + (corner - want.Center()) * 0.02f).first) << "just outside a corner";
  }
  EXPECT_TRUE(Coverage(list, {5.0f, 5.0f}).first);
  EXPECT_NEAR(Coverage(list, {}).second, screen.width * screen.height - want.width * want.height, 1.0);

  // At clear the cut-out grows to the whole dim while the dim fades out; then both hide.
  ActionSequence::CompleteAction("Done");
  ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }));
  EXPECT_FALSE(rig.fadePanel->Object().ActiveInTree());
  EXPECT_FALSE(rig.mask->Object().ActiveInTree());
  EXPECT_FLOAT_EQ(rig.dim->Alpha(), 0.0f);
  ExpectRectNear(rig.mask->ScreenRect(), rig.fadePanel->ScreenRect(), 0.05f);
}

// While the step shows the cut-out stays on its target as that moves (a handle on the turning
// stand); once it clears it no longer follows.
TEST(TutorialCutOutFollowing, KeepsTheCutOutOnAMovingTargetUntilTheStepClears) {
  TutorialRig rig(0.05f);
  auto& step = rig.AddStep<ActionSequence>("Step");
  step.settings._actionKeys = {"Done"};
  ui::RectNode& target = rig.FixedTarget("Target");
  rig.AddFade(step, target, 0.3f);
  rig.Go();
  rig.manager->StartSequence(step);
  rig.fx.StepFrames(3);
  target.SetAnchoredPosition(target.AnchoredPosition() + Vec2(150.0f, 80.0f));
  ASSERT_TRUE(rig.StepUntil([&] { return step.IsInited(); }));
  ExpectRectNear(rig.mask->ScreenRect(), target.ScreenRect(), 0.05f);
  target.SetAnchoredPosition(target.AnchoredPosition() + Vec2(-400.0f, 10.0f));
  target.SetSizeOffset(Vec2(200.0f, 240.0f));
  rig.fx.StepFrames(1);
  ExpectRectNear(rig.mask->ScreenRect(), target.ScreenRect(), 0.05f);

  ActionSequence::CompleteAction("Done");
  ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }));
  target.SetAnchoredPosition(Vec2(0.0f));
  rig.fx.StepFrames(2);
  ExpectRectNear(rig.mask->ScreenRect(), rig.fadePanel->ScreenRect(), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TutorialCutOut,
    ::testing::Values(Layout{"centred", RectDesc::At({0.5f, 0.5f}, {120.0f, -340.0f}, {300.0f, 160.0f}), 1.0f, 0.5f},
                      Layout{"lower-left corner, pivot at its corner",
                             {Vec2(0.0f), Vec2(0.0f), Vec2(0.0f), Vec2(40.0f, 60.0f), Vec2(220.0f, 140.0f)}, 1.0f, 0.5f},
                      Layout{"stretched across, pivot off centre",
                             {Vec2(0.1f, 0.7f), Vec2(0.9f, 0.7f), Vec2(0.3f, 1.0f), Vec2(0.0f, 25.0f), Vec2(-40.0f, 180.0f)},
                             1.0f, 0.5f},
                      Layout{"under a scaled parent", RectDesc::At({1.0f, 0.0f}, {-80.0f, 70.0f}, {120.0f, 90.0f}), 1.5f, 0.5f},
                      Layout{"a canvas at one pixel per unit", RectDesc::At({0.5f, 1.0f}, {0.0f, -400.0f}, {500.0f, 220.0f}),
                             1.0f, 1.0f}),
    [](const ::testing::TestParamInfo<Layout>& param) { return "Layout" + std::to_string(param.index); });

// --- The OK button -----------------------------------------------------------------------

// The button comes in at its rectangle's pivot moved back by (kx * width, ay * height): one
// width to the right for a rectangle anchored at x 0 (kx = -1), half a width to the left for
// one anchored at x 0.5.
TEST(TutorialButton, IsPlacedByItsRectanglesMinimumAnchor) {
  struct Case {
    const char* what;
    RectDesc rect;
    Vec2 offsetUnits;  // from the rectangle's pivot, canvas units
  };
  const Case cases[] = {
      {"anchored at the left edge", {Vec2(0.0f, 0.5f), Vec2(0.0f, 0.5f), Vec2(0.5f), Vec2(300.0f, 0.0f), Vec2(400.0f, 200.0f)},
       Vec2(400.0f, -100.0f)},
      {"anchored at the top middle", {Vec2(0.5f, 1.0f), Vec2(0.5f, 1.0f), Vec2(0.5f), Vec2(0.0f, -300.0f), Vec2(400.0f, 200.0f)},
       Vec2(-200.0f, -200.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TutorialRig rig;
    auto& step = rig.AddStep<ActionSequence>("Step", c.rect);
    step.settings._actionKeys = {"Done"};
    step.Object().AddComponent<Tutorials::ButtonActionBlock>();
    rig.Go();
    rig.manager->StartSequence(step);
    ASSERT_TRUE(rig.StepUntil([&] { return step.IsInited(); }));
    const Vec3 pivot = step.Object().Transform().Position();
    const Vec3 button = rig.okRect->Transform().Position();
    EXPECT_NEAR(button.x, pivot.x + c.offsetUnits.x * 0.5f, 0.01f);
    EXPECT_NEAR(button.y, pivot.y + c.offsetUnits.y * 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(rig.okRect->Transform().LocalScale().x, 1.0f) << "popped in";
  }
}

// A click shrinks the button to nothing in a fifth of its time and hides it; only then does
// the block's event run. With two button blocks the click reaches the one initialised last.
TEST(TutorialButton, AClickHidesTheButtonFirstAndReachesOnlyTheLastBlockInitialised) {
  TutorialRig rig(0.05f);
  auto& step = rig.AddStep<ActionSequence>("Step");
  step.settings._actionKeys = {"Never"};
  auto& first = step.Object().AddComponent<Tutorials::ButtonActionBlock>();
  auto& last = step.Object().AddComponent<Tutorials::ButtonActionBlock>();
  last.settings._time = 1.0f;
  int firstCalls = 0, lastCalls = 0;
  std::uint64_t calledAt = 0;
  bool hiddenWhenCalled = false;
  first.settings._event.AddListener([&] { ++firstCalls; });
  last.settings._event.AddListener([&] {
    ++lastCalls;
    calledAt = rig.Rt().Time().FrameCount();
    hiddenWhenCalled = !rig.okRect->Object().ActiveInTree() && rig.okRect->Transform().LocalScale().x == 0.0f;
  });
  rig.Go();
  rig.manager->StartSequence(step);
  ASSERT_TRUE(rig.StepUntil([&] { return step.IsInited(); }));

  ui::UpdateAllLayouts(rig.Rt());
  const std::uint64_t clickedAt = rig.Rt().Time().FrameCount() + 1;
  rig.input.Tap(rig.okRect->ScreenRect().Center());
  rig.fx.StepFrames(20);
  EXPECT_EQ(firstCalls, 0);
  ASSERT_EQ(lastCalls, 1);
  EXPECT_TRUE(hiddenWhenCalled);
  // 0.2 s of shrinking at 0.05 s a frame: four frames, and a frame or two to notice.
  const auto frames = static_cast<int>(calledAt - clickedAt);
  EXPECT_GE(frames, 4);
  EXPECT_LE(frames, 7);
}

// --- Objects that pop in, templates ------------------------------------------------------

// The entry action begins one frame after the step starts, even with no delay.
TEST(TutorialBlocks, ObjectsPopInOneFrameAfterTheStepStartsOrAtClearAndStay) {
  for (const bool onClear : {false, true}) {
    SCOPED_TRACE(onClear ? "at clear" : "at entry");
    TutorialRig rig(0.05f);
    engine::SceneObject& hand = ui::CreateRect(*rig.root, "Hand", RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, {80.0f, 80.0f})).Object();
    auto& step = rig.KeyStep("Step", {"ClosedCover"});
    auto& pop = step.Object().AddComponent<Tutorials::TurnOnObjectsBlockTween>();
    pop.settings._onClear = onClear;
    pop.settings._time = 0.5f;
    pop.settings._objectsToTurnOn = {hand.Handle()};
    rig.Flow({&step});
    rig.Go();
    ASSERT_TRUE(rig.StepUntil([&] { return rig.manager->IsRunning(); }));
    EXPECT_FALSE(hand.ActiveInTree()) << "not in the frame the step started";
    EXPECT_EQ(hand.Transform().LocalScale(), Vec3(0.0f));
    rig.fx.StepFrames(1);
    EXPECT_EQ(hand.ActiveInTree(), !onClear);
    ASSERT_TRUE(rig.StepUntil([&] { return step.IsInited(); }));
    EXPECT_EQ(hand.Transform().LocalScale(), onClear ? Vec3(0.0f) : Vec3(1.0f));

    ActionSequence::CompleteAction("ClosedCover");
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }));
    EXPECT_EQ(hand.ActiveInTree(), onClear) << (onClear ? "popped in at clear and stays" : "shrunk away at clear");
    EXPECT_EQ(hand.Transform().LocalScale(), onClear ? Vec3(1.0f) : Vec3(0.0f));
  }
}

TEST(TutorialBlocks, ATemplateCopyGoesUnderItsTargetAtItsOriginElseAtThePositionGiven) {
  TutorialRig rig;
  engine::SceneObject& marker = rig.Rt().CreateTemplate("Marker");
  marker.AddComponent<Tutorials::TutorialAnchor>().settings._name = "Marker";
  engine::SceneObject& holder = rig.Rt().CreateObject("Holder");
  holder.Transform().SetPosition(Vec3(5.0f, 1.0f, -2.0f));
  holder.Transform().SetEulerAngles(Vec3(0.0f, 30.0f, 0.0f));
  auto& step = rig.KeyStep("Step", {"Done"});
  for (const bool underHolder : {true, false}) {
    auto& copy = step.Object().AddComponent<Tutorials::InstantiateTemplateBlock>();
    copy.settings._template = marker.Handle();
    if (underHolder) copy.settings._target = holder.Handle();
    copy.settings._position = Vec3(1.0f, 2.0f, 3.0f);
    copy.settings._rotation = Vec3(0.0f, 90.0f, 0.0f);
  }
  rig.Go();
  rig.manager->StartSequence(step);
  ASSERT_TRUE(rig.StepUntil([&] { return step.IsInited(); }));

  ASSERT_EQ(holder.Transform().Children().size(), 1u);
  const engine::NodeTransform& under = *holder.Transform().Children().front();
  EXPECT_EQ(under.LocalPosition(), Vec3(0.0f)) << "the position given is not used";
  EXPECT_NEAR(std::fabs(glm::dot(under.LocalRotation(), engine::Quat(1, 0, 0, 0))), 1.0f, 1e-6f);
  const auto copies = rig.Rt().FindAllByType<Tutorials::TutorialAnchor>();
  ASSERT_EQ(copies.size(), 2u);
  engine::SceneObject* loose = &copies[0]->Object() == &under.Object() ? &copies[1]->Object() : &copies[0]->Object();
  EXPECT_EQ(loose->Transform().Parent(), nullptr);
  const Vec3 p = loose->Transform().Position();
  EXPECT_NEAR(glm::length(p - Vec3(1.0f, 2.0f, 3.0f)), 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(glm::dot(loose->Transform().Rotation(), engine::math::EulerToQuat(Vec3(0.0f, 90.0f, 0.0f)))), 1.0f,
              1e-5f);

  // The copies stay after the step.
  ActionSequence::CompleteAction("Done");
  ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }));
  EXPECT_EQ(holder.Transform().Children().size(), 1u);
}

engine::Routine Flag(engine::Routine inner, bool* done) {
  co_await inner;
  *done = true;
}

TEST(TutorialBlocks, WaitingForAFinishedTweenEndsAtOnceAndTheMarkerImageNeverShows) {
  TutorialRig rig;
  auto& step = rig.KeyStep("Step", {"Done"});
  auto& image = step.Object().AddComponent<ui::Image>();
  auto& marker = step.Object().AddComponent<Tutorials::ClearImageActionBlock>();
  rig.Go();
  rig.fx.StepFrames(1);
  EXPECT_FALSE(image.Enabled());

  engine::TweenManager& tweens = engine::TweenManager::Of(rig.Rt());
  float value = 0.0f;
  const engine::TweenId quick = tweens.Value(0.0f, 1.0f, 0.05f, [&](const float& v) { value = v; }).Id();
  rig.fx.StepFrames(3);
  ASSERT_FALSE(tweens.IsRunning(quick));
  bool done = false;
  marker.StartRoutine(Flag(marker.WaitForTween(quick), &done));
  EXPECT_TRUE(done) << "within the call that started it";

  const engine::TweenId slow = tweens.Value(0.0f, 1.0f, 0.5f, [&](const float& v) { value = v; }).Id();
  done = false;
  marker.StartRoutine(Flag(marker.WaitForTween(slow), &done));
  rig.fx.StepFrames(5);
  EXPECT_FALSE(done);
  rig.fx.StepFrames(10);
  EXPECT_TRUE(done);
  EXPECT_EQ(value, 1.0f);
}

}  // namespace
