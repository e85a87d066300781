/*
 * Checks the feedback a player gets from the shell, namely haptics, button sounds, the mix volume
 * and the settings screen, and how the stored settings steer it. Calls go in through static
 * managers or the settings screen, and results are read from the recording haptics device, the
 * mixer, the preference store and the analytics log. Some tests write a preference before the
 * scene loads to see it applied at start, while others change it in a running shell. The last test
 * needs no runtime and only checks how a toggle's label text is rewritten.
 */
#include <gtest/gtest.h>

#include "game/shell/analytics.h"
#include "game/shell/errors.h"
#include "game/shell/feedback.h"
#include "game/shell/preferences.h"
#include "game/shell/settings_ui.h"
#include "shell_test_support.h"

namespace {

using engine::services::HapticPreset;
using engine::services::RecordingHapticsDevice;
using Tessarin::Mobile::AudioEffects;
using Tessarin::Mobile::HapticsManager;
using Tessarin::Mobile::PlayerPrefsHandler;
using Call = RecordingHapticsDevice::Call;

class ShellFeedback : public shelltest::ShellServicesTest {
 protected:
  // Steps one frame so that the components can start, then clears the haptics device. Tests that
  // need a preference at start must set it before this call.
  void Boot() {
    Game();
    Rt().Scenes().LoadImmediate(0);
    fixture->StepFrames(1);
    haptics->Clear();
  }
  Tessarin::Mobile::SettingsUI& Settings() { return shelltest::Must(Rt().FindByType<Tessarin::Mobile::SettingsUI>(true)); }
};

TEST_F(ShellFeedback, ImpactsShareACooldownThatPresetsIgnore) {
  Boot();
  struct Step {
    float waitSeconds;
    void (*play)();
    bool plays;
    const char* what;
  };
  // The rows run in order and share one cooldown, so moving a row changes the result of those
  // after it. The cooldown lies between 0.02 s and 0.06 s: MediumImpact plays after 0.06 s, and
  // SoftImpact is held back 0.02 s after that.
  const Step steps[] = {
      {0.0f, &HapticsManager::LightImpact, true, "first impact"},
      {0.0f, &HapticsManager::LightImpact, false, "same frame"},
      {0.0f, &HapticsManager::Success, true, "a preset right after an impact"},
      {0.0f, &HapticsManager::HeavyImpact, false, "another impact kind is held back too"},
      {0.0f, &HapticsManager::Vibrate, false, "so is the plain vibration"},
      {0.06f, &HapticsManager::MediumImpact, true, "0.06 s later"},
      {0.02f, &HapticsManager::SoftImpact, false, "0.02 s later"},
      {0.0f, &HapticsManager::Failure, true, "Failure"},
      {0.0f, &HapticsManager::Warning, true, "Warning"},
      {0.0f, &HapticsManager::Selection, true, "Selection"},
      {0.06f, &HapticsManager::Vibrate, true, "vibration after the cooldown"},
      {0.0f, &HapticsManager::RigidImpact, false, "the vibration restarted the cooldown"},
  };
  // Short frames keep the waits close to their numbers: 0.02 s is about two frames. One long frame
  // could overshoot it and end the cooldown early.
  fixture->SetFrameTime(0.01f);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Rows with no wait step no frame at all, so they run at the same moment as the row before.
    if (s.waitSeconds > 0.0f) fixture->StepSeconds(s.waitSeconds);
    const std::size_t before = haptics->Calls().size();
    s.play();
    EXPECT_EQ(haptics->Calls().size(), before + (s.plays ? 1u : 0u));
  }
  // Called with no time passed since the last vibration, so a constant pulse ignores the cooldown
  // as the presets do.
  HapticsManager::Constant(0.5f, 0.25f, 1.5f);
  EXPECT_EQ(haptics->Calls().back(), RecordingHapticsDevice::ConstantCall(0.5f, 0.25f, 1.5f));
}

TEST_F(ShellFeedback, WithHapticsOffNothingPlaysAndSwitchingItOnPulses) {
  Boot();
  PlayerPrefsHandler::SetHaptics(false);
  HapticsManager::Success();
  HapticsManager::LightImpact();
  HapticsManager::Constant(1, 1, 1);
  HapticsManager::Vibrate();
  EXPECT_TRUE(haptics->Calls().empty());

  Settings().ToggleHaptics(false);
  EXPECT_TRUE(haptics->Calls().empty());
  // The setting must be on before the pulse is played, or the pulse would be muted by the very
  // setting it confirms. Switching off stays silent.
  Settings().ToggleHaptics(true);
  EXPECT_EQ(haptics->Calls(), (std::vector<Call>{RecordingHapticsDevice::PresetCall(HapticPreset::SoftImpact)}));
  EXPECT_EQ(store->GetInt("Settings::Haptics"), 1);
}

