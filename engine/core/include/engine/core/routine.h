#pragma once
// Routines: C++20 coroutines that the runtime resumes at fixed points of the frame.
//
//   engine::Routine FadeIn() {
//     while (t < duration) { t += Time().DeltaTime(); co_await engine::NextFrame(); }
//   }
//   StartRoutine("_FadeIn", FadeIn());
//
// A routine runs synchronously from StartRoutine to its first co_await. It is resumed
// only by the runtime: frame, time and condition waits in the routine phase (after the
// per-frame callbacks), EndOfFrame waits at the end of the frame. Awaiting another
// Routine starts it beside the caller (same host) and resumes the caller as soon as it
// ends. A routine is stopped (its frame destroyed) when its host object is deactivated
// or destroyed, or by StopRoutine; disabling the host component does not stop it.

#include "engine/core/compat_coroutine.h"
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Runtime;

namespace detail {

enum class WaitKind : std::uint8_t { None, Frame, ScaledTime, RealTime, Until, EndOfFrame, Child };
struct RoutineRecord;

struct RoutinePromise;
using RoutineCoroutine = std::coroutine_handle<RoutinePromise>;

}  // namespace detail

/// The return type of a routine coroutine. Move-only; owns the coroutine until started.
class Routine {
 public:
  using promise_type = detail::RoutinePromise;

  Routine() = default;
  explicit Routine(detail::RoutineCoroutine h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool Valid() const { return static_cast<bool>(handle_); }
  /// Hands the coroutine over to the runtime.
  detail::RoutineCoroutine Release() { return std::exchange(handle_, {}); }

  // Awaiting a routine from inside a routine starts it as a child of the caller.
  bool await_ready() const noexcept { return !handle_; }
  bool await_suspend(detail::RoutineCoroutine caller);
  void await_resume() const noexcept {}

 private:
  detail::RoutineCoroutine handle_{};
};

namespace detail {

struct RoutinePromise {
  Runtime* runtime = nullptr;
  RoutineRecord* record = nullptr;
  WaitKind wait = WaitKind::None;
  std::uint64_t waitFrame = 0;
  double waitUntil = 0.0;
  std::function<bool()> until;
  std::exception_ptr exception;

  Routine get_return_object() { return Routine(RoutineCoroutine::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
  void unhandled_exception() noexcept { exception = std::current_exception(); }
};

/// Base of the simple awaiters: records what the routine waits for.
struct WaitAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_resume() const noexcept {}
};

}  // namespace detail

/// Resumes in the routine phase of the next frame.
struct NextFrame : detail::WaitAwaiter {
  void await_suspend(detail::RoutineCoroutine h) const;
};

/// Resumes in the first routine phase at least `seconds` of scaled time later
/// (and never in the same frame).
struct Seconds : detail::WaitAwaiter {
  explicit Seconds(float s) : seconds(s) {}
  float seconds;
  void await_suspend(detail::RoutineCoroutine h) const;
};

/// As Seconds, in real time (unaffected by the time scale).
struct RealSeconds : detail::WaitAwaiter {
  explicit RealSeconds(float s) : seconds(s) {}
  float seconds;
  void await_suspend(detail::RoutineCoroutine h) const;
};

/// Resumes in the first routine phase, from the next frame on, in which the condition holds.
/// Do not write a lambda that captures by value (a shared_ptr, a string) straight into
/// `co_await Until(...)`: GCC 12 destroys such a temporary twice. Name the Until first
/// (`Until u(...); co_await u;`) or make it in an ordinary function (see WaitFor in scene.h).
struct Until : detail::WaitAwaiter {
  explicit Until(std::function<bool()> c) : condition(std::move(c)) {}
  std::function<bool()> condition;
  void await_suspend(detail::RoutineCoroutine h);
};

/// Resumes at the end of the current frame, after rendering.
struct EndOfFrame : detail::WaitAwaiter {
  void await_suspend(detail::RoutineCoroutine h) const;
};

/// Identifies one started routine; 0 is none.
using RoutineId = std::uint64_t;

}  // namespace engine
