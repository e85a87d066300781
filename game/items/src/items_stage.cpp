/*
 * Builds the bag, beam, cursor and sampler first, because the controller added last to the cursor
 * is given handles to them. The controller then moves the cursor and sets the beam where its
 * downward ray hits.
 */
#include "game/items/items_stage.h"

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/catalogue/item_materials.h"
#include "game/items/item_placement_controller.h"

namespace Tessarin::Miniva {

ItemsStageParts BuildItemsStage(engine::Runtime& rt, engine::Scene& scene, const ItemsStageDesc& desc) {
  ItemsStageParts out;
  engine::SceneObject& bag = rt.CreateObjectIn(scene, "ItemsBag", desc.itemsParent);
  out.itemsBag = bag.Handle();

  // Everything but the bag in one group, so that it is shown with the stage only.
  engine::NodeTransform* group = desc.parent != nullptr ? desc.parent : &rt.CreateObjectIn(scene, "ItemsStage").Transform();
  engine::SceneObject& beam = BuildBeamMarker(rt, group);
  beam.SetActive(false);
  out.beam = beam.Handle();

  engine::SceneObject& cursor = rt.CreateObjectIn(scene, "ItemPlacement", group);
  // Drags keep this local height and the floor rays start from it, so ground above it is missed.
  cursor.Transform().SetLocalPosition(desc.cursorPosition);
  RIVO::RivoSample& sample = RIVO::RivoSample::Create(rt, 0, &cursor.Transform());
  sample.SetSimulation(desc.simulation);
  out.waterSample = sample.HandleAs<RIVO::RivoSample>();

  auto& placement = cursor.AddComponent<ItemPlacementController>();
  const ItemMaterials& materials = ItemMaterials::Of(rt);
  placement.settings._waterSample = out.waterSample;
  placement.settings._goodGhostMaterial = materials.GoodGhost();
  placement.settings._badGhostMaterial = materials.BadGhost();
  placement.settings._beam = out.beam;
  // Without a bag, Approve places nothing and ClearAll returns at once.
  placement.settings._itemsBags = out.itemsBag;
  // Low bound first, as std::clamp requires: with the defaults, x = 4.0 becomes 3.6.
  placement.settings._limitsX = desc.limitsX;
  placement.settings._limitsZ = desc.limitsZ;
  // Scaled by frame time: 0.9 at 45 frames a second moves 0.02 units per pixel.
  placement.settings._sensitivity = desc.sensitivity;
  out.placement = placement.HandleAs<ItemPlacementController>();
  return out;
}

}  // namespace Tessarin::Miniva
