/*
 * Drives a tree of scene objects frame by frame and owns their lifetime. StepFrame advances the
 * clock, runs scene work, physics, callbacks, routines, delayed calls and rendering in a fixed
 * order, then deletes what was queued for destruction. Activation adds components to the callback
 * lists that StepFrame walks, and deactivation nulls their entries, so callbacks may change the
 * tree during a walk; Compact closes the holes at the end of the frame. One list owns the objects,
 * while scenes and transforms hold plain pointers, so destruction must unlink an object before
 * deleting it.
 */
#include "engine/core/runtime.h"

#include <algorithm>
#include <cmath>

#include "engine/core/guarded_call.h"
#include "engine/core/type_name.h"
#include "runtime_internal.h"

namespace engine {
namespace {
Runtime* g_current = nullptr;
}  // namespace

Runtime* Runtime::Current() { return g_current; }

Runtime::Runtime(RuntimeDesc desc) : desc_(std::move(desc)) {
  time_.fixedDeltaTime_ = desc_.fixedDeltaTime;
  time_.maximumDeltaTime_ = desc_.maximumDeltaTime;
  scenes_.reset(new SceneManager(*this, desc_.buildList));
  // Runtimes nest like a stack: the one that was current is kept here and comes back when this one
  // is destroyed.
  previousCurrent_ = g_current;
  g_current = this;
  dueScratch_.reserve(64);
}

Runtime::~Runtime() {
  // Tear down like an unload: callbacks run, so components can release what they hold.
  for (Scene* s : scenes_->LoadedScenes()) {
    for (SceneObject* root : s->RootObjects()) DestroyNow(*root);
  }
  for (auto& r : routines_) {
    // The record's handle does not free the frame by itself. Dead records are skipped because
    // their frame was destroyed when they ended.
    if (!r->dead && r->handle) r->handle.destroy();
    r->dead = true;
  }
  routines_.clear();
  calls_.clear();
  objects_.clear();  // templates and any object left in limbo, without callbacks
  systems_.clear();
  // Last: components and systems may use services while they go.
  services_.Clear();
  if (g_current == this) g_current = previousCurrent_;
}

// A negative scale becomes 0, so scaled time can stand still but not run backwards.
void Runtime::SetTimeScale(float scale) { time_.timeScale_ = std::max(0.0f, scale); }
// 0 turns capture off, since StepFrame uses the rate only when it is above zero.
void Runtime::SetCaptureFrameRate(int fps) { time_.captureFrameRate_ = std::max(0, fps); }
void Runtime::SetFixedDeltaTime(float seconds) {
  // A step of zero would keep the physics loop in StepFrame from ever ending, because each pass
  // would subtract nothing.
  if (seconds > 0.0f) time_.fixedDeltaTime_ = seconds;
}

std::size_t Runtime::RunningRoutineCount() const {
  return static_cast<std::size_t>(
      std::count_if(routines_.begin(), routines_.end(), [](const auto& r) { return !r->dead; }));
}

// Frame -------------------------------------------------------------------------------

int Runtime::StepSeconds(float seconds, float frameSeconds) {
  int frames = 0;
  // The small margin keeps rounding in the summed time from costing an extra frame. StepFrame may
  // clamp each step: with a maximum delta of 0.25, one second in frames of 0.5 takes four frames,
  // not two.
  const double end = time_.unscaledTime_ + seconds - 1e-9;
  while (time_.unscaledTime_ < end) {
    StepFrame(frameSeconds);
    ++frames;
  }
  return frames;
}

void Runtime::StepFrame(float deltaSeconds) {
  inFrame_ = true;
  // Each system gets its own guarded call. The label is passed as a lambda, so its text need not
  // be built up front.
  auto forSystems = [this](const char* hook, auto&& call) {
    for (std::size_t i = 0; i < systems_.size(); ++i) {
      FrameSystem& system = *systems_[i];
      GuardedCall([&] { call(system); },
                  [&] { return Str("Runtime: system ", DemangledName(typeid(system)), "::", hook); });
    }
  };

  // 1. Time.
  phase_ = Phase::Time;
  // In capture mode the passed delta is ignored: a rate of 50 gives 0.02 each frame. Otherwise a
  // negative delta becomes 0 and a long one is cut to the maximum.
  const float dt = time_.captureFrameRate_ > 0 ? 1.0f / static_cast<float>(time_.captureFrameRate_)
                                               : std::clamp(deltaSeconds, 0.0f, time_.maximumDeltaTime_);
  time_.unscaledDeltaTime_ = dt;
  time_.deltaTime_ = dt * time_.timeScale_;
  time_.time_ += time_.deltaTime_;
  time_.unscaledTime_ += dt;
  // Without a clock function, real time advances by the unscaled delta, so the time scale does not
  // affect it.
  time_.realtime_ = desc_.realClock ? desc_.realClock() : time_.realtime_ + dt;
  // Counted before any hook runs, so a wait begun anywhere in this frame stores this number and a
  // frame wait ends in a later frame.
  ++time_.frameCount_;
  forSystems("OnFrameBegin", [this](FrameSystem& s) { s.OnFrameBegin(*this); });

  // 2. Scene work.
  phase_ = Phase::Scene;
  scenes_->Process();
  // Must come before the physics and frame loops, which skip components whose firstFrameDone_ is
  // not set. A component first enabled later in this frame gets its first frame in the next one.
  RunFirstFrames();

  // 3. Fixed physics steps, following scaled time.
  phase_ = Phase::Physics;
  // A capture frame may be longer than MaximumDeltaTime; physics never catches up more than that.
  physicsAccumulator_ += std::min(time_.deltaTime_, time_.maximumDeltaTime_ * time_.timeScale_);
  const double fixed = time_.fixedDeltaTime_;
  // With a step of 0.02 and frames of 0.05, the first frame runs two steps and keeps 0.01; the
  // next starts from 0.06 and runs three. The margin stops rounding from pushing a due step into
  // the next frame.
  while (physicsAccumulator_ + 1e-7 >= fixed) {
    physicsAccumulator_ -= fixed;
    time_.fixedTime_ += fixed;
    time_.inPhysicsStep_ = true;
    // The size is taken once per step, so components enabled by a callback are appended past n and
    // wait for the next step. Disabled ones leave a null entry.
    const std::size_t n = physicsList_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = physicsList_[i];
      if (c != nullptr && c->firstFrameDone_) Invoke(*c, &Component::OnPhysicsStep, "OnPhysicsStep");
    }
    forSystems("OnPhysicsWorldStep", [this, fixed](FrameSystem& s) { s.OnPhysicsWorldStep(*this, static_cast<float>(fixed)); });
    time_.inPhysicsStep_ = false;
  }
  // The margin in the loop test can let the last subtraction go slightly below zero.
  if (physicsAccumulator_ < 0.0) physicsAccumulator_ = 0.0;

