#pragma once
// The planting stage's manager. Empty so far: the spots and plants come with the planting
// module; the stage machine already calls Prepare and Clear (through the level scene's
// StageTools).

#include "engine/core/runtime.h"

namespace Tessarin::Miniva {

class PlantingManager : public engine::ComponentBase<PlantingManager> {
 public:
  PlantingManager() = default;
  PlantingManager(const PlantingManager&) = default;
  /// Computes the planting spots when the Plant stage begins.
  virtual void Prepare() {}
  /// Removes every plant when going back from Plant to Water.
  virtual void Clear() {}
};

}  // namespace Tessarin::Miniva
