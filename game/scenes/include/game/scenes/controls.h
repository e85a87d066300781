#pragma once
// Finding the scenes' controls by object name, for a scripted player and for tests:
//   menu   "PlayButton", "SettingsButton", "GalleryButton", "GalleryCloseButton"
//   level  "ContinueButton" (Building, Water, Plant), "BackButton" (Water, Plant, Items)
//   manager "SettingsCloseButton", "HapticsToggle", "SoundToggle", "NotificationsToggle",
//          "QuitConfirmButton", "QuitCancelButton"
// Only active objects are found, so the control of the current stage is the one returned.

#include <optional>
#include <string_view>

#include "engine/core/runtime.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"
#include "engine/ui/controls.h"

namespace Tessarin::Miniva::Scenes {

/// The button on the active object named name, or nullptr.
engine::ui::Button* FindButton(const engine::Runtime& runtime, std::string_view name);
/// The screen rectangle (pixels, origin bottom left) of the active UI object named name,
/// after laying the canvases out; nullopt when there is none.
std::optional<engine::Rect> ControlScreenRect(engine::Runtime& runtime, std::string_view name);
/// The centre of that rectangle: where a scripted tap presses the control.
std::optional<engine::Vec2> ControlCentre(engine::Runtime& runtime, std::string_view name);

}  // namespace Tessarin::Miniva::Scenes
