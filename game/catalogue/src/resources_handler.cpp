/*
 * Loads the item descriptions and colour settings from an asset source and caches both on first
 * use. GetItems lists the item files, sorts their paths, parses each into a description and
 * refuses a repeated Id. The source is either the engine's resources or a set of texts in memory,
 * and is asked for paths without the .json ending. The static accessors go through the handler
 * installed in the current runtime, while Validate loads everything up front and reports asset
 * errors as a Status.
 */
#include "game/catalogue/resources_handler.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/core/runtime.h"
#include "game/catalogue/item_templates.h"

namespace Tessarin::Miniva {

// --- sources ------------------------------------------------------------------------------

std::vector<std::string> ResourcesAssetSource::List(std::string_view folder) const {
  return resources_->ListAssets(folder, ".json");
}

std::string ResourcesAssetSource::Read(std::string_view resourcePath) const {
  return resources_->ReadAssetText(resourcePath, ".json");
}

std::string ResourcesAssetSource::DisplayName(std::string_view resourcePath) const {
  return resources_->DisplayName(resources_->AssetFile(resourcePath, ".json"));
}

void InMemoryAssetSource::Remove(std::string_view resourcePath) {
  if (auto it = files_.find(resourcePath); it != files_.end()) files_.erase(it);
}

std::vector<std::string> InMemoryAssetSource::List(std::string_view folder) const {
  // The slash keeps folder names apart: "Items" matches "Items/Chair" and "Items/Old/Chair" but
  // not "ItemsOld/Chair". An empty folder name matches every path.
  const std::string prefix = folder.empty() ? std::string() : std::string(folder) + "/";
  std::vector<std::string> out;
  for (const auto& [path, text] : files_)
    if (path.compare(0, prefix.size(), prefix) == 0) out.push_back(path);
  // Folders exist here only through their files, so one without files counts as missing; the empty
  // name just gives an empty list.
  if (out.empty() && !folder.empty())
    throw engine::ResourceError("assets folder '" + std::string(folder) + "' does not exist");
  return out;
}

std::string InMemoryAssetSource::Read(std::string_view resourcePath) const {
  auto it = files_.find(resourcePath);
  if (it == files_.end())
    throw engine::ResourceError("asset '" + std::string(resourcePath) + "' (" + DisplayName(resourcePath) +
                                ") does not exist");
  return it->second;
}

std::string InMemoryAssetSource::DisplayName(std::string_view resourcePath) const {
  return "assets/" + std::string(resourcePath) + ".json";
}

// --- the handler --------------------------------------------------------------------------

ResourcesHandler::ResourcesHandler(engine::Runtime& runtime, std::shared_ptr<const ItemAssetSource> source)
    : runtime_(runtime), source_(std::move(source)) {
  // Tested once here, so the loading methods can use the source without a check.
  if (!source_) throw std::invalid_argument("ResourcesHandler: no asset source");
}

ResourcesHandler& ResourcesHandler::Install(engine::Runtime& runtime, std::shared_ptr<const ItemAssetSource> source) {
  return runtime.Services().Emplace<ResourcesHandler>(runtime, std::move(source));
}

ResourcesHandler* ResourcesHandler::Of(const engine::Runtime& runtime, std::string_view who) {
  return runtime.Services().Require<ResourcesHandler>(who);
}

namespace {
// The static accessors return references and cannot answer "none", so a missing runtime or handler
// is a logic_error naming the method called.
ResourcesHandler& Current(const char* function) {
  engine::Runtime* runtime = engine::Runtime::Current();
  if (runtime == nullptr) throw std::logic_error(std::string("ResourcesHandler::") + function + "(): no runtime");
  ResourcesHandler* handler = runtime->Services().Find<ResourcesHandler>();
  if (handler == nullptr)
    throw std::logic_error(std::string("ResourcesHandler::") + function +
                           "(): no item catalogue is installed in this runtime (see InstallItemCatalogue)");
  return *handler;
}
}  // namespace

const ResourcesHandler::ItemList& ResourcesHandler::Items() { return Current("Items").GetItems(); }

const ::Tessarin::Miniva::ColorSettings& ResourcesHandler::ColorSettings() {
  return Current("ColorSettings").GetColorSettings();
}

std::vector<std::string> ResourcesHandler::ListSorted(std::string_view folder) const {
  std::vector<std::string> paths = source_->List(folder);
  // Makes the item order, and which of two files with the same Id is blamed, independent of the
  // source's listing order. The comparison is by character, so "Item10" comes before "Item2".
  std::sort(paths.begin(), paths.end());
  return paths;
}

engine::JsonDocument ResourcesHandler::Parse(std::string_view resourcePath) const {
  return engine::JsonDocument::Parse(source_->Read(resourcePath), source_->DisplayName(resourcePath));
}

ItemTemplates& ResourcesHandler::Templates() const { return ItemTemplates::Of(runtime_); }

const ResourcesHandler::ItemList& ResourcesHandler::GetItems() {
  if (items_) return *items_;
  // Filled aside and stored only when every file has loaded. If one throws, items_ stays empty and
  // the next call starts over.
  auto loaded = std::make_unique<ItemList>();
  std::map<std::string, std::string, std::less<>> fileOfId;
  for (const std::string& path : ListSorted(kItemsPath)) {
    const engine::JsonDocument document = Parse(path);
    std::shared_ptr<ItemDescription> item = ReadItemDescription(document.Root(), Templates());
    // A repeated Id leaves the first entry in place, so it->second names the earlier file when the
    // later one fails.
    auto [it, fresh] = fileOfId.emplace(item->Id, document.File());
    if (!fresh) document.Root().Field("Id").Fail("'" + item->Id + "' is already the Id of " + it->second);
    loaded->push_back(std::move(item));
  }
  items_ = std::move(loaded);
  return *items_;
}

const ::Tessarin::Miniva::ColorSettings& ResourcesHandler::GetColorSettings() {
  if (colorSettings_) return *colorSettings_;
  const engine::JsonDocument document = Parse(kColorSettingsPath);
  colorSettings_ = std::make_unique<::Tessarin::Miniva::ColorSettings>(ReadColorSettings(document.Root()));
  return *colorSettings_;
}

engine::Status ResourcesHandler::Validate() {
  try {
    // Colour settings come first and stay cached even if the items then fail; the first error ends
    // the check.
    GetColorSettings();
    GetItems();
  } catch (const engine::ResourceError& e) {
    // Only ResourceError becomes a failed Status; an exception of another kind, such as a
    // logic_error, reaches the caller.
    return engine::Status::Failure(e.what());
  }
  return {};
}

}  // namespace Tessarin::Miniva
