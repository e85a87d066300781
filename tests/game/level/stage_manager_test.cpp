/*
 * Drives the stage machine of a level scene through its stages and checks what each step causes:
 * calls into the stage tools, visible groups, bar slots, analytics events, haptics and tutorial
 * keys. RecordingTools stands in for the real tools and writes each call to a log shared with the
 * fixture. OpenLevel must run before a test uses the machine, because it installs that recorder,
 * loads the scene and waits for Building. Tests then call NextStage, PrevStage or ResumeAt, and
 * step time only where something is delayed. A last test runs the machine with no tools at all.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/check.h"
#include "engine/ui/controls.h"
#include "game/level/stage_bar.h"
#include "game/level/stage_manager.h"
#include "game/scenes/controls.h"
#include "game/shell/boot.h"
#include "game/tutorial/action_sequence.h"
#include "shell_test_support.h"

namespace {

using engine::services::HapticPreset;
using engine::services::RecordingHapticsDevice;
using Tessarin::Miniva::StageManager;
using Tessarin::Mobile::StageBarSlot;
using Stages = StageManager::Stages;
using Mode = StageBarSlot::Mode;
using CallLog = std::vector<std::string>;

/// Records every call the stage machine makes into the stages, in order.
class RecordingTools final : public Tessarin::Miniva::StageTools {
 public:
  // The log is shared with the fixture, so the test can read and clear it while the machine owns
  // the tools, and it lives as long as either side holds it.
  explicit RecordingTools(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void FindTools(engine::Runtime&) override { log_->push_back("FindTools"); }
  void ChangeHeightControllerState(bool on) override { log_->push_back(on ? "HeightController(on)" : "HeightController(off)"); }
  void SetMeshCollider() override { log_->push_back("SetMeshCollider"); }
  void SetMeshColliderOff() override { log_->push_back("SetMeshColliderOff"); }
  void SetSimulating(bool s) override { log_->push_back(s ? "Simulating(true)" : "Simulating(false)"); }
  void ActivateSimulationObject() override { log_->push_back("ActivateSimulation"); }
  void UpdateGround() override { log_->push_back("UpdateGround"); }
  void MarkAsDirty() override { log_->push_back("MarkAsDirty"); }
  void PreparePlanting() override { log_->push_back("Planting.Prepare"); }
  void ClearPlanting() override { log_->push_back("Planting.Clear"); }
  void ClearAllItems() override { log_->push_back("Placement.ClearAll"); }
  // The heading is cut to a whole number, so 315.0 is logged as "Rotator.Force(315)" and the
  // expected texts need no decimals.
  void ForceRotation(float heading) override { log_->push_back("Rotator.Force(" + std::to_string(static_cast<int>(heading)) + ")"); }
  void StartAutoRotation() override { log_->push_back("Rotator.StartAuto"); }
  void KeepPictureOfPiece(int level) override { log_->push_back("KeepPicture(" + std::to_string(level) + ")"); }

 private:
  std::shared_ptr<CallLog> log_;
};

class LevelStages : public shelltest::ShellServicesTest {
 protected:
  /// A level scene opened on its own, as the game does after Play, stepped until it has
  /// entered Building and the manager scene is up.
  void OpenLevel() {
    Tessarin::Miniva::Scenes::MinivaBuildOptions options;
    // Set before Game(options), which takes the options in; the factory hands out a recorder
    // writing to this fixture's log.
    options.makeStageTools = [this](engine::Runtime&, engine::Scene&) { return std::make_shared<RecordingTools>(calls); };
    Game(options);
    Rt().Scenes().LoadImmediate(2);
    // Scene 2 is the level and scene 0 the manager scene, which comes up later on its own, hence
    // the wait.
    ASSERT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(0); }));
    fixture->StepSeconds(1.5f);
    machine = Rt().FindByType<StageManager>();
    ASSERT_NE(machine, nullptr);
    ASSERT_TRUE(machine->Created());
  }

  std::vector<std::string> Shown() {
    std::vector<std::string> shown;
    // The outer loop runs over the names, so the result follows this list and not the order of the
    // scene's roots. Expected lists must be written in the same order, for example "Building"
    // before "HideAtWrapUp".
    for (const char* g : {"Building", "Water", "Plant", "Items", "WrapUp", "FinalPreview", "HideAtWrapUp"}) {
      for (engine::SceneObject* root : Rt().Scenes().LoadedScene(2)->RootObjects())
        if (root->Name() == g && root->ActiveFlag()) shown.emplace_back(g);
    }
    return shown;
  }
  std::vector<Mode> SlotModes() {
    std::vector<Mode> modes;
    for (const auto& s : Bar().Slots()) modes.push_back(shelltest::Must(s).CurrentMode());
    return modes;
  }
  /// The analytics events since index `from`, as "Name(level,stage)".
  std::vector<std::string> EventsSince(std::size_t from) {
    std::vector<std::string> out;
    // A test takes the event count before a step and passes it as the start, so it sees just what
    // that step added although the analytics log is never cleared.
    for (std::size_t i = from; i < analytics->Events().size(); ++i) {
      const auto& e = analytics->Events()[i];
      std::string args;
      if (e.parameters.contains("Level")) args += std::to_string(e.parameters["Level"].get<int>());
      if (e.parameters.contains("Stage")) args += "," + std::to_string(e.parameters["Stage"].get<int>());
      // "Tessarin_StageStarted" with level 3 and stage 2 becomes "StageStarted(3,2)"; an event
      // without parameters ends in "()". The prefix is cut by length, so the names are expected to
      // carry it.
      out.push_back(e.name.substr(std::string("Tessarin_").size()) + "(" + args + ")");
    }
    return out;
  }
  int Successes() const {
    return static_cast<int>(std::count(haptics->Calls().begin(), haptics->Calls().end(),
                                       RecordingHapticsDevice::PresetCall(HapticPreset::Success)));
  }
  Tessarin::Mobile::StageBar& Bar() { return shelltest::Must(Rt().FindByType<Tessarin::Mobile::StageBar>()); }
  bool ProgressShown() { return Rt().FindObjectByName("ProgressBar") != nullptr; }

  std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
  StageManager* machine = nullptr;
};

TEST_F(LevelStages, TheFirstFrameEntersBuildingAfterReportingTheLevel) {
  StageManager::SetLevel(1);
  OpenLevel();
  EXPECT_EQ(machine->CurrentStage(), Stages::Building);
  // Stage numbers in the events count from 1, so Building is stage 1. The order matters too: the
  // level is reported before its first stage, and GameStarted comes last.
  EXPECT_EQ(EventsSince(0), (std::vector<std::string>{"LevelStarted(1)", "StageStarted(1,1)", "GameStarted()"}));
  EXPECT_EQ(Tutorials::ActionSequence::ActionsCompleted(), (std::vector<std::string>{"StartedTerrain"}));
  EXPECT_EQ(*calls, (CallLog{"FindTools", "HeightController(on)"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Building", "HideAtWrapUp"}));
  EXPECT_EQ(SlotModes(), (std::vector<Mode>{Mode::Selected, Mode::None, Mode::None, Mode::None}));
  EXPECT_FALSE(ProgressShown());
  EXPECT_EQ(Successes(), 0);
}

// One row is one step of the machine: forward picks NextStage or PrevStage, and the rest is what
// must hold right after it. The calls, events and successes belong to that step alone, while
// groups, slots, progress and tutorial keys describe the state reached.
struct Transition {
  const char* name;
  bool forward;
  Stages to;
  std::vector<std::string> shown;
  CallLog calls;
  std::vector<std::string> events;
  int successes;
  std::vector<std::string> tutorial;  // every key recorded so far
  std::vector<Mode> slots;
  bool progress;
};

TEST_F(LevelStages, EveryTransitionForwardAndBack) {
  StageManager::SetLevel(3);
  OpenLevel();
  const std::vector<std::string> k1 = {"StartedTerrain"}, k2 = {"StartedTerrain", "StartedWater"},
                                 k3 = {"StartedTerrain", "StartedWater", "StartedConstruction"};
  const Mode N = Mode::None, S = Mode::Selected, W = Mode::Won;
  // The rows run in order on one machine, so each starts from the stage the row before left; a row
  // moved or removed changes what the next ones mean. Stepping back gives a haptic but no
  // analytics event, and entering a stage again repeats its events but not its tutorial key. Plant
  // has no key of its own, so k2 stays until Items adds the third.
  const Transition table[] = {
      {"Building>Water", true, Stages::Water, {"Water", "HideAtWrapUp"},
       {"SetMeshCollider", "Simulating(true)", "ActivateSimulation", "MarkAsDirty", "UpdateGround"},
       {"StageCompleted(3,1)", "StageStarted(3,2)"}, 1, k2, {W, S, N, N}, false},
      {"Water>Building", false, Stages::Building, {"Building", "HideAtWrapUp"},
       {"SetMeshColliderOff", "MarkAsDirty", "HeightController(on)"}, {}, 1, k2, {S, N, N, N}, false},
      {"Building>Water again", true, Stages::Water, {"Water", "HideAtWrapUp"},
       {"SetMeshCollider", "Simulating(true)", "ActivateSimulation", "MarkAsDirty", "UpdateGround"},
       {"StageCompleted(3,1)", "StageStarted(3,2)"}, 1, k2, {W, S, N, N}, false},
      {"Water>Plant", true, Stages::Plant, {"Plant", "HideAtWrapUp"}, {"Planting.Prepare"},
       {"StageCompleted(3,2)", "StageStarted(3,3)"}, 1, k2, {W, W, S, N}, false},
      {"Plant>Water", false, Stages::Water, {"Water", "HideAtWrapUp"}, {"Planting.Clear", "Simulating(true)", "MarkAsDirty"},
       {}, 1, k2, {W, S, N, N}, false},
      {"Water>Plant again", true, Stages::Plant, {"Plant", "HideAtWrapUp"}, {"Planting.Prepare"},
       {"StageCompleted(3,2)", "StageStarted(3,3)"}, 1, k2, {W, W, S, N}, false},
      {"Plant>Items", true, Stages::Items, {"Items"}, {"Rotator.Force(315)"}, {"StageCompleted(3,3)", "StageStarted(3,4)"}, 1, k3,
       {W, W, W, S}, true},
      // The Items stage's progress strip goes with it.
      {"Items>Plant", false, Stages::Plant, {"Plant", "HideAtWrapUp"}, {"Placement.ClearAll", "Rotator.Force(-1)"}, {}, 1, k3,
       {W, W, S, N}, false},
      {"Plant>Items again", true, Stages::Items, {"Items"}, {"Rotator.Force(315)"}, {"StageCompleted(3,3)", "StageStarted(3,4)"}, 1, k3,
       {W, W, W, S}, true},
      {"Items>Done", true, Stages::Done, {"WrapUp"}, {}, {"StageCompleted(3,4)"}, 1, k3, {W, W, W, W}, false},
      // The picture is of level 3, the one finished, before the stored number goes up.
      {"Done>finished", true, Stages::None, {"WrapUp", "FinalPreview"}, {"Rotator.StartAuto", "KeepPicture(3)"},
       {"StageCompleted(3,5)", "LevelCompleted(3)"}, 0,
       k3, {W, W, W, W}, false},
  };
  std::vector<std::pair<Stages, Stages>> changes;
  // The list is emptied before each row, so the comparison below also fails when a step reports
  // two changes or none.
  machine->OnStageChanged.AddListener([&](Stages from, Stages to) { changes.emplace_back(from, to); });
  for (const Transition& t : table) {
    SCOPED_TRACE(t.name);
    calls->clear();
    haptics->Clear();
    changes.clear();
    // Calls and haptics are cleared for each row, but analytics events pile up, so their count is
    // kept as the starting index.
    const std::size_t events = analytics->Events().size();
    // Read before the move, since afterwards the machine only knows the new stage.
    const Stages from = machine->CurrentStage();
    if (t.forward)
      machine->NextStage();
    else
      machine->PrevStage();
    EXPECT_EQ(machine->CurrentStage(), t.to);
    EXPECT_EQ(changes, (std::vector<std::pair<Stages, Stages>>{{from, t.to}})) << "one change reported, after the calls";
    EXPECT_EQ(Shown(), t.shown);
    EXPECT_EQ(*calls, t.calls);
    EXPECT_EQ(EventsSince(events), t.events);
    EXPECT_EQ(Successes(), t.successes);
    // Successes counts one kind of call; an equal total shows that no other haptic call was made.
    EXPECT_EQ(haptics->Calls().size(), static_cast<std::size_t>(t.successes)) << "only Success presets";
    EXPECT_EQ(Tutorials::ActionSequence::ActionsCompleted(), t.tutorial);
    EXPECT_EQ(SlotModes(), t.slots);
    EXPECT_EQ(ProgressShown(), t.progress);
    // The frame runs after the checks, so everything above must already be in place when NextStage
    // or PrevStage returns.
    fixture->StepFrames(1);
  }
  // Leaving Done ends the machine's work: it disables itself and the stored level goes from 3 to
  // 4.
  EXPECT_FALSE(machine->Enabled());
  EXPECT_EQ(StageManager::Level(), 4);
}

// A resumed piece is brought to its stage through the transitions the player made before, with
// the same calls into the stages and the same groups and bar, but reports nothing again.
TEST_F(LevelStages, ResumeAtReplaysTheTransitionsWithoutReportingThemAgain) {
  StageManager::SetLevel(2);
  OpenLevel();
  // Drops what entering Building logged, so that only the resume is compared below.
  calls->clear();
  haptics->Clear();
  const std::size_t events = analytics->Events().size();
  std::vector<std::pair<Stages, Stages>> changes;
  machine->OnStageChanged.AddListener([&](Stages from, Stages to) { changes.emplace_back(from, to); });
  machine->ResumeAt(Stages::Items);
  EXPECT_EQ(machine->CurrentStage(), Stages::Items);
  // These are the forward calls of the three steps joined together: five for Building to Water,
  // one for Water to Plant and one for Plant to Items.
  EXPECT_EQ(*calls, (CallLog{"SetMeshCollider", "Simulating(true)", "ActivateSimulation", "MarkAsDirty", "UpdateGround",
                             "Planting.Prepare", "Rotator.Force(315)"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Items"}));
  EXPECT_EQ(SlotModes(), (std::vector<Mode>{Mode::Won, Mode::Won, Mode::Won, Mode::Selected}));
  EXPECT_TRUE(ProgressShown());
  EXPECT_EQ(EventsSince(events), std::vector<std::string>{});
  EXPECT_TRUE(haptics->Calls().empty());
  EXPECT_EQ(Tutorials::ActionSequence::ActionsCompleted(), (std::vector<std::string>{"StartedTerrain"}));
  // The stage listener is the exception to the silence: it is still told of each step on the way,
  // not just of a jump from Building to Items.
  EXPECT_EQ(changes, (std::vector<std::pair<Stages, Stages>>{
                         {Stages::Building, Stages::Water}, {Stages::Water, Stages::Plant}, {Stages::Plant, Stages::Items}}));
  // From here the machine reports as always.
  machine->NextStage();
  // The index is still the one taken before the resume, so this also shows again that the resume
  // itself added nothing.
  EXPECT_EQ(EventsSince(events), (std::vector<std::string>{"StageCompleted(2,4)"}));
  EXPECT_EQ(Successes(), 1);

  // Only from Building, and only to a stage of the piece.
  std::vector<std::string> refused;
  // While this handler is in scope, failed checks land in the list, where their number and text
  // can be compared.
  engine::ScopedCheckHandler handler([&](const engine::CheckFailure& f) { refused.push_back(f.message); });
  // The machine is in Done by now, so the call is refused for its starting stage and the stage
  // stays as it was.
  machine->ResumeAt(Stages::Done);
  EXPECT_EQ(machine->CurrentStage(), Stages::Done);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("not Building"), std::string::npos) << refused[0];
}

TEST_F(LevelStages, PrevStageDoesNothingInBuildingOrDone) {
  OpenLevel();
  // Building has to come first: the loop below only moves forward, and NextStage from Done leads
  // to None, not back to Building.
  for (Stages at : {Stages::Building, Stages::Done}) {
    SCOPED_TRACE(static_cast<int>(at));
    while (machine->CurrentStage() != at) machine->NextStage();
    // Cleared after the loop, because the steps that led to Done leave calls and haptics of their
    // own.
    haptics->Clear();
    calls->clear();
    const auto events = analytics->Events().size();
    const auto shown = Shown();
    machine->PrevStage();
    EXPECT_EQ(machine->CurrentStage(), at);
    EXPECT_TRUE(haptics->Calls().empty());
    EXPECT_TRUE(calls->empty());
    EXPECT_EQ(analytics->Events().size(), events);
    EXPECT_EQ(Shown(), shown);
  }
}

TEST_F(LevelStages, TheFinishedPieceStaysFifteenSecondsThenTheMenuOpensWithTheNextLevel) {
  StageManager::SetLevel(3);
  OpenLevel();
  while (machine->CurrentStage() != Stages::Done) machine->NextStage();
  // Just past the 1.3 s after which the bar fades out, counted from the step into Done.
  fixture->StepSeconds(1.4f);
  for (const auto& slot : Bar().Slots())
    EXPECT_EQ(shelltest::Must(shelltest::Must(slot).Object().GetComponent<engine::ui::GroupOpacity>()).settings.alpha, 0.0f)
        << "hidden 1.3 s after Done";
  machine->NextStage();
  EXPECT_EQ(StageManager::Level(), 4);
  // The wait is 15 s from the finishing step; 14.8 s falls just short of it, and the 0.3 s below
  // brings the total to 15.1 s.
  fixture->StepSeconds(14.8f);
  EXPECT_TRUE(Rt().Scenes().IsLoaded(2)) << "still showing the piece";
  EXPECT_FALSE(Tessarin::Mobile::LevelLoader::IsLoading());
  fixture->StepSeconds(0.3f);
  EXPECT_TRUE(Tessarin::Mobile::LevelLoader::IsLoading());
  ASSERT_TRUE(StepUntil([&] { return !Tessarin::Mobile::LevelLoader::IsLoading(); }));
  EXPECT_TRUE(Rt().Scenes().IsLoaded(1));
  EXPECT_FALSE(Rt().Scenes().IsLoaded(2));
  const auto names = analytics->EventNames();
  // One for each of Building, Water, Plant and Items, counted from the start of the run; Done and
  // the finish add none.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Tessarin_StageStarted"), 4) << "none after Items";
}

TEST_F(LevelStages, TheLiquidStopsTwoSecondsAfterWaterUnlessTheStageComesBack) {
  OpenLevel();
  machine->NextStage();  // Water
  machine->NextStage();  // Plant: "_StopWater" in 2 s
  fixture->StepSeconds(1.0f);
  calls->clear();
  machine->PrevStage();  // back to Water within 2 s
  // With the 1 s before it, this goes well past the 2 s at which the stop was due, so a stop left
  // pending would show up in the log.
  fixture->StepSeconds(3.0f);
  EXPECT_EQ(std::count(calls->begin(), calls->end(), "Simulating(false)"), 0);
  EXPECT_EQ(calls->front(), "Planting.Clear");

  machine->NextStage();  // Plant again
  calls->clear();
  // Entering Plant again starts a fresh 2 s: nothing may happen by 1.9 s, and the stop must be
  // there by 2.1 s.
  fixture->StepSeconds(1.9f);
  EXPECT_TRUE(calls->empty());
  fixture->StepSeconds(0.2f);
  EXPECT_EQ(*calls, (CallLog{"Simulating(false)"}));
  // The log is not cleared here, so it still begins with "Simulating(false)" and the calls of the
  // step back follow it.
  machine->PrevStage();
  EXPECT_EQ(calls->back(), "MarkAsDirty");
  EXPECT_NE(std::find(calls->begin(), calls->end(), "Simulating(true)"), calls->end()) << "Plant > Water starts it again";
}

TEST_F(LevelStages, TheStageBarHidesAfterTheItemsStageAndTheControlsFollowTheStage) {
  OpenLevel();
  using Tessarin::Miniva::Scenes::FindButton;
  EXPECT_NE(FindButton(Rt(), "ContinueButton"), nullptr);
  EXPECT_EQ(FindButton(Rt(), "BackButton"), nullptr) << "no back step from Building";
  // The click acts at once: the stage is compared without a frame in between.
  shelltest::Must(FindButton(Rt(), "ContinueButton")).Click();
  EXPECT_EQ(machine->CurrentStage(), Stages::Water);
  shelltest::Must(FindButton(Rt(), "BackButton")).Click();
  EXPECT_EQ(machine->CurrentStage(), Stages::Building);
  while (machine->CurrentStage() != Stages::Items) machine->NextStage();
  // Until the reward chests exist, the Items row's own control ends the stage.
  shelltest::Must(FindButton(Rt(), "ContinueButton")).Click();
  EXPECT_EQ(machine->CurrentStage(), Stages::Done);
  // In Done no control moves the machine on: the level ends when the player drags the cover
  // down (the level's content).
  for (const auto* button : Rt().FindAllByType<engine::ui::Button>())
    ADD_FAILURE() << "a control is shown in Done: " << button->Object().Name();
  // Looks at the first slot only and fetches it anew on each call, so it can be read before and
  // after the fade.
  auto alpha = [&] {
    return shelltest::Must(shelltest::Must(Bar().Slots()[0]).Object().GetComponent<engine::ui::GroupOpacity>()).settings.alpha;
  };
  // No frame has run since the step into Done, so these two waits end at 1.2 s and 1.4 s, on
  // either side of the 1.3 s delay.
  fixture->StepSeconds(1.2f);
  EXPECT_EQ(alpha(), 1.0f);
  fixture->StepSeconds(0.2f);
  EXPECT_EQ(alpha(), 0.0f);
}

}  // namespace

namespace {

// Has no OpenLevel on purpose: the test starts the game with default options, so no tools factory
// is set.
class LevelStagesWithoutTools : public shelltest::ShellServicesTest {};

// A level scene whose builder set no stage tools still runs its machine (bar, analytics,
// tutorial keys) and says once, at the machine's creation, that no stage is driven.
TEST_F(LevelStagesWithoutTools, TheMachineRunsAndTheMissingToolsAreOneErrorLine) {
  Game();
  Rt().Scenes().LoadImmediate(2);
  ASSERT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(0); }));
  fixture->StepFrames(2);
  StageManager& machine = shelltest::Must(Rt().FindByType<StageManager>());
  while (machine.CurrentStage() != Stages::Done) machine.NextStage();
  // PrevStage changes nothing in Done, so the NextStage after it is the one that finishes the
  // level, disables the machine and raises the level number.
  machine.PrevStage();
  machine.NextStage();
  EXPECT_FALSE(machine.Enabled());
  EXPECT_EQ(StageManager::Level(), 2);
  // Exactly one, although the machine has gone through all its stages by now: the steps themselves
  // must not repeat the message.
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "StageManager 'StageManager': no stage tools (settings._stageTools)"));
}

}  // namespace
