#pragma once
// Scenes and the build list. A scene is made by a builder function; scenes load
// additively and asynchronously, spread over frames, beside the ones already loaded.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/routine.h"

namespace engine {

class Runtime;
class SceneObject;
class Scene;

/// One entry of the build list: a name and the builder that creates its objects.
/// The builder runs inside the runtime's scene work; creation callbacks of the objects
/// it makes run after it returns, all before any first-frame callback.
struct SceneDef {
  std::string name;
  std::function<void(Runtime&, Scene&)> build;
};

class Scene {
 public:
  int BuildIndex() const { return buildIndex_; }
  const std::string& Name() const { return name_; }
  bool IsLoaded() const { return loaded_; }
  /// Root objects in creation order.
  std::vector<SceneObject*> RootObjects() const;

 private:
  friend class Runtime;
  friend class SceneManager;
  int buildIndex_ = -1;
  std::string name_;
  bool loaded_ = false;
  std::vector<SceneObject*> roots_;
};

/// The progress of one asynchronous load or unload; copies share the state.
class AsyncOperation {
 public:
  AsyncOperation() = default;
  bool Valid() const { return static_cast<bool>(state_); }
  bool IsDone() const { return state_ && state_->done; }
  /// 0 when queued, 0.9 when built and waiting for activation, 1 when done.
  float Progress() const { return state_ ? state_->progress : 0.0f; }
  /// Calls fn when the operation completes (at once if it already has).
  void OnCompleted(std::function<void()> fn) const;

 private:
  friend class SceneManager;
  friend class Runtime;
  struct State {
    bool done = false;
    float progress = 0.0f;
    std::vector<std::function<void()>> completed;
  };
  std::shared_ptr<State> state_;
};

/// A wait for op inside a routine: `co_await WaitFor(op);` resumes in the first routine
/// phase after op is done (at once for an invalid op).
///
/// Prefer this to `co_await Until([op] { ... })`: GCC 12 destroys a capturing lambda that is
/// a temporary of a co_await expression twice, which corrupts captures such as op's shared
/// state. Build such a lambda in an ordinary function, as this one does, or name the Until.
Until WaitFor(const AsyncOperation& op);

class SceneManager {
 public:
  int BuildListSize() const { return static_cast<int>(buildList_.size()); }
  /// The loaded scene with this build index, or nullptr.
  Scene* LoadedScene(int buildIndex) const;
  bool IsLoaded(int buildIndex) const { return LoadedScene(buildIndex) != nullptr; }
  std::vector<Scene*> LoadedScenes() const;
  /// Starts loading a scene beside the loaded ones. The builder runs in the next frame's
  /// scene work, the scene activates (creation callbacks, loaded event) a frame later.
  /// An index outside the build list logs an error and returns an invalid operation.
  AsyncOperation LoadAsync(int buildIndex);
  /// Starts unloading; its objects are destroyed in the next frame's scene work.
  AsyncOperation UnloadAsync(int buildIndex);
  /// Loads a scene at once, with its creation callbacks; for start-up and tests.
  Scene* LoadImmediate(int buildIndex);
  Scene* ActiveScene() const { return active_; }
  /// Makes a loaded scene the one new objects go to; false when it is not loaded.
  bool SetActiveScene(Scene* scene);
  bool IsBusy() const { return !queue_.empty(); }

  Event<Scene&> sceneLoaded;
  Event<Scene&> sceneUnloaded;

 private:
  friend class Runtime;
  explicit SceneManager(Runtime& runtime, std::vector<SceneDef> buildList);
  void Process();  // one step of the queued work, in the frame's scene phase

  struct Pending {
    enum class Kind { Load, Unload } kind;
    int buildIndex;
    AsyncOperation op;
    std::unique_ptr<Scene> building;
    int stage = 0;
  };
  void Complete(Pending& p);
  friend struct SceneWork;

  Runtime& runtime_;
  std::vector<SceneDef> buildList_;
  std::vector<std::unique_ptr<Scene>> loaded_;
  std::deque<Pending> queue_;
  Scene* active_ = nullptr;
};

}  // namespace engine