  // 4. Input and UI dispatch.
  phase_ = Phase::Input;
  forSystems("OnInput", [this](FrameSystem& s) { s.OnInput(*this); });

  // 5. Per-frame callbacks, routines, delayed calls.
  phase_ = Phase::Frame;
  {
    // Without this fixed bound, a component that disables and re-enables itself in OnFrame would
    // be appended again and called a second time in the same walk.
    const std::size_t n = frameList_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = frameList_[i];
      if (c != nullptr && c->firstFrameDone_) Invoke(*c, &Component::OnFrame, "OnFrame");
    }
  }
  phase_ = Phase::Routines;
  RunRoutines(false);
  phase_ = Phase::DelayedCalls;
  RunDelayedCalls();
  forSystems("OnUpdate", [this](FrameSystem& s) { s.OnUpdate(*this); });

  // 6. After-update callbacks.
  phase_ = Phase::AfterUpdate;
  {
    const std::size_t n = afterList_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = afterList_[i];
      if (c != nullptr && c->firstFrameDone_) Invoke(*c, &Component::OnAfterUpdate, "OnAfterUpdate");
    }
  }

  // 7. Rendering.
  phase_ = Phase::Render;
  forSystems("OnRender", [this](FrameSystem& s) { s.OnRender(*this); });

  // 8. End of frame.
  phase_ = Phase::EndOfFrame;
  // Only routines waiting for the end of the frame are resumed in this pass.
  RunRoutines(true);
  if (!timedDestroys_.empty()) {
    for (auto& t : timedDestroys_) {
      // Due times follow scaled time. Destroy only queues the object, but the queue is processed
      // just below, so it still goes in this frame.
      if (t.due <= time_.time_ + 1e-9) {
        if (SceneObject* o = t.object.Get()) Destroy(*o);
        // Clearing the reference marks the entry for the erase that follows.
        t.object = nullptr;
      }
    }
    std::erase_if(timedDestroys_, [](const TimedDestroy& t) { return !t.object; });
  }
  ProcessDestroyQueue();
  // Runs after destruction because that is what leaves many of the null entries, dead routines and
  // cancelled calls removed here.
  Compact();
  forSystems("OnFrameEnd", [this](FrameSystem& s) { s.OnFrameEnd(*this); });
  phase_ = Phase::Idle;
  inFrame_ = false;
}

