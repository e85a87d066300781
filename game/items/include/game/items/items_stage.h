#pragma once
// The Items stage's placement objects, built into the level scene by its builder.
//
// BuildItemsStage makes, in `scene`:
//   under desc.parent (the Items group): "ItemPlacement" at desc.cursorPosition (local), the
//     placement cursor with its ItemPlacementController (the item materials' good and bad
//     ghosts, the limits and sensitivity of desc), with the child "Sample" (a RivoSample
//     preferring desc.simulation, so the liquid is read under the cursor); and "Beam" (the
//     beam marker, hidden until a ghost stands on a floor);
//   under desc.itemsParent (the stand, so that placed items turn with the tray): "ItemsBag",
//     the parent of every placed item (the plants may share it).
// The ItemControls (the approve button) come with the Items stage's interface; the controller
// finds them by type.

#include "engine/core/handle.h"
#include "engine/core/runtime.h"
#include "engine/math/types.h"

namespace RIVO {
class RivoSample;
class RivoSimulation;
}  // namespace RIVO

namespace Tessarin::Miniva {

class ItemPlacementController;

struct ItemsStageDesc {
  /// The Items stage group; null: a new root "ItemsStage" of the scene.
  engine::NodeTransform* parent = nullptr;
  /// Parent of "ItemsBag"; null: a root of the scene.
  engine::NodeTransform* itemsParent = nullptr;
  /// The liquid the sampler prefers; null: any under it.
  RIVO::RivoSimulation* simulation = nullptr;
  /// Local position of the cursor under desc.parent: above the highest ground, over the middle.
  engine::Vec3 cursorPosition{0.0f, 3.0f, 0.0f};
  /// Local x and z ranges of the cursor.
  engine::Vec2 limitsX{-3.6f, 3.6f};
  engine::Vec2 limitsZ{-3.6f, 3.6f};
  /// Drag speed (world units per pixel per second) along screen x and y: at 45 frames a
  /// second the ghost keeps up with the finger under the level's camera.
  engine::Vec2 sensitivity{0.9f, 1.8f};
};

struct ItemsStageParts {
  engine::Ref<ItemPlacementController> placement;
  engine::Ref<RIVO::RivoSample> waterSample;
  engine::Ref<engine::SceneObject> beam;
  engine::Ref<engine::SceneObject> itemsBag;
};

ItemsStageParts BuildItemsStage(engine::Runtime& runtime, engine::Scene& scene, const ItemsStageDesc& desc = {});

}  // namespace Tessarin::Miniva
