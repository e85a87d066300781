#pragma once
// The named actions the game reports to the tutorial through ActionSequence::CompleteAction,
// and who reports each. A tutorial step may wait for any of these, or for a key that one of
// the tutorial's own key blocks reports (an OK button, say); any other key is a configuration
// error found when the level scene loads (TutorialFlow's validation).
//
//   "StartedTerrain"       the stage machine, on entering Building
//   "StartedWater"         the stage machine, on entering Water
//   "StartedConstruction"  the stage machine, on entering Items
//   "MovedController"      a sculpt handle, when a press lands on it and sculpting begins
//   "PouredWater"          the pourer, when the player lifts the finger after pouring
//   "SprayedSeeds"         the seed spray of the Plant stage, when a spray hits the ground
//   "PlacedItem"           the item placement, when Approve places a copy
//   "OpenedChest"          a reward chest, when a press hands out a reward
//   "ClosedCover"          the wrap-up cover, when it closes over the finished piece

#include <array>
#include <string_view>

namespace Tutorials::ActionKeys {

inline constexpr std::string_view StartedTerrain = "StartedTerrain";
inline constexpr std::string_view StartedWater = "StartedWater";
inline constexpr std::string_view StartedConstruction = "StartedConstruction";
inline constexpr std::string_view MovedController = "MovedController";
inline constexpr std::string_view PouredWater = "PouredWater";
inline constexpr std::string_view SprayedSeeds = "SprayedSeeds";
inline constexpr std::string_view PlacedItem = "PlacedItem";
inline constexpr std::string_view OpenedChest = "OpenedChest";
inline constexpr std::string_view ClosedCover = "ClosedCover";

/// Every key above, in the order of the table.
inline constexpr std::array<std::string_view, 9> kGameKeys{StartedTerrain, StartedWater, StartedConstruction,
                                                           MovedController, PouredWater, SprayedSeeds,
                                                           PlacedItem,     OpenedChest, ClosedCover};

/// Whether key is one the game reports (ordinal comparison).
constexpr bool IsGameKey(std::string_view key) {
  for (std::string_view k : kGameKeys)
    if (k == key) return true;
  return false;
}

}  // namespace Tutorials::ActionKeys
