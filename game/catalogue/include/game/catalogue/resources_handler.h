#pragma once
// ResourcesHandler: loads the item catalogue ("Items"), the colour palette
// ("GeneralSettings/ColorSettings") and any other folder of data assets (the plant packs,
// "PlantItems") once per runtime, the first time they are asked for, and keeps them. Assets
// are read through an ItemAssetSource, in sorted resource-path order. It is a service of the
// runtime (Install); the static accessors the game calls go through Runtime::Current().
// A broken asset fails the load with engine::AssetError naming the file and the field; nothing
// is cached then, so the next call reads again.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "engine/platform/json_asset.h"
#include "engine/platform/resources.h"
#include "game/catalogue/item_description.h"

namespace engine {
class Runtime;
}

namespace Tessarin::Miniva {

class ItemTemplates;

/// Where data assets come from: resource paths without extension, JSON text.
class ItemAssetSource {
 public:
  virtual ~ItemAssetSource() = default;
  /// Resource paths of the JSON assets under folder, subfolders included; throws
  /// engine::ResourceError when the folder does not exist.
  virtual std::vector<std::string> List(std::string_view folder) const = 0;
  /// The text of one asset; throws engine::ResourceError naming it when it cannot be read.
  virtual std::string Read(std::string_view resourcePath) const = 0;
  /// The asset's file as messages name it ("assets/Items/Roman/Column.json").
  virtual std::string DisplayName(std::string_view resourcePath) const = 0;
};

/// The assets of a resource root (the program's).
class ResourcesAssetSource final : public ItemAssetSource {
 public:
  explicit ResourcesAssetSource(std::shared_ptr<const engine::Resources> resources) : resources_(std::move(resources)) {}
  std::vector<std::string> List(std::string_view folder) const override;
  std::string Read(std::string_view resourcePath) const override;
  std::string DisplayName(std::string_view resourcePath) const override;

 private:
  std::shared_ptr<const engine::Resources> resources_;
};

/// Assets held in memory by resource path (tools and tests that make content on the fly).
class InMemoryAssetSource final : public ItemAssetSource {
 public:
  void Put(std::string resourcePath, std::string json) { files_[std::move(resourcePath)] = std::move(json); }
  void Remove(std::string_view resourcePath);
  std::vector<std::string> List(std::string_view folder) const override;
  std::string Read(std::string_view resourcePath) const override;
  std::string DisplayName(std::string_view resourcePath) const override;

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

class ResourcesHandler {
 public:
  static constexpr std::string_view kItemsPath = "Items";
  static constexpr std::string_view kColorSettingsPath = "GeneralSettings/ColorSettings";
  static constexpr std::string_view kPlantPacksPath = "PlantItems";

  using ItemList = std::vector<std::shared_ptr<const ItemDescription>>;

  ResourcesHandler(engine::Runtime& runtime, std::shared_ptr<const ItemAssetSource> source);
  ResourcesHandler(const ResourcesHandler&) = delete;
  ResourcesHandler& operator=(const ResourcesHandler&) = delete;

  /// Makes this runtime's handler (replacing an earlier one and its caches) over source.
  static ResourcesHandler& Install(engine::Runtime& runtime, std::shared_ptr<const ItemAssetSource> source);
  /// This runtime's handler; null, with one error line naming who asked, when none is installed.
  static ResourcesHandler* Of(const engine::Runtime& runtime, std::string_view who);

  // The game's static properties, on the current runtime's handler. They throw std::logic_error
  // when there is no runtime or no handler, engine::AssetError when the content is broken.
  // PlantPacks belongs to the planting stage, which reads kPlantPacksPath with GetFolder.
  static const ItemList& Items();
  static const ::Tessarin::Miniva::ColorSettings& ColorSettings();

  /// Every item description under "Items", in resource-path order; loaded once. Ids are unique
  /// (a second file with an Id already used fails, naming both files).
  const ItemList& GetItems();
  /// The palette at "GeneralSettings/ColorSettings"; loaded once.
  const ::Tessarin::Miniva::ColorSettings& GetColorSettings();
  /// Loads the catalogue and the palette now; the error is the first fault's message. What
  /// the program checks before it starts.
  engine::Status Validate();

  /// Every asset under folder read by read, in resource-path order, loaded once per folder and
  /// type: the loader other data folders use (the plant packs read "PlantItems" with theirs).
  template <class T>
  const std::vector<engine::NamedAsset<T>>& GetFolder(std::string_view folder,
                                                      const std::function<T(const engine::JsonReader&)>& read) {
    const Key key{std::string(folder), std::type_index(typeid(T))};
    if (auto it = folders_.find(key); it != folders_.end())
      return *std::any_cast<std::shared_ptr<std::vector<engine::NamedAsset<T>>>>(it->second);
    auto loaded = std::make_shared<std::vector<engine::NamedAsset<T>>>();
    for (std::string& path : ListSorted(folder)) {
      const engine::JsonDocument document = Parse(path);
      T value = read(document.Root());
      loaded->push_back(engine::NamedAsset<T>{std::move(path), std::move(value)});
    }
    auto& stored = folders_[key] = loaded;
    return *std::any_cast<std::shared_ptr<std::vector<engine::NamedAsset<T>>>>(stored);
  }

  /// One parsed asset (for readers of single assets).
  engine::JsonDocument Parse(std::string_view resourcePath) const;
  ItemTemplates& Templates() const;
  const ItemAssetSource& Source() const { return *source_; }

 private:
  using Key = std::pair<std::string, std::type_index>;
  std::vector<std::string> ListSorted(std::string_view folder) const;

  engine::Runtime& runtime_;
  std::shared_ptr<const ItemAssetSource> source_;
  std::unique_ptr<ItemList> items_;
  std::unique_ptr<::Tessarin::Miniva::ColorSettings> colorSettings_;
  std::map<Key, std::any> folders_;
};

}  // namespace Tessarin::Miniva
