#pragma once
// The items stage's placement controller. Empty so far: placing comes with the items
// module; the stage machine already calls ClearAll (through the level scene's StageTools).

#include "engine/core/runtime.h"

namespace Tessarin::Miniva {

class ItemPlacementController : public engine::ComponentBase<ItemPlacementController> {
 public:
  ItemPlacementController() = default;
  ItemPlacementController(const ItemPlacementController&) = default;
  /// Removes every placed item when going back from Items to Plant.
  virtual void ClearAll() {}
};

}  // namespace Tessarin::Miniva
