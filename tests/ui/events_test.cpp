/*
 * Feeds scripted pointer input to small UI scenes and checks which presses become clicks, drags,
 * toggles or nothing. Input is queued on the fixture; after a bare Press, Move or Release the test
 * steps a frame itself before looking at the result, while Tap and Drag are followed directly by
 * the checks. One scene counts clicks on a button, the other logs the name of each pointer event
 * in the order it arrives.
 */
#include <gtest/gtest.h>

#include "engine/ui/group.h"
#include "ui_test_util.h"

namespace engine::ui {
namespace {

using testing::UiFixture;

struct ButtonScene {
  UiFixture ui;
  Button* button;
  int clicks = 0;
  explicit ButtonScene(float dpi = 160.0f) {
    ui.fx.Rt().App().dpi = dpi;
    // The button spans x 100 to 300 and y 100 to 200, which the coordinates in the tests rely on.
    // The handler captures this, so the scene must stay at the address where it was built.
    button = &CreateButton(ui.Root(), "B", RectDesc::At({0, 0}, {100, 100}, {200, 100}), "Go", Color(0.2f, 0.4f, 0.8f),
                           [this] { ++clicks; });
  }
};

TEST(UiEvents, TapClicksAndPressTintsUntilRelease) {
  ButtonScene s;
  Graphic* g = s.button->GetComponent<Graphic>();
  s.ui.input.Press({150, 150});
  s.ui.fx.StepFrames(1);
  EXPECT_TRUE(s.button->IsPressed());
  EXPECT_EQ(g->Tint(), s.button->settings.pressedTint);
  EXPECT_EQ(s.clicks, 0);
  s.ui.input.Release({152, 149});
  s.ui.fx.StepFrames(1);
  EXPECT_EQ(s.clicks, 1);
  EXPECT_EQ(g->Tint(), s.button->settings.normalTint);
  // Press and release within one frame (a quick click between two frames) still clicks.
  s.ui.input.Press({150, 150});
  // Both events wait for the same step, so the press must not be lost because the pointer is
  // already up when the frame is handled.
  s.ui.input.Release({150, 150});
  s.ui.fx.StepFrames(1);
  EXPECT_EQ(s.clicks, 2);
}

TEST(UiEvents, ClickNeedsTheReleaseOverTheSameControl) {
  ButtonScene s;
  s.ui.input.Drag({150, 150}, {350, 150}, 4);  // ends outside the button, nothing takes drags
  EXPECT_EQ(s.clicks, 0);
  s.ui.input.Drag({150, 150}, {250, 180}, 4);  // moved far but still on the button
  EXPECT_EQ(s.clicks, 1) << "without a drag receiver a long move is still a click";
}

TEST(UiEvents, NonInteractableButtonsDoNotClick) {
  ButtonScene s;
  s.button->SetInteractable(false);
  s.ui.input.Tap({150, 150});
  EXPECT_EQ(s.clicks, 0);
  EXPECT_EQ(s.button->GetComponent<Graphic>()->Tint(), s.button->settings.disabledTint);
  s.button->SetInteractable(true);
  // The group sits on the root, above the button, so it blocks the click although the button
  // itself is interactable again.
  auto& group = s.ui.Root().AddComponent<GroupOpacity>();
  group.settings.interactable = false;
  s.ui.input.Tap({150, 150});
  EXPECT_EQ(s.clicks, 0) << "a non-interactable group above";
  group.settings.interactable = true;
  s.ui.input.Tap({150, 150});
  EXPECT_EQ(s.clicks, 1);
}

// A handler with both click and drag listeners, recording what it gets.
struct Recorded {
  UiFixture ui;
  std::vector<std::string> log;
  PointerEvents* events = nullptr;
  explicit Recorded(float dpi) {
    ui.fx.Rt().App().dpi = dpi;
    Image& img = CreateImage(ui.Root(), "Pad", RectDesc::At({0, 0}, {0, 0}, {400, 400}));
    PointerEvents& ev = img.Object().AddComponent<PointerEvents>();
    events = &ev;
    // Builds one listener per event name. The returned lambda copies this and the name pointer, so
    // it stays valid after the constructor ends, provided the Recorded object is not moved.
    auto rec = [this](const char* what) { return [this, what](const PointerEventData&) { log.push_back(what); }; };
    ev.onPress.AddListener(rec("press"));
    ev.onRelease.AddListener(rec("release"));
    ev.onClick.AddListener(rec("click"));
    ev.onDragBegin.AddListener(rec("begin"));
    ev.onDrag.AddListener(rec("drag"));
    ev.onDragEnd.AddListener(rec("end"));
  }
};

TEST(UiEvents, DragThresholdSeparatesClicksFromDragsAndScalesWithDpi) {
  struct Case {
    float dpi;
    float move;
    std::vector<std::string> expected;
  };
  // At 160 dpi the limit lies between 9 and 11, at 320 dpi between 19 and 21, so it grows with the
  // dpi. Once a drag has begun the release no longer clicks, and it is reported before the drag's
  // end.
  const Case cases[] = {
      {160, 9, {"press", "release", "click"}},
      {160, 11, {"press", "begin", "drag", "release", "end"}},
      {320, 19, {"press", "release", "click"}},
      {320, 21, {"press", "begin", "drag", "release", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("dpi " + std::to_string(c.dpi) + " move " + std::to_string(c.move));
    Recorded r(c.dpi);
    // A single step gives exactly one drag entry in the log; more steps would repeat it.
    r.ui.input.Drag({100, 100}, {100 + c.move, 100}, 1);
    EXPECT_EQ(r.log, c.expected);
  }
}

TEST(UiEvents, DragDeliversPositionsAndDeltasEachMove) {
  Recorded r(160);
  std::vector<Vec2> deltas;
  Vec2 last{0.0f};
  ASSERT_NE(r.events, nullptr);
  r.events->onDrag.AddListener([&](const PointerEventData& d) {
    deltas.push_back(d.delta);
    last = d.position;
    EXPECT_EQ(d.pressPosition, Vec2(100, 100));
    EXPECT_TRUE(d.dragging);
  });
  // The move of (60, 30) is split into three steps of (20, 10). Each is about 22 long, so the
  // first already passes the drag limit at 160 dpi and all three are delivered.
  r.ui.input.Drag({100, 100}, {160, 130}, 3);
  ASSERT_EQ(deltas.size(), 3u);
  EXPECT_EQ(deltas[1], Vec2(20, 10));
  EXPECT_EQ(last, Vec2(160, 130));
}

TEST(UiEvents, PressOnNothingReachesNoOneAndIsNotOverUi) {
  ButtonScene s;
  auto* es = UiEventSystem::Find(s.ui.fx.Rt());
  ASSERT_NE(es, nullptr);
  s.ui.input.Press({10, 10});
  s.ui.fx.StepFrames(1);
  EXPECT_FALSE(es->IsPointerOverUi(s.ui.fx.Rt()));
  // A press that hits nothing leaves pointer 0 uncaptured, so the later release has no control to
  // click.
  EXPECT_FALSE(es->IsPointerCaptured(0));
  s.ui.input.Move({150, 150});  // sliding onto the button does not press it
  s.ui.input.Release({150, 150});
  s.ui.fx.StepFrames(1);
  EXPECT_EQ(s.clicks, 0);
  // This follows where the pointer is now, not where it was pressed, so it turns true although the
  // button was never pressed.
  EXPECT_TRUE(es->IsPointerOverUi(s.ui.fx.Rt()));
}

TEST(UiEvents, ToggleFlipsAndReportsItsValue) {
  UiFixture ui;
  Toggle& t = CreateToggle(ui.Root(), "T", RectDesc::At({0, 0}, {0, 0}, {300, 80}), "Sound", false);
  std::vector<bool> values;
  t.onValueChanged.AddListener([&](bool v) { values.push_back(v); });
  Graphic* check = t.settings.checkGraphic.Get();
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->Object().ActiveFlag());
  ui.input.Tap({200, 40});  // on the label part of the row
  EXPECT_TRUE(t.IsOn());
  EXPECT_TRUE(check->Object().ActiveFlag());
  // A second tap elsewhere on the row turns the toggle off again, which gives the recorded true,
  // then false.
  ui.input.Tap({20, 40});
  EXPECT_EQ(values, (std::vector<bool>{true, false}));
  // The second argument suppresses the notification, so the list keeps its two entries.
  t.SetIsOn(true, false);
  EXPECT_EQ(values.size(), 2u) << "a silent set fires nothing";
}

TEST(UiEvents, ThrowingHandlerIsLoggedAndDispatchGoesOn) {
  ButtonScene s;
  s.button->onClick.AddListener([] { throw std::runtime_error("boom"); });
  LogCapture capture;
  s.ui.input.Tap({150, 150});
  EXPECT_EQ(s.clicks, 1);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "boom"));
  // The throwing listener is still attached, so this tap throws again; the click is counted all
  // the same, which shows the first error did not leave the event system stuck.
  s.ui.input.Tap({150, 150});
  EXPECT_EQ(s.clicks, 2);
}

}  // namespace
}  // namespace engine::ui
