/*
 * Checks how queued pointer, touch and key events turn into the per-frame state that Input
 * reports. Apart from the key name test, each test builds an engine fixture, queues events through
 * an InputDriver, either for a numbered frame or for the next step, then steps the fixture so that
 * Input takes them in. Pressed and released are edges that last one frame while held is a level,
 * so the order of queueing, stepping and reading matters.
 */
#include <gtest/gtest.h>

#include "engine/platform/input.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"

namespace engine {
namespace {

struct FrameState {
  bool pressed, held, released;
};

TEST(Input, PointerPressedHeldReleasedFollowTheScriptFrameByFrame) {
  testkit::EngineFixture fx;
  testkit::InputDriver drv(fx);
  const std::uint64_t f0 = drv.NextFrame();
  // Loop pass i runs frame f0 + i, so the press shows at i == 1 and the release at i == 4. Frame
  // f0 + 3 has no event on purpose: it shows that a touch stays held and turns Stationary without
  // input.
  drv.Script().Press(f0 + 1, {10, 20}).Move(f0 + 2, {15, 40}).Release(f0 + 4, {18, 44});
  const FrameState expected[] = {
      {false, false, false},  // f0: nothing yet
      {true, true, false},    // press
      {false, true, false},   // move
      {false, true, false},   // still held
      {false, false, true},   // release
      {false, false, false},
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    fx.StepFrames(1);
    const Input& in = drv.GetInput();
    EXPECT_EQ(in.PointerPressed(), expected[i].pressed);
    EXPECT_EQ(in.PointerHeld(), expected[i].held);
    EXPECT_EQ(in.PointerReleased(), expected[i].released);
    if (i == 2) {
      EXPECT_EQ(in.PointerPosition(), Vec2(15, 40));
      ASSERT_EQ(in.TouchCount(), 1);
      EXPECT_EQ(in.Touches()[0].phase, TouchPhase::Moved);
      // The delta is against the previous frame: (15, 40) - (10, 20) = (5, 20).
      EXPECT_EQ(in.Touches()[0].deltaPosition, Vec2(5, 20));
    }
    if (i == 3) {
      EXPECT_EQ(in.Touches()[0].phase, TouchPhase::Stationary);
    }
    if (i == 4) {
      EXPECT_EQ(in.PointerPosition(), Vec2(18, 44));
      // An ended touch stays listed for its release frame and is gone one frame later. The assert
      // guards the index below.
      ASSERT_EQ(in.TouchCount(), 1);
      EXPECT_EQ(in.Touches()[0].phase, TouchPhase::Ended);
    }
    if (i == 5) {
      EXPECT_EQ(in.TouchCount(), 0);
    }
  }
  EXPECT_EQ(drv.Script().Pending(), 0u);
}

TEST(Input, PressAndReleaseInOneFrameReportBoth) {
  testkit::EngineFixture fx;
  testkit::InputDriver drv(fx);
  drv.Press({5, 5});
  drv.Release({6, 6});
  fx.StepFrames(1);
  const Input& in = drv.GetInput();
  EXPECT_TRUE(in.PointerPressed());
  EXPECT_TRUE(in.PointerReleased());
  // Held tells the state after all events of the frame, so a tap inside one frame sets both edges
  // but is not held.
  EXPECT_FALSE(in.PointerHeld());
  ASSERT_EQ(in.FrameEvents().size(), 2u);
  EXPECT_EQ(in.FrameEvents()[0].type, InputEvent::Type::PointerDown);
  fx.StepFrames(1);
  EXPECT_FALSE(in.PointerPressed());
  EXPECT_FALSE(in.PointerReleased());
}

TEST(Input, SecondFingerIsATouchButNotThePrimaryPointer) {
  testkit::EngineFixture fx;
  testkit::InputDriver drv(fx);
  const Input& in = drv.GetInput();
  drv.Press({10, 10}, 1);
  fx.StepFrames(1);
  drv.Press({200, 300}, 2);
  fx.StepFrames(1);
  EXPECT_FALSE(in.PointerPressed()) << "the second finger is not a new primary press";
  ASSERT_EQ(in.TouchCount(), 2);
  EXPECT_EQ(in.Touches()[0].id, 1);
  EXPECT_EQ(in.Touches()[1].phase, TouchPhase::Began);
  EXPECT_EQ(in.PointerPosition(), Vec2(10, 10));
  drv.Move({220, 310}, 2);
  drv.Release({10, 12}, 1);
  fx.StepFrames(1);
  EXPECT_TRUE(in.PointerReleased());
  // Finger 2 is still down here, yet it is not promoted: with the primary finger lifted there is
  // no primary pointer.
  EXPECT_EQ(in.PrimaryPointerId(), -1);
  ASSERT_NE(in.FindTouch(2), nullptr);
  EXPECT_EQ(in.FindTouch(2)->deltaPosition, Vec2(20, 10));
  // A hovering mouse moves the position while nothing is down.
  fx.StepFrames(1);
  drv.Release({220, 310}, 2);
  drv.Move({33, 44}, 0);
  fx.StepFrames(1);
  EXPECT_EQ(in.PointerPosition(), Vec2(33, 44));
  EXPECT_FALSE(in.PointerHeld());
}

TEST(Input, KeysAndTheBackKeyArePressedForOneFrame) {
  testkit::EngineFixture fx;
  testkit::InputDriver drv(fx);
  const Input& in = drv.GetInput();
  const std::uint64_t f = drv.NextFrame();
  // A goes down twice with no up between, which stands for key repeat. Escape gets no up event, so
  // it is still held at the end.
  drv.Script().KeyDown(f, Key::Escape).KeyDown(f, Key::A).KeyDown(f + 1, Key::A).KeyUp(f + 2, Key::A);
  fx.StepFrames(1);
  EXPECT_TRUE(in.BackPressed());
  EXPECT_TRUE(in.KeyPressed(Key::A));
  EXPECT_TRUE(in.KeyHeld(Key::Escape));
  fx.StepFrames(1);
  EXPECT_FALSE(in.BackPressed()) << "held, not pressed again";
  EXPECT_FALSE(in.KeyPressed(Key::A)) << "a repeated down is not a new press";
  EXPECT_TRUE(in.KeyHeld(Key::A));
  fx.StepFrames(1);
  EXPECT_TRUE(in.KeyReleased(Key::A));
  EXPECT_FALSE(in.KeyHeld(Key::A));
  EXPECT_TRUE(in.KeyHeld(Key::Escape));
}

TEST(Input, KeyNamesRoundTrip) {
  for (int k = 1; k < static_cast<int>(Key::Count); ++k) {
    const Key key = static_cast<Key>(k);
    EXPECT_EQ(KeyFromName(KeyName(key)), key) << KeyName(key);
  }
  EXPECT_EQ(KeyName(Key::Digit7), "Digit7");
  EXPECT_EQ(KeyFromName("Nope"), Key::None);
}

TEST(Input, LateScriptEventsAreDeliveredNotDropped) {
  testkit::EngineFixture fx;
  // The steps come before the driver is made, so that frame 2 lies in the past when the press is
  // queued.
  fx.StepFrames(5);
  testkit::InputDriver drv(fx);
  drv.Script().Press(2, {1, 1});  // already past
  fx.StepFrames(1);
  EXPECT_TRUE(drv.GetInput().PointerPressed());
}

}  // namespace
}  // namespace engine
