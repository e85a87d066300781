#pragma once
// Scene objects: a name, a layer, a tag, an active flag, a node transform and components.
//
// Objects are created by the Runtime (CreateObject, Copy, scene builders) and
// destroyed by it (Destroy defers to the end of the frame). Keep a Ref<SceneObject>,
// not a pointer, for anything that outlives the current frame.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"

namespace engine {

class Scene;
class Runtime;

class SceneObject {
 public:
  using HandleRootType = SceneObject;

  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  /// Layer 0..31; a value outside is refused with an error line.
  int Layer() const { return layer_; }
  void SetLayer(int layer);
  /// Sets the layer of this object and all its descendants.
  void SetLayerInTree(int layer);
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool HasTag(std::string_view tag) const { return tag_ == tag; }

  NodeTransform& Transform() { return transform_; }
  const NodeTransform& Transform() const { return transform_; }

  /// The object's own active flag.
  bool ActiveFlag() const { return activeFlag_; }
  /// Active itself and every ancestor active.
  bool ActiveInTree() const;
  /// Changes the own flag; creation, enable and disable callbacks of the affected
  /// subtree run at once (when the object is live).
  void SetActive(bool active);

  /// Adds a component. When the object is live and active its OnCreate (and OnEnable when
  /// enabled) run before this returns; in a scene or template being built they run when
  /// the scene finishes loading or the copy is made.
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    AttachComponent(std::move(owned));
    return ref;
  }
  /// The first component of type T (or derived from it) on this object, or nullptr.
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  /// Depth first, this object first; inactive objects only with includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInTree()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (NodeTransform* child : transform_.Children())
      if (auto* t = child->Object().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  /// This object first, then its ancestors.
  template <class T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o != nullptr;
         o = o->transform_.Parent() ? &o->transform_.Parent()->Object() : nullptr)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  Ref<SceneObject> Handle() const { return Ref<SceneObject>(slot_, generation_); }
  Runtime& GetRuntime() const { return *runtime_; }
  /// The scene this object belongs to; nullptr for template objects.
  Scene* GetScene() const { return scene_; }
  /// Part of a detached template tree: never receives callbacks.
  bool IsTemplate() const { return isTemplate_; }
  /// Live: in a loaded scene (not a template, not a scene still being built).
  bool IsLive() const;
  /// Destruction was requested (the object still exists until the end of the frame).
  bool IsDestroyRequested() const { return destroyed_; }

 private:
  friend class Runtime;
  friend class Component;
  friend class NodeTransform;
  SceneObject(Runtime& runtime, std::string name);

  void AttachComponent(std::unique_ptr<Component> component);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !ActiveInTree()) return;
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (NodeTransform* child : transform_.Children()) child->Object().CollectInChildren<T>(out, includeInactive);
  }

  Runtime* runtime_;
  Scene* scene_ = nullptr;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeFlag_ = true;
  bool isTemplate_ = false;
  bool destroyed_ = false;
  HandleSlot* slot_ = nullptr;
  std::uint32_t generation_ = 0;
  std::size_t ownerIndex_ = 0;
  NodeTransform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return object_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return object_->GetComponentInParent<T>();
}

}  // namespace engine
