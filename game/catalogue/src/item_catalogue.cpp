/*
 * Fills the item template registry and installs the handler that loads item descriptions from
 * assets, using either a given asset service or the one the runtime holds.
 */
#include "game/catalogue/item_catalogue.h"

#include "engine/core/runtime.h"
#include "game/catalogue/item_templates.h"

namespace Tessarin::Miniva {

ResourcesHandler& InstallItemCatalogue(engine::Runtime& runtime, std::shared_ptr<const engine::Resources> resources) {
  RegisterCatalogueTemplates(ItemTemplates::Of(runtime));
  return ResourcesHandler::Install(runtime, std::make_shared<ResourcesAssetSource>(std::move(resources)));
}

ResourcesHandler* InstallItemCatalogue(engine::Runtime& runtime) {
  std::shared_ptr<engine::Resources> resources = runtime.Services().Shared<engine::Resources>();
  if (!resources) {
    runtime.Services().Require<engine::Resources>("InstallItemCatalogue()");
    // Nothing has been registered or installed when this null is returned.
    return nullptr;
  }
  return &InstallItemCatalogue(runtime, std::move(resources));
}

}  // namespace Tessarin::Miniva