// Lifecycle and frame callbacks pass through here, so each is guarded with a label such as 'Lamp'
// (Blinker)::OnFrame.
void Runtime::Invoke(Component& c, void (Component::*fn)(), const char* callbackName) {
  GuardedCall([&] { (c.*fn)(); }, [&] { return Str("'", c.Object().Name(), "' (", c.TypeName(), ")::", callbackName); });
}

void Runtime::RunFirstFrames() {
  // Components enabled by a first-frame callback get theirs in this same pass.
  std::vector<Component*> batch;
  while (!firstFrameQueue_.empty()) {
    // Swapping leaves the queue empty for callbacks to push into while the batch is walked; the
    // outer loop then takes those entries as the next batch.
    batch.swap(firstFrameQueue_);
    for (Component* c : batch) {
      if (c == nullptr) continue;
      // Cleared before the test below, so a component disabled while queued loses its place but is
      // queued again by its next EnableComponent.
      c->firstFramePending_ = false;
      if (!c->enabledCalled_ || c->firstFrameDone_) continue;
      // Set even when the component has no first-frame callback, because the physics, frame and
      // after-update loops all depend on it.
      c->firstFrameDone_ = true;
      if (c->callbackFlags_ & kCallsFirstFrame) Invoke(*c, &Component::OnFirstFrame, "OnFirstFrame");
    }
    batch.clear();
  }
}

void Runtime::Compact() {
  if (listsDirty_) {
    auto compact = [](std::vector<Component*>& list, std::int32_t Component::*index) {
      std::size_t w = 0;
      for (std::size_t r = 0; r < list.size(); ++r) {
        if (list[r] == nullptr) continue;
        list[w] = list[r];
        // DisableComponent finds its entry through this index, so it must follow each move. From
        // [A, null, C], C moves from 2 to 1; order is kept.
        list[w]->*index = static_cast<std::int32_t>(w);
        ++w;
      }
      list.resize(w);
    };
    compact(frameList_, &Component::frameIndex_);
    compact(afterList_, &Component::afterIndex_);
    compact(physicsList_, &Component::physicsIndex_);
    listsDirty_ = false;
  }
  if (routinesDirty_) {
    // Dead records stay until here, because the routine loops and ResumeRoutine keep using a
    // record after the routine may have ended.
    std::erase_if(routines_, [](const auto& r) { return r->dead; });
    routinesDirty_ = false;
  }
  if (!calls_.empty()) {
    bool any = false;
    // Cancelling a call sets no dirty flag, so the list is scanned before anything is moved.
    for (const auto& c : calls_) any |= c->cancelled;
    if (any) std::erase_if(calls_, [](const auto& c) { return c->cancelled; });
  }
}

// Systems -----------------------------------------------------------------------------

void Runtime::AddSystemImpl(std::unique_ptr<FrameSystem> system) {
  const int order = system->Order();
  // Inserts before the first larger order, so systems of equal order keep the order they were
  // added in. With 0, 10, 20, a new 10 goes just before 20.
  auto it = std::find_if(systems_.begin(), systems_.end(), [order](const auto& s) { return s->Order() > order; });
  systems_.insert(it, std::move(system));
}

void Runtime::RemoveSystem(FrameSystem& system) {
  // The list owns the system, so this deletes it and the passed reference must not be used
  // afterwards.
  std::erase_if(systems_, [&system](const auto& s) { return s.get() == &system; });
}

// Objects -----------------------------------------------------------------------------

