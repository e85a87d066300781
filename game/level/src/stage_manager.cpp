/*
 * Moves a level through its stages: NextStage goes forward, PrevStage goes back and ResumeAt
 * replays forward steps quietly. OnFrame makes the first step out of None by itself. A transition
 * sets _currentStage, switches the object groups, tools and bar, and raises OnStageChanged last,
 * so listeners see the new stage set up. Stopping the water, hiding the bar and loading after the
 * finish are delayed calls. Bar and tools are optional: their uses are guarded, and the groups
 * change without them.
 */
#include "game/level/stage_manager.h"

#include "engine/core/check.h"
#include "engine/core/guarded_call.h"
#include "engine/core/log.h"
#include "game/level/stage_bar.h"
#include "game/shell/analytics.h"
#include "game/shell/boot.h"
#include "game/shell/errors.h"
#include "game/shell/feedback.h"
#include "game/shell/shell_services.h"
#include "game/tutorial/action_sequence.h"

namespace Tessarin::Miniva {

namespace {

using Mobile::AnalyticsManager;
using Mobile::HapticsManager;
using Tutorials::ActionSequence;

// Seconds the liquid goes on simulating after Water is left for Plant.
constexpr float kStopWaterDelay = 2.0f;
// Seconds from entering Done until the bar is hidden, which leaves time to see the last slot's
// win.
constexpr float kHideBarDelay = 1.3f;
// Seconds between the end of the piece and the load in Finish.
constexpr float kFinishDelay = 15.0f;
// Degrees the stand is forced to on entering Items.
constexpr float kItemsHeading = 315.0f;

ArgumentOutOfRangeError BadStage(const char* operation, StageManager::Stages stage) {
  return ArgumentOutOfRangeError("_currentStage", std::string("StageManager.") + operation + ": stage " +
                                                      std::to_string(static_cast<int>(stage)));
}

}  // namespace

std::int32_t StageManager::Level() { return Mobile::ShellServices::Store().GetInt(KEY_GAME_LEVEL, 1); }

void StageManager::SetLevel(std::int32_t level) { Mobile::ShellServices::Store().SetInt(KEY_GAME_LEVEL, level); }

void StageManager::Show(const Group& group) {
  for (const auto& o : group)
    if (engine::SceneObject* obj = o.Get()) obj->SetActive(true);
}

void StageManager::Hide(const Group& group) {
  for (const auto& o : group)
    if (engine::SceneObject* obj = o.Get()) obj->SetActive(false);
}

void StageManager::OnCreate() {
  // Missing tools are not fatal: later calls test the pointer, so groups and bar still change
  // while terrain, liquid and stand are left alone.
  if (StageTools* tools = settings._stageTools.get()) {
    tools->FindTools(GetRuntime());
    return;
  }
  engine::Log::Error(engine::Str("StageManager '", Object().Name(),
                                 "': no stage tools (settings._stageTools); the level scene's builder sets them, "
                                 "without them no stage is driven"));
}

void StageManager::OnFirstFrame() {
  Mobile::GameManager::ValidateManager();
  if (Mobile::StageBar* bar = settings._stageBar.Get()) {
    // Four slots serve Building to Items, so a stage's slot is its number minus 1; Done has none.
    // Setup must come before the first Select(0), which an empty bar would drop.
    bar->Setup(4);
    bar->Progress(-1.0f);
    bar->Show();
  }
  AnalyticsManager::LevelStarted(Level());
}

void StageManager::OnFrame() {
  if (_currentStage == Stages::None) NextStage();
}

void StageManager::Progress(float progress) {
  if (Mobile::StageBar* bar = settings._stageBar.Get()) bar->Progress(progress);
}

void StageManager::StopWater() {
  if (StageTools* tools = settings._stageTools.get()) tools->SetSimulating(false);
}

void StageManager::HideBar() {
  if (Mobile::StageBar* bar = settings._stageBar.Get()) bar->Hide();
}

// Runs after NextStage has stored the next level number; the argument here is fixed and not that
// number.
void StageManager::Finish() { Mobile::LevelLoader::LoadLevel(1); }

void StageManager::NextStage() {
  const Stages from = _currentStage;
  // Checked before anything is changed or reported, so a throw leaves the machine as it was.
  if (static_cast<int>(from) < 0 || static_cast<int>(from) > 5) throw BadStage("NextStage", from);
  const bool report = !_resuming;
  // Reports the stage being left. None is not a played stage, so the step to Building reports no
  // completion.
  if (from != Stages::None && report) AnalyticsManager::StageCompleted(Level(), static_cast<std::int32_t>(from));

  Mobile::StageBar* bar = settings._stageBar.Get();
  StageTools* tools = settings._stageTools.get();
  const Settings& s = settings;

  switch (from) {
    case Stages::None:
      _currentStage = Stages::Building;
      if (report) ActionSequence::CompleteAction("StartedTerrain");
      Hide(s._water);
      Hide(s._wrapUp);
      Hide(s._plant);
      Hide(s._items);
      Hide(s._finalPreview);
      Show(s._building);
      if (bar) bar->Select(0);
      if (tools) tools->ChangeHeightControllerState(true);
      break;
    case Stages::Building:
      _currentStage = Stages::Water;
      if (report) ActionSequence::CompleteAction("StartedWater");
      if (tools) tools->SetMeshCollider();
      Hide(s._building);
      Hide(s._wrapUp);
      Hide(s._plant);
      Hide(s._items);
      Hide(s._finalPreview);
      Show(s._water);
      CancelCall("_StopWater");
      if (tools) {
        tools->SetSimulating(true);
        tools->ActivateSimulationObject();
        // UpdateGround captures the liquid's floor, so the ground is marked dirty before it for
        // the new sculpting to count.
        tools->MarkAsDirty();
        tools->UpdateGround();
      }
      if (report) HapticsManager::Success();
      if (bar) {
        bar->Win(0);
        bar->Select(1);
      }
      break;
    case Stages::Water:
      _currentStage = Stages::Plant;
      Hide(s._building);
      Hide(s._water);
      Hide(s._wrapUp);
      Hide(s._items);
      Hide(s._finalPreview);
      Show(s._plant);
      if (report) HapticsManager::Success();
      // The water outlasts its stage by this delay. PrevStage cancels the call by the same name.
      ScheduleCall("_StopWater", kStopWaterDelay, [this] { StopWater(); });
      if (tools) tools->PreparePlanting();
      if (bar) {
        bar->Win(1);
        bar->Select(2);
      }
      break;
    case Stages::Plant:
      _currentStage = Stages::Items;
      if (report) ActionSequence::CompleteAction("StartedConstruction");
      Hide(s._building);
      Hide(s._water);
      Hide(s._wrapUp);
      Hide(s._plant);
      Hide(s._finalPreview);
      // Nothing on the way forward shows this group again; only the step from Items back to Plant
      // does.
      Hide(s._hideAtWrapUp);
      Show(s._items);
      if (report) HapticsManager::Success();
      if (tools) tools->ForceRotation(kItemsHeading);
      if (bar) {
        bar->Win(2);
        bar->Select(3);
        // 0 shows an empty strip; leaving Items in either direction hides it with -1.
        bar->Progress(0.0f);
      }
      break;
    case Stages::Items:
      _currentStage = Stages::Done;
      Hide(s._building);
      Hide(s._water);
      Hide(s._plant);
      Hide(s._items);
      Hide(s._finalPreview);
      Hide(s._hideAtWrapUp);
      Show(s._wrapUp);
      if (report) HapticsManager::Success();
      if (bar) {
        bar->Win(3);
        bar->Progress(-1.0f);
      }
      ScheduleCall("_HideBar", kHideBarDelay, [this] { HideBar(); });
      break;
    case Stages::Done:
      // The stage returns to None below, which OnFrame would take as a new start and go to
      // Building again; disabling the component prevents that.
      SetEnabled(false);
      _currentStage = Stages::None;
      Show(s._finalPreview);
      if (tools) {
        tools->StartAutoRotation();
        // The picture and LevelCompleted need the number of the level just played, so they come
        // before SetLevel: level 3 is kept and reported as 3, then 4 is stored.
        tools->KeepPictureOfPiece(Level());
      }
      // Needs no report test, because ResumeAt stops on reaching Done and so does not run this
      // step.
      AnalyticsManager::LevelCompleted(Level());
      SetLevel(Level() + 1);
      ScheduleCall("_Finish", kFinishDelay, [this] { Finish(); });
      break;
  }

  if (report && _currentStage != Stages::None && _currentStage != Stages::Done)
    AnalyticsManager::StageStarted(Level(), static_cast<std::int32_t>(_currentStage));
  ReportChange(from);
}

// Goes back with a haptic but without analytics events or tutorial actions. No case hides _wrapUp,
// because only the step to Done shows it and Done cannot go back.
void StageManager::PrevStage() {
  const Stages from = _currentStage;
  if (static_cast<int>(from) > 5 || static_cast<int>(from) < 0) throw BadStage("PrevStage", from);
  Mobile::StageBar* bar = settings._stageBar.Get();
  StageTools* tools = settings._stageTools.get();
  const Settings& s = settings;

  switch (from) {
    case Stages::None:
    case Stages::Building:
    case Stages::Done:
      // Leaves before ReportChange, so listeners hear nothing.
      return;
    case Stages::Water:
      _currentStage = Stages::Building;
      Hide(s._water);
      Hide(s._items);
      Hide(s._plant);
      Hide(s._finalPreview);
      Show(s._building);
      if (tools) {
        // Takes back the collider set on the step to Water; the next step forward sets it again
        // from the new shape.
        tools->SetMeshColliderOff();
        tools->MarkAsDirty();
      }
      HapticsManager::Success();
      if (bar) {
        // The slot of the stage left returns to normal, and the one before it goes from won to
        // selected.
        bar->None(1);
        bar->Select(0);
      }
      if (tools) tools->ChangeHeightControllerState(true);
      break;
    case Stages::Plant:
      _currentStage = Stages::Water;
      if (tools) tools->ClearPlanting();
      Hide(s._building);
      Hide(s._items);
      Hide(s._plant);
      Hide(s._finalPreview);
      Show(s._water);
      HapticsManager::Success();
      // Going back within 2 seconds of entering Plant finds the stop still pending; left alone, it
      // would halt the water restarted below.
      CancelCall("_StopWater");
      if (tools) {
        tools->SetSimulating(true);
        tools->MarkAsDirty();
      }
      if (bar) {
        bar->None(2);
        bar->Select(1);
      }
      break;
    case Stages::Items:
      _currentStage = Stages::Plant;
      Hide(s._building);
      Hide(s._items);
      Hide(s._water);
      Hide(s._finalPreview);
      Show(s._hideAtWrapUp);
      Show(s._plant);
      if (tools) {
        // Going back discards the placed items, and the negative heading releases the stand that
        // Items had forced.
        tools->ClearAllItems();
        tools->ForceRotation(-1.0f);
      }
      HapticsManager::Success();
      if (bar) {
        bar->None(3);
        bar->Select(2);
        // The strip counts the Items stage's rewards: it goes with that stage.
        bar->Progress(-1.0f);
      }
      break;
  }
  ReportChange(from);
}

void StageManager::ResumeAt(Stages stage) {
  // A call made before OnFrame has taken the machine out of None is refused too.
  if (!ENGINE_CHECK(_currentStage == Stages::Building, "StageManager::ResumeAt(): the machine is in stage ",
                    static_cast<int>(_currentStage), ", not Building"))
    return;
  if (!ENGINE_CHECK(stage >= Stages::Building && stage <= Stages::Done, "StageManager::ResumeAt(): stage ",
                    static_cast<int>(stage), " is outside Building..Done"))
    return;
  // Silences the reports in NextStage. Asking for Plant runs two steps, to Water and to Plant, and
  // listeners hear both; asking for Building runs none.
  _resuming = true;
  while (_currentStage < stage) NextStage();
  _resuming = false;
}

void StageManager::ReportChange(Stages from) {
  if (from == _currentStage) return;
  // The local copy keeps the pair fixed even if a listener moves the machine on during the call.
  const Stages to = _currentStage;
  engine::GuardedCall([&] { OnStageChanged.Invoke(from, to); },
                      [&] { return "StageManager '" + Object().Name() + "' OnStageChanged"; });
}

}  // namespace Tessarin::Miniva
