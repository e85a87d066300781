/*
 * Implements scene objects and the components they own. An object keeps its own active flag, while
 * its effective state also depends on its ancestors; changes that matter are passed to the
 * Runtime. Components reach the Runtime through their object, so their routine and timed-call
 * methods work only after AttachComponent() has set that link. Objects and components each hold a
 * slot from construction or attachment until the object's destructor releases it.
 */
#include "engine/core/scene_object.h"

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/type_name.h"

namespace engine {

SceneObject::SceneObject(Runtime& runtime, std::string name)
    : runtime_(&runtime), name_(std::move(name)), transform_(*this) {
  slot_ = detail::AcquireSlot(this);
  generation_ = slot_->generation;
}

SceneObject::~SceneObject() {
  // The body runs before the members are destroyed, so the slots are released while the components
  // still exist.
  for (auto& c : components_) {
    detail::ReleaseSlot(c->slot_);
    c->slot_ = nullptr;
  }
  detail::ReleaseSlot(slot_);
}

void SceneObject::SetLayer(int layer) {
  if (!ENGINE_CHECK(layer >= 0 && layer <= 31, "SceneObject::SetLayer(): layer ", layer, " of '", name_,
                    "' is outside 0..31"))
    return;
  layer_ = layer;
}

// Depth first, parent before children. A layer outside 0..31 is refused at each object, so the
// tree keeps its old layers.
void SceneObject::SetLayerInTree(int layer) {
  SetLayer(layer);
  for (NodeTransform* c : transform_.Children()) c->Object().SetLayerInTree(layer);
}

bool SceneObject::ActiveInTree() const {
  // One cleared flag on the way up is enough: an object whose own flag is set is still inactive
  // under a parent that is switched off.
  for (const NodeTransform* t = &transform_; t != nullptr; t = t->Parent())
    if (!t->Object().activeFlag_) return false;
  return true;
}

bool SceneObject::IsLive() const { return !isTemplate_ && scene_ != nullptr && scene_->IsLoaded(); }

void SceneObject::SetActive(bool active) {
  if (activeFlag_ == active) return;
  const bool parentActive = transform_.Parent() == nullptr || transform_.Parent()->Object().ActiveInTree();
  activeFlag_ = active;
  // Under an inactive parent only the flag is stored, since the effective state stays off. It
  // counts once the ancestors are active.
  if (parentActive) runtime_->OnHierarchyActiveChanged(*this, active);
}

void SceneObject::AttachComponent(std::unique_ptr<Component> component) {
  // Moving the unique_ptr into the list does not move the component, so this reference stays valid
  // to the end.
  Component& c = *component;
  c.object_ = this;
  c.slot_ = detail::AcquireSlot(&c);
  c.generation_ = c.slot_->generation;
  components_.push_back(std::move(component));
  // Comes last, so that the runtime sees a component with its object, slot and list entry in
  // place.
  runtime_->OnComponentAttached(c);
}

// Component ------------------------------------------------------------------------

Component::~Component() = default;

NodeTransform& Component::Transform() const { return object_->Transform(); }
Runtime& Component::GetRuntime() const { return object_->GetRuntime(); }
const FrameTime& Component::Time() const { return object_->GetRuntime().Time(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Runtime& rt = GetRuntime();
  // The wish is already stored in enabled_; the runtime is told only when the component is created
  // and its object is live and active.
  if (!object_->IsLive() || !object_->ActiveInTree() || !created_) return;
  if (enabled)
    rt.EnableComponent(*this);
  else
    rt.DisableComponent(*this);
}

// Needs both the wish and enabledCalled_, so setting the flag on an inactive object does not make
// this true.
bool Component::IsActiveAndEnabled() const { return enabled_ && enabledCalled_; }

// typeid on the dereferenced object gives the most derived type, not Component.
std::string Component::TypeName() const { return DemangledName(typeid(*this)); }

RoutineId Component::StartRoutine(std::string_view name, Routine routine) {
  return GetRuntime().StartRoutineOn(*this, name, std::move(routine), nullptr);
}
void Component::StopRoutine(std::string_view name) { GetRuntime().StopRoutinesByName(*this, name); }
void Component::StopRoutine(RoutineId id) { GetRuntime().StopRoutineById(id); }
void Component::StopAllRoutines() { GetRuntime().StopRoutinesOf(*this); }
bool Component::IsRoutineRunning(std::string_view name) const { return GetRuntime().HasRoutine(*this, name); }

void Component::ScheduleCall(std::string_view name, float delaySeconds, std::function<void()> fn) {
  // The negative interval takes the place of the repeat time that ScheduleRepeating() passes.
  GetRuntime().ScheduleCallOn(*this, name, delaySeconds, -1.0f, std::move(fn));
}
void Component::ScheduleRepeating(std::string_view name, float delaySeconds, float intervalSeconds,
                                  std::function<void()> fn) {
  GetRuntime().ScheduleCallOn(*this, name, delaySeconds, intervalSeconds, std::move(fn));
}
void Component::CancelCall(std::string_view name) { GetRuntime().CancelCallsOf(*this, name, false); }
// The final true selects all of this component's calls, so no name is given.
void Component::CancelAllCalls() { GetRuntime().CancelCallsOf(*this, {}, true); }
bool Component::IsCallPending(std::string_view name) const { return GetRuntime().HasCall(*this, name, false); }
bool Component::IsAnyCallPending() const { return GetRuntime().HasCall(*this, {}, true); }

}  // namespace engine
