#pragma once
// The tutorial's record of named actions the game reported ("StartedTerrain",
// "StartedWater", "StartedConstruction", "MovedController"). Only the record is here so far;
// the sequence's blocks and status check come with the tutorial manager. The record is the
// current runtime's: a fresh runtime starts with none.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/runtime.h"

namespace Tutorials {

class ActionSequence : public engine::ComponentBase<ActionSequence> {
 public:
  ActionSequence() = default;
  ActionSequence(const ActionSequence&) = default;
  /// Records key unless it is already recorded (ordinal comparison).
  static void CompleteAction(std::string_view key);
  /// Forgets key; nothing when it is not recorded.
  static void RemoveAction(std::string_view key);
  /// The recorded keys, in the order first reported.
  static const std::vector<std::string>& ActionsCompleted();
};

}  // namespace Tutorials
