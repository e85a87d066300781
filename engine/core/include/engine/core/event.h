#pragma once
// Multicast events: a list of listeners called in the order they were added.
// Adding or removing listeners while the event is being invoked is allowed: a listener
// added during Invoke is first called by the next Invoke; one removed is not called again.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using ListenerId = std::uint64_t;

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  ListenerId AddListener(Listener listener) {
    const ListenerId id = ++lastId_;
    entries_.push_back({id, std::move(listener)});
    return id;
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
      Listener call = entries_[i].fn;
      call(args...);
    }
  }
  std::size_t ListenerCount() const {
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.id != 0 ? 1 : 0;
    return n;
  }

 private:
  struct Entry {
    ListenerId id;
    Listener fn;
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
