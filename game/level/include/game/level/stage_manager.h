#pragma once
// The stage state machine of one level: None -> Building -> Water -> Plant -> Items -> Done
// -> finished, with back steps from Water, Plant and Items. Each stage owns groups of scene
// objects shown only while it is current; every change drives the stage bar, a haptic, the
// analytics events, the tutorial keys and the tools of the stage entered or left.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/runtime.h"
#include "game/level/stage_tools.h"

namespace Tessarin::Mobile {
class StageBar;
}

namespace Tessarin::Miniva {

class StageManager : public engine::ComponentBase<StageManager> {
 public:
  enum class Stages : std::int32_t { None = 0, Building = 1, Water = 2, Plant = 3, Items = 4, Done = 5 };

  /// The scale of every created item copy.
  static constexpr float ObjectScaleFactor = 0.9f;
  static constexpr std::string_view KEY_GAME_LEVEL = "Game::Level";

  StageManager() = default;
  StageManager(const StageManager&) = default;

  // Configuration.
  engine::Ref<Mobile::StageBar> _stageBar;
  std::vector<engine::Ref<engine::SceneObject>> _building;
  std::vector<engine::Ref<engine::SceneObject>> _water;
  std::vector<engine::Ref<engine::SceneObject>> _plant;
  std::vector<engine::Ref<engine::SceneObject>> _items;
  std::vector<engine::Ref<engine::SceneObject>> _wrapUp;
  std::vector<engine::Ref<engine::SceneObject>> _finalPreview;
  std::vector<engine::Ref<engine::SceneObject>> _hideAtWrapUp;
  /// The terrain and liquid calls; null: the level has neither (menus, tests).
  std::shared_ptr<StageTools> _stageTools;

  /// Finds the terrain and liquid tools.
  void OnCreate() override;
  /// Brings in the manager scene, sets the bar up (4 slots, no progress), reports LevelStarted.
  void OnFirstFrame() override;
  /// From None, advances to Building.
  void OnFrame() override;

  Stages CurrentStage() const { return _currentStage; }
  /// Advances one stage; throws ArgumentOutOfRangeError for a stage outside the enumeration.
  void NextStage();
  /// Goes back one stage from Water, Plant or Items; nothing from None, Building or Done.
  void PrevStage();
  /// StageBar.Progress.
  void Progress(float progress);

  /// The stored level number, 1 when absent; read afresh each time.
  static std::int32_t Level();
  static void SetLevel(std::int32_t level);

 private:
  void Show(const std::vector<engine::Ref<engine::SceneObject>>& group);
  void Hide(const std::vector<engine::Ref<engine::SceneObject>>& group);
  void StopWater();
  void HideBar();
  void Finish();
  Stages _currentStage = Stages::None;
};

}  // namespace Tessarin::Miniva
