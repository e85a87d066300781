#include "game/level/stage_manager.h"

#include "game/items/item_placement_controller.h"
#include "game/level/stage_bar.h"
#include "game/planting/planting_manager.h"
#include "game/presentation/rotator.h"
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

constexpr float kStopWaterDelay = 2.0f;
constexpr float kHideBarDelay = 1.3f;
constexpr float kFinishDelay = 15.0f;
constexpr float kItemsHeading = 315.0f;

void ClearTutorialActions() { ActionSequence::ClearActions(); }

ArgumentOutOfRangeError BadStage(const char* operation, StageManager::Stages stage) {
  return ArgumentOutOfRangeError("_currentStage", std::string("StageManager.") + operation + ": stage " +
                                                      std::to_string(static_cast<int>(stage)));
}

}  // namespace

std::int32_t StageManager::Level() { return Mobile::ShellServices::Store().GetInt(KEY_GAME_LEVEL, 1); }

void StageManager::SetLevel(std::int32_t level) { Mobile::ShellServices::Store().SetInt(KEY_GAME_LEVEL, level); }

void StageManager::Show(const std::vector<engine::Ref<engine::SceneObject>>& group) {
  for (const auto& o : group)
    if (engine::SceneObject* obj = o.Get()) obj->SetActive(true);
}

void StageManager::Hide(const std::vector<engine::Ref<engine::SceneObject>>& group) {
  for (const auto& o : group)
    if (engine::SceneObject* obj = o.Get()) obj->SetActive(false);
}

void StageManager::OnCreate() {
  Mobile::AddShellResetHook(&ClearTutorialActions);
  if (_stageTools) _stageTools->FindTools(GetRuntime());
}

void StageManager::OnFirstFrame() {
  Mobile::GameManager::ValidateManager();
  if (Mobile::StageBar* bar = _stageBar.Get()) {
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
  if (Mobile::StageBar* bar = _stageBar.Get()) bar->Progress(progress);
}

void StageManager::StopWater() {
  if (_stageTools) _stageTools->SetSimulating(false);
}

void StageManager::HideBar() {
  if (Mobile::StageBar* bar = _stageBar.Get()) bar->Hide();
}

void StageManager::Finish() { Mobile::LevelLoader::LoadLevel(1); }

void StageManager::NextStage() {
  const Stages from = _currentStage;
  if (static_cast<int>(from) < 0 || static_cast<int>(from) > 5) throw BadStage("NextStage", from);
  if (from != Stages::None) AnalyticsManager::StageCompleted(Level(), static_cast<std::int32_t>(from));

  engine::Runtime& rt = GetRuntime();
  Mobile::StageBar* bar = _stageBar.Get();
  StageTools* tools = _stageTools.get();

  switch (from) {
    case Stages::None:
      _currentStage = Stages::Building;
      ActionSequence::CompleteAction("StartedTerrain");
      Hide(_water);
      Hide(_wrapUp);
      Hide(_plant);
      Hide(_items);
      Hide(_finalPreview);
      Show(_building);
      if (bar) bar->Select(0);
      if (tools) tools->ChangeHeightControllerState(true);
      break;
    case Stages::Building:
      _currentStage = Stages::Water;
      ActionSequence::CompleteAction("StartedWater");
      if (tools) tools->SetMeshCollider();
      Hide(_building);
      Hide(_wrapUp);
      Hide(_plant);
      Hide(_items);
      Hide(_finalPreview);
      Show(_water);
      CancelCall("_StopWater");
      if (tools) {
        tools->SetSimulating(true);
        tools->ActivateSimulationObject();
        tools->MarkAsDirty();
        tools->UpdateGround();
      }
      HapticsManager::Success();
      if (bar) {
        bar->Win(0);
        bar->Select(1);
      }
      break;
    case Stages::Water:
      _currentStage = Stages::Plant;
      Hide(_building);
      Hide(_water);
      Hide(_wrapUp);
      Hide(_items);
      Hide(_finalPreview);
      Show(_plant);
      HapticsManager::Success();
      ScheduleCall("_StopWater", kStopWaterDelay, [this] { StopWater(); });
      if (auto* planting = rt.FindByType<PlantingManager>()) planting->Prepare();
      if (bar) {
        bar->Win(1);
        bar->Select(2);
      }
      break;
    case Stages::Plant:
      _currentStage = Stages::Items;
      ActionSequence::CompleteAction("StartedConstruction");
      Hide(_building);
      Hide(_water);
      Hide(_wrapUp);
      Hide(_plant);
      Hide(_finalPreview);
      Hide(_hideAtWrapUp);
      Show(_items);
      HapticsManager::Success();
      if (auto* rotator = rt.FindByType<Rotator>()) rotator->_forceToRotation = kItemsHeading;
      if (bar) {
        bar->Win(2);
        bar->Select(3);
        bar->Progress(0.0f);
      }
      break;
    case Stages::Items:
      _currentStage = Stages::Done;
      Hide(_building);
      Hide(_water);
      Hide(_plant);
      Hide(_items);
      Hide(_finalPreview);
      Hide(_hideAtWrapUp);
      Show(_wrapUp);
      HapticsManager::Success();
      if (bar) {
        bar->Win(3);
        bar->Progress(-1.0f);
      }
      ScheduleCall("_HideBar", kHideBarDelay, [this] { HideBar(); });
      break;
    case Stages::Done:
      SetEnabled(false);
      _currentStage = Stages::None;
      Show(_finalPreview);
      if (auto* rotator = rt.FindByType<Rotator>()) rotator->StartAuto();
      AnalyticsManager::LevelCompleted(Level());
      SetLevel(Level() + 1);
      ScheduleCall("_Finish", kFinishDelay, [this] { Finish(); });
      break;
  }

  if (_currentStage != Stages::None && _currentStage != Stages::Done)
    AnalyticsManager::StageStarted(Level(), static_cast<std::int32_t>(_currentStage));
}

void StageManager::PrevStage() {
  const Stages from = _currentStage;
  if (static_cast<int>(from) > 5 || static_cast<int>(from) < 0) throw BadStage("PrevStage", from);
  engine::Runtime& rt = GetRuntime();
  Mobile::StageBar* bar = _stageBar.Get();
  StageTools* tools = _stageTools.get();

  switch (from) {
    case Stages::None:
    case Stages::Building:
    case Stages::Done:
      return;
    case Stages::Water:
      _currentStage = Stages::Building;
      Hide(_water);
      Hide(_items);
      Hide(_plant);
      Hide(_finalPreview);
      Show(_building);
      if (tools) {
        tools->SetMeshColliderOff();
        tools->MarkAsDirty();
      }
      HapticsManager::Success();
      if (bar) {
        bar->None(1);
        bar->Select(0);
      }
      if (tools) tools->ChangeHeightControllerState(true);
      break;
    case Stages::Plant:
      _currentStage = Stages::Water;
      if (auto* planting = rt.FindByType<PlantingManager>()) planting->Clear();
      Hide(_building);
      Hide(_items);
      Hide(_plant);
      Hide(_finalPreview);
      Show(_water);
      HapticsManager::Success();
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
      Hide(_building);
      Hide(_items);
      Hide(_water);
      Hide(_finalPreview);
      Show(_hideAtWrapUp);
      Show(_plant);
      if (auto* placement = rt.FindByType<ItemPlacementController>(true)) placement->ClearAll();
      if (auto* rotator = rt.FindByType<Rotator>()) rotator->_forceToRotation = -1.0f;
      HapticsManager::Success();
      if (bar) {
        bar->None(3);
        bar->Select(2);
      }
      break;
  }
}

}  // namespace Tessarin::Miniva
