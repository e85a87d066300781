#pragma once
// The shell's per-runtime state: each static entry point (analytics, notifications, the boot's
// pending load) keeps its state as a service of the runtime it runs in, made on first use and
// torn down with that runtime, so a fresh runtime is a fresh shell.

#include <string_view>

#include "engine/core/check.h"
#include "engine/core/runtime.h"

namespace Tessarin::Mobile::detail {

/// The T of Runtime::Current(), made on first use. A call with no runtime alive is misuse: it
/// is reported (naming who) and served by a process-wide T that no runtime sees.
template <class T>
T& CurrentState(std::string_view who) {
  if (engine::Runtime* rt = engine::Runtime::Current()) return rt->Services().GetOrAdd<T>();
  ENGINE_CHECK(false, who, ": called with no runtime alive; its state is dropped");
  static T orphan;
  return orphan;
}

}  // namespace Tessarin::Mobile::detail
