#pragma once
// The registered instance of a scene-wide service (LevelLoader, FadeUI, HapticsManager,
// AudioManager, AudioEffects, Money): a handle kept in the services of the runtime the component
// lives in, so it reads null once the component is gone and a new runtime starts with none. The
// static calls of those classes read it through Runtime::Current(). Main thread only.

#include "engine/core/runtime.h"

namespace Tessarin::Mobile {

template <class T>
class Registered {
 public:
  Registered() = delete;

  /// Makes component the T of its runtime (the one registered last wins).
  static void Register(T& component) {
    component.GetRuntime().Services().template GetOrAdd<Slot>().instance = component.template HandleAs<T>();
  }
  /// The T registered in runtime, or null.
  static T* In(const engine::Runtime& runtime) {
    const Slot* slot = runtime.Services().template Find<Slot>();
    return slot != nullptr ? slot->instance.Get() : nullptr;
  }
  /// The T registered in Runtime::Current(), or null (also when no runtime is alive).
  static T* Get() {
    const engine::Runtime* rt = engine::Runtime::Current();
    return rt != nullptr ? In(*rt) : nullptr;
  }

 private:
  struct Slot {
    engine::Ref<T> instance;
  };
};

}  // namespace Tessarin::Mobile