TEST_F(ShellFeedback, TheSoundSettingSetsTheMixVolume) {
  // Written before the scene loads, so the first volume checked comes from the stored value and
  // not from a toggle.
  PlayerPrefsHandler::SetSound(false);
  Boot();
  EXPECT_EQ(MixVolume(), -80.0f) << "applied at the boot component's first frame";
  Settings().ToggleSound(true);
  EXPECT_EQ(MixVolume(), 0.0f);
  Settings().ToggleSound(false);
  EXPECT_EQ(MixVolume(), -80.0f);
  // By the usual formula -80 dB would be a gain of 0.0001. The mixer has to treat it as full
  // silence, so the comparison is with exactly 0.
  EXPECT_EQ(engine::AudioMixer::DecibelsToGain(MixVolume()), 0.0f);
}

TEST_F(ShellFeedback, ButtonSoundsByType) {
  Boot();
  const int voices = mixer->ActiveVoiceCount();
  AudioEffects::PlayAudioEffect(AudioEffects::AudioEffectType::None);
  EXPECT_EQ(mixer->ActiveVoiceCount(), voices);
  AudioEffects::PlayAudioEffect(AudioEffects::AudioEffectType::Button);
  AudioEffects::PlayButtonEffect();
  EXPECT_EQ(mixer->ActiveVoiceCount(), voices + 2) << "one-shots overlap";
  try {
    AudioEffects::PlayAudioEffect(static_cast<AudioEffects::AudioEffectType>(7));
    // Without this line a call that throws nothing would let the test pass.
    FAIL() << "no error";
  } catch (const Tessarin::ArgumentOutOfRangeError& e) {
    EXPECT_EQ(e.ParamName(), "type");
  }
}

TEST_F(ShellFeedback, SettingsScreenStartsClosedFromTheStoredSettingsWithoutEvents) {
  // Set before the scene loads, so the toggle must take its state from the store. Filling it in
  // that way must not look like a change made by the player, hence no event.
  PlayerPrefsHandler::SetNotifications(false);
  Game();
  Rt().Scenes().LoadImmediate(0);
  fixture->StepFrames(2);
  auto& settings = Settings();
  EXPECT_FALSE(settings.IsOpen());
  EXPECT_TRUE(shelltest::Must(settings.settings._haptics).IsOn());
  EXPECT_FALSE(shelltest::Must(settings.settings._notifications).IsOn());
  for (const auto& name : analytics->EventNames()) EXPECT_NE(name, "Tessarin_SettingsChanged");

  settings.Toggle();
  EXPECT_TRUE(settings.IsOpen());
  fixture->StepFrames(1);
  auto& notifications = shelltest::Must(settings.settings._notifications);
  auto* label = &shelltest::Must(notifications.Object().GetComponentInChildren<engine::ui::Text>(true));
  EXPECT_EQ(label->settings.text, "Reminders: OFF");
  EXPECT_EQ(label->settings.color, engine::Color(0.5f, 0.5f, 0.5f, 1.0f));
  // Goes through the toggle itself, which proves that it is wired to the settings code. The stored
  // value, the label, its colour and the event must all follow from this one click.
  notifications.Click({});
  fixture->StepFrames(1);
  EXPECT_TRUE(PlayerPrefsHandler::Notifications()) << "the click reached ToggleNotification";
  EXPECT_EQ(label->settings.text, "Reminders: ON");
  EXPECT_EQ(label->settings.color, engine::Color::White());
  EXPECT_EQ(analytics->EventNames().back(), "Tessarin_SettingsChanged");
  // Gives the image time to settle before its alpha is read.
  fixture->StepSeconds(0.3f);
  EXPECT_EQ(shelltest::Must(notifications.GetComponent<engine::ui::Image>()).Alpha(), 1.0f);
  settings.Toggle();
  EXPECT_FALSE(settings.IsOpen());
}

TEST(ShellToggleText, OnAndOffWordsFollowTheToggle) {
  struct Case {
    const char* text;
    bool on;
    const char* expected;
  };
  // Each "ON" or "OFF" that differs from the wanted word is replaced, wherever it stands. In
  // "DONE: ON" switched off, D, ON, E becomes D, OFF, E, giving "DOFFE: OFF". Matching is
  // case-sensitive, so "on and off" stays as it is.
  const Case cases[] = {
      {"Sound: OFF", true, "Sound: ON"},
      {"Sound: ON", false, "Sound: OFF"},
      {"Sound: ON", true, "Sound: ON"},
      {"DONE: ON", false, "DOFFE: OFF"},  // "ON" inside a word is rewritten too
      {"on and off", true, "on and off"},
      {"OFFON", false, "OFFOFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Tessarin::Mobile::ColorToggle_Text::Rewrite(c.text, c.on), c.expected);
  }
}

}  // namespace
