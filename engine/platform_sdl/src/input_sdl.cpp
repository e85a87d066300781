// SDL2 event translation for Input.
#include <SDL2/SDL.h>

#include "engine/platform_sdl/input_sdl.h"

namespace engine {

namespace {

// Relies on Key keeping A to Z and Digit1 to Digit9 in consecutive order, as SDL does: scan code C
// lies 2 after A and becomes Key::A + 2. Anything not listed gives Key::None, which Feed drops.
Key KeyFromScancode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
    return static_cast<Key>(static_cast<int>(Key::A) + (s - SDL_SCANCODE_A));
  // SDL orders the digit row 1..9, 0.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return static_cast<Key>(static_cast<int>(Key::Digit1) + (s - SDL_SCANCODE_1));
  switch (s) {
    case SDL_SCANCODE_0: return Key::Digit0;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK: return Key::Escape;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Key::Enter;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_F12: return Key::F12;
    default: return Key::None;
  }
}

// Window units (origin top left) to drawable pixels (origin bottom left), at the centre of
// the pixel under the cursor.
Vec2 MouseToPixels(int x, int y, const SdlWindowMetrics& m) {
  const float sx = m.windowWidth > 0 ? static_cast<float>(m.drawableWidth) / static_cast<float>(m.windowWidth) : 1.0f;
  const float sy = m.windowHeight > 0 ? static_cast<float>(m.drawableHeight) / static_cast<float>(m.windowHeight) : 1.0f;
  // With a 540 by 960 window on a 1080 by 1920 drawable both scales are 2: the top row y = 0 gives
  // (960 - 0.5) * 2 = 1919, and the bottom row y = 959 gives 0.5 * 2 = 1.
  return {(static_cast<float>(x) + 0.5f) * sx, (static_cast<float>(m.windowHeight - y) - 0.5f) * sy};
}

// SDL gives finger positions as fractions of the window from the top left, so no window size is
// needed; ny = 0.25 on 1920 pixels gives 0.75 * 1920 = 1440.
Vec2 FingerToPixels(float nx, float ny, const SdlWindowMetrics& m) {
  return {nx * static_cast<float>(m.drawableWidth), (1.0f - ny) * static_cast<float>(m.drawableHeight)};
}

}  // namespace

int SdlInputTranslator::PointerForFinger(std::int64_t fingerId, bool create) {
  for (const auto& [finger, pointer] : fingers_)
    if (finger == fingerId) return pointer;
  if (!create) return -1;
  // The smallest free pointer id from 1 up; 0 is the mouse.
  int id = 1;
  // The break skips the increment, so id stays on the free number: with 1 and 3 in use, 1 is
  // taken, 2 is not, and 2 is returned.
  for (bool taken = true; taken; ++id) {
    taken = false;
    for (const auto& entry : fingers_) taken = taken || entry.second == id;
    if (!taken) break;
  }
  fingers_.emplace_back(fingerId, id);
  return id;
}

bool SdlInputTranslator::Feed(const SDL_Event& event, const SdlWindowMetrics& m) {
  Input& in = *input_;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Touch screens also send synthesized mouse events; the finger events carry them.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return false;
      const Vec2 p = MouseToPixels(event.button.x, event.button.y, m);
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      // A repeated state is swallowed, such as the button release that follows a focus loss which
      // already cancelled the pointer.
      if (down == mouseDown_) return true;
      mouseDown_ = down;
      in.Enqueue(down ? InputEvent::Down(p, 0) : InputEvent::Up(p, 0));
      return true;
    }
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
      in.Enqueue(InputEvent::Move(MouseToPixels(event.motion.x, event.motion.y, m), 0));
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const bool down = event.type == SDL_FINGERDOWN;
      const int id = PointerForFinger(event.tfinger.fingerId, down);
      // Only a finger down assigns an id. After a focus loss has emptied fingers_, the remaining
      // motion and up of an old finger end here.
      if (id < 0) return true;
      const Vec2 p = FingerToPixels(event.tfinger.x, event.tfinger.y, m);
      if (down) {
        in.Enqueue(InputEvent::Down(p, id));
      } else if (event.type == SDL_FINGERMOTION) {
        in.Enqueue(InputEvent::Move(p, id));
      } else {
        in.Enqueue(InputEvent::Up(p, id));
        // Frees the id for the next finger that goes down.
        std::erase_if(fingers_, [&](const auto& entry) { return entry.first == event.tfinger.fingerId; });
      }
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Repeats of a held key are consumed without being queued, so they still return true.
      if (event.key.repeat != 0) return true;
      const Key k = KeyFromScancode(event.key.keysym.scancode);
      if (k == Key::None) return true;
      in.Enqueue(event.type == SDL_KEYDOWN ? InputEvent::KeyDown(k) : InputEvent::KeyUp(k));
      return true;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event != SDL_WINDOWEVENT_FOCUS_LOST) return false;
      // Without focus no up events arrive: end every pointer and key now.
      for (const Touch& t : in.Touches())
        in.Enqueue(InputEvent{InputEvent::Type::PointerCancel, t.id, t.position, Key::None});
      for (int k = 1; k < static_cast<int>(Key::Count); ++k)
        if (in.KeyHeld(static_cast<Key>(k))) in.Enqueue(InputEvent::KeyUp(static_cast<Key>(k)));
      // Both must be forgotten along with the cancels: a stale mouseDown_ would swallow the next
      // press, and stale fingers would keep their ids taken.
      fingers_.clear();
      mouseDown_ = false;
      return true;
    default:
      return false;
  }
}

}  // namespace engine
