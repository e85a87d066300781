#pragma once
// The builders of the build-list scenes: 0 the manager scene (boot, loader, fade cover,
// back key and quit dialog, haptics, audio, analytics set-up, settings screen, optionally the
// frame-rate readout), 1 the menu (play, settings, the gallery of kept pictures, coin counter),
// 2 the level (stage machine, its seven groups, stage bar, continue and back controls, the first
// level's tutorial: tutorial_content.h), 3 and 4
// empty slots. The menu's and the level's UI sit in a panel that follows the screen's safe
// area; the menu's background reaches the screen's edges.

#include <functional>
#include <memory>
#include <vector>

#include "engine/audio/audio_mixer.h"
#include "engine/core/runtime.h"
#include "game/level/stage_manager.h"
#include "game/level/stage_tools.h"

namespace Tessarin::Miniva::Scenes {

/// The parts of a level scene that content above the level (terrain, liquid, tools of the
/// stages) is added to.
struct LevelSceneParts {
  engine::Ref<StageManager> stageManager;
  // The world roots of the seven groups; each is also in the stage manager's group.
  engine::Ref<engine::SceneObject> building, water, plant, items, wrapUp, finalPreview, hideAtWrapUp;
  /// The stand, at the origin: the level content gives it its Rotator and puts under it what
  /// turns with it (the tray, the liquid, the handles, the placed items and plants).
  engine::Ref<engine::SceneObject> stand;
};

struct MinivaBuildOptions {
  /// The mix the shell plays into; null: the runtime's AudioSystem (made on first use).
  std::shared_ptr<engine::AudioMixer> mixer;
  /// The manager scene's boot component: PLOXGameManager when true, else GameManager.
  bool publisherBoot = true;
  /// Makes the stage manager's calls into the stages, once per level scene built (the game's
  /// LevelStageTools, level_stage_tools.h, through WithLevelContent). Null: a level scene
  /// whose stage manager drives no stage, which it reports in one error line.
  std::function<std::shared_ptr<StageTools>(engine::Runtime&, engine::Scene&)> makeStageTools;
  /// Adds content to a level scene after its own objects are built.
  std::function<void(engine::Runtime&, engine::Scene&, const LevelSceneParts&)> buildLevelContent;
  /// The manager scene shows the frame-rate readout.
  bool showFrameRate = false;
};

/// The five scenes in build order, named "Manager", "Menu", "Level", "Reward", "Bag".
std::vector<engine::SceneDef> MinivaBuildList(MinivaBuildOptions options = {});

void BuildManagerScene(engine::Runtime& runtime, engine::Scene& scene, const MinivaBuildOptions& options);
void BuildMenuScene(engine::Runtime& runtime, engine::Scene& scene, const MinivaBuildOptions& options);
LevelSceneParts BuildLevelScene(engine::Runtime& runtime, engine::Scene& scene, const MinivaBuildOptions& options);

}  // namespace Tessarin::Miniva::Scenes
