#pragma once
// The one catch-all of the engine. Every place that calls code it does not own (component
// callbacks, routines and their wait conditions, delayed calls, frame systems, scene builders,
// listeners the engine fires on its own) calls it through GuardedCall: an exception of any
// type that escapes is logged as one error line naming where it came from, and the frame goes
// on, as a runtime does.

#include <exception>
#include <string>
#include <utility>

#include "engine/core/log.h"

namespace engine {

namespace detail {
/// Logs "<where> threw: <what>" for the exception in flight (any type).
void LogEscapedException(const std::string& where, const std::exception_ptr& exception);
}  // namespace detail

/// Calls fn(); returns false when it threw. describe() builds the "where" text (object name,
/// component type, callback) and runs only when something was thrown.
template <class Fn, class Describe>
bool GuardedCall(Fn&& fn, Describe&& describe) noexcept {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (...) {
    try {
      detail::LogEscapedException(describe(), std::current_exception());
    } catch (...) {
      Log::Error("GuardedCall(): an exception escaped and describing where failed too");
    }
    return false;
  }
}

}  // namespace engine
