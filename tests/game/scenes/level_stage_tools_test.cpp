// The game's StageTools over a level scene: the stage calls reach the planting manager, the
// item placement controller and the stand found at the moment of the call, and a level scene
// that lacks one is named in one error line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/testkit/fixture.h"
#include "game/items/item_placement_controller.h"
#include "game/level/stage_manager.h"
#include "game/planting/planting_manager.h"
#include "game/presentation/rotation_blend.h"
#include "game/presentation/rotator.h"
#include "game/scenes/level_stage_tools.h"
#include "shell_test_support.h"

namespace {

using Tessarin::Miniva::ItemPlacementController;
using Tessarin::Miniva::PlantingManager;
using Tessarin::Miniva::Rotator;
using Tessarin::Miniva::StageManager;
using Tessarin::Miniva::Scenes::LevelStageTools;
using CallLog = std::vector<std::string>;
using Stages = StageManager::Stages;

class RecordingPlanting final : public engine::ComponentBase<RecordingPlanting, PlantingManager> {
 public:
  explicit RecordingPlanting(std::shared_ptr<CallLog> log = nullptr) : log_(std::move(log)) {}
  void Prepare() override { log_->push_back(Object().Name() + ".Prepare"); }
  void Clear() override { log_->push_back(Object().Name() + ".Clear"); }
  std::shared_ptr<CallLog> log_;
};

class RecordingPlacement final : public engine::ComponentBase<RecordingPlacement, ItemPlacementController> {
 public:
  explicit RecordingPlacement(std::shared_ptr<CallLog> log = nullptr) : log_(std::move(log)) {}
  void ClearAll() override { log_->push_back(Object().Name() + ".ClearAll"); }
  std::shared_ptr<CallLog> log_;
};

/// A loaded scene "Level" that `build` fills, and the game's tools over it.
class LevelStageToolsTest : public ::testing::Test {
 protected:
  void Open(std::function<void(engine::Runtime&, engine::Scene&)> build) {
    fixture = std::make_unique<engine::testkit::EngineFixture>(
        engine::testkit::FixtureDesc{.buildList = {engine::SceneDef{"Level", std::move(build)}}});
    fixture->Rt().Scenes().LoadImmediate(0);
    fixture->StepFrames(1);
    tools = std::make_shared<LevelStageTools>(*fixture->Rt().Scenes().LoadedScene(0));
    tools->FindTools(fixture->Rt());
  }
  /// Every call that reaches a tool of the level scene.
  void CallEverything() {
    tools->SetMeshCollider();
    tools->SetMeshColliderOff();
    tools->SetSimulating(true);
    tools->ActivateSimulationObject();
    tools->UpdateGround();
    tools->MarkAsDirty();
    tools->PreparePlanting();
    tools->ClearPlanting();
    tools->ClearAllItems();
    tools->ForceRotation(315.0f);
    tools->StartAutoRotation();
  }
  engine::Runtime& Rt() { return fixture->Rt(); }

  engine::LogCapture logs;
  std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
  std::unique_ptr<engine::testkit::EngineFixture> fixture;
  std::shared_ptr<LevelStageTools> tools;
};

TEST_F(LevelStageToolsTest, CallsReachTheComponentsFoundAtTheMomentOfTheCall) {
  Open([this](engine::Runtime& rt, engine::Scene& scene) {
    rt.CreateObjectIn(scene, "Planting").AddComponent<RecordingPlanting>(calls);
    // The Items group is hidden when the machine goes back from Items.
    engine::SceneObject& items = rt.CreateObjectIn(scene, "Items");
    rt.CreateObjectIn(scene, "Placement", &items.Transform()).AddComponent<RecordingPlacement>(calls);
    items.SetActive(false);
    rt.CreateObjectIn(scene, "Stand").AddComponent<Rotator>();
  });
  tools->PreparePlanting();
  tools->ClearAllItems();
  tools->ClearPlanting();
  EXPECT_EQ(*calls, (CallLog{"Planting.Prepare", "Placement.ClearAll", "Planting.Clear"}));

  Rotator& first = shelltest::Must(Rt().FindByType<Rotator>());
  tools->ForceRotation(315.0f);
  EXPECT_EQ(first._forceToRotation, 315.0f);

  // A stand that replaces the first one after the stage manager's creation is the one turned.
  Rt().DestroyImmediate(first.Object());
  Rotator& second = Rt().CreateObject("Stand 2").AddComponent<Rotator>();
  tools->ForceRotation(-1.0f);
  tools->StartAutoRotation();
  EXPECT_EQ(second._forceToRotation, -1.0f);
  EXPECT_TRUE(second.IsAuto());

  // Every tool the scene has answered; only the terrain and the liquid are missing here.
  for (const char* present : {"PlantingManager", "ItemPlacementController", "Rotator"})
    EXPECT_FALSE(logs.Contains(engine::LogLevel::Error, present)) << present;
}

TEST_F(LevelStageToolsTest, AMissingToolIsNamedOnceAndTheCallDoesNothing) {
  Open([](engine::Runtime& rt, engine::Scene& scene) { rt.CreateObjectIn(scene, "Empty"); });
  CallEverything();
  CallEverything();
  const char* missing[] = {"TerrainObject", "RivoSimulation", "RivoObject", "PlantingManager", "ItemPlacementController",
                           "Rotator"};
  for (const char* name : missing) {
    SCOPED_TRACE(name);
    int lines = 0;
    for (const auto& r : logs.Records())
      if (r.level == engine::LogLevel::Error && r.message.find(std::string("has no ") + name + ";") != std::string::npos)
        ++lines;
    EXPECT_EQ(lines, 1) << "one line per missing tool, however often it is needed";
  }
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), static_cast<int>(std::size(missing)));
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "the level scene 'Level' has no PlantingManager; PlantingManager.Prepare()"));
}

