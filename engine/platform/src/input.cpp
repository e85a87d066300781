/*
 * Turns pointer and key events into a state that holds for one frame: touches, a primary pointer,
 * and keys pressed, held or released. OnInput runs the cycle: it retires what ended last frame,
 * clears the one-frame flags, lets an InputScript add its scheduled events, then applies the
 * queued events in order. touches_ and lastPositions_ are matched by index, so an insertion or
 * removal in one has to be mirrored in the other. A primaryId_ of -1 means that no pointer is
 * primary, which is why pointer ids must not be negative.
 */
#include "engine/platform/input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"

namespace engine {

namespace {

// Indexed by the value of Key, so the order must follow the enumeration. The assertion below
// compares just the counts and would not notice two swapped names.
constexpr std::string_view kKeyNames[] = {
    "None",   "A",      "B",      "C",      "D",      "E",      "F",      "G",      "H",     "I",
    "J",      "K",      "L",      "M",      "N",      "O",      "P",      "Q",      "R",     "S",
    "T",      "U",      "V",      "W",      "X",      "Y",      "Z",      "Digit0", "Digit1", "Digit2",
    "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9", "Escape", "Space", "Enter",
    "Backspace", "Tab", "Left",   "Right",  "Up",     "Down",   "F12"};
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::Count));

bool IsLive(const Touch& t) { return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled; }

}  // namespace

std::string_view KeyName(Key key) {
  const auto i = static_cast<std::size_t>(key);
  return i < std::size(kKeyNames) ? kKeyNames[i] : kKeyNames[0];
}

// The search starts at 1, so "None" and unknown names give the same answer. Case matters.
Key KeyFromName(std::string_view name) {
  for (std::size_t i = 1; i < std::size(kKeyNames); ++i)
    if (kKeyNames[i] == name) return static_cast<Key>(i);
  return Key::None;
}

// --- InputScript ------------------------------------------------------------------------

InputScript& InputScript::At(std::uint64_t frame, const InputEvent& e) {
  // Keep the list sorted by frame while preserving the order of events of one frame.
  auto it = std::upper_bound(events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(), frame,
                             [](std::uint64_t f, const Timed& t) { return f < t.frame; });
  // The search begins at next_, so an event added for a frame already past still lands among those
  // waiting and is not skipped.
  events_.insert(it, Timed{frame, e});
  return *this;
}

// Presses on the given frame, then moves once per frame and releases on the frame of the last
// move. From x 0 to 100 in 4 frames, the moves are at 25, 50, 75 and 100 on the four frames after
// the press. Fewer than one frame counts as one.
InputScript& InputScript::Drag(std::uint64_t frame, Vec2 from, Vec2 to, int frames, int id) {
  Press(frame, from, id);
  const int steps = std::max(frames, 1);
  for (int i = 1; i <= steps; ++i)
    Move(frame + static_cast<std::uint64_t>(i), from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)), id);
  return Release(frame + static_cast<std::uint64_t>(steps), to, id);
}

void InputScript::Deliver(std::uint64_t frame, Input& input) {
  // Events scheduled for frames already past are late, not lost: deliver them now.
  while (next_ < events_.size() && events_[next_].frame <= frame) input.Enqueue(events_[next_++].event);
}

// --- Input ------------------------------------------------------------------------------

Input& Input::Install(Runtime& runtime) {
  // Calling this again for the same runtime returns the system already there, so its state is
  // kept.
  if (Input* existing = runtime.FindSystem<Input>()) return *existing;
  return runtime.AddSystem(std::make_unique<Input>());
}

Input* Input::Find(const Runtime& runtime) { return runtime.FindSystem<Input>(); }

// Also finds a touch that ended during this frame. The pointer leads into touches_, which changes
// in OnInput, so it should not be kept across frames.
const Touch* Input::FindTouch(int id) const {
  for (const Touch& t : touches_)
    if (t.id == id) return &t;
  return nullptr;
}

// Drops pending events as well as the current state. The feed and the last pointer position stay
// as they are.
void Input::Reset() {
  queue_.clear();
  frameEvents_.clear();
  touches_.clear();
  lastPositions_.clear();
  pointerPressed_ = pointerHeld_ = pointerReleased_ = false;
  primaryId_ = -1;
  keyPressed_ = {};
  keyHeld_ = {};
  keyReleased_ = {};
}