Scene& Runtime::DefaultScene() {
  // While a builder runs, objects created without a parent or an explicit scene go into the scene
  // being built, not the active one.
  if (buildingScene_ != nullptr) return *buildingScene_;
  if (Scene* a = scenes_->ActiveScene()) return *a;
  // With no scene to use, an empty one is made, listed as loaded and set active, so later calls
  // find it again.
  auto scene = std::make_unique<Scene>();
  scene->name_ = "Untitled";
  scene->loaded_ = true;
  Scene* s = scene.get();
  scenes_->loaded_.push_back(std::move(scene));
  scenes_->active_ = s;
  return *s;
}

// A parent overrides both scene and isTemplate: the new object takes these from the parent. With
// neither parent nor scene it belongs to no root list, as templates and fresh copies do.
SceneObject& Runtime::NewObject(std::string name, Scene* scene, NodeTransform* parent, bool isTemplate) {
  auto owned = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
  SceneObject& o = *owned;
  o.isTemplate_ = isTemplate;
  // Lets DestroyNow find the owning entry without a search; it must be updated when the entry
  // moves.
  o.ownerIndex_ = objects_.size();
  objects_.push_back(std::move(owned));
  ++liveObjects_;
  if (parent != nullptr) {
    o.isTemplate_ = parent->Object().isTemplate_;
    o.scene_ = parent->Object().scene_;
    o.transform_.parent_ = parent;
    parent->children_.push_back(&o.transform_);
  } else if (scene != nullptr) {
    o.scene_ = scene;
    scene->roots_.push_back(&o);
  }
  return o;
}

SceneObject& Runtime::CreateObject(std::string name, NodeTransform* parent) {
  if (parent != nullptr) return NewObject(std::move(name), nullptr, parent, false);
  return NewObject(std::move(name), &DefaultScene(), nullptr, false);
}

SceneObject& Runtime::CreateObjectIn(Scene& scene, std::string name, NodeTransform* parent) {
  if (parent != nullptr) return NewObject(std::move(name), nullptr, parent, false);
  return NewObject(std::move(name), &scene, nullptr, false);
}

// Without a scene the template is in no root list, so FindObjectByName and FindByTag do not reach
// it.
SceneObject& Runtime::CreateTemplate(std::string name) { return NewObject(std::move(name), nullptr, nullptr, true); }

namespace {
struct CloneWork {
  std::vector<Component*> components;
};
}  // namespace

SceneObject& Runtime::Copy(const SceneObject& source, NodeTransform* parent, bool worldPositionStays) {
  CloneMap map;
  std::vector<Component*> newComponents;
  // Copy into limbo first (no scene, not a template) so that no callback runs before the
  // whole tree exists and its references point at the copies.
  std::function<SceneObject&(const SceneObject&, NodeTransform*)> copyTree =
      [&](const SceneObject& src, NodeTransform* into) -> SceneObject& {
    SceneObject& copy = NewObject(src.name_, nullptr, nullptr, false);
    copy.layer_ = src.layer_;
    copy.tag_ = src.tag_;
    copy.activeFlag_ = src.activeFlag_;
    copy.transform_.localPosition_ = src.transform_.localPosition_;
    copy.transform_.localRotation_ = src.transform_.localRotation_;
    copy.transform_.localScale_ = src.transform_.localScale_;
    if (into != nullptr) {
      copy.transform_.parent_ = into;
      into->children_.push_back(&copy.transform_);
    }
    // Ties the source to the new object's slot and generation, from which the remap step below
    // redirects references.
    map.Add(&src, copy.slot_, copy.generation_);
    for (const auto& c : src.components_) {
      if (c->destroyed_) continue;
      std::unique_ptr<Component> cc = c->CloneComponent();
      Component* raw = cc.get();
      copy.AttachComponent(std::move(cc));
      map.Add(static_cast<const Component*>(c.get()), raw->slot_, raw->generation_);
      newComponents.push_back(raw);
    }
    for (NodeTransform* child : src.transform_.children_) copyTree(child->Object(), &copy.transform_);
    return copy;
  };
  SceneObject& root = copyTree(source, nullptr);
  RemapVisitor remap(map);
  // Has to wait for the whole tree, since a component may refer to an object copied later than
  // itself.
  for (Component* c : newComponents) c->VisitReferences(remap);

  if (parent != nullptr) {
    ReparentObject(root, parent);
    if (parent->Object().isTemplate_) {
      // Each copy was made as a non-template, so under a template parent the flag must be set
      // through the whole subtree.
      std::function<void(SceneObject&)> mark = [&](SceneObject& o) {
        o.isTemplate_ = true;
        for (NodeTransform* c : o.transform_.children_) mark(c->Object());
      };
      mark(root);
    }
  } else {
    Scene& scene = DefaultScene();
    root.scene_ = &scene;
    scene.roots_.push_back(&root);
    SetSceneRecursive(root, &scene);
  }
  root.transform_.worldDirty_ = false;
  root.transform_.MarkDirty();
  if (worldPositionStays) {
    // Only position and rotation are carried over. The local scale is copied as it is, so a scaled
    // parent can change the size in the world.
    root.transform_.SetPosition(source.transform_.Position());
    root.transform_.SetRotation(source.transform_.Rotation());
  }
  // Comes last, so OnCreate and OnEnable see the final parent, scene and references.
  if (root.IsLive() && root.ActiveInTree()) Activate(root);
  return root;
}

