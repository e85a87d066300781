#pragma once
// The first level's tutorial, built into the level scene by BuildLevelScene: a canvas above
// the stage UI ("TutorialCanvas", below the shell's screens) holding the TutorialManager with
// its shared pieces (the dim "TutorialFade" with its cut-out "TutorialMask", the dialog box
// "TutorialDialog", the OK button "TutorialOkButton"), the TutorialFlow over the steps below,
// and the FirstTimeTutorial that shows it only until the player has been through it.
//
// The steps, in order (object names; each highlights an anchor of anchor_names.h and waits for
// keys of action_keys.h):
//   "TutorialWelcome"    the tray; OK closes it
//   "TutorialDragHandle" a sculpt handle; "MovedController"
//   "TutorialPressNext"  the Building stage's Next; "StartedWater"
//   "TutorialPour"       the tray in Water; "PouredWater"
//   "TutorialSpraySeeds" the seed spray; "SprayedSeeds"
//   "TutorialPlaceItem"  the items list; "PlacedItem"
//   "TutorialOpenChest"  a reward chest; "OpenedChest"
//   "TutorialCloseCover" the wrap-up cover; "ClosedCover"
// Every step also ends when what it highlights leaves the screen.

#include <array>
#include <optional>
#include <string_view>

#include "engine/core/runtime.h"
#include "engine/math/bounds.h"

namespace Tutorials {
class TutorialAnchor;
class TutorialFlow;
class TutorialManager;
}  // namespace Tutorials

namespace Tessarin::Miniva::Scenes {

inline constexpr std::string_view kTutorialWelcome = "TutorialWelcome";
inline constexpr std::string_view kTutorialDragHandle = "TutorialDragHandle";
inline constexpr std::string_view kTutorialPressNext = "TutorialPressNext";
inline constexpr std::string_view kTutorialPour = "TutorialPour";
inline constexpr std::string_view kTutorialSpraySeeds = "TutorialSpraySeeds";
inline constexpr std::string_view kTutorialPlaceItem = "TutorialPlaceItem";
inline constexpr std::string_view kTutorialOpenChest = "TutorialOpenChest";
inline constexpr std::string_view kTutorialCloseCover = "TutorialCloseCover";
inline constexpr std::array<std::string_view, 8> kTutorialSteps{kTutorialWelcome,    kTutorialDragHandle, kTutorialPressNext,
                                                                kTutorialPour,       kTutorialSpraySeeds, kTutorialPlaceItem,
                                                                kTutorialOpenChest,  kTutorialCloseCover};

/// The sorting order of the tutorial's canvas: over the scene's UI, under settings and quit.
inline constexpr int kTutorialCanvasOrder = 40;

struct TutorialParts {
  engine::Ref<Tutorials::TutorialManager> manager;
  engine::Ref<Tutorials::TutorialFlow> flow;
  engine::Ref<engine::SceneObject> canvas;
};

/// Builds the tutorial described at the top of this file into the scene being built.
TutorialParts BuildFirstLevelTutorial(engine::Runtime& runtime, engine::Scene& scene);

/// Puts an anchor named name on object: its UI rectangle, or with bounds (in the object's
/// space) the screen rectangle of that box.
Tutorials::TutorialAnchor& AddTutorialAnchor(engine::SceneObject& object, std::string_view name,
                                             std::optional<engine::Bounds> bounds = std::nullopt);

}  // namespace Tessarin::Miniva::Scenes
