/*
 * Passes each failed check to one process-wide handler, or logs its message as an error when no
 * handler is set.
 */
#include "engine/core/check.h"

#include <mutex>

namespace engine {
namespace {

struct CheckState {
  std::mutex mutex;
  CheckHandler handler;
};

CheckState& State() {
  static CheckState state;
  return state;
}

}  // namespace

CheckHandler SetCheckHandler(CheckHandler handler) {
  CheckState& s = State();
  std::lock_guard lock(s.mutex);
  std::swap(s.handler, handler);
  return handler;
}

namespace detail {

bool ReportCheckFailure(const char* condition, const char* file, int line, std::string message) {
  CheckFailure failure{condition, file, line, std::move(message)};
  CheckHandler handler;
  {
    // The handler is copied under the lock and called after its release, so it may itself call
    // SetCheckHandler without deadlock.
    CheckState& s = State();
    std::lock_guard lock(s.mutex);
    handler = s.handler;
  }
  if (handler)
    handler(failure);
  else
    Log::Error(failure.message);
  return false;
}

}  // namespace detail
}  // namespace engine
