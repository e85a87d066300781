#pragma once
// Multicast events: a list of listeners called in the order they were added.
// Adding or removing listeners while the event is being invoked is allowed: a listener
// added during Invoke is first called by the next Invoke; one removed is not called again.
//
// A listener is either a function (copied as it is with the event, so a handle it captured
// keeps naming what it named) or a method bound to a component through a handle: the owner of
// the event declares the event in its VisitReferences, and a copy of a tree then calls the
// copy of the target. A bound listener whose target is gone is skipped.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/handle.h"

namespace engine {

class Component;

using ListenerId = std::uint64_t;

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  ListenerId AddListener(Listener listener) {
    const ListenerId id = ++lastId_;
    entries_.push_back({id, std::move(listener), nullptr, 0, nullptr});
    return id;
  }
  /// Calls (target->*method)(args...) while target lives. T is a component class.
  template <class T>
  ListenerId AddListener(const Ref<T>& target, void (T::*method)(Args...)) {
    const ListenerId id = ++lastId_;
    auto call = [method](void* object, Args... args) {
      (static_cast<T*>(static_cast<Component*>(object))->*method)(args...);
    };
    entries_.push_back({id, nullptr, target.Slot(), target.Generation(), std::move(call)});
    return id;
  }
  /// Calls fn(slot, generation) with each bound listener's handle, which fn may replace by the
  /// handle of an object of the same class (ReferenceVisitor uses this for copies).
  template <class Fn>
  void ForEachBoundTarget(Fn&& fn) {
    for (auto& e : entries_)
      if (e.bound) fn(e.slot, e.generation);
  }
  /// Removes a listener; an unknown id is ignored.
  void RemoveListener(ListenerId id) {
    for (auto& e : entries_) {
      if (e.id == id) {
        e.id = 0;
        dirty_ = true;
      }
    }
    if (depth_ == 0) Compact();
  }
  void RemoveAllListeners() {
    for (auto& e : entries_) e.id = 0;
    dirty_ = true;
    if (depth_ == 0) Compact();
  }
  /// Calls every listener with the arguments. An exception from a listener propagates
  /// to the caller; the event stays consistent.
  void Invoke(Args... args) {
    struct Depth {
      Event& e;
      explicit Depth(Event& ev) : e(ev) { ++e.depth_; }
      ~Depth() {
        if (--e.depth_ == 0 && e.dirty_) e.Compact();
      }
    } guard(*this);
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (entries_[i].id == 0) continue;
      // Copy: the listener may remove itself and a later add may reallocate the list.
      if (entries_[i].bound) {
        HandleSlot* slot = entries_[i].slot;
        if (slot == nullptr || slot->generation != entries_[i].generation) continue;
        BoundCall call = entries_[i].bound;
        call(slot->target, args...);
      } else {
        Listener call = entries_[i].fn;
        call(args...);
      }
    }
  }
  std::size_t ListenerCount() const {
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.id != 0 ? 1 : 0;
    return n;
  }

 private:
  using BoundCall = std::function<void(void*, Args...)>;
  struct Entry {
    ListenerId id;
    Listener fn;
    // A bound listener: the target's handle and the call on it.
    HandleSlot* slot;
    std::uint32_t generation;
    BoundCall bound;
  };
  void Compact() {
    std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
    dirty_ = false;
  }
  std::vector<Entry> entries_;
  ListenerId lastId_ = 0;
  int depth_ = 0;
  bool dirty_ = false;
};

}  // namespace engine
