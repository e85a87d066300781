/*
 * Owns a coroutine frame and records when a suspended routine may go on. The wait types store a
 * wait kind and its limits in the caller's promise, and RunRoutines reads them in later passes.
 * Awaiting another Routine starts it at once as a child on the same host component.
 */
#include "engine/core/routine.h"

#include "engine/core/runtime.h"
#include "runtime_internal.h"

namespace engine {

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    // Emptying o keeps its destructor from destroying the same frame a second time.
    handle_ = std::exchange(o.handle_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

bool Routine::await_suspend(detail::RoutineCoroutine caller) {
  detail::RoutinePromise& p = caller.promise();
  detail::RoutineRecord* parent = p.record;
  Component* host = parent ? parent->host.Get() : nullptr;
  if (p.runtime == nullptr || parent == nullptr || host == nullptr) {
    // Not inside a runtime routine: nothing can resume a child; run nothing.
    return false;
  }
  const RoutineId id = p.runtime->StartRoutineOn(*host, parent->name, std::move(*this), parent);
  // A child that ended synchronously lets the caller go straight on.
  if (id == 0 || parent->child == nullptr) return false;
  // RunRoutines never resumes a Child wait; FinishRoutine resumes the caller when the child ends.
  p.wait = detail::WaitKind::Child;
  return true;
}

void NextFrame::await_suspend(detail::RoutineCoroutine h) const {
  auto& p = h.promise();
  p.wait = detail::WaitKind::Frame;
  p.waitFrame = p.runtime->Time().FrameCount();
}

void Seconds::await_suspend(detail::RoutineCoroutine h) const {
  auto& p = h.promise();
  p.wait = detail::WaitKind::ScaledTime;
  p.waitFrame = p.runtime->Time().FrameCount();
  // Awaited at 2.0, a wait of 0.5 ends in the first later frame whose time reaches 2.5.
  p.waitUntil = p.runtime->Time().Time() + static_cast<double>(seconds);
}

void RealSeconds::await_suspend(detail::RoutineCoroutine h) const {
  auto& p = h.promise();
  p.wait = detail::WaitKind::RealTime;
  p.waitFrame = p.runtime->Time().FrameCount();
  p.waitUntil = p.runtime->Time().RealTime() + static_cast<double>(seconds);
}

void Until::await_suspend(detail::RoutineCoroutine h) {
  auto& p = h.promise();
  p.wait = detail::WaitKind::Until;
  p.waitFrame = p.runtime->Time().FrameCount();
  p.until = std::move(condition);
}

void EndOfFrame::await_suspend(detail::RoutineCoroutine h) const {
  auto& p = h.promise();
  p.wait = detail::WaitKind::EndOfFrame;
  // RunRoutines does not compare the frame for this kind, so the wait can end within the same
  // frame.
  p.waitFrame = p.runtime->Time().FrameCount();
}

}  // namespace engine