void Input::OnInput(Runtime& runtime) {
  // Touches that ended last frame are gone; the others start this frame at rest.
  for (std::size_t i = touches_.size(); i-- > 0;) {
    if (!IsLive(touches_[i])) {
      touches_.erase(touches_.begin() + static_cast<std::ptrdiff_t>(i));
      lastPositions_.erase(lastPositions_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (std::size_t i = 0; i < touches_.size(); ++i) {
    touches_[i].phase = TouchPhase::Stationary;
    // The position at the start of the frame is remembered so that the delta can be taken once all
    // events are applied.
    touches_[i].deltaPosition = Vec2(0.0f);
    lastPositions_[i] = touches_[i].position;
  }
  pointerPressed_ = pointerReleased_ = false;
  keyPressed_ = {};
  keyReleased_ = {};

  // Has to come before the swap so that events scripted for this frame take effect in it.
  if (feed_) feed_->Deliver(runtime.Time().FrameCount(), *this);
  frameEvents_.clear();
  // Leaves queue_ empty for new events and keeps this frame's events in frameEvents_ until the
  // next call.
  std::swap(frameEvents_, queue_);
  for (const InputEvent& e : frameEvents_) Apply(e);

  // The delta is the net movement of the frame: moves from 10 to 14 and on to 20 give 10.
  for (std::size_t i = 0; i < touches_.size(); ++i) touches_[i].deltaPosition = touches_[i].position - lastPositions_[i];
  // Derived after the events, so a press and release within one frame set both one-frame flags
  // while held stays false.
  pointerHeld_ = primaryId_ >= 0;
}

void Input::Apply(const InputEvent& e) {
  using T = InputEvent::Type;
  auto live = [&](int id) -> std::ptrdiff_t {
    for (std::size_t i = 0; i < touches_.size(); ++i)
      if (touches_[i].id == id && IsLive(touches_[i])) return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  switch (e.type) {
    case T::PointerDown: {
      if (live(e.pointerId) >= 0) return;  // a second down without an up: keep the first
      // A finger that went up and down again within one frame starts a new touch.
      for (std::size_t i = 0; i < touches_.size(); ++i) {
        if (touches_[i].id == e.pointerId) {
          touches_.erase(touches_.begin() + static_cast<std::ptrdiff_t>(i));
          lastPositions_.erase(lastPositions_.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
      touches_.push_back(Touch{e.pointerId, TouchPhase::Began, e.position, Vec2(0.0f)});
      lastPositions_.push_back(e.position);
      // The first pointer down becomes primary. When it lifts, another finger still down is not
      // promoted; the next press takes the role.
      if (primaryId_ < 0) {
        primaryId_ = e.pointerId;
        pointerPressed_ = true;
        pointerPosition_ = e.position;
      }
      return;
    }
    case T::PointerMove: {
      const std::ptrdiff_t i = live(e.pointerId);
      if (i >= 0) {
        Touch& t = touches_[static_cast<std::size_t>(i)];
        t.position = e.position;
        // Began survives a move in the same frame, so that the start of a touch is not hidden from
        // code that looks at the phase once per frame.
        if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
      }
      // A hovering mouse (pointer 0 while nothing is down) moves the primary position too.
      if (e.pointerId == primaryId_ || (primaryId_ < 0 && e.pointerId == 0)) pointerPosition_ = e.position;
      return;
    }
    case T::PointerUp:
    case T::PointerCancel: {
      const std::ptrdiff_t i = live(e.pointerId);
      // An up or cancel without a live touch is ignored, including a second one for the same
      // finger.
      if (i < 0) return;
      Touch& t = touches_[static_cast<std::size_t>(i)];
      t.position = e.position;
      t.phase = e.type == T::PointerUp ? TouchPhase::Ended : TouchPhase::Canceled;
      if (e.pointerId == primaryId_) {
        primaryId_ = -1;
        pointerReleased_ = true;
        pointerPosition_ = e.position;
      }
      return;
    }
    case T::KeyDown: {
      const auto k = static_cast<std::size_t>(e.key);
      // A key that is already held is ignored, so automatic repeat does not count as a new press.
      // The range check protects the arrays.
      if (e.key == Key::None || k >= kKeys || keyHeld_[k]) return;
      keyHeld_[k] = true;
      keyPressed_[k] = true;
      return;
    }
    case T::KeyUp: {
      const auto k = static_cast<std::size_t>(e.key);
      // A release counts just for a key that is held, so after Reset the late release of an old
      // key has no effect.
      if (e.key == Key::None || k >= kKeys || !keyHeld_[k]) return;
      keyHeld_[k] = false;
      keyReleased_[k] = true;
      return;
    }
  }
}

}  // namespace engine
