// Routines and delayed calls of the runtime.
#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/core/guarded_call.h"
#include "runtime_internal.h"

namespace engine {

RoutineId Runtime::StartRoutineOn(Component& host, std::string_view name, Routine routine,
                                  detail::RoutineRecord* parent) {
  if (!routine.Valid()) return 0;
  // Only top-level routines are tested here; for a child, await_suspend has already checked that
  // the host exists.
  if (parent == nullptr && (!host.Object().IsLive() || !host.Object().ActiveInTree() || host.destroyed_)) {
    Log::Warning(Str("Component::StartRoutine(): routine '", name, "' of '", host.Object().Name(), "' (",
                     host.TypeName(), ") was not started: the object is not active"));
    return 0;
  }
  auto record = std::make_unique<detail::RoutineRecord>();
  detail::RoutineRecord& r = *record;
  r.id = ++lastRoutineId_;
  r.host = host.Handle();
  r.hostPtr = &host;
  r.name = std::string(name);
  // From here the record is responsible for the frame, and the passed Routine no longer destroys
  // it.
  r.handle = routine.Release();
  // Awaiters read both fields from the promise, so they must be set before the first resume.
  r.handle.promise().runtime = this;
  r.handle.promise().record = &r;
  r.parent = parent;
  // Linked before the resume, because a child that ends at once clears this again and
  // await_suspend tests it.
  if (parent != nullptr) parent->child = &r;
  routines_.push_back(std::move(record));
  const RoutineId id = r.id;
  // Runs the routine up to its first wait before returning, so the returned id may belong to one
  // that has already ended.
  ResumeRoutine(r);
  return id;
}

void Runtime::ResumeRoutine(detail::RoutineRecord& r) {
  if (r.dead || r.running) return;
  r.handle.promise().wait = detail::WaitKind::None;
  // A coroutine frame must not be destroyed while it executes. With this set, StopRoutineRecord
  // only leaves a request, which is handled below.
  r.running = true;
  runningStack_.push_back(&r);
  r.handle.resume();
  runningStack_.pop_back();
  r.running = false;
  auto& p = r.handle.promise();
  if (p.exception) {
    const Component* host = r.host.Get();
    detail::LogEscapedException(Str("'", host ? host->Object().Name() : std::string("?"), "' routine '", r.name, "'"),
                                p.exception);
    p.exception = nullptr;
    // A routine that threw is ended like a stopped one, so a waiting parent goes on in a later
    // frame rather than at once.
    r.stopRequested = true;
  }
  if (r.stopRequested) {
    StopRoutineRecord(r);
    return;
  }
  if (r.handle.done()) FinishRoutine(r);
}

void Runtime::FinishRoutine(detail::RoutineRecord& r) {
  if (r.dead) return;
  r.dead = true;
  routinesDirty_ = true;
  if (r.handle) r.handle.destroy();
  r.handle = {};
  detail::RoutineRecord* parent = r.parent;
  r.parent = nullptr;
  if (parent != nullptr && parent->child == &r) {
    // Unlinked before the parent resumes, since the parent may start another child right away and
    // set this anew.
    parent->child = nullptr;
    // A parent still inside its await (the child ended synchronously) goes on by itself.
    if (!parent->running && !parent->dead) ResumeRoutine(*parent);
  }
}

void Runtime::StopRoutineRecord(detail::RoutineRecord& r) {
  if (r.dead) return;
  // Stops the chain from the top down. The link is cut first, so the ending child does not try to
  // wake this routine.
  if (r.child != nullptr) {
    detail::RoutineRecord* child = r.child;
    r.child = nullptr;
    child->parent = nullptr;
    StopRoutineRecord(*child);
  }
  if (r.running) {
    r.stopRequested = true;  // destroyed once its resume returns
    return;
  }
  r.dead = true;
  routinesDirty_ = true;
  if (r.handle) r.handle.destroy();
  r.handle = {};
  if (r.parent != nullptr) {
    // The caller of a stopped child goes on in the next routine phase.
    detail::RoutineRecord* parent = r.parent;
    r.parent = nullptr;
    if (parent->child == &r) {
      parent->child = nullptr;
      if (!parent->dead && parent->handle) {
        // The parent was waiting on its child, a kind RunRoutines never resumes, so it would hang
        // without a new wait. If the child stops in frame 7, the parent goes on in frame 8.
        parent->handle.promise().wait = detail::WaitKind::Frame;
        parent->handle.promise().waitFrame = time_.FrameCount();
      }
    }
  }
}

void Runtime::StopRoutinesOf(const Component& c) {
  // Goes by index because destroying a frame runs the destructors of its locals, and these could
  // start routines and make the list reallocate.
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    detail::RoutineRecord& r = *routines_[i];
    if (!r.dead && r.hostPtr == &c) StopRoutineRecord(r);
  }
}

void Runtime::StopRoutinesByName(const Component& c, std::string_view name) {
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    detail::RoutineRecord& r = *routines_[i];
    // A child takes its parent's name and host, so awaited routines match here too.
    if (!r.dead && r.hostPtr == &c && r.name == name) StopRoutineRecord(r);
  }
}

void Runtime::StopRoutineById(RoutineId id) {
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    detail::RoutineRecord& r = *routines_[i];
    if (!r.dead && r.id == id) StopRoutineRecord(r);
  }
}

