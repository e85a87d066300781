#pragma once
// Marks an item copy that the Items stage put into the landscape (approved by the placement,
// later dropped from a chest). Going back from Items to Plant removes exactly the marked
// children of the items parent (ItemPlacementController::ClearAll), so anything else that
// shares the parent, the plants above all, stays.

#include "engine/core/component.h"

namespace Tessarin::Miniva {

class PlacedItem : public engine::ComponentBase<PlacedItem> {
 public:
  PlacedItem() = default;
  PlacedItem(const PlacedItem&) = default;
};

}  // namespace Tessarin::Miniva
