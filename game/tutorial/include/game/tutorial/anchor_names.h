#pragma once
// The names of the things the game's tutorial points at (TutorialAnchor::settings._name), and
// who carries each. A step whose anchor nothing in the level carries is passed over, so a
// stage that adds the thing later only needs to put the anchor on it.
//
//   "Tray"         the terrain (the level content): the whole tray
//   "SculptHandle" every sculpt handle (the handle template of the level content): the ball
//   "NextButton"   the Building stage's continue control (the level scene)
//   "PourArea"     the Water group (the level content): the tray, shown only in Water
//   "SeedSpray"    the control or area the Plant stage sprays seeds from
//   "ItemsList"    the Items stage's list of items to place
//   "RewardChest"  each reward chest of the Items stage
//   "WrapUpCover"  the cover the player closes in Done

#include <string_view>

namespace Tutorials::AnchorNames {

inline constexpr std::string_view Tray = "Tray";
inline constexpr std::string_view SculptHandle = "SculptHandle";
inline constexpr std::string_view NextButton = "NextButton";
inline constexpr std::string_view PourArea = "PourArea";
inline constexpr std::string_view SeedSpray = "SeedSpray";
inline constexpr std::string_view ItemsList = "ItemsList";
inline constexpr std::string_view RewardChest = "RewardChest";
inline constexpr std::string_view WrapUpCover = "WrapUpCover";

}  // namespace Tutorials::AnchorNames
