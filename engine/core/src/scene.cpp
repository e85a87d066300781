/*
 * Queues scene loads and unloads and works through them from the front, one step per Process()
 * call, while the Runtime does the building, activating and unloading. A load takes two calls, one
 * to build and one to activate; an unload takes one. Callers follow a request through an
 * AsyncOperation, whose state is shared with the queue entry. LoadImmediate() skips the queue and
 * does both load steps before it returns.
 */
#include "engine/core/scene.h"

#include "engine/core/guarded_call.h"

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {

std::vector<SceneObject*> Scene::RootObjects() const { return roots_; }

void AsyncOperation::OnCompleted(std::function<void()> fn) const {
  if (!state_) return;
  // Work that is already done runs fn at once, inside this call, so a late listener is not lost.
  if (state_->done)
    fn();
  else
    state_->completed.push_back(std::move(fn));
}

Until WaitFor(const AsyncOperation& op) {
  // The operation is captured by value, which keeps its state alive during the wait. A refused
  // request has no state and counts as finished, so waiting on it cannot hang.
  return Until([op] { return !op.Valid() || op.IsDone(); });
}

SceneManager::SceneManager(Runtime& runtime, std::vector<SceneDef> buildList)
    : runtime_(runtime), buildList_(std::move(buildList)) {}

Scene* SceneManager::LoadedScene(int buildIndex) const {
  // An entry can be listed while its own loaded_ flag is off; such a scene is passed over.
  for (const auto& s : loaded_)
    if (s->buildIndex_ == buildIndex && s->loaded_) return s.get();
  return nullptr;
}

std::vector<Scene*> SceneManager::LoadedScenes() const {
  std::vector<Scene*> out;
  for (const auto& s : loaded_)
    if (s->loaded_) out.push_back(s.get());
  return out;
}

bool SceneManager::SetActiveScene(Scene* scene) {
  if (scene == nullptr || !scene->loaded_) return false;
  active_ = scene;
  return true;
}

AsyncOperation SceneManager::LoadAsync(int buildIndex) {
  if (!ENGINE_CHECK(buildIndex >= 0 && buildIndex < BuildListSize(), "SceneManager::LoadAsync(): build index ",
                    buildIndex, " is outside the build list of ", BuildListSize(), " scenes"))
    return {};
  AsyncOperation op;
  op.state_ = std::make_shared<AsyncOperation::State>();
  queue_.push_back({Pending::Kind::Load, buildIndex, op, nullptr, 0});
  return op;
}

AsyncOperation SceneManager::UnloadAsync(int buildIndex) {
  if (!IsLoaded(buildIndex)) {
    Log::Warning(Str("SceneManager::UnloadAsync(): scene ", buildIndex, " is not loaded"));
    return {};
  }
  AsyncOperation op;
  op.state_ = std::make_shared<AsyncOperation::State>();
  queue_.push_back({Pending::Kind::Unload, buildIndex, op, nullptr, 0});
  return op;
}

Scene* SceneManager::LoadImmediate(int buildIndex) {
  if (!ENGINE_CHECK(buildIndex >= 0 && buildIndex < BuildListSize(), "SceneManager::LoadImmediate(): build index ",
                    buildIndex, " is outside the build list"))
    return nullptr;
  Pending p{Pending::Kind::Load, buildIndex, {}, nullptr, 0};
  p.op.state_ = std::make_shared<AsyncOperation::State>();
  runtime_.BuildScene(p);
  // Taken before activation, which gets p by reference and can move the scene out of it.
  Scene* scene = p.building.get();
  runtime_.ActivateBuiltScene(p);
  return scene;
}

void SceneManager::Complete(Pending& p) {
  p.op.state_->progress = 1.0f;
  p.op.state_->done = true;
  // The list is moved out before the loop, and done is already set, so a listener added by a
  // callback runs immediately instead of growing the list being walked.
  auto callbacks = std::move(p.op.state_->completed);
  for (auto& fn : callbacks)
    GuardedCall(fn, [&] { return Str("Scene load/unload of build index ", p.buildIndex, ": completion listener"); });
}

void SceneManager::Process() {
  if (queue_.empty()) return;
  // Take the entry out first: completion callbacks may queue further work.
  Pending p = std::move(queue_.front());
  queue_.pop_front();
  if (p.kind == Pending::Kind::Load) {
    if (p.stage == 0) {
      runtime_.BuildScene(p);
      p.stage = 1;
      p.op.state_->progress = 0.9f;
      // Back to the front, so that later requests cannot overtake a half-finished load.
      queue_.push_front(std::move(p));
      return;
    }
    runtime_.ActivateBuiltScene(p);
    return;
  }
  runtime_.UnloadScene(p);
}

}  // namespace engine
