/*
 * Builds item templates on demand and caches them by key. Register stores a builder; the first Get
 * runs it, checks that it made a template root with a GameItem, passes the result through the
 * finishers and keeps it. BuildItemTemplate is the builder behind the catalogue's own keys: it
 * turns a model's part list into an object tree with a GameItem and, if there are meshes, one box
 * collider. Standard exceptions from builders and finishers become a failed Result, and nothing is
 * cached for them.
 */
#include "game/catalogue/item_templates.h"

#include <exception>
#include <map>
#include <stdexcept>

#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "game/catalogue/game_item.h"
#include "game/catalogue/item_materials.h"

namespace Tessarin::Miniva {

ItemTemplates& ItemTemplates::Of(engine::Runtime& runtime) {
  if (ItemTemplates* t = runtime.Services().Find<ItemTemplates>()) return *t;
  return runtime.Services().Emplace<ItemTemplates>(runtime);
}

// Registering a key again replaces its builder but leaves an already made template in use while
// its root is alive.
void ItemTemplates::Register(std::string key, ItemTemplateBuilder build) {
  entries_[std::move(key)].build = std::move(build);
}

// Finishers run in the order added and only on templates built afterwards, so add them before the
// first Get. An empty function is dropped, as calling it would throw.
void ItemTemplates::AddFinisher(std::function<void(engine::Runtime&, ItemTemplate&)> finish) {
  if (finish) finishers_.push_back(std::move(finish));
}

std::vector<std::string> ItemTemplates::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : entries_) keys.push_back(key);
  return keys;
}

engine::Result<const ItemTemplate*> ItemTemplates::Get(std::string_view key) {
  auto it = entries_.find(key);
  if (it == entries_.end())
    return engine::Result<const ItemTemplate*>::Failure("no item template '" + std::string(key) + "' is registered");
  Entry& entry = it->second;
  // The cached template counts only while its root still exists; otherwise the builder runs again
  // and the new result replaces it, which ends the life of the pointer returned earlier.
  if (entry.made && entry.made->root) return entry.made.get();
  ItemTemplate made;
  try {
    made = entry.build(runtime_);
  } catch (const std::exception& e) {
    return engine::Result<const ItemTemplate*>::Failure("item template '" + std::string(key) + "': " + e.what());
  }
  engine::SceneObject* root = made.root.Get();
  if (root == nullptr || !root->IsTemplate() || root->GetComponent<GameItem>() == nullptr)
    return engine::Result<const ItemTemplate*>::Failure("item template '" + std::string(key) +
                                                        "': its builder made no template root with a GameItem");
  try {
    for (const auto& finish : finishers_) finish(runtime_, made);
  } catch (const std::exception& e) {
    return engine::Result<const ItemTemplate*>::Failure("item template '" + std::string(key) + "': " + e.what());
  }
  entry.made = std::make_unique<ItemTemplate>(std::move(made));
  ++built_;
  return entry.made.get();
}

namespace {

// The bounds of every mesh of the tree under node, in the space of root (a template root sits
// at the origin, unturned and unscaled, so world space is its space).
void Encapsulate(const engine::NodeTransform& node, bool& any, engine::Bounds& box) {
  for (const auto* r : node.Object().GetComponents<engine::gfx::MeshRenderer>()) {
    if (!r->settings.mesh) continue;
    const engine::Bounds b = r->settings.mesh->GetBounds().Transformed(node.LocalToWorldMatrix());
    // The first box is assigned, not merged, so the starting value of box never stretches the
    // result.
    if (!any) box = b;
    else box.Encapsulate(b);
    any = true;
  }
  for (const engine::NodeTransform* child : node.Children()) Encapsulate(*child, any, box);
}

}  // namespace

ItemTemplate BuildItemTemplate(engine::Runtime& runtime, const Content::ItemModel& model) {
  if (model.parts.empty() || model.parts.front().parent != -1)
    throw std::invalid_argument("model '" + model.key + "' has no root part");
  const ItemMaterials& materials = ItemMaterials::Of(runtime);
  std::vector<engine::SceneObject*> objects;
  // Parts that share a mesh in the model share one copy in the template (and its copies).
  std::map<const engine::gfx::Mesh*, std::shared_ptr<engine::gfx::Mesh>> meshes;
  // Objects are stored at the index of their part, which is how parent numbers find them. Part 2
  // may name parent 0 or 1; parent 2 throws, as only two objects exist by then.
  for (const Content::ItemPart& part : model.parts) {
    engine::SceneObject* object = nullptr;
    if (part.parent < 0) {
      // The root's pose in the model is not applied, which leaves it at the origin as Encapsulate
      // relies on.
      object = &runtime.CreateTemplate(model.key);
    } else {
      if (part.parent >= static_cast<int>(objects.size()))
        throw std::invalid_argument("model '" + model.key + "': part '" + part.name + "' comes before its parent");
      object = &runtime.CreateObject(part.name, &objects[static_cast<std::size_t>(part.parent)]->Transform());
      object->Transform().SetLocalPose(part.position, engine::math::EulerToQuat(part.eulerAngles), part.scale);
    }
    if (part.mesh) {
      auto& renderer = object->AddComponent<engine::gfx::MeshRenderer>();
      std::shared_ptr<engine::gfx::Mesh>& mesh = meshes[part.mesh.get()];
      if (!mesh) mesh = std::make_shared<engine::gfx::Mesh>(*part.mesh);
      renderer.settings.mesh = mesh;
      for (Content::ItemSurface s : part.surfaces) renderer.settings.materials.push_back(materials.Surface(s));
      if (renderer.settings.materials.empty())
        renderer.settings.materials.push_back(materials.Surface(Content::ItemSurface::Matte));
      renderer.settings.castShadows = true;
      renderer.settings.receiveShadows = true;
    }
    objects.push_back(object);
  }
  engine::SceneObject& root = *objects.front();
  root.AddComponent<GameItem>();
  bool any = false;
  engine::Bounds box;
  Encapsulate(root.Transform(), any, box);
  if (any) {
    // A box around the whole tree, a little larger than nothing so that flat items still hit.
    const engine::Vec3 size = glm::max(2.0f * box.extents, engine::Vec3(0.02f));
    root.AddComponent<engine::BoxCollider>(size, box.center);
  }
  return ItemTemplate{root.Handle(), model.snapTo};
}

void RegisterCatalogueTemplates(ItemTemplates& templates) {
  // A model is built only when its template is first asked for. The lambda holds a view of the
  // key, not a copy, so the text behind ItemModelKeys has to outlive the registered builder.
  for (std::string_view key : Content::ItemModelKeys())
    templates.Register(std::string(key), [key](engine::Runtime& runtime) {
      return BuildItemTemplate(runtime, Content::BuildItemModel(key));
    });
}

}  // namespace Tessarin::Miniva
