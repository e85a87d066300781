#pragma once
// The lookup behind the services' static calls: the runtime's Base, or after one error line
// naming it a Fallback installed in that runtime for the rest of its life. With no runtime at
// all (a call outside any), one error line per call and a process-wide Fallback.

#include <memory>
#include <string_view>

#include "engine/core/check.h"
#include "engine/core/runtime.h"

namespace engine::services::detail {

template <class Base, class Fallback>
Base& RuntimeService(Runtime& rt, std::string_view who) {
  if (Base* found = rt.Services().Require<Base>(who)) return *found;
  return *rt.Services().Set<Base>(std::make_shared<Fallback>());
}

template <class Base, class Fallback>
Base& CurrentService(std::string_view who) {
  if (Runtime* rt = Runtime::Current()) return RuntimeService<Base, Fallback>(*rt, who);
  ENGINE_CHECK(false, who, ": called with no runtime alive; the call goes nowhere");
  static Fallback fallback;
  return fallback;
}

}  // namespace engine::services::detail
