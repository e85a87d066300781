#pragma once
// Misuse of an API (a call the contract does not allow: a double release, a layer outside
// 0..31, a call from the wrong phase) is caught by ENGINE_CHECK and reported through one
// replaceable handler. The default handler writes one error line and the call is refused, so a
// release build never runs into undefined behaviour; tests install a handler that throws or
// records, and a debugging session one that stops.
//
//   if (!ENGINE_CHECK(layer >= 0 && layer <= 31, "SceneObject::SetLayer(): layer ", layer,
//                     " of '", name_, "' is outside 0..31"))
//     return;
//
// The message arguments are only evaluated when the condition fails.

#include <functional>
#include <string>

#include "engine/core/log.h"

namespace engine {

struct CheckFailure {
  const char* condition = "";
  const char* file = "";
  int line = 0;
  /// Qualified: "Class::Function(): what is wrong".
  std::string message;
};

using CheckHandler = std::function<void(const CheckFailure&)>;

/// Installs handler (empty: the default, which logs the message as an error); returns the
/// previous one. Process-wide, like the log; set it before worker threads check anything.
CheckHandler SetCheckHandler(CheckHandler handler);

namespace detail {
/// Calls the installed handler; returns false so that ENGINE_CHECK reads as the condition.
bool ReportCheckFailure(const char* condition, const char* file, int line, std::string message);
}  // namespace detail

/// Installs a handler for the lifetime of the scope and restores the previous one.
class ScopedCheckHandler {
 public:
  explicit ScopedCheckHandler(CheckHandler handler) : previous_(SetCheckHandler(std::move(handler))) {}
  ~ScopedCheckHandler() { SetCheckHandler(std::move(previous_)); }
  ScopedCheckHandler(const ScopedCheckHandler&) = delete;
  ScopedCheckHandler& operator=(const ScopedCheckHandler&) = delete;

 private:
  CheckHandler previous_;
};

}  // namespace engine

/// True when cond holds; otherwise reports the failure (message: the remaining arguments joined
/// with operator<<) and evaluates to false.
#define ENGINE_CHECK(cond, ...) \
  (static_cast<bool>(cond) ? true : ::engine::detail::ReportCheckFailure(#cond, __FILE__, __LINE__, ::engine::Str(__VA_ARGS__)))