SceneObject& Runtime::Copy(const SceneObject& source, const Vec3& position, const Quat& rotation,
                                  NodeTransform* parent) {
  // Place before activation so creation callbacks see the final pose.
  const bool wasActive = source.activeFlag_;
  // The copy takes over this flag, and Activate returns at once when it is off, so the inner Copy
  // runs no callbacks. The source gets its own value back right after.
  const_cast<SceneObject&>(source).activeFlag_ = false;
  SceneObject& copy = Copy(source, parent, false);
  const_cast<SceneObject&>(source).activeFlag_ = wasActive;
  copy.transform_.SetPositionAndRotation(position, rotation);
  copy.SetActive(wasActive);
  return copy;
}

void Runtime::SetSceneRecursive(SceneObject& object, Scene* scene) {
  object.scene_ = scene;
  for (NodeTransform* c : object.transform_.children_) SetSceneRecursive(c->Object(), scene);
}

// Keeps an object in one place only: its parent's child list or, without a parent, its scene's
// root list. A null parent makes it a root of its current scene. The new parent must not lie in
// the object's own subtree, or the recursive walks would not end.
void Runtime::ReparentObject(SceneObject& object, NodeTransform* parent) {
  NodeTransform& t = object.transform_;
  if (t.parent_ != nullptr) {
    t.Detach();
  } else if (object.scene_ != nullptr) {
    auto& roots = object.scene_->roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), &object), roots.end());
  }
  if (parent != nullptr) {
    t.parent_ = parent;
    parent->children_.push_back(&t);
    // Each object stores its scene, so moving under a parent in another scene must update the
    // whole subtree.
    SetSceneRecursive(object, parent->Object().scene_);
  } else if (object.scene_ != nullptr) {
    object.scene_->roots_.push_back(&object);
  }
}

// Marks the object now but deletes it at the end of the frame. Queries skip it from here on, while
// its frame callbacks go on until then. The flag also makes a repeated call do nothing.
void Runtime::Destroy(SceneObject& object) {
  if (object.destroyed_) return;
  object.destroyed_ = true;
  destroyQueue_.push_back(object.Handle());
}

void Runtime::Destroy(Component& component) {
  if (component.destroyed_) return;
  component.destroyed_ = true;
  destroyComponentQueue_.push_back(component.Handle());
}

void Runtime::Destroy(SceneObject& object, float delaySeconds) {
  if (delaySeconds <= 0.0f) {
    Destroy(object);
    return;
  }
  // The object is not marked yet, so it can still be found until due. At time 3.0 with a delay of
  // 2, it goes at the end of the first frame that reaches 5.0.
  timedDestroys_.push_back({object.Handle(), time_.time_ + delaySeconds});
}

// Callbacks and deletion both happen before this returns, so the reference is dead afterwards.
void Runtime::DestroyImmediate(SceneObject& object) { DestroyNow(object); }

void Runtime::ProcessDestroyQueue() {
  // Destruction callbacks may queue more work, so this repeats until both queues are empty. Each
  // queue is moved out before its walk, so new entries cannot disturb it.
  while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
    auto comps = std::move(destroyComponentQueue_);
    destroyComponentQueue_.clear();
    for (auto& r : comps)
      if (Component* c = r.Get()) DestroyComponentNow(*c);
    auto objs = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& r : objs)
      if (SceneObject* o = r.Get()) DestroyNow(*o);
  }
}

