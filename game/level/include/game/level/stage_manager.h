#pragma once
// The stage state machine of one level: None -> Building -> Water -> Plant -> Items -> Done
// -> finished, with back steps from Water, Plant and Items. Each stage owns groups of scene
// objects shown only while it is current; every change drives the stage bar, a haptic, the
// analytics events, the tutorial keys and the tools of the stage entered or left (StageTools,
// in the order of the transition tables in stage_manager.cpp).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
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

  using Group = std::vector<engine::Ref<engine::SceneObject>>;

  struct Settings {
    engine::Ref<Mobile::StageBar> _stageBar;
    /// Shown only in Building, Water, Plant, Items; from Done on; once finished.
    Group _building;
    Group _water;
    Group _plant;
    Group _items;
    Group _wrapUp;
    Group _finalPreview;
    /// Hidden from Items on; shown again when going back from Items to Plant.
    Group _hideAtWrapUp;
    /// Every call into the stages. Set by the level scene's builder; shared by copies.
    std::shared_ptr<StageTools> _stageTools;
  };

  StageManager() = default;
  StageManager(const StageManager& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;

  void VisitReferences(engine::ReferenceVisitor& v) override {
    v(settings._stageBar, settings._building, settings._water, settings._plant, settings._items, settings._wrapUp,
      settings._finalPreview, settings._hideAtWrapUp);
  }

  /// Finds the stages' tools; a level without settings._stageTools is reported (one error line).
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
  /// Brings a machine in Building forward to stage (Building..Done) through the same transitions
  /// as NextStage, with the same calls into the stages and the same groups and bar, but without
  /// the haptics, analytics events and tutorial actions of those steps: the player made them
  /// when the piece was played before (a resumed piece). Refused through ENGINE_CHECK outside
  /// Building or for a stage outside Building..Done.
  void ResumeAt(Stages stage);

  /// Raised after every change of stage (NextStage, PrevStage, ResumeAt) with the stage left
  /// and the stage entered; None entered means the piece is finished. Not copied with the
  /// machine. A listener that throws is logged and the machine goes on.
  engine::Event<Stages, Stages> OnStageChanged;
  /// StageBar.Progress.
  void Progress(float progress);

  /// The stored level number, 1 when absent; read afresh each time.
  static std::int32_t Level();
  static void SetLevel(std::int32_t level);

 private:
  static void Show(const Group& group);
  static void Hide(const Group& group);
  void StopWater();
  void HideBar();
  void Finish();
  void ReportChange(Stages from);
  Stages _currentStage = Stages::None;
  // True while ResumeAt replays transitions the player already made.
  bool _resuming = false;
};

}  // namespace Tessarin::Miniva
