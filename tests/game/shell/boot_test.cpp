/*
 * Boots the shell from different build indexes and checks what a player would notice: which scenes
 * are loaded, how opaque the cover is, whether the quit dialog is open and which events were sent.
 * The tests start with Game() and LoadImmediate(), then move time forward by stepping the fixture,
 * so a state is checked at a chosen frame or second. Index 0 is the manager scene, which stays
 * loaded, 1 is the menu and 2 a level. LevelLoader and FadeUI are reached through static calls, so
 * a test must let the boot's own load and fade finish before it starts another.
 */
#include <gtest/gtest.h>

#include "engine/testkit/input_script.h"
#include "engine/ui/graphic.h"
#include "game/level/stage_manager.h"
#include "game/scenes/controls.h"
#include "game/shell/analytics.h"
#include "game/shell/boot.h"
#include "game/shell/settings_ui.h"
#include "shell_test_support.h"

namespace {

using engine::services::HapticPreset;
using engine::services::RecordingHapticsDevice;
using Tessarin::Mobile::FadeUI;
using Tessarin::Mobile::LevelLoader;

class ShellBoot : public shelltest::ShellServicesTest {
 protected:
  engine::ui::Image& Cover() {
    return shelltest::Must(shelltest::Must(Rt().FindObjectByName("FadeCover")).GetComponent<engine::ui::Image>());
  }
  // Gives -1 when no scene is active, so a failed load shows up as a plain mismatch and not as a
  // null access.
  int ActiveIndex() { return Rt().Scenes().ActiveScene() ? Rt().Scenes().ActiveScene()->BuildIndex() : -1; }
  bool Loaded(int i) { return Rt().Scenes().IsLoaded(i); }
  // The tests read the active flag while the dialog is closed as well as open, so the lookup has
  // to find an inactive object too.
  engine::SceneObject& QuitDialog() {
    return shelltest::Must(Rt().FindByType<Tessarin::Mobile::QuitUI>(true)).Object();
  }
  // Call this after the boot has settled, so that the log holds only the change under test. The
  // listeners add up: a second call in the same test would log each event twice.
  void RecordSceneEvents() {
    Rt().Scenes().sceneLoaded.AddListener([this](engine::Scene& s) { sceneLog.push_back("load " + std::to_string(s.BuildIndex())); });
    Rt().Scenes().sceneUnloaded.AddListener(
        [this](engine::Scene& s) { sceneLog.push_back("unload " + std::to_string(s.BuildIndex())); });
  }
  std::vector<std::string> sceneLog;
};

TEST_F(ShellBoot, FromTheManagerSceneAloneTheMenuLoadsAndTheCoverFadesAway) {
  Game();
  Rt().Scenes().LoadImmediate(0);
  EXPECT_EQ(Rt().App().targetFrameRate, 45);
  EXPECT_EQ(Rt().App().sleepTimeout, engine::Application::kNeverSleep);
  // No frame has been stepped yet, so the cover must be opaque as soon as the manager scene is
  // loaded, before the menu can appear behind it.
  EXPECT_TRUE(Cover().Enabled());
  EXPECT_EQ(Cover().settings.color.a, 1.0f);

  ASSERT_TRUE(StepUntil([&] { return Loaded(1); }));
  EXPECT_EQ(ActiveIndex(), 1);
  EXPECT_FALSE(Loaded(2));
  EXPECT_EQ(Cover().settings.color.a, 1.0f) << "still covered until 0.1 s after the menu is active";
  // 0.12 s goes just past the 0.1 s hold, so the fade has begun but is far from its end.
  fixture->StepSeconds(0.12f);
  EXPECT_TRUE(FadeUI::IsFading());
  EXPECT_LT(Cover().settings.color.a, 1.0f);
  fixture->StepSeconds(1.0f);
  EXPECT_FALSE(FadeUI::IsFading());
  // At the end of the fade the cover is disabled as well as transparent.
  EXPECT_FALSE(Cover().Enabled());
  EXPECT_EQ(analytics->EventNames().front(), "Tessarin_GameStarted");
}

TEST_F(ShellBoot, ALevelOpenedAloneBringsTheManagerSceneInWithoutTheMenu) {
  Game();
  Rt().Scenes().LoadImmediate(2);
  ASSERT_TRUE(StepUntil([&] { return Loaded(0); }));
  fixture->StepSeconds(1.5f);
  EXPECT_EQ(ActiveIndex(), 2);
  EXPECT_FALSE(Loaded(1));
  EXPECT_FALSE(Cover().Enabled());
  EXPECT_EQ(Rt().Scenes().LoadedScenes().size(), 2u) << "the manager scene came in once";
  // The level's first events were raised before analytics started and reach it in order.
  const auto names = analytics->EventNames();
  // Stops the test here if events are missing, since the next lines index the first three names.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "Tessarin_LevelStarted");
  EXPECT_EQ(names[1], "Tessarin_StageStarted");
  EXPECT_EQ(names[2], "Tessarin_GameStarted");
}

TEST_F(ShellBoot, PlayThroughTheInputLayerOpensTheLevelOnceAndLevelToMenuUnloadsFirst) {
  Game();
  Rt().Scenes().LoadImmediate(0);
  fixture->StepSeconds(1.5f);
  engine::testkit::InputDriver input(*fixture);
  const auto play = Tessarin::Miniva::Scenes::ControlCentre(Rt(), "PlayButton");
  ASSERT_TRUE(play);
  // Drops the pulses of the boot, so the list compared below holds only what the two presses
  // cause.
  haptics->Clear();
  // The first press travels through the input layer and the second calls Play() directly. A single
  // Success preset in the list shows that the block sits in Play() itself and not in the button.
  input.Tap(*play);
  shelltest::Must(Rt().FindByType<Tessarin::Miniva::MainMenu>()).Play();
  EXPECT_EQ(haptics->Calls(), (std::vector<RecordingHapticsDevice::Call>{RecordingHapticsDevice::PresetCall(HapticPreset::Success)}))
      << "the second press is blocked";
  // Level 2 can count as loaded while the loader still has work to do, so both conditions are
  // awaited before the old scene and the collection count are checked.
  ASSERT_TRUE(StepUntil([&] { return Loaded(2) && !LevelLoader::IsLoading(); }));
  EXPECT_FALSE(Loaded(1));
  EXPECT_EQ(ActiveIndex(), 2);
  EXPECT_EQ(Rt().App().garbageCollections, 1);

  RecordSceneEvents();
  LevelLoader::LoadLevel(1);
  ASSERT_TRUE(StepUntil([&] { return !LevelLoader::IsLoading(); }));
  // The old level has to go before the menu comes in, so the order of the log matters as much as
  // its content.
  EXPECT_EQ(sceneLog, (std::vector<std::string>{"unload 2", "load 1"}));
  EXPECT_TRUE(Loaded(0));
}

TEST_F(ShellBoot, TwoLoadsInOneFrameChangeSceneOnce) {
  Game();
  Rt().Scenes().LoadImmediate(0);
  fixture->StepSeconds(1.5f);
  RecordSceneEvents();
  LevelLoader::LoadLevel(2);
  // Arrives while the request for scene 2 is still running and is dropped, not queued: the log
  // shows no second change to scene 1.
  LevelLoader::LoadLevel(1);
  ASSERT_TRUE(StepUntil([&] { return !LevelLoader::IsLoading(); }));
  EXPECT_EQ(sceneLog, (std::vector<std::string>{"unload 1", "load 2"}));
  LevelLoader::LoadLevel(2);  // the loader is free again: a new request runs
  EXPECT_TRUE(LevelLoader::IsLoading());
}

TEST_F(ShellBoot, TheBackKeyOpensAndClosesTheQuitDialogButNeverDuringAFade) {
  Game();
  Rt().Scenes().LoadImmediate(0);
  engine::testkit::InputDriver input(*fixture);
  ASSERT_TRUE(StepUntil([&] { return FadeUI::IsFading(); }));
  input.KeyDown(engine::Key::Escape);
  // A frame is stepped after the press and another after the release, so that the next KeyDown
  // counts as a new press.
  fixture->StepFrames(1);
  input.KeyUp(engine::Key::Escape);
  fixture->StepFrames(1);
  EXPECT_FALSE(QuitDialog().ActiveFlag()) << "no dialog while the cover fades";
  ASSERT_TRUE(StepUntil([&] { return !FadeUI::IsFading(); }));

  // Sounds that are already playing are taken as the baseline. The opening sound still plays a few
  // frames later, which is why closing gives voices + 2.
  const int voices = mixer->ActiveVoiceCount();
  input.KeyDown(engine::Key::Escape);
  fixture->StepFrames(1);
  input.KeyUp(engine::Key::Escape);
  fixture->StepFrames(1);
  EXPECT_TRUE(QuitDialog().ActiveFlag());
  EXPECT_EQ(mixer->ActiveVoiceCount(), voices + 1) << "the button sound";
  input.KeyDown(engine::Key::Escape);
  fixture->StepFrames(1);
  EXPECT_FALSE(QuitDialog().ActiveFlag());
  EXPECT_EQ(mixer->ActiveVoiceCount(), voices + 2);

  // Open again, then a fade starts: the dialog closes by itself.
  shelltest::Must(QuitDialog().GetComponent<Tessarin::Mobile::QuitUI>()).Open();
  // The argument false asks for a gradual fade, so the dialog gets a frame in which it can see
  // that a fade is running.
  FadeUI::FadeIn(false);
  fixture->StepFrames(1);
  EXPECT_FALSE(QuitDialog().ActiveFlag());
  EXPECT_FALSE(Rt().App().quitRequested);
}

TEST_F(ShellBoot, FadeStatesAndWaitingOnThem) {
  Game();
  Rt().Scenes().LoadImmediate(0);
  fixture->StepSeconds(1.5f);  // the boot's own fade is over
  // With true the change is complete when the call returns: FadeIn leaves the cover opaque,
  // FadeOut leaves it transparent and disabled, and no frame is needed.
  FadeUI::FadeIn(true);
  EXPECT_TRUE(Cover().Enabled());
  EXPECT_EQ(Cover().settings.color.a, 1.0f);
  FadeUI::FadeOut(true);
  EXPECT_FALSE(Cover().Enabled());
  EXPECT_FALSE(FadeUI::IsFading());
  EXPECT_EQ(Cover().settings.color.a, 0.0f);

  // A waiter started while nothing fades ends in the same frame.
  auto& host = Rt().CreateObject("Waiter");
  auto& recorder = host.AddComponent<engine::testkit::Recorder>();
  bool done = false;
  // The captures live in the lambda object and not in the coroutine's own frame, so wait has to
  // stay alive for as long as the routine may run.
  auto wait = [&]() -> engine::Routine {
    co_await FadeUI::WaitForFade();
    done = true;
  };
  recorder.StartRoutine("_Wait", wait());
  EXPECT_TRUE(done);

  FadeUI::FadeIn(false);
  EXPECT_TRUE(Cover().Enabled());
  EXPECT_LT(Cover().settings.color.a, 0.05f);
  fixture->StepSeconds(0.5f);
  // Half a second gives about half the alpha, so the fade is linear and takes 1 s. The tolerance
  // leaves room for whole frames, and the next 0.6 s brings the total to 1.1 s, past the end.
  EXPECT_NEAR(Cover().settings.color.a, 0.5f, 0.04f);
  fixture->StepSeconds(0.6f);
  EXPECT_EQ(Cover().settings.color.a, 1.0f);
  EXPECT_FALSE(FadeUI::IsFading());
  // After a fade in the cover stays enabled, unlike after a fade out, because it still has to hide
  // the scene.
  EXPECT_TRUE(Cover().Enabled());
}

}  // namespace
