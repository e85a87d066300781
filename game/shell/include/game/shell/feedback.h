#pragma once
// Feedback services: haptic presets with a short impact cooldown, one-shot sound effects and
// the mix's master level, named button sounds, the shaking effect, and the pointer utility.

#include <cstdint>
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/runtime.h"
#include "engine/math/types.h"

namespace Tessarin::Mobile {

/// Plays haptics on engine::services::HapticsService's device when the Haptics setting is
/// on. Impacts and the plain vibration share a 0.05 s cooldown, kept by the manager registered
/// in the current runtime; the rest never wait.
class HapticsManager : public engine::ComponentBase<HapticsManager> {
 public:
  HapticsManager() = default;
  HapticsManager(const HapticsManager& other) : ComponentBase(other) {}

  static constexpr float _RATE = 0.05f;

  void OnCreate() override;
  void OnFrame() override;

  /// True when the cooldown is over (and when there is no manager).
  static bool CanVibrate();
  static void Selection();
  static void Success();
  static void Failure();
  static void Warning();
  /// amplitude and frequency 0..1, duration in seconds.
  static void Constant(float amplitude, float frequency, float duration);
  static void LightImpact();
  static void MediumImpact();
  static void HeavyImpact();
  static void SoftImpact();
  static void RigidImpact();
  static void Vibrate();
  /// Restarts the cooldown.
  static void Vibrated();

 private:
  float _t = 0.0f;
};

/// Plays sound effects and sets the mix's "Volume" from the Sound setting.
class AudioManager : public engine::ComponentBase<AudioManager> {
 public:
  struct Settings {
    /// The mix; must expose "Volume" in decibels. Shared by copies.
    std::shared_ptr<engine::AudioMixer> _mixer;
    /// The source that plays effects.
    engine::Ref<engine::AudioSource> _effectsSource;
  };

  AudioManager() = default;
  AudioManager(const AudioManager&) = default;

  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._effectsSource); }

  void OnCreate() override;
  /// Plays clip once on the effects source; sounds already playing go on.
  static void PlaySfx(const std::shared_ptr<const engine::AudioClip>& audioClip);
  /// "Volume" = 0 dB with Sound on, -80 dB with it off.
  static void RefreshSettings();
};

class AudioEffects : public engine::ComponentBase<AudioEffects> {
 public:
  enum class AudioEffectType : std::int32_t { None = 0, Button = 1 };

  struct Settings {
    /// The button sound.
    std::shared_ptr<const engine::AudioClip> _button;
  };

  AudioEffects() = default;
  AudioEffects(const AudioEffects&) = default;

  Settings settings;

  void OnCreate() override;
  static void PlayButtonEffect();
  /// None does nothing, Button plays the button sound; other values throw
  /// ArgumentOutOfRangeError for "type".
  static void PlayAudioEffect(AudioEffectType type);
};

/// A named or own sound for a UI element; PlayAudioEffect is bound to its events.
class AudioEffect : public engine::ComponentBase<AudioEffect> {
 public:
  struct Settings {
    AudioEffects::AudioEffectType _type = AudioEffects::AudioEffectType::None;
    /// Played when _type is None.
    std::shared_ptr<const engine::AudioClip> _clip;
  };
  AudioEffect() = default;
  AudioEffect(const AudioEffect&) = default;
  Settings settings;
  /// The named effect of sound._type, else its own clip.
  void PlayAudioEffect() { Play(settings); }
  /// The same for a sound's configuration held elsewhere (a control's click handler keeps a copy
  /// rather than a handle of the component, so that a copied control plays its own).
  static void Play(const Settings& sound);
};

/// The pointer: the first touch, else the mouse; and whether a point is over the UI.
class ClickInput {
 public:
  ClickInput() = delete;
  /// Screen pixels, origin bottom left.
  static engine::Vec2 GetClickPosition();
  static bool IsOverUI();
  static bool IsOverUI(engine::Vec2 position);
};

}  // namespace Tessarin::Mobile

namespace Tessarin::Miniva {

/// Shakes its object horizontally for _duration seconds with a constant haptic, then eases
/// it back to where it started over 0.5 s.
class VibrationEffect : public engine::ComponentBase<VibrationEffect> {
 public:
  struct Settings {
    /// World units.
    float _intensity = 0.4f;
    /// Seconds.
    float _duration = 2.0f;
  };
  VibrationEffect() = default;
  VibrationEffect(const VibrationEffect&) = default;
  Settings settings;

  void OnFirstFrame() override;

 private:
  engine::Routine VibrateEnumerator();
  static void VibrateObject(engine::NodeTransform& objTransform, float vibrationIntensity);
};

}  // namespace Tessarin::Miniva
