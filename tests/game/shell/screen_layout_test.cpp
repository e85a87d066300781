// The screen layout helpers without a camera: the safe area under a simulated inset and its
// stretcher, visibility by loaded scene, the followers and the frame-rate readout.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "engine/testkit/fixture.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "game/shell/screen_layout.h"
#include "shell_test_support.h"

namespace {

using engine::Rect;
using engine::Vec2;
using Tessarin::Mobile::SafeArea;
using Tessarin::Mobile::SafeAreaStretch;
namespace ui = engine::ui;

/// A screen-space canvas at scale 1 over a 1080x1920 screen with a stretched "Panel" that
/// carries the SafeArea, added in the next frame's scene work.
class ShellSafeArea : public ::testing::Test {
 protected:
  void SetUp() override {
    Rt().App().SetScreenSize(1080, 1920);
    // With the reference resolution equal to the screen, one canvas unit is one pixel, and the
    // insets can be compared with offsets directly.
    ui::Canvas& canvas = ui::CreateCanvas(Rt(), "Canvas", {.referenceResolution = {1080.0f, 1920.0f}});
    canvasObject = &canvas.Object();
    panel = &ui::CreateRect(canvas.Object(), "Panel", ui::RectDesc::Stretch());
  }
  engine::Runtime& Rt() { return fixture.Rt(); }
  SafeArea& AddSafeArea() {
    auto& area = panel->Object().AddComponent<SafeArea>();
    // The handler is attached before the first frame is stepped, so the first fit is counted too.
    // Tests take the count after that frame as their baseline and check differences from it.
    area.AddOnSafeAreaChanged([this](ui::RectNode&) { ++changes; });
    return area;
  }
  // Adds a background inside the panel with a margin of 10 on all sides, that is offsets (10, 10)
  // and (-10, -10). Sides not named in flags are expected to keep that margin.
  ui::RectNode& Stretcher(std::uint8_t flags, SafeArea& area) {
    // Configured before it is created, as a scene builder configures it.
    ui::RectNode& r = ui::CreateRect(panel->Object(), "Background", ui::RectDesc::Stretch(10.0f));
    // Switched off until the area and the flags are set, since the stretcher subscribes to its
    // area when it comes to life.
    r.Object().SetActive(false);
    auto& s = r.Object().AddComponent<SafeAreaStretch>();
    s.settings._safeArea = area.HandleAs<SafeArea>();
    s.settings._stretchArea = flags;
    r.Object().SetActive(true);
    return r;
  }

