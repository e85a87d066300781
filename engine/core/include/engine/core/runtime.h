#pragma once
// The runtime: owns the scenes, their objects and components, time, routines, delayed
// calls and the frame systems, and runs one frame at a time in this order:
//   1. time advances (scaled, unscaled, real);
//   2. scene work: asynchronous loads and unloads, then first-frame callbacks;
//   3. 0..N fixed physics steps: OnPhysicsStep of components, then the systems' world step;
//   4. input sampling and UI dispatch (systems' OnInput);
//   5. OnFrame, then routines, then due delayed calls, then systems' OnUpdate;
//   6. OnAfterUpdate;
//   7. rendering (systems' OnRender);
//   8. end-of-frame routines, deferred destruction, systems' OnFrameEnd.
// Everything here is main-thread only.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/services.h"
#include "engine/core/system.h"
#include "engine/core/time.h"
#include "engine/math/bounds.h"

namespace engine {

struct RuntimeDesc {
  std::vector<SceneDef> buildList;
  /// Seconds of one physics step.
  float fixedDeltaTime = 0.02f;
  /// A frame advances time by at most this much, which also caps the physics steps.
  float maximumDeltaTime = 1.0f / 3.0f;
  /// Real seconds since some start, monotonic. Unset: real time follows the frame deltas,
  /// which keeps stepped runs deterministic.
  std::function<double()> realClock;
};

/// Pixels a device keeps for itself at each edge of the screen (a notch, rounded corners,
/// system bars): the safe area is the screen without them.
struct ScreenInsets {
  float left = 0.0f, right = 0.0f, bottom = 0.0f, top = 0.0f;
  bool operator==(const ScreenInsets&) const = default;
};

enum class ScreenOrientation : std::uint8_t { Portrait, Landscape };

/// Application and screen settings the game reads and sets.
struct Application {
  /// Frames per second the platform loop aims at; -1 is the platform default.
  int targetFrameRate = -1;
  /// Screen sleep time-out in seconds; kNeverSleep keeps the screen awake.
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;
  int sleepTimeout = kSystemSetting;
  bool quitRequested = false;
  /// A development tool asked the player to stop here (a development build's loop stops; a
  /// release build ignores it).
  bool pauseRequested = false;
  /// Screen size in pixels, its orientation (portrait when at least as high as wide) and the
  /// safe area (origin bottom left): the screen less safeAreaInsets, which the platform layer
  /// reports (none in a desktop window, where the whole window is safe; the program's
  /// --safe-inset simulates a device's). Set both through the setters, which keep them together.
  int screenWidth = 540;
  int screenHeight = 960;
  ScreenOrientation orientation = ScreenOrientation::Portrait;
  float dpi = 160.0f;
  Rect safeArea{0, 0, 540, 960};
  ScreenInsets safeAreaInsets;
  /// Forced garbage collections requested (there is nothing to collect; kept for traces).
  int garbageCollections = 0;

  void Quit() { quitRequested = true; }
  void Pause() { pauseRequested = true; }
  void CollectGarbage() { ++garbageCollections; }
  void SetScreenSize(int width, int height) {
    screenWidth = width;
    screenHeight = height;
    orientation = height >= width ? ScreenOrientation::Portrait : ScreenOrientation::Landscape;
    UpdateSafeArea();
  }
  void SetSafeAreaInsets(const ScreenInsets& insets) {
    safeAreaInsets = insets;
    UpdateSafeArea();
  }
  /// The screen less the insets (each at least 0; the area never below zero size).
  void UpdateSafeArea() {
    const float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);
    const float left = std::clamp(safeAreaInsets.left, 0.0f, w), bottom = std::clamp(safeAreaInsets.bottom, 0.0f, h);
    const float right = std::clamp(safeAreaInsets.right, 0.0f, w - left);
    const float top = std::clamp(safeAreaInsets.top, 0.0f, h - bottom);
    safeArea = {left, bottom, w - left - right, h - bottom - top};
  }
};

namespace detail {
struct RoutineRecord;
struct DelayedCall;
}  // namespace detail