TEST_F(LevelStageToolsTest, CallsBeforeTheStageManagersCreationAreRefused) {
  Open([](engine::Runtime& rt, engine::Scene& scene) { rt.CreateObjectIn(scene, "Stand").AddComponent<Rotator>(); });
  LevelStageTools early(*Rt().Scenes().LoadedScene(0));
  std::vector<std::string> refused;
  engine::ScopedCheckHandler record([&](const engine::CheckFailure& f) { refused.push_back(f.message); });
  early.ForceRotation(315.0f);
  early.PreparePlanting();
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_NE(refused[0].find("LevelStageTools::ForceRotation(): called before FindTools"), std::string::npos) << refused[0];
  EXPECT_EQ(shelltest::Must(Rt().FindByType<Rotator>())._forceToRotation, -1.0f);
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 0) << "refused, not reported as a missing tool";
}

/// The level scene as the game builds it, with the game's tools, the stand's Rotator and no
/// terrain or liquid.
class LevelStageToolsInTheLevelScene : public shelltest::ShellServicesTest {};

TEST_F(LevelStageToolsInTheLevelScene, TheStandIsHeldInItemsReleasedBackInPlantAndTurnsAtTheEnd) {
  Tessarin::Miniva::Scenes::MinivaBuildOptions options;
  options.makeStageTools = [](engine::Runtime&, engine::Scene& scene) -> std::shared_ptr<Tessarin::Miniva::StageTools> {
    return std::make_shared<LevelStageTools>(scene);
  };
  options.buildLevelContent = [](engine::Runtime&, engine::Scene&, const Tessarin::Miniva::Scenes::LevelSceneParts& parts) {
    parts.stand->AddComponent<Rotator>();
  };
  Game(options);
  Rt().Scenes().LoadImmediate(2);
  ASSERT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(0); }));
  fixture->StepFrames(2);
  StageManager& machine = shelltest::Must(Rt().FindByType<StageManager>());
  Rotator& stand = shelltest::Must(Rt().FindByType<Rotator>());
  const auto heading = [&] { return Tessarin::Miniva::Heading(stand.CurrentRotation()); };
  ASSERT_EQ(machine.CurrentStage(), Stages::Building);
  while (machine.CurrentStage() != Stages::Items) machine.NextStage();
  EXPECT_EQ(stand._forceToRotation, 315.0f);
  fixture->StepSeconds(3.0f);
  EXPECT_NEAR(heading(), 315.0f, 0.05f) << "held at the Items heading";
  machine.PrevStage();
  EXPECT_EQ(stand._forceToRotation, -1.0f);
  fixture->StepSeconds(1.0f);
  EXPECT_NEAR(heading(), 315.0f, 0.05f) << "released where it was";
  machine.NextStage();
  machine.NextStage();
  EXPECT_FALSE(stand.IsAuto());
  machine.NextStage();
  EXPECT_TRUE(stand.IsAuto());
  const float before = heading();
  fixture->StepSeconds(1.0f);
  EXPECT_NEAR(engine::math::SignedAngleDelta(before, heading()), 10.0f, 0.5f) << "spinning at 10 degrees a second";
  // This level has no content: the Water stage named the terrain and the liquid once each, the
  // way back from Items the placement (it comes with the level's content), and the last step
  // the keeper of the finished piece's picture.
  for (const char* missing : {"has no TerrainObject", "has no RivoSimulation", "has no RivoObject",
                              "has no ItemPlacementController", "has no FinishedPiecePicture"})
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, missing)) << missing;
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 5);
}

}  // namespace
