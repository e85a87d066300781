#pragma once
// Item templates by key. A template is an object tree made with Runtime::CreateTemplate: a
// root carrying a GameItem and a collider, on layer 0, with the item's renderers below. The
// builders are registered by key; an item description names its template by that key, and
// the template is built once, the first time it is asked for, and lives with the runtime.
// RegisterCatalogueTemplates adds the builders of every catalogue model (game/content).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/runtime.h"
#include "game/content/item_models.h"

namespace Tessarin::Miniva {

struct ItemTemplate {
  engine::Ref<engine::SceneObject> root;
  /// The snap places a figure made from it can take ("Sit", "Stand"); empty for the rest.
  std::vector<std::string> snapTo;
};

/// Makes the template (its root from runtime.CreateTemplate); may throw, which Get reports.
using ItemTemplateBuilder = std::function<ItemTemplate(engine::Runtime& runtime)>;

/// The builders and built templates of one runtime (a service: ItemTemplates::Of).
class ItemTemplates {
 public:
  explicit ItemTemplates(engine::Runtime& runtime) : runtime_(runtime) {}
  ItemTemplates(const ItemTemplates&) = delete;
  ItemTemplates& operator=(const ItemTemplates&) = delete;

  /// This runtime's registry, made (empty) on first use.
  static ItemTemplates& Of(engine::Runtime& runtime);

  /// Adds or replaces the builder of key (a template already built for it is kept).
  void Register(std::string key, ItemTemplateBuilder build);
  bool Has(std::string_view key) const { return entries_.find(key) != entries_.end(); }
  /// Adds a step run on every template made from now on, right after its builder, in the
  /// order added (templates made before are not changed): how content above the catalogue
  /// (the people's animated faces) joins the templates. A step that throws fails the Get.
  void AddFinisher(std::function<void(engine::Runtime& runtime, ItemTemplate& made)> finish);
  /// Registered keys, sorted.
  std::vector<std::string> Keys() const;
  /// The template of key, built on first use. Fails naming the key when it is not registered,
  /// when its builder throws, or when the root it makes is not a template with a GameItem.
  engine::Result<const ItemTemplate*> Get(std::string_view key);
  /// How many templates the builders have made (each key at most once).
  int BuiltCount() const { return built_; }

 private:
  struct Entry {
    ItemTemplateBuilder build;
    std::unique_ptr<ItemTemplate> made;
  };
  engine::Runtime& runtime_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<std::function<void(engine::Runtime&, ItemTemplate&)>> finishers_;
  int built_ = 0;
};

/// The template of a catalogue model: the root part as a template root with a GameItem and a
/// box collider around every part's mesh, each part a child object with a MeshRenderer that
/// draws its sub-meshes with this runtime's ItemMaterials and casts and receives shadows;
/// parts without a mesh (snap places) are empty nodes. Everything on layer 0.
ItemTemplate BuildItemTemplate(engine::Runtime& runtime, const Content::ItemModel& model);

/// Registers BuildItemTemplate for every model of Content::ItemModelKeys(), under its key.
void RegisterCatalogueTemplates(ItemTemplates& templates);

}  // namespace Tessarin::Miniva