  engine::testkit::EngineFixture fixture;
  engine::SceneObject* canvasObject = nullptr;
  ui::RectNode* panel = nullptr;
  // Number of times the area reported a change; the tests reset nothing and compare with an
  // earlier value.
  int changes = 0;
};

TEST_F(ShellSafeArea, ASimulatedInsetFitsThePanelAndEveryChangeOfScreenFitsItAgain) {
  Rt().App().SetSafeAreaInsets({.left = 0, .right = 0, .bottom = 48, .top = 96});
  SafeArea& area = AddSafeArea();
  fixture.StepFrames(1);
  // The height is 1920 - 48 - 96 = 1776, starting 48 above the bottom. The anchors are its ends as
  // fractions of the screen: 48 / 1920 = 0.025 and (48 + 1776) / 1920 = 0.95.
  EXPECT_EQ(area.LastSafeArea(), (Rect{0, 48, 1080, 1776}));
  EXPECT_FLOAT_EQ(panel->AnchorMin().y, 48.0f / 1920.0f);
  EXPECT_FLOAT_EQ(panel->AnchorMax().y, 1824.0f / 1920.0f);
  EXPECT_FLOAT_EQ(panel->AnchorMax().x, 1.0f);
  // Creation may report more than once, so the number is kept and not assumed.
  const int afterCreation = changes;
  EXPECT_GE(afterCreation, 1);

  fixture.StepFrames(5);
  EXPECT_EQ(changes, afterCreation) << "nothing changed, nothing applied";

  Rt().App().SetScreenSize(1920, 1080);  // turned to landscape: a new area
  fixture.StepFrames(1);
  EXPECT_EQ(changes, afterCreation + 1);
  // The insets stay at 48 and 96 while the height is now 1080, so the same pixels make larger
  // fractions: about 0.044 at the bottom and 984 / 1080, about 0.911, at the top.
  EXPECT_FLOAT_EQ(panel->AnchorMin().y, 48.0f / 1080.0f);
  EXPECT_FLOAT_EQ(panel->AnchorMax().y, (1080.0f - 96.0f) / 1080.0f);

  // The same rectangle on a screen reported in another orientation is applied again.
  Rt().App().orientation = engine::ScreenOrientation::Portrait;
  fixture.StepFrames(1);
  EXPECT_EQ(changes, afterCreation + 2);

  // Not conforming in y: the panel spans the screen's height whatever the insets.
  area.settings.ConformY = false;
  // Applied directly, so the new setting is seen without waiting for a frame or a change of
  // screen.
  area.ApplySafeArea(Rt().App().safeArea);
  EXPECT_FLOAT_EQ(panel->AnchorMin().y, 0.0f);
  EXPECT_FLOAT_EQ(panel->AnchorMax().y, 1.0f);
}

TEST_F(ShellSafeArea, AZeroScreenOrANegativeAnchorChangesNothingAndRaisesNothing) {
  SafeArea& area = AddSafeArea();
  fixture.StepFrames(1);
  const int before = changes;
  const Vec2 min = panel->AnchorMin(), max = panel->AnchorMax();
  // A left edge of -10 would give the anchor -10 / 1080, below 0, and the whole rectangle is
  // turned down, not clamped.
  area.ApplySafeArea(Rect{-10.0f, 0.0f, 500.0f, 500.0f});
  Rt().App().SetScreenSize(0, 0);
  // A 0x0 screen leaves nothing to divide by. No frame is stepped after the baseline, so these two
  // direct calls are all that could have raised the count.
  area.ApplySafeArea(Rect{0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(changes, before);
  EXPECT_EQ(panel->AnchorMin(), min);
  EXPECT_EQ(panel->AnchorMax(), max);
}

TEST_F(ShellSafeArea, WithoutAUiRectangleItSaysSoAndTheObjectGoes) {
  engine::LogCapture logs;
  engine::SceneObject& bare = Rt().CreateObject("NotUi");
  bare.AddComponent<SafeArea>();
  fixture.StepFrames(1);
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "SafeArea: cannot apply the safe area, 'NotUi' has no UI rectangle"));
  // Looked up by name, because the reference bare no longer refers to a living object once the
  // component has had it destroyed.
  EXPECT_EQ(Rt().FindObjectByName("NotUi"), nullptr);
}

TEST_F(ShellSafeArea, AStretcherReachesTheEdgesItsFlagsNameAndOnlyThose) {
  // Four different insets, so that a mix-up of two sides can't pass.
  Rt().App().SetSafeAreaInsets({.left = 20, .right = 40, .bottom = 60, .top = 100});
  SafeArea& area = AddSafeArea();
  fixture.StepFrames(1);
  struct Case {
    const char* name;
    // Any combination of the edge flags; the offsets below are what the background should have
    // afterwards.
    std::uint8_t flags;
    Vec2 offsetMin, offsetMax;
  };
  using S = SafeAreaStretch;
  // A named edge replaces the margin of 10 with the inset, and doesn't add to it. Top gives
  // offsetMax.y = 100, while left and bottom give offsetMin = (-20, -60) because outwards is
  // negative there.
  const Case kCases[] = {
      {"top", S::Top, {10, 10}, {-10, 100}},
      {"all", S::Top | S::Bottom | S::Left | S::Right, {-20, -60}, {40, 100}},
      {"left and bottom", S::Left | S::Bottom, {-20, -60}, {-10, -10}},
      {"none", S::None, {10, 10}, {-10, -10}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Subscribing to a panel that already has its anchors stretches at once.
    ui::RectNode& r = Stretcher(c.flags, area);
    // Local to the pass and captured by reference in the handler, so the stretcher holding that
    // handler has to be destroyed before the pass ends.
    int scaled = 0;
    fixture.StepFrames(1);
    r.Object().GetComponent<SafeAreaStretch>()->AddOnScaleChanged([&] { ++scaled; });
    EXPECT_EQ(scaled, 1) << "a new handler is brought up to date";
    EXPECT_NEAR(r.OffsetMin().x, c.offsetMin.x, 1e-3f);
    EXPECT_NEAR(r.OffsetMin().y, c.offsetMin.y, 1e-3f);
    EXPECT_NEAR(r.OffsetMax().x, c.offsetMax.x, 1e-3f);
    EXPECT_NEAR(r.OffsetMax().y, c.offsetMax.y, 1e-3f);
    // The height drops by 20 and the insets stay, so the safe area goes from 1760 to 1740 high.
    // That is enough to count as a new area.
    Rt().App().SetScreenSize(1080, 1900);  // a new area: re-stretched, handler told
    fixture.StepFrames(1);
    EXPECT_EQ(scaled, 2);
    // Back to the full size, with a frame to settle, so the next case starts from the same panel.
    Rt().App().SetScreenSize(1080, 1920);
    fixture.StepFrames(1);
    Rt().DestroyImmediate(r.Object());
  }
}

TEST_F(ShellSafeArea, StretchOffsetsAreScreenPixelsWhateverTheCanvasScale) {
  Rt().App().SetScreenSize(540, 960);  // the canvas (1080 wide) draws at half scale
  Rt().App().SetSafeAreaInsets({.left = 0, .right = 0, .bottom = 0, .top = 50});
  SafeArea& area = AddSafeArea();
  ui::RectNode& r = Stretcher(SafeAreaStretch::Top, area);
  fixture.StepFrames(1);
  // Brings the layout up to date after the offsets were set, so that ScreenRect reports where the
  // background really ends.
  ui::UpdateAllLayouts(Rt());
  // 50 pixels are 100 canvas units at scale 0.5: the background's top meets the screen's.
  EXPECT_NEAR(r.OffsetMax().y, 100.0f, 1e-3f);
  // The panel's top is at 960 - 50 = 910 pixels, and 100 units at scale 0.5 add the missing 50.
  EXPECT_NEAR(r.ScreenRect().Max().y, 960.0f, 0.5f);
}

// Visibility by scene -------------------------------------------------------------------------

class ShellSceneVisibility : public ::testing::Test {
 protected:
  // The position in this list is the index the tests load by: Manager 0, Menu 1, Level 2. The
  // scenes are empty because loading and unloading them is all that matters here. Static, since
  // the fixture member below calls it while the test object is still being built.
  static std::vector<engine::SceneDef> Scenes() {
    auto empty = [](engine::Runtime&, engine::Scene&) {};
    return {{"Manager", empty}, {"Menu", empty}, {"Level", empty}};
  }
  engine::Runtime& Rt() { return fixture.Rt(); }
  engine::testkit::EngineFixture fixture{{.buildList = Scenes()}};
};

TEST_F(ShellSceneVisibility, ShowOnlyUpdatesAtOnceHideWaitsForTheNextSceneChange) {
  Rt().Scenes().LoadImmediate(0);
  engine::SceneObject& shown = Rt().CreateObject("ShownInLevel");
  engine::SceneObject& hidden = Rt().CreateObject("HiddenInLevel");
  engine::SceneObject& switches = Rt().CreateObject("Switches");
  switches.SetActive(false);  // configured before it is created, as a builder does
  auto& show = switches.AddComponent<Tessarin::Mobile::ShowOnlyOnScene>();
  // The object to switch and the index of the scene to watch, here 2 for Level.
  show.settings = {shown.Handle(), 2};
  auto& hide = switches.AddComponent<Tessarin::Mobile::HideOnScene>();
  hide.settings = {hidden.Handle(), 2};
  // Level is not loaded, so a component that updated at once would switch this object on. Starting
  // from off makes the waiting visible.
  hidden.SetActive(false);
  switches.SetActive(true);
  fixture.StepFrames(1);
  EXPECT_FALSE(shown.ActiveFlag()) << "the level is not loaded: hidden at once";
  EXPECT_FALSE(hidden.ActiveFlag()) << "left as it was until a scene loads or unloads";

  // Loading Menu is a scene change like any other, so the hide component now catches up and turns
  // its object on.
  Rt().Scenes().LoadImmediate(1);
  EXPECT_FALSE(shown.ActiveFlag());
  EXPECT_TRUE(hidden.ActiveFlag());
  Rt().Scenes().LoadImmediate(2);
  EXPECT_TRUE(shown.ActiveFlag());
  EXPECT_FALSE(hidden.ActiveFlag());
  Rt().Scenes().UnloadAsync(2);
  // Unloading is asynchronous; the frames give it time to finish and to notify both components.
  fixture.StepFrames(2);
  EXPECT_FALSE(shown.ActiveFlag());
  EXPECT_TRUE(hidden.ActiveFlag());

  switches.SetActive(false);  // unsubscribed
  // Were the components still listening, loading Level would show the first object and hide the
  // second. Both stay as they were.
  Rt().Scenes().LoadImmediate(2);
  EXPECT_FALSE(shown.ActiveFlag());
  EXPECT_TRUE(hidden.ActiveFlag());
}

// Followers and the readout ---------------------------------------------------------------

TEST(ShellFollowers, MatchOnOffFollowsItsOwnActivationAndHardFollowOnlyThePosition) {
  engine::testkit::EngineFixture fixture;
  engine::Runtime& rt = fixture.Rt();
  engine::SceneObject& card = rt.CreateObject("Card");
  engine::SceneObject& label = rt.CreateObject("Label");
  // The label starts off, so finding it on after the card's activation proves that the card drove
  // it.
  label.SetActive(false);
  card.SetActive(false);
  card.AddComponent<Tessarin::Mobile::MatchOnOff>().settings._target = label.Handle();
  card.SetActive(true);
  rt.CreateObject("Loose").AddComponent<Tessarin::Mobile::MatchOnOff>();  // no target: nothing happens
  fixture.StepFrames(1);
  EXPECT_TRUE(label.ActiveFlag());
  card.SetActive(false);
  // Checked without a frame in between: the target is switched within the SetActive call itself.
  EXPECT_FALSE(label.ActiveFlag());
  card.SetActive(true);
  EXPECT_TRUE(label.ActiveFlag());

  engine::SceneObject& target = rt.CreateObject("Target");
  engine::SceneObject& follower = rt.CreateObject("Follower");
  // The follower's 45 degrees differ from the 90 given to the target below, so a copied rotation
  // would show.
  follower.Transform().SetLocalEulerAngles({0.0f, 45.0f, 0.0f});
  follower.AddComponent<Tessarin::Mobile::HardFollow>().settings._target = target.Handle();
  target.Transform().SetPosition({3.0f, 1.0f, -2.0f});
  target.Transform().SetLocalEulerAngles({0.0f, 90.0f, 0.0f});
  fixture.StepFrames(2);
  EXPECT_EQ(follower.Transform().Position(), engine::Vec3(3.0f, 1.0f, -2.0f));
  EXPECT_NEAR(follower.Transform().LocalEulerAngles().y, 45.0f, 1e-3f);
}

// The text and colour helpers are checked as plain functions first, then the counter as it runs on
// a canvas.
TEST(ShellFrameRate, TheReadoutSmoothsTheFrameTimeAndColoursItsRate) {
  using Tessarin::Mobile::FPSCounter;
  EXPECT_EQ(FPSCounter::Format(1.0f / 60.0f), "16.7 ms (60 fps)");
  // The rate is rounded: 1 / 0.0335 is about 29.85 and reads as 30.
  EXPECT_EQ(FPSCounter::Format(0.0335f), "33.5 ms (30 fps)");
  // A frame time of zero has no rate, and is shown as 0 fps instead of the result of a division by
  // zero.
  EXPECT_EQ(FPSCounter::Format(0.0f), "0.0 ms (0 fps)");
  // The steps are tested on both sides. 60 and 45 belong to the better colour (blue from 60, green
  // from 45), but 30 itself is already red and yellow starts above it.
  const std::pair<float, engine::Color> kColours[] = {
      {120.0f, {0, 0, 1, 1}},   {60.0f, {0, 0, 1, 1}}, {59.9f, {0, 1, 0, 1}}, {45.0f, {0, 1, 0, 1}},
      {44.9f, {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}}, {30.1f, {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}},
      {30.0f, {1, 0, 0, 1}},    {5.0f, {1, 0, 0, 1}},
  };
  for (const auto& [fps, colour] : kColours) EXPECT_EQ(FPSCounter::RateColor(fps), colour) << fps;

  engine::testkit::EngineFixture fixture({.frameTime = 0.025f});
  ui::Canvas& canvas = ui::CreateCanvas(fixture.Rt(), "Canvas");
  ui::Text& text = ui::CreateText(canvas.Object(), "Readout", ui::RectDesc::At({0, 1}, {0, 0}, {400, 60}), "");
  auto& counter = canvas.Object().AddComponent<FPSCounter>();
  counter.settings._text = text.HandleAs<ui::Text>();
  fixture.StepFrames(1);
  // From 0 the first step is 0.1 * 0.025 = 0.0025, so the readout starts far too low and climbs.
  EXPECT_NEAR(counter.SmoothedFrameTime(), 0.0025f, 1e-6f) << "a tenth of the way from 0";
  // The gap shrinks to nine tenths with each frame. After 151 frames about a ten-millionth of it
  // is left, so the text has reached 25.0 ms, and 40 fps falls in the yellow range.
  fixture.StepFrames(150);
  EXPECT_NEAR(counter.SmoothedFrameTime(), 0.025f, 1e-5f);
  EXPECT_EQ(text.settings.text, "25.0 ms (40 fps)");
  EXPECT_EQ(text.settings.color, (engine::Color{1, 235.0f / 255.0f, 4.0f / 255.0f, 1}));
}

}  // namespace
