#pragma once
// Pointer, touch and key input as a frame system.
//
// Raw events (pointer down/move/up per pointer id, key down/up) reach the Input service
// from an injected feed: the SDL translator in a window (engine/platform_sdl/input_sdl.h), an InputScript in
// tests and headless play. Input::OnInput applies the events queued since the last frame,
// in order, and the per-frame state (pressed, held, released) then holds for the whole
// frame. Positions are pixels, origin at the bottom left of the screen, y up.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/system.h"
#include "engine/math/types.h"

namespace engine {

class Runtime;

/// Keys the game and the tools read. The Android back button arrives as Escape.
enum class Key : std::uint8_t {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Escape, Space, Enter, Backspace, Tab, Left, Right, Up, Down, F12,
  Count
};

/// "A", "Digit5", "Escape"...; "None" for out-of-range values.
std::string_view KeyName(Key key);
/// The key named name (as KeyName spells it), or Key::None.
Key KeyFromName(std::string_view name);

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended, Canceled };

/// One finger (or the mouse button, as pointer 0) this frame.
struct Touch {
  int id = 0;
  TouchPhase phase = TouchPhase::Began;
  /// Pixels, origin bottom left.
  Vec2 position{0.0f};
  /// Movement since the last frame, pixels.
  Vec2 deltaPosition{0.0f};
};

/// A raw event. Pointer ids identify fingers; the mouse is pointer 0.
struct InputEvent {
  enum class Type : std::uint8_t { PointerDown, PointerMove, PointerUp, PointerCancel, KeyDown, KeyUp };
  Type type = Type::PointerMove;
  int pointerId = 0;
  Vec2 position{0.0f};
  Key key = Key::None;

  static InputEvent Down(Vec2 p, int id = 0) { return {Type::PointerDown, id, p, Key::None}; }
  static InputEvent Move(Vec2 p, int id = 0) { return {Type::PointerMove, id, p, Key::None}; }
  static InputEvent Up(Vec2 p, int id = 0) { return {Type::PointerUp, id, p, Key::None}; }
  static InputEvent KeyDown(Key k) { return {Type::KeyDown, 0, Vec2(0.0f), k}; }
  static InputEvent KeyUp(Key k) { return {Type::KeyUp, 0, Vec2(0.0f), k}; }
};

class Input;

/// A source of events asked once per frame, at the start of Input::OnInput.
class InputFeed {
 public:
  virtual ~InputFeed() = default;
  /// Queues the events due in frame `frame` (Runtime FrameCount) with input.Enqueue.
  virtual void Deliver(std::uint64_t frame, Input& input) = 0;
};

/// Events at given frames: the feed of tests and of the headless player.
class InputScript : public InputFeed {
 public:
  /// Frames are absolute Runtime frame counts (the first frame is 1).
  InputScript& At(std::uint64_t frame, const InputEvent& e);
  InputScript& Press(std::uint64_t frame, Vec2 p, int id = 0) { return At(frame, InputEvent::Down(p, id)); }
  InputScript& Move(std::uint64_t frame, Vec2 p, int id = 0) { return At(frame, InputEvent::Move(p, id)); }
  InputScript& Release(std::uint64_t frame, Vec2 p, int id = 0) { return At(frame, InputEvent::Up(p, id)); }
  InputScript& KeyDown(std::uint64_t frame, Key k) { return At(frame, InputEvent::KeyDown(k)); }
  InputScript& KeyUp(std::uint64_t frame, Key k) { return At(frame, InputEvent::KeyUp(k)); }
  /// Press at from in `frame`, move in equal steps over `frames` frames, release at to.
  InputScript& Drag(std::uint64_t frame, Vec2 from, Vec2 to, int frames, int id = 0);
  /// Events not yet delivered.
  std::size_t Pending() const { return events_.size() - next_; }

  void Deliver(std::uint64_t frame, Input& input) override;

 private:
  struct Timed {
    std::uint64_t frame;
    InputEvent event;
  };
  std::vector<Timed> events_;  // sorted by frame, stable
  std::size_t next_ = 0;
};

/// The input service. Add it once per runtime (Install); read it from any callback.
class Input : public FrameSystem {
 public:
  /// The runtime's Input, added when missing.
  static Input& Install(Runtime& runtime);
  /// The runtime's Input or nullptr.
  static Input* Find(const Runtime& runtime);

  /// Runs before the UI event system (which reads the state this frame).
  int Order() const override { return -100; }
  void OnInput(Runtime& runtime) override;

  /// The feed asked every frame (nullptr: only Enqueue'd events). Shared so that a test
  /// can keep adding to its script.
  void SetFeed(std::shared_ptr<InputFeed> feed) { feed_ = std::move(feed); }
  const std::shared_ptr<InputFeed>& Feed() const { return feed_; }
  /// Queues an event for the next OnInput (or the current one, when called by a feed).
  void Enqueue(const InputEvent& e) { queue_.push_back(e); }

  // Primary pointer: the first finger down (the mouse in a window).
  /// A primary press began this frame.
  bool PointerPressed() const { return pointerPressed_; }
  /// The primary pointer is down at the end of this frame.
  bool PointerHeld() const { return pointerHeld_; }
  /// The primary pointer went up this frame.
  bool PointerReleased() const { return pointerReleased_; }
  /// The primary pointer's last position (also while up: the last known, e.g. mouse hover).
  Vec2 PointerPosition() const { return pointerPosition_; }
  /// Pointer id of the primary pointer, or -1 when none is down.
  int PrimaryPointerId() const { return primaryId_; }

  /// Fingers down this frame or lifted this frame, in the order they went down.
  const std::vector<Touch>& Touches() const { return touches_; }
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  /// The touch with that id this frame, or nullptr.
  const Touch* FindTouch(int id) const;

  bool KeyPressed(Key k) const { return Bit(keyPressed_, k); }
  bool KeyHeld(Key k) const { return Bit(keyHeld_, k); }
  bool KeyReleased(Key k) const { return Bit(keyReleased_, k); }
  /// The back key (Escape; the Android back button) went down this frame.
  bool BackPressed() const { return KeyPressed(Key::Escape); }

  /// The events applied this frame, in order (the UI event system replays pointer events
  /// from here so that a press and release within one frame still make a click).
  const std::vector<InputEvent>& FrameEvents() const { return frameEvents_; }

  /// Forgets all state and queued events (fingers and keys up, nothing pressed).
  void Reset();

 private:
  static constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
  using KeyBits = std::array<bool, kKeys>;
  static bool Bit(const KeyBits& bits, Key k) {
    const auto i = static_cast<std::size_t>(k);
    return i < kKeys && bits[i];
  }
  void Apply(const InputEvent& e);

  std::shared_ptr<InputFeed> feed_;
  std::vector<InputEvent> queue_;
  std::vector<InputEvent> frameEvents_;
  std::vector<Touch> touches_;
  std::vector<Vec2> lastPositions_;  // per touch in touches_, position at the end of last frame
  bool pointerPressed_ = false;
  bool pointerHeld_ = false;
  bool pointerReleased_ = false;
  Vec2 pointerPosition_{0.0f};
  int primaryId_ = -1;
  KeyBits keyPressed_{};
  KeyBits keyHeld_{};
  KeyBits keyReleased_{};
};

}  // namespace engine
