#pragma once
// The handles a component keeps in its configuration, walked by one visitor. Each component
// that refers to other objects or components declares them once:
//
//   void VisitReferences(engine::ReferenceVisitor& v) override { v(_stageBar, _building, _water); }
//
// The runtime uses it to point the references of a copied tree at the copies; checks use it
// to find references that leave a tree. Ref<T>, std::vector<Ref<T>> and std::array<Ref<T>, N>
// can be visited, and so can an engine::Event (the targets of its bound listeners).

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/handle.h"

namespace engine {

class ReferenceVisitor {
 public:
  virtual ~ReferenceVisitor() = default;

  template <class T>
  void operator()(Ref<T>& ref) {
    Visit(ref.slot_, ref.generation_);
  }
  template <class T>
  void operator()(std::vector<Ref<T>>& refs) {
    for (Ref<T>& r : refs) (*this)(r);
  }
  template <class T, std::size_t N>
  void operator()(std::array<Ref<T>, N>& refs) {
    for (Ref<T>& r : refs) (*this)(r);
  }
  /// The targets of an event's bound listeners.
  template <class... Args>
  void operator()(Event<Args...>& event) {
    event.ForEachBoundTarget([this](HandleSlot*& slot, std::uint32_t& generation) { Visit(slot, generation); });
  }
  template <class A, class B, class... Rest>
  void operator()(A& a, B& b, Rest&... rest) {
    (*this)(a);
    (*this)(b);
    ((*this)(rest), ...);
  }

 protected:
  /// One handle. A visitor that replaces it must keep its type: the replacement names an
  /// object or component of the same class (the copy of the original, say).
  virtual void Visit(HandleSlot*& slot, std::uint32_t& generation) = 0;
};

/// Maps objects and components of a copied tree to their copies.
class CloneMap {
 public:
  void Add(const void* source, HandleSlot* copySlot, std::uint32_t copyGeneration) {
    map_[source] = {copySlot, copyGeneration};
  }
  /// The copy of what a live handle points to, when that is inside the copied tree.
  const std::pair<HandleSlot*, std::uint32_t>* Find(const void* target) const {
    auto it = map_.find(target);
    return it == map_.end() ? nullptr : &it->second;
  }
  template <class T>
  Ref<T> Remap(const Ref<T>& r) const {
    const auto* found = Find(r.RootPtr());
    return found != nullptr ? Ref<T>(found->first, found->second) : r;
  }

 private:
  std::unordered_map<const void*, std::pair<HandleSlot*, std::uint32_t>> map_;
};

/// Points every visited handle that names something inside the copied tree at its copy.
class RemapVisitor final : public ReferenceVisitor {
 public:
  explicit RemapVisitor(const CloneMap& map) : map_(map) {}

 protected:
  void Visit(HandleSlot*& slot, std::uint32_t& generation) override {
    if (slot == nullptr || slot->generation != generation) return;
    if (const auto* copy = map_.Find(slot->target)) {
      slot = copy->first;
      generation = copy->second;
    }
  }

 private:
  const CloneMap& map_;
};

}  // namespace engine
