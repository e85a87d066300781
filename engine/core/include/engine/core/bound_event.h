#pragma once
// Events bound in a scene: each listener is a call on a component named by handle. Unlike an
// Event, whose listeners are callbacks that may hold anything, a BoundEvent is configuration: it
// is copied with the component that owns it, and the owner declares its targets
// (event.VisitTargets(v) in VisitReferences), so the copy of a tree calls the copies of the
// targets inside that tree and the same targets outside it. The calls themselves capture no
// handle.
//
//   settings._onOpenMoment.Bind(rewards, &RewardManager::StartAnimation);
//   void VisitReferences(engine::ReferenceVisitor& v) override { settings._onOpenMoment.VisitTargets(v); }

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/references.h"

namespace engine {

template <class... Args>
class BoundEvent {
 public:
  /// Adds a call of method on target; the call order is the order of binding.
  template <class T>
  void Bind(const Ref<T>& target, void (T::*method)(Args...)) {
    entries_.push_back({Ref<Component>(target), [method](Component& c, Args... args) {
                          (static_cast<T&>(c).*method)(args...);
                        }});
  }
  template <class T>
  void Bind(T& target, void (T::*method)(Args...)) {
    Bind(target.template HandleAs<T>(), method);
  }
  /// Adds a call of fn with the target; fn must not keep handles of its own (they would not
  /// follow a copy): reach everything through the target.
  template <class T, class Fn>
  void BindCall(const Ref<T>& target, Fn fn) {
    entries_.push_back({Ref<Component>(target), [fn = std::move(fn)](Component& c, Args... args) {
                          fn(static_cast<T&>(c), args...);
                        }});
  }

  /// Calls every live target in order; targets that are gone are skipped. An exception from a
  /// call propagates to the caller.
  void Invoke(Args... args) const {
    // By index over a copy of the count: a call may bind more (they run next time).
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (Component* c = entries_[i].target.Get()) {
        auto call = entries_[i].call;
        call(*c, args...);
      }
    }
  }
  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  void Clear() { entries_.clear(); }
  /// Declares every target to a reference visitor.
  void VisitTargets(ReferenceVisitor& v) {
    for (Entry& e : entries_) v(e.target);
  }

 private:
  struct Entry {
    Ref<Component> target;
    std::function<void(Component&, Args...)> call;
  };
  std::vector<Entry> entries_;
};

}  // namespace engine