class Runtime {
 public:
  explicit Runtime(RuntimeDesc desc = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// The runtime most recently created and still alive: what the game's static services
  /// (found by type on first use) search. Null when none exists.
  static Runtime* Current();

  /// Runs one frame that advances time by deltaSeconds (capped at maximumDeltaTime).
  void StepFrame(float deltaSeconds);
  /// Runs frames of `frameSeconds` until `seconds` have passed; returns the frame count.
  int StepSeconds(float seconds, float frameSeconds);
  const FrameTime& Time() const { return time_; }
  void SetTimeScale(float scale);
  void SetFixedDeltaTime(float seconds);
  /// Every frame from now on advances time by exactly 1 / fps seconds (unscaled), whatever the
  /// host passes to StepFrame and above MaximumDeltaTime, so that a capture renders the same
  /// frames however long each takes. Physics still runs at most MaximumDeltaTime of steps per
  /// frame. 0 (or less) gives time back to the host.
  void SetCaptureFrameRate(int fps);
  bool InFrame() const { return inFrame_; }

  Application& App() { return app_; }
  const Application& App() const { return app_; }

  // Objects.
  /// A new root object (or child of parent) in the active scene; see SceneObject::AddComponent
  /// for when callbacks run.
  SceneObject& CreateObject(std::string name, NodeTransform* parent = nullptr);
  /// A new object in a given scene (the scene being built, in a builder).
  SceneObject& CreateObjectIn(Scene& scene, std::string name, NodeTransform* parent = nullptr);
  /// A new detached template root; its tree never receives callbacks and is copied with
  /// Copy. Templates live as long as the runtime.
  SceneObject& CreateTemplate(std::string name);
  /// A deep copy of source (objects, transforms, components and their configuration)
  /// under parent, or a root of the active scene. With worldPositionStays the copy keeps
  /// source's world pose; else source's local pose becomes the copy's local pose.
  SceneObject& Copy(const SceneObject& source, NodeTransform* parent = nullptr, bool worldPositionStays = false);
  /// A deep copy placed at a world pose.
  SceneObject& Copy(const SceneObject& source, const Vec3& position, const Quat& rotation,
                           NodeTransform* parent = nullptr);
  /// Destroys at the end of the frame (the object and its descendants).
  void Destroy(SceneObject& object);
  void Destroy(Component& component);
  /// Destroys after delaySeconds of scaled time, at the end of that frame.
  void Destroy(SceneObject& object, float delaySeconds);
  /// Destroys now, with callbacks. Not allowed on objects whose callbacks are running.
  void DestroyImmediate(SceneObject& object);

  /// The first component of type T in the loaded scenes, in scene and hierarchy order.
  template <class T>
  T* FindByType(bool includeInactive = false) const {
    T* found = nullptr;
    VisitLiveObjects(includeInactive, [&](SceneObject& o) {
      if (found == nullptr) found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> FindAllByType(bool includeInactive = false) const {
    std::vector<T*> out;
    VisitLiveObjects(includeInactive, [&](SceneObject& o) {
      for (T* t : o.GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  /// An object by name among the active objects of the loaded scenes; nullptr if none.
  SceneObject* FindObjectByName(std::string_view name) const;
  SceneObject* FindByTag(std::string_view tag) const;

  SceneManager& Scenes() { return *scenes_; }
  const SceneManager& Scenes() const { return *scenes_; }

  /// The services of this runtime (graphics device, shell services, the liquid's registries
  /// ...); torn down after the scenes, templates and frame systems. See services.h.
  ServiceContext& Services() { return services_; }
  const ServiceContext& Services() const { return services_; }

  // Systems.
  template <class T>
  T& AddSystem(std::unique_ptr<T> system) {
    T& ref = *system;
    AddSystemImpl(std::move(system));
    return ref;
  }
  template <class T>
  T* FindSystem() const {
    for (const auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }
  void RemoveSystem(FrameSystem& system);


  // Counters for tests and benchmarks.
  std::size_t LiveObjectCount() const { return liveObjects_; }
  std::size_t RunningRoutineCount() const;

 private:
  friend class SceneObject;
  friend class Component;
  friend class NodeTransform;
  friend class SceneManager;
  friend class Routine;
  friend struct NextFrame;
  friend struct Seconds;
  friend struct RealSeconds;
  friend struct Until;
  friend struct EndOfFrame;

  enum class Phase { Idle, Time, Scene, Physics, Input, Frame, Routines, DelayedCalls, AfterUpdate, Render, EndOfFrame };

  void AddSystemImpl(std::unique_ptr<FrameSystem> system);
  void VisitLiveObjects(bool includeInactive, const std::function<bool(SceneObject&)>& fn) const;
  SceneObject& NewObject(std::string name, Scene* scene, NodeTransform* parent, bool isTemplate);

  // Hierarchy.
  void ReparentObject(SceneObject& object, NodeTransform* parent);
  void OnHierarchyActiveChanged(SceneObject& object, bool nowActive);
  void SetSceneRecursive(SceneObject& object, Scene* scene);

  // Lifecycle.
  void Activate(SceneObject& object);            // subtree became active in hierarchy
  void Deactivate(SceneObject& object, bool isRoot);  // subtree became inactive in hierarchy
  void CreateAndEnable(Component& c);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void OnComponentAttached(Component& c);
  void RunSceneCreation(Scene& scene);
  void BuildScene(SceneManager::Pending& p);
  void ActivateBuiltScene(SceneManager::Pending& p);
  void UnloadScene(SceneManager::Pending& p);
  Scene& DefaultScene();
  void DestroyNow(SceneObject& object);
  void DestroyComponentNow(Component& c);
  void ProcessDestroyQueue();
  void RunFirstFrames();
  void Invoke(Component& c, void (Component::*fn)(), const char* callbackName);
  void Compact();

  // Routines and delayed calls.
  RoutineId StartRoutineOn(Component& host, std::string_view name, Routine routine, detail::RoutineRecord* parent);
  void ResumeRoutine(detail::RoutineRecord& r);
  void FinishRoutine(detail::RoutineRecord& r);
  void StopRoutineRecord(detail::RoutineRecord& r);
  void StopRoutinesOf(const Component& c);
  void StopRoutinesByName(const Component& c, std::string_view name);
  void StopRoutineById(RoutineId id);
  bool HasRoutine(const Component& c, std::string_view name) const;
  void RunRoutines(bool endOfFrame);
  void ScheduleCallOn(Component& c, std::string_view name, float delay, float interval, std::function<void()> fn);
  void CancelCallsOf(const Component& c, std::string_view name, bool all);
  bool HasCall(const Component& c, std::string_view name, bool any) const;
  void RunDelayedCalls();

  RuntimeDesc desc_;
  ServiceContext services_;
  FrameTime time_;
  Application app_;
  double physicsAccumulator_ = 0.0;
  bool inFrame_ = false;
  Phase phase_ = Phase::Idle;
  std::unique_ptr<SceneManager> scenes_;
  std::vector<std::unique_ptr<FrameSystem>> systems_;

  // Per-callback lists in enable order; removal leaves nullptr until Compact().
  std::vector<Component*> frameList_, afterList_, physicsList_;
  std::vector<Component*> firstFrameQueue_;
  bool listsDirty_ = false;

  std::vector<std::unique_ptr<detail::RoutineRecord>> routines_;
  std::vector<detail::RoutineRecord*> runningStack_;
  RoutineId lastRoutineId_ = 0;
  bool routinesDirty_ = false;

  std::vector<std::unique_ptr<detail::DelayedCall>> calls_;
  std::uint64_t lastCallSeq_ = 0;

  std::vector<Ref<SceneObject>> destroyQueue_;
  std::vector<Ref<Component>> destroyComponentQueue_;
  struct TimedDestroy {
    Ref<SceneObject> object;
    double due;
  };
  std::vector<TimedDestroy> timedDestroys_;
  // Every object, live or template; an object knows its index here.
  std::vector<std::unique_ptr<SceneObject>> objects_;
  Scene* buildingScene_ = nullptr;
  std::vector<std::size_t> dueScratch_;
  std::size_t liveObjects_ = 0;
  Runtime* previousCurrent_ = nullptr;
};

}  // namespace engine
