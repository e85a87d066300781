#pragma once
// Weak handles with generations to scene objects and components.
//
// Every live object and component owns one slot in a process-wide slot table. A Ref
// holds the slot and the generation it saw; once the target is destroyed the slot's
// generation moves on and every Ref to it reads as null. Slots are never freed, only
// reused, so a Ref never dangles, also across runtimes. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace engine {

class ReferenceVisitor;

struct HandleSlot {
  void* target = nullptr;
  std::uint32_t generation = 1;
};

namespace detail {
HandleSlot* AcquireSlot(void* target);
void ReleaseSlot(HandleSlot* slot);
}  // namespace detail

/// A weak reference to a SceneObject or a Component (or a class derived from one).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: null converts implicitly, as for pointers
  Ref(HandleSlot* slot, std::uint32_t generation) : slot_(slot), generation_(generation) {}

  /// Converts a handle of a derived type to its base.
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& other) : slot_(other.Slot()), generation_(other.Generation()) {}  // NOLINT

  /// The target, or nullptr once it was destroyed.
  T* Get() const {
    if (slot_ == nullptr || slot_->generation != generation_) return nullptr;
    using Root = typename T::HandleRootType;
    return static_cast<T*>(static_cast<Root*>(slot_->target));
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsAlive() const { return Get() != nullptr; }

  /// Equal when both name the same target (or both are null or stale).
  template <class U>
  bool operator==(const Ref<U>& o) const {
    return RootPtr() == o.RootPtr();
  }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }

  HandleSlot* Slot() const { return slot_; }
  std::uint32_t Generation() const { return generation_; }
  const void* RootPtr() const {
    return (slot_ != nullptr && slot_->generation == generation_) ? slot_->target : nullptr;
  }

 private:
  friend class ReferenceVisitor;
  HandleSlot* slot_ = nullptr;
  std::uint32_t generation_ = 0;
};

/// The handle of u as a handle of T when u is a T, else null.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& u) {
  U* p = u.Get();
  if (p == nullptr || dynamic_cast<T*>(p) == nullptr) return {};
  return Ref<T>(u.Slot(), u.Generation());
}

}  // namespace engine

template <class T>
struct std::hash<engine::Ref<T>> {
  std::size_t operator()(const engine::Ref<T>& r) const noexcept {
    return std::hash<const void*>()(r.Slot()) ^ (std::hash<std::uint32_t>()(r.Generation()) << 1);
  }
};
