// The first level's tutorial in the game's level scene, on the CPU (the level scene without its
// content above the level: no tray, handles, pour or cover, so the steps pointing at them are
// passed over): its configuration holds, the dim's cut-out lies on the control a step points at at
// every supported window size, a player following it through the pointer moves the level on,
// it is stored as seen and not shown in the next level, and the settings toggle brings it back.
#include <gtest/gtest.h>

#include <string>

#include "engine/testkit/input_script.h"
#include "engine/ui/canvas.h"
#include "engine/ui/controls.h"
#include "engine/ui/rect_node.h"
#include "game/level/stage_manager.h"
#include "game/scenes/controls.h"
#include "game/scenes/tutorial_content.h"
#include "game/shell/boot.h"
#include "game/shell/preferences.h"
#include "game/shell/settings_ui.h"
#include "game/tutorial/highlight.h"
#include "game/tutorial/tutorial_manager.h"
#include "shell_test_support.h"

namespace {

using engine::Rect;
using Tessarin::Miniva::StageManager;
using Tessarin::Mobile::PlayerPrefsHandler;
using Stages = StageManager::Stages;
namespace scenes = Tessarin::Miniva::Scenes;

class FirstLevelTutorial : public shelltest::ShellServicesTest {
 protected:
  /// The menu, then a level, as a player opens it, at a window size.
  void OpenLevel(int width = 540, int height = 960) {
    Game();
    Rt().App().SetScreenSize(width, height);
    input = std::make_unique<engine::testkit::InputDriver>(*fixture);
    Rt().Scenes().LoadImmediate(0);
    ASSERT_TRUE(StepUntil([&] { return Settled() && Rt().FindObjectByName("PlayButton") != nullptr; }));
    Tessarin::Mobile::LevelLoader::LoadLevel(2);
    ASSERT_TRUE(StepUntil([&] { return Settled() && Rt().FindByType<StageManager>() != nullptr; }));
    machine = Rt().FindByType<StageManager>();
    ASSERT_TRUE(StepUntil([&] { return machine->CurrentStage() == Stages::Building; }));
    fixture->StepSeconds(1.5f);  // the cover lifts 0.1 s after the scene is active, over 1 s
  }

  bool Settled() { return !Tessarin::Mobile::FadeUI::IsFading() && !Tessarin::Mobile::LevelLoader::IsLoading(); }

  Tutorials::TutorialManager* Manager() { return Rt().FindByType<Tutorials::TutorialManager>(); }

  /// The running step's name once it is shown (its blocks in), else "".
  std::string Shown() {
    const Tutorials::TutorialManager* m = Manager();
    const auto* step = m != nullptr ? dynamic_cast<const Tutorials::BlockSequence*>(m->CurrentSequence()) : nullptr;
    return step != nullptr && step->IsInited() && !m->WaitingForClear() ? step->Object().Name() : std::string();
  }

  /// Waits for the step, then checks that the cut-out lies on the control it points at (with
  /// the highlight's padding), and returns the cut-out.
  Rect ExpectCutOutOver(std::string_view step, const char* control) {
    SCOPED_TRACE(std::string(step));
    EXPECT_TRUE(StepUntil([&] { return Shown() == step; })) << "now: '" << Shown() << "'";
    const auto want = scenes::ControlScreenRect(Rt(), control);
    const Rect got = Manager()->GetFadeMask()->ScreenRect();
    EXPECT_TRUE(want.has_value());
    if (!want) return got;
    // 24 canvas units of padding at the canvas's scale, around the control's rectangle.
    const float pad = 24.0f * Rt().FindObjectByName("TutorialCanvas")->GetComponent<engine::ui::Canvas>()->ScaleFactor();
    EXPECT_NEAR(got.x, want->x - pad, 0.05f);
    EXPECT_NEAR(got.y, want->y - pad, 0.05f);
    EXPECT_NEAR(got.width, want->width + 2.0f * pad, 0.05f);
    EXPECT_NEAR(got.height, want->height + 2.0f * pad, 0.05f);
    return got;
  }