bool Runtime::HasRoutine(const Component& c, std::string_view name) const {
  return std::any_of(routines_.begin(), routines_.end(), [&](const auto& r) {
    // A routine that was asked to stop while running counts as gone, though its frame lives until
    // the resume returns.
    return !r->dead && !r->stopRequested && r->hostPtr == &c && r->name == name;
  });
}

void Runtime::RunRoutines(bool endOfFrame) {
  const std::uint64_t frame = time_.FrameCount();
  const double now = time_.Time();
  const double real = time_.RealTime();
  // Routines started during this pass have already run to their first wait, so they are left for a
  // later one.
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    detail::RoutineRecord* r = routines_[i].get();
    if (r->dead || r->running || r->child != nullptr) continue;
    auto& p = r->handle.promise();
    bool ready = false;
    if (endOfFrame) {
      ready = p.wait == detail::WaitKind::EndOfFrame;
    } else {
      switch (p.wait) {
        case detail::WaitKind::Frame: ready = frame > p.waitFrame; break;
        // The frame test makes even a zero wait last until the next frame. The margin absorbs
        // rounding, so 2.4999999995 already satisfies a limit of 2.5.
        case detail::WaitKind::ScaledTime: ready = frame > p.waitFrame && now + 1e-9 >= p.waitUntil; break;
        case detail::WaitKind::RealTime: ready = frame > p.waitFrame && real + 1e-9 >= p.waitUntil; break;
        case detail::WaitKind::Until:
          if (frame > p.waitFrame) {
            // Tested once per pass, from the frame after the await. An empty condition counts as
            // not met, and one that fails stops the routine.
            const bool ok = GuardedCall([&] { ready = p.until && p.until(); },
                                        [&] { return Str("routine '", r->name, "': wait condition"); });
            if (!ok) {
              StopRoutineRecord(*r);
              continue;
            }
          }
          break;
        case detail::WaitKind::None: ready = true; break;
        case detail::WaitKind::EndOfFrame:
        case detail::WaitKind::Child: break;
      }
    }
    if (ready) {
      // Cleared before the resume, not after, because the routine may store a new condition as it
      // runs.
      if (p.wait == detail::WaitKind::Until) p.until = nullptr;
      ResumeRoutine(*r);
    }
  }
}

// Delayed calls -----------------------------------------------------------------------

void Runtime::ScheduleCallOn(Component& c, std::string_view name, float delay, float interval,
                             std::function<void()> fn) {
  auto call = std::make_unique<detail::DelayedCall>();
  call->owner = c.Handle();
  call->ownerPtr = &c;
  call->name = std::string(name);
  // Follows scaled time, and a negative delay counts as zero.
  call->due = time_.Time() + std::max(0.0f, delay);
  call->interval = interval;
  call->seq = ++lastCallSeq_;
  call->fn = std::move(fn);
  calls_.push_back(std::move(call));
}

// Only marks the calls; Compact erases them later, because RunDelayedCalls may be holding indexes
// into the list. With all set, the name is ignored.
void Runtime::CancelCallsOf(const Component& c, std::string_view name, bool all) {
  for (auto& call : calls_)
    if (!call->cancelled && call->ownerPtr == &c && (all || call->name == name)) call->cancelled = true;
}

bool Runtime::HasCall(const Component& c, std::string_view name, bool any) const {
  return std::any_of(calls_.begin(), calls_.end(), [&](const auto& call) {
    return !call->cancelled && call->ownerPtr == &c && call->owner && (any || call->name == name);
  });
}

void Runtime::RunDelayedCalls() {
  const double now = time_.Time();
  dueScratch_.clear();
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    const auto& call = *calls_[i];
    // The due calls are picked before any of them runs, so one scheduled by another call waits for
    // the next frame even with no delay.
    if (!call.cancelled && call.due <= now + 1e-9) dueScratch_.push_back(i);
  }
  if (dueScratch_.empty()) return;
  std::sort(dueScratch_.begin(), dueScratch_.end(), [this](std::size_t a, std::size_t b) {
    const auto& x = *calls_[a];
    const auto& y = *calls_[b];
    // Calls due at the same time run in the order they were scheduled: (1.0, seq 5), (1.0, seq 3),
    // (0.5, seq 9) run as 9, 3, 5.
    return x.due != y.due ? x.due < y.due : x.seq < y.seq;
  });
  // Indices stay valid: calls scheduled by a call are appended, nothing is erased here.
  for (std::size_t k = 0; k < dueScratch_.size(); ++k) {
    detail::DelayedCall& call = *calls_[dueScratch_[k]];
    // An earlier call in this pass may have cancelled this one.
    if (call.cancelled) continue;
    Component* owner = call.owner.Get();
    if (owner == nullptr) {
      call.cancelled = true;
      continue;
    }
    // The interval is added to the due time, not to now, so late frames cause no drift: due at 1.0
    // with 0.5 and run at 1.1, it is next due at 1.5. A one-shot call is marked before it runs, so
    // HasCall is already false inside it.
    if (call.interval > 0.0f)
      call.due += call.interval;
    else
      call.cancelled = true;
    // A repeating call runs from a copy, so changes a functor makes to its own state do not carry
    // over to the next run.
    std::function<void()> fn = call.interval > 0.0f ? call.fn : std::move(call.fn);
    GuardedCall(fn, [&] { return Str("'", owner->Object().Name(), "' (", owner->TypeName(), ") delayed call '", call.name, "'"); });
  }
}

}  // namespace engine
