#pragma once
// The catalogue's people get their animated face: every item template made after
// InstallItemFaces carries a costumer_face on each "Head" that has a "Face" child, driving
// that face's renderer. The program installs it right after the catalogue.

#include "engine/core/scene_object.h"
#include "game/catalogue/item_templates.h"

namespace Tessarin::Miniva {

/// Adds the face finisher to templates; call it once per registry.
void InstallItemFaces(ItemTemplates& templates);
/// Adds a costumer_face to every "Head" under root with a "Face" child that has a renderer;
/// returns how many it added.
int AddItemFaces(engine::SceneObject& root);

}  // namespace Tessarin::Miniva