void Runtime::DestroyNow(SceneObject& object) {
  object.destroyed_ = true;
  // The whole tree gets OnDisable before any of it gets OnDestroy.
  if (object.IsLive() && object.ActiveInTree()) Deactivate(object, true);
  // Collect the subtree first; destruction callbacks may change the hierarchy.
  std::vector<Ref<SceneObject>> subtree;
  std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
    subtree.push_back(o.Handle());
    for (NodeTransform* c : o.transform_.children_) collect(c->Object());
  };
  collect(object);
  for (auto& r : subtree) {
    SceneObject* o = r.Get();
    if (o == nullptr) continue;
    o->destroyed_ = true;
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      // Catches a component that is still enabled, for instance because a callback enabled it
      // again after the deactivation above.
      if (c.enabledCalled_) DisableComponent(c);
      StopRoutinesOf(c);
      CancelCallsOf(c, {}, true);
      // OnDestroy is paired with OnCreate: a component that was never activated goes without
      // either. The flag is set before the call so that a nested destruction does not repeat it.
      if (c.created_ && !c.destroyCalled_) {
        c.destroyCalled_ = true;
        Invoke(c, &Component::OnDestroy, "OnDestroy");
      }
      // OnDestroy may have scheduled new work for this component, so both are cleared a second
      // time.
      StopRoutinesOf(c);
      CancelCallsOf(c, {}, true);
    }
  }
  // This takes the object from its parent but puts it in the scene's root list. The next block
  // removes it there, or the scene would keep a pointer to a deleted object.
  if (SceneObject* root = subtree.front().Get()) ReparentObject(*root, nullptr);
  if (SceneObject* root = subtree.front().Get()) {
    if (root->scene_ != nullptr) {
      auto& roots = root->scene_->roots_;
      roots.erase(std::remove(roots.begin(), roots.end(), root), roots.end());
    }
  }
  // Delete children before parents; each deletion releases the handles.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    SceneObject* o = it->Get();
    if (o == nullptr) continue;
    for (auto& c : o->components_) {
      // Nulled rather than erased, which RunFirstFrames expects.
      if (c->firstFramePending_) std::replace(firstFrameQueue_.begin(), firstFrameQueue_.end(), c.get(), static_cast<Component*>(nullptr));
    }
    const std::size_t idx = o->ownerIndex_;
    std::unique_ptr<SceneObject> owned = std::move(objects_[idx]);
    // The last entry fills the gap, so nothing else shifts: removing index 1 of 5 moves entry 4 to
    // 1 and updates its ownerIndex_. The object is deleted only after the list is consistent
    // again.
    if (idx + 1 != objects_.size()) {
      objects_[idx] = std::move(objects_.back());
      objects_[idx]->ownerIndex_ = idx;
    }
    objects_.pop_back();
    --liveObjects_;
    owned.reset();
  }
}

// Follows the same callback order as DestroyNow for one component, while its object and the other
// components stay.
void Runtime::DestroyComponentNow(Component& c) {
  SceneObject& o = c.Object();
  if (c.enabledCalled_) DisableComponent(c);
  StopRoutinesOf(c);
  CancelCallsOf(c, {}, true);
  if (c.created_ && !c.destroyCalled_) {
    c.destroyCalled_ = true;
    Invoke(c, &Component::OnDestroy, "OnDestroy");
  }
  StopRoutinesOf(c);
  CancelCallsOf(c, {}, true);
  if (c.firstFramePending_) std::replace(firstFrameQueue_.begin(), firstFrameQueue_.end(), &c, static_cast<Component*>(nullptr));
  auto it = std::find_if(o.components_.begin(), o.components_.end(), [&c](const auto& p) { return p.get() == &c; });
  if (it == o.components_.end()) return;
  // Releasing the slot before the erase means handles stop resolving before the component's
  // destructor runs.
  detail::ReleaseSlot(c.slot_);
  c.slot_ = nullptr;
  o.components_.erase(it);
}

// Lifecycle ---------------------------------------------------------------------------

