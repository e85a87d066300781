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
//
// Configuration (what a builder sets and a copy carries) lives in one `settings` struct;
// runtime state (registrations, GPU resources, timers) lives beside it and is never copied.
// The copy constructor is then one line,
//   Foo(const Foo& other) : ComponentBase(other), settings(other.settings) {}
// or `= default` for a component without runtime state; handles inside the settings are
// declared in VisitReferences so that copies of a tree point at the copies.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "engine/core/handle.h"
#include "engine/core/references.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"

namespace engine {

class SceneObject;
class NodeTransform;
class Runtime;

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

  /// Visits every handle of this component's configuration (see references.h). Runtime::Copy
  /// remaps them onto the copies before any callback of the copied tree runs.
  virtual void VisitReferences(ReferenceVisitor& visitor) { (void)visitor; }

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
/// it overrides. Derived must be copy-constructible (see the configuration rule above).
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

}  // namespace engine

#include "engine/core/scene_object.h"
