#pragma once
// Setting up the item catalogue of a runtime: the catalogue's templates and the loader over
// the program's assets. The program calls InstallItemCatalogue once after its systems are in
// place and checks ResourcesHandler::Validate() before it starts.

#include <memory>

#include "engine/platform/resources.h"
#include "game/catalogue/resources_handler.h"

namespace engine {
class Runtime;
}

namespace Tessarin::Miniva {

/// Registers the catalogue's templates (RegisterCatalogueTemplates) and installs a
/// ResourcesHandler reading resources.
ResourcesHandler& InstallItemCatalogue(engine::Runtime& runtime, std::shared_ptr<const engine::Resources> resources);
/// The same over the runtime's engine::Resources service; null, with one error line naming
/// what is missing, when the runtime has none.
ResourcesHandler* InstallItemCatalogue(engine::Runtime& runtime);

}  // namespace Tessarin::Miniva