void Runtime::OnComponentAttached(Component& c) {
  // On an inactive object nothing happens yet; Activate creates the component later.
  if (c.object_->IsLive() && c.object_->ActiveInTree()) CreateAndEnable(c);
}

void Runtime::CreateAndEnable(Component& c) {
  if (c.destroyed_) return;
  if (!c.created_) {
    c.created_ = true;
    Invoke(c, &Component::OnCreate, "OnCreate");
    // OnCreate may have destroyed the component. It may also have disabled it or switched off its
    // object, so those are tested after the call too.
    if (c.destroyed_) return;
  }
  if (c.enabled_ && !c.enabledCalled_ && c.object_->ActiveInTree()) EnableComponent(c);
}

void Runtime::EnableComponent(Component& c) {
  if (c.enabledCalled_) return;
  // Set before the callbacks, so a nested enable returns at once.
  c.enabledCalled_ = true;
  if (c.callbackFlags_ & kCallsFrame) {
    c.frameIndex_ = static_cast<std::int32_t>(frameList_.size());
    frameList_.push_back(&c);
  }
  if (c.callbackFlags_ & kCallsAfterUpdate) {
    c.afterIndex_ = static_cast<std::int32_t>(afterList_.size());
    afterList_.push_back(&c);
  }
  if (c.callbackFlags_ & kCallsPhysicsStep) {
    c.physicsIndex_ = static_cast<std::int32_t>(physicsList_.size());
    physicsList_.push_back(&c);
  }
  if (!c.firstFrameDone_ && !c.firstFramePending_) {
    c.firstFramePending_ = true;
    firstFrameQueue_.push_back(&c);
  }
  // Called last, so an OnEnable that disables the component finds valid list indexes to drop.
  Invoke(c, &Component::OnEnable, "OnEnable");
}

void Runtime::DisableComponent(Component& c) {
  if (!c.enabledCalled_) return;
  c.enabledCalled_ = false;
  auto drop = [this](std::vector<Component*>& list, std::int32_t& index) {
    if (index >= 0) {
      // The entry is nulled, not erased, because StepFrame may be walking this list and other
      // components rely on their indexes. An index of -1 means not listed.
      list[static_cast<std::size_t>(index)] = nullptr;
      index = -1;
      listsDirty_ = true;
    }
  };
  drop(frameList_, c.frameIndex_);
  drop(afterList_, c.afterIndex_);
  drop(physicsList_, c.physicsIndex_);
  Invoke(c, &Component::OnDisable, "OnDisable");
}

void Runtime::OnHierarchyActiveChanged(SceneObject& object, bool nowActive) {
  if (!object.IsLive()) return;
  if (nowActive)
    Activate(object);
  else
    Deactivate(object, true);
}

void Runtime::Activate(SceneObject& object) {
  if (!object.activeFlag_ || object.destroyed_) return;
  const Ref<SceneObject> self = object.Handle();
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    // Each callback may destroy or deactivate the object, so the handle is checked before the
    // object is touched again.
    if (!self || !object.ActiveInTree()) return;
    CreateAndEnable(*object.components_[i]);
  }
  if (!self || !object.ActiveInTree()) return;
  std::vector<Ref<SceneObject>> children;
  // Callbacks may change the child list, so handles are collected first. A child that was deleted
  // or moved to another parent meanwhile is skipped.
  for (NodeTransform* c : object.transform_.children_) children.push_back(c->Object().Handle());
  for (auto& r : children)
    if (SceneObject* c = r.Get(); c != nullptr && c->transform_.parent_ == &object.transform_) Activate(*c);
}

void Runtime::Deactivate(SceneObject& object, bool isRoot) {
  // The root's own flag may just have been turned off, so it cannot show whether the tree was
  // active. If A goes off with B on and C off below it, A and B are disabled and C's subtree is
  // left alone.
  if (!isRoot && !object.activeFlag_) return;  // was inactive already
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (c.enabledCalled_) DisableComponent(c);
    // Routines stop when the object goes inactive, but not when a component alone is disabled.
    // Delayed calls are kept in both cases.
    StopRoutinesOf(c);
  }
  std::vector<Ref<SceneObject>> children;
  for (NodeTransform* c : object.transform_.children_) children.push_back(c->Object().Handle());
  for (auto& r : children)
    if (SceneObject* c = r.Get()) Deactivate(*c, false);
}

