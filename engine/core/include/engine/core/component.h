#pragma once
// Components: the behaviours attached to scene objects.
//
// A behaviour derives from ComponentBase<Derived> (or ComponentBase<Derived, Parent> to
// extend another behaviour), overrides the callbacks it needs as public members, and is
// added with SceneObject::AddComponent<Derived>(). The runtime calls, for one component:
//   OnCreate      once, when its object is first active in a loaded scene;
//   OnEnable      each time it becomes enabled and active (right after OnCreate the first time);
//   OnFirstFrame  once, before its first OnFrame or OnPhysicsStep;
//   OnPhysicsStep every fixed physics step (0..N per frame), before the world's step;
//   OnFrame       every frame;
//   OnAfterUpdate every frame, after all OnFrame calls, routines and delayed calls;
//   OnDisable     each time it stops being enabled and active;
//   OnDestroy     once, when destroyed (only if OnCreate ran).
// An exception escaping a callback is logged with the object's name and the callback,
// and the frame goes on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/handle.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"

namespace engine {

class SceneObject;
class NodeTransform;
class Runtime;
class CloneMap;

/// Which callbacks a component class overrides; the runtime keeps per-callback lists.
enum CallbackMask : std::uint8_t {
  kCallsFrame = 1 << 0,
  kCallsAfterUpdate = 1 << 1,
  kCallsPhysicsStep = 1 << 2,
  kCallsFirstFrame = 1 << 3,
};

class Component {
 public:
  using HandleRootType = Component;

  virtual ~Component();

  // Callbacks, called by the runtime only.
  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnFirstFrame() {}
  virtual void OnFrame() {}
  virtual void OnAfterUpdate() {}
  virtual void OnPhysicsStep() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  /// Maps Ref<> fields that point into a copied tree onto the copies; called once on each
  /// new component after Runtime::Copy copied a tree, before any callback.
  virtual void RemapReferences(const CloneMap& map) { (void)map; }

  SceneObject& Object() const { return *object_; }
  NodeTransform& Transform() const;
  Runtime& GetRuntime() const;
  const FrameTime& Time() const;

  bool Enabled() const { return enabled_; }
  /// Enables or disables the component; OnEnable/OnDisable run at once when its object
  /// is active and live.
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;
  /// True once the runtime ran OnCreate.
  bool Created() const { return created_; }

  Ref<Component> Handle() const { return Ref<Component>(slot_, generation_); }
  template <class T>
  Ref<T> HandleAs() const {
    return RefCast<T>(Handle());
  }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  /// Starts a routine hosted by this component. Returns 0 (and logs a warning) when the
  /// object is not active. The name is what StopRoutine matches; it may be empty.
  RoutineId StartRoutine(std::string_view name, Routine routine);
  RoutineId StartRoutine(Routine routine) { return StartRoutine({}, std::move(routine)); }
  /// Stops every running routine of this component with that name.
  void StopRoutine(std::string_view name);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();
  bool IsRoutineRunning(std::string_view name) const;

  /// Calls fn once after `delaySeconds` of scaled time, in the frame's delayed-call phase.
  /// The call survives disabling the component and is cancelled by name or by destruction.
  void ScheduleCall(std::string_view name, float delaySeconds, std::function<void()> fn);
  /// As ScheduleCall, then every `intervalSeconds` until cancelled.
  void ScheduleRepeating(std::string_view name, float delaySeconds, float intervalSeconds, std::function<void()> fn);
  /// Cancels every pending call of this component with that name; unknown names are ignored.
  void CancelCall(std::string_view name);
  void CancelAllCalls();
  bool IsCallPending(std::string_view name) const;
  bool IsAnyCallPending() const;

  /// The class name, for logs.
  std::string TypeName() const;

  /// A copy of this component's configuration, detached; used by Runtime::Copy.
  virtual std::unique_ptr<Component> CloneComponent() const = 0;
  std::uint8_t CallbackFlags() const { return callbackFlags_; }

 protected:
  Component() = default;
  // Copies configuration (the enabled flag and whatever the derived class copies), never identity.
  Component(const Component& other) : enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;

  std::uint8_t callbackFlags_ = 0;

 private:
  friend class SceneObject;
  friend class Runtime;

  SceneObject* object_ = nullptr;
  HandleSlot* slot_ = nullptr;
  std::uint32_t generation_ = 0;
  bool enabled_ = true;
  bool created_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not
  bool firstFrameDone_ = false;
  bool firstFramePending_ = false;
  bool destroyed_ = false;      // destruction requested
  bool destroyCalled_ = false;
  // Positions in the runtime's per-callback lists, or -1.
  std::int32_t frameIndex_ = -1;
  std::int32_t afterIndex_ = -1;
  std::int32_t physicsIndex_ = -1;
};

/// Gives a component class its copy for templates and tells the runtime which callbacks
/// it overrides. Derived must be copy-constructible (or override CloneComponent).
template <class Derived, class Base = Component>
class ComponentBase : public Base {
  static_assert(std::is_base_of_v<Component, Base>);

 public:
  std::unique_ptr<Component> CloneComponent() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }

 protected:
  template <class... Args>
  explicit ComponentBase(Args&&... args) : Base(std::forward<Args>(args)...) {
    this->callbackFlags_ = Flags();
  }
  ComponentBase(const ComponentBase& other) : Base(other) { this->callbackFlags_ = Flags(); }

 private:
  static constexpr std::uint8_t Flags() {
    using Fn = void (Component::*)();
    std::uint8_t f = 0;
    if (!std::is_same_v<decltype(&Derived::OnFrame), Fn>) f |= kCallsFrame;
    if (!std::is_same_v<decltype(&Derived::OnAfterUpdate), Fn>) f |= kCallsAfterUpdate;
    if (!std::is_same_v<decltype(&Derived::OnPhysicsStep), Fn>) f |= kCallsPhysicsStep;
    if (!std::is_same_v<decltype(&Derived::OnFirstFrame), Fn>) f |= kCallsFirstFrame;
    return f;
  }
};

/// Maps objects and components of a copied tree to their copies.
class CloneMap {
 public:
  /// The copy of what r points to when it is inside the copied tree, else r itself.
  template <class T>
  Ref<T> Remap(const Ref<T>& r) const {
    auto it = map_.find(r.RootPtr());
    if (it == map_.end()) return r;
    return Ref<T>(it->second.first, it->second.second);
  }
  void Add(const void* source, HandleSlot* copySlot, std::uint32_t copyGeneration) {
    map_[source] = {copySlot, copyGeneration};
  }

 private:
  std::unordered_map<const void*, std::pair<HandleSlot*, std::uint32_t>> map_;
};

}  // namespace engine

#include "engine/core/scene_object.h"
