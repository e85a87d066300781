/*
 * Feeds hand-built SDL events through SdlInputTranslator into an Input and reads back what the
 * engine sees. Events enter through SdlScene::Feed, and the tests step a frame before they look at
 * pressed, released and touch states. The cases cover the conversion to drawable pixels with y up,
 * the ids handed to fingers, and key repeat and focus loss.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/platform_sdl/input_sdl.h"
#include "engine/testkit/fixture.h"

namespace engine {
namespace {

// SDL events built by hand: the translation needs no SDL initialisation or window.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  // SDL_Event is a union, so the position has to go into the member that matches the type.
  if (type == SDL_MOUSEMOTION) {
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

// x and y are fractions of the window from its top left, as SDL reports touches, not pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event KeyEvent(Uint32 type, SDL_Scancode code, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.repeat = repeat;
  return e;
}

// Member order matters: input is installed in the runtime of fx, and sdl is built on input.
struct SdlScene {
  testkit::EngineFixture fx;
  Input& input = Input::Install(fx.Rt());
  SdlInputTranslator sdl{input};
  // A high-DPI window: 540 x 960 window units over a 1080 x 1920 drawable.
  SdlWindowMetrics metrics{540, 960, 1080, 1920};
  void Feed(const SDL_Event& e) { sdl.Feed(e, metrics); }
};

TEST(SdlInput, MouseIsPointerZeroInDrawablePixelsWithYUp) {
  SdlScene s;
  s.Feed(Mouse(SDL_MOUSEBUTTONDOWN, 10, 0));
  s.fx.StepFrames(1);
  EXPECT_TRUE(s.input.PointerPressed());
  EXPECT_EQ(s.input.PrimaryPointerId(), 0);
  // One window unit covers 2 x 2 pixels and maps to their centre: x = 10 * 2 + 1 = 21, y = 1920 -
  // (0 * 2 + 1) = 1919.
  EXPECT_EQ(s.input.PointerPosition(), Vec2(21, 1919)) << "the top row of the window is the top of the screen";
  s.Feed(Mouse(SDL_MOUSEMOTION, 270, 480));
  s.Feed(Mouse(SDL_MOUSEBUTTONUP, 270, 959));
  s.fx.StepFrames(1);
  EXPECT_TRUE(s.input.PointerReleased());
  EXPECT_EQ(s.input.PointerPosition(), Vec2(541, 1));
  // Mouse events that a touch screen synthesises are left to the finger events.
  s.Feed(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID));
  s.fx.StepFrames(1);
  EXPECT_FALSE(s.input.PointerPressed());
}

TEST(SdlInput, FingersGetSmallPointerIdsAndNormalisedPositions) {
  SdlScene s;
  s.Feed(Finger(SDL_FINGERDOWN, 7001, 0.25f, 0.75f));
  s.Feed(Finger(SDL_FINGERDOWN, 9002, 0.5f, 0.5f));
  s.fx.StepFrames(1);
  ASSERT_EQ(s.input.TouchCount(), 2);
  EXPECT_EQ(s.input.Touches()[0].id, 1);
  EXPECT_EQ(s.input.Touches()[1].id, 2);
  // The first finger is the primary pointer: 0.25 * 1080 = 270 and (1 - 0.75) * 1920 = 480.
  EXPECT_EQ(s.input.PointerPosition(), Vec2(270, 480));
  s.Feed(Finger(SDL_FINGERUP, 7001, 0.25f, 0.75f));
  s.Feed(Finger(SDL_FINGERDOWN, 1234, 0.1f, 0.1f));  // takes the freed id 1
  s.fx.StepFrames(1);
  ASSERT_NE(s.input.FindTouch(1), nullptr);
  EXPECT_EQ(s.input.FindTouch(1)->phase, TouchPhase::Began);
  EXPECT_EQ(s.input.FindTouch(1)->position, Vec2(108, 1728));
}

TEST(SdlInput, KeysIgnoreRepeatsAndFocusLossReleasesEverything) {
  SdlScene s;
  s.Feed(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK));
  s.Feed(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_0));
  s.Feed(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F12));
  s.Feed(Mouse(SDL_MOUSEBUTTONDOWN, 100, 100));
  s.fx.StepFrames(1);
  EXPECT_TRUE(s.input.BackPressed()) << "the Android back button is Escape";
  EXPECT_TRUE(s.input.KeyPressed(Key::Digit0));
  EXPECT_TRUE(s.input.KeyPressed(Key::F12));
  // No key-up came in between, so this is auto-repeat of a held key and must not count as a new
  // press.
  s.Feed(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_0, 1));
  s.fx.StepFrames(1);
  EXPECT_FALSE(s.input.KeyPressed(Key::Digit0));
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  s.Feed(focus);
  s.fx.StepFrames(1);
  EXPECT_TRUE(s.input.KeyReleased(Key::Escape));
  EXPECT_FALSE(s.input.KeyHeld(Key::F12));
  EXPECT_TRUE(s.input.PointerReleased());
  // The cancelled mouse press is still listed as a touch in the frame that ends it.
  ASSERT_EQ(s.input.TouchCount(), 1);
  EXPECT_EQ(s.input.Touches()[0].phase, TouchPhase::Canceled);
  // After focus loss a new press starts cleanly.
  s.Feed(Mouse(SDL_MOUSEBUTTONDOWN, 5, 5));
  s.fx.StepFrames(1);
  EXPECT_TRUE(s.input.PointerPressed());
}

}  // namespace
}  // namespace engine