void Runtime::RunSceneCreation(Scene& scene) {
  for (SceneObject* root : scene.RootObjects()) {
    const Ref<SceneObject> r = root->Handle();
    if (r) Activate(*root);
  }
}

void Runtime::BuildScene(SceneManager::Pending& p) {
  auto scene = std::make_unique<Scene>();
  const SceneDef& def = scenes_->buildList_[static_cast<std::size_t>(p.buildIndex)];
  scene->buildIndex_ = p.buildIndex;
  scene->name_ = def.name;
  Scene* previous = buildingScene_;
  // DefaultScene returns this scene while the builder runs. The earlier value is put back
  // afterwards, so builds can nest.
  buildingScene_ = scene.get();
  if (def.build)
    GuardedCall([&] { def.build(*this, *scene); },
                [&] { return Str("Scene '", def.name, "' (build index ", p.buildIndex, "): builder"); });
  buildingScene_ = previous;
  p.building = std::move(scene);
}

void Runtime::ActivateBuiltScene(SceneManager::Pending& p) {
  Scene* scene = p.building.get();
  scene->loaded_ = true;
  // Listed before the creation callbacks run, so that they can find objects of this scene. The raw
  // pointer was taken first because the move empties p.building.
  scenes_->loaded_.push_back(std::move(p.building));
  if (scenes_->active_ == nullptr) scenes_->active_ = scene;
  RunSceneCreation(*scene);
  scenes_->sceneLoaded.Invoke(*scene);
  scenes_->Complete(p);
}

void Runtime::UnloadScene(SceneManager::Pending& p) {
  Scene* scene = scenes_->LoadedScene(p.buildIndex);
  if (scene != nullptr) {
    for (SceneObject* root : scene->RootObjects()) {
      const Ref<SceneObject> r = root->Handle();
      if (r) DestroyNow(*root);
    }
    scene->loaded_ = false;
    if (scenes_->active_ == scene) {
      // The first other loaded scene takes over. If there is none, DefaultScene will make a new
      // scene when one is next needed.
      scenes_->active_ = nullptr;
      for (auto& s : scenes_->loaded_)
        if (s.get() != scene && s->loaded_) {
          scenes_->active_ = s.get();
          break;
        }
    }
    // Listeners get a scene that still exists; it is erased only further down.
    scenes_->sceneUnloaded.Invoke(*scene);
    // Objects created in the scene during its own destruction go with it.
    for (SceneObject* root : scene->RootObjects()) DestroyNow(*root);
    auto& list = scenes_->loaded_;
    list.erase(std::remove_if(list.begin(), list.end(), [scene](const auto& s) { return s.get() == scene; }), list.end());
  }
  scenes_->Complete(p);
}

// Queries -----------------------------------------------------------------------------

void Runtime::VisitLiveObjects(bool includeInactive, const std::function<bool(SceneObject&)>& fn) const {
  // Visits parents before children. Returning true goes on, also past a skipped subtree; false
  // from fn ends the search in every scene.
  std::function<bool(SceneObject&)> visit = [&](SceneObject& o) -> bool {
    if (o.destroyed_) return true;
    if (!includeInactive && !o.activeFlag_) return true;
    if (!fn(o)) return false;
    for (NodeTransform* c : o.transform_.children_)
      if (!visit(c->Object())) return false;
    return true;
  };
  for (Scene* s : scenes_->LoadedScenes())
    for (SceneObject* root : s->roots_)
      if (!visit(*root)) return;
}

// Returns the first match in visiting order, or null. Objects that are inactive, or lie under an
// inactive parent, are not considered.
SceneObject* Runtime::FindObjectByName(std::string_view name) const {
  SceneObject* found = nullptr;
  VisitLiveObjects(false, [&](SceneObject& o) {
    if (o.name_ == name) found = &o;
    return found == nullptr;
  });
  return found;
}

SceneObject* Runtime::FindByTag(std::string_view tag) const {
  SceneObject* found = nullptr;
  VisitLiveObjects(false, [&](SceneObject& o) {
    if (o.tag_ == tag) found = &o;
    return found == nullptr;
  });
  return found;
}

}  // namespace engine