  std::unique_ptr<engine::testkit::InputDriver> input;
  StageManager* machine = nullptr;
};

TEST_F(FirstLevelTutorial, APlayerFollowingItThroughThePointerMovesTheLevelOnAndItIsNotShownAgain) {
  OpenLevel();
  EXPECT_FALSE(logs.Contains(engine::LogLevel::Error, "Tutorial")) << "the tutorial's configuration holds";
  for (std::string_view passed : {scenes::kTutorialWelcome, scenes::kTutorialDragHandle})
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, std::string("'") + std::string(passed) + "' passed over")) << passed;

  // Press Next where the tutorial points.
  const Rect next = ExpectCutOutOver(scenes::kTutorialPressNext, "ContinueButton");
  input->Tap(next.Center());
  EXPECT_EQ(machine->CurrentStage(), Stages::Water);
  ASSERT_TRUE(StepUntil([&] { return !Manager()->IsRunning(); })) << "the step clears";
  // Nothing here to pour into, spray, place, open or close (the level's content is not built on
  // the CPU): those steps are passed over and the tutorial is over, stored as seen.
  ASSERT_TRUE(StepUntil([&] { return Rt().FindByType<Tutorials::TutorialFlow>()->IsOver(); }));
  for (std::string_view passed : {scenes::kTutorialPour, scenes::kTutorialSpraySeeds, scenes::kTutorialPlaceItem,
                                  scenes::kTutorialOpenChest, scenes::kTutorialCloseCover})
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, std::string("'") + std::string(passed) + "' passed over")) << passed;
  fixture->StepFrames(1);
  EXPECT_TRUE(PlayerPrefsHandler::TutorialSeen());
  EXPECT_EQ(store->GetInt(PlayerPrefsHandler::KEY_TUTORIAL_SEEN, 0), 1);
  while (machine->CurrentStage() != Stages::Done) {
    fixture->StepSeconds(0.5f);
    machine->NextStage();
  }
  machine->NextStage();

  // Back at the menu 15 s after the finish; the next level has no tutorial.
  ASSERT_TRUE(StepUntil([&] { return Settled() && Rt().FindObjectByName("PlayButton") != nullptr; }, 60 * 20));
  logs.Clear();
  Tessarin::Mobile::LevelLoader::LoadLevel(2);
  ASSERT_TRUE(StepUntil([&] { return Settled() && Rt().FindByType<StageManager>() != nullptr; }));
  fixture->StepSeconds(2.0f);
  EXPECT_EQ(Rt().FindByType<Tutorials::TutorialFlow>(), nullptr) << "switched off";
  EXPECT_EQ(Rt().FindObjectByName("TutorialFade"), nullptr);
  EXPECT_FALSE(logs.Contains(engine::LogLevel::Info, "TutorialFlow"));
}

// At every supported window size the cut-out lies on the control it points at.
TEST_F(FirstLevelTutorial, TheCutOutLiesOnItsControlAtEveryWindowSize) {
  const std::pair<int, int> sizes[] = {{540, 960}, {1080, 2340}, {720, 1280}, {1536, 2048}, {1280, 720}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    OpenLevel(w, h);
    ExpectCutOutOver(scenes::kTutorialPressNext, "ContinueButton");
    // The dialog is on screen, clear of the stage bar's slots.
    const auto dialog = scenes::ControlScreenRect(Rt(), "TutorialDialog");
    ASSERT_TRUE(dialog.has_value());
    EXPECT_GE(dialog->y, 0.0f);
    EXPECT_LE(dialog->y + dialog->height, static_cast<float>(h));
    const auto bar = scenes::ControlScreenRect(Rt(), "StageBar");
    ASSERT_TRUE(bar.has_value());
    EXPECT_LE(dialog->y + dialog->height, bar->y) << "under the stage bar";
  }
}

// The settings panel's tutorial toggle shows whether the tutorial will show, and switching it on
// again brings the tutorial back in the next level.
TEST_F(FirstLevelTutorial, TheSettingsToggleBringsItBackInTheNextLevel) {
  PlayerPrefsHandler::SetTutorialSeen(true);
  Game();
  Rt().Scenes().LoadImmediate(0);
  ASSERT_TRUE(StepUntil([&] { return Settled() && Rt().FindObjectByName("PlayButton") != nullptr; }));
  fixture->StepSeconds(1.5f);
  auto* settings = Rt().FindByType<Tessarin::Mobile::SettingsUI>(true);
  ASSERT_NE(settings, nullptr);
  settings->Open();
  fixture->StepFrames(2);
  auto* toggle = shelltest::Must(Rt().FindObjectByName("TutorialToggle")).GetComponent<Tessarin::Mobile::ColorToggle>();
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->IsOn()) << "seen: it will not show";
  const auto at = scenes::ControlCentre(Rt(), "TutorialToggle");
  ASSERT_TRUE(at.has_value());
  engine::testkit::InputDriver pointer(*fixture);
  pointer.Tap(*at);
  EXPECT_TRUE(toggle->IsOn());
  EXPECT_FALSE(PlayerPrefsHandler::TutorialSeen());
  settings->Close();

  Tessarin::Mobile::LevelLoader::LoadLevel(2);
  ASSERT_TRUE(StepUntil([&] { return Settled() && Rt().FindByType<StageManager>() != nullptr; }));
  ASSERT_TRUE(StepUntil([&] { return Shown() == scenes::kTutorialPressNext; }));
}

}  // namespace
