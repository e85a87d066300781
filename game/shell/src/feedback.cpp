/*
 * Gives the player feedback through vibration and sound, tells whether a click is over the UI, and
 * shakes an object for a set time. Static calls find their manager through Registered<>, which the
 * OnCreate methods fill, so before that sound calls do nothing and haptic calls run without a rate
 * limit. Every haptic path checks the player's preference before it touches the device. Sound is
 * muted through the mixer instead, so callers need no check of their own.
 */
#include "game/shell/feedback.h"

#include <algorithm>

#include "engine/platform/input.h"
#include "engine/platform/random.h"
#include "engine/services/haptics.h"
#include "engine/ui/event_system.h"
#include "game/shell/errors.h"
#include "game/shell/preferences.h"
#include "game/shell/registered.h"

namespace Tessarin::Mobile {

using engine::services::HapticPreset;
using engine::services::HapticsService;

// Haptics ----------------------------------------------------------------------------

namespace {

// Neither checks nor starts the pause between impacts, so these presets can play while impacts are
// being held back.
void PlayIfOn(HapticPreset preset) {
  if (PlayerPrefsHandler::Haptics()) HapticsService::Device().PlayPreset(preset);
}

// For impacts, which may come in quick succession: one inside the pause is dropped, not delayed.
// The pause starts only after something was really played, so a call with haptics off does not
// start it.
void PlayImpact(HapticPreset preset) {
  if (!HapticsManager::CanVibrate() || !PlayerPrefsHandler::Haptics()) return;
  HapticsService::Device().PlayPreset(preset);
  HapticsManager::Vibrated();
}

}  // namespace

void HapticsManager::OnCreate() { Registered<HapticsManager>::Register(*this); }

void HapticsManager::OnFrame() {
  // Counts the pause down by frame time. From 0.03 with frames of 0.016 s it goes to 0.014 and
  // then to -0.002, at which point CanVibrate() is true again.
  if (_t > 0.0f) _t -= Time().DeltaTime();
}

bool HapticsManager::CanVibrate() {
  const HapticsManager* m = Registered<HapticsManager>::Get();
  // Without a registered manager nothing could count the pause down, so vibration is allowed.
  return m == nullptr || m->_t <= 0.0f;
}

void HapticsManager::Selection() { PlayIfOn(HapticPreset::Selection); }
void HapticsManager::Success() { PlayIfOn(HapticPreset::Success); }
void HapticsManager::Failure() { PlayIfOn(HapticPreset::Failure); }
void HapticsManager::Warning() { PlayIfOn(HapticPreset::Warning); }

void HapticsManager::Constant(float amplitude, float frequency, float duration) {
  if (PlayerPrefsHandler::Haptics()) HapticsService::Device().PlayConstant(amplitude, frequency, duration);
}

void HapticsManager::LightImpact() { PlayImpact(HapticPreset::LightImpact); }
void HapticsManager::MediumImpact() { PlayImpact(HapticPreset::MediumImpact); }
void HapticsManager::HeavyImpact() { PlayImpact(HapticPreset::HeavyImpact); }
void HapticsManager::SoftImpact() { PlayImpact(HapticPreset::SoftImpact); }
void HapticsManager::RigidImpact() { PlayImpact(HapticPreset::RigidImpact); }

void HapticsManager::Vibrate() {
  if (!CanVibrate() || !PlayerPrefsHandler::Haptics()) return;
  HapticsService::Device().Vibrate();
  Vibrated();
}

// Restarts the pause at its full length. The impact presets and Vibrate() share this one timer, so
// either holds back the other.
void HapticsManager::Vibrated() {
  if (HapticsManager* m = Registered<HapticsManager>::Get()) m->_t = _RATE;
}

// Audio ------------------------------------------------------------------------------

void AudioManager::OnCreate() { Registered<AudioManager>::Register(*this); }

void AudioManager::PlaySfx(const std::shared_ptr<const engine::AudioClip>& audioClip) {
  AudioManager* m = Registered<AudioManager>::Get();
  if (m == nullptr) return;
  if (engine::AudioSource* source = m->settings._effectsSource.Get()) source->PlayOneShot(audioClip);
}

// Applies the stored sound preference to the mixer: 0 dB leaves the level unchanged, the other
// value silences it. It must be called again after the preference changes, because the mixer is
// not updated by itself.
void AudioManager::RefreshSettings() {
  AudioManager* m = Registered<AudioManager>::Get();
  if (m == nullptr || !m->settings._mixer) return;
  m->settings._mixer->SetFloat(engine::AudioMixer::kVolume,
                      PlayerPrefsHandler::Sound() ? 0.0f : engine::AudioMixer::kSilenceDecibels);
}

void AudioEffects::OnCreate() { Registered<AudioEffects>::Register(*this); }

void AudioEffects::PlayButtonEffect() {
  if (const AudioEffects* e = Registered<AudioEffects>::Get()) AudioManager::PlaySfx(e->settings._button);
}

void AudioEffects::PlayAudioEffect(AudioEffectType type) {
  switch (type) {
    case AudioEffectType::None:
      return;
    case AudioEffectType::Button:
      PlayButtonEffect();
      return;
  }
  // Reached only by a value outside the enum, such as a cast from bad data. The switch has no
  // default, so compilers can warn when a new effect is not handled.
  throw ArgumentOutOfRangeError("type", "AudioEffects.PlayAudioEffect: unknown effect " +
                                            std::to_string(static_cast<int>(type)));
}

// A named effect takes precedence over the clip; _clip is played only when the type is None.
void AudioEffect::Play(const Settings& sound) {
  if (sound._type != AudioEffects::AudioEffectType::None)
    AudioEffects::PlayAudioEffect(sound._type);
  else
    AudioManager::PlaySfx(sound._clip);
}

// ClickInput -------------------------------------------------------------------------

engine::Vec2 ClickInput::GetClickPosition() {
  engine::Runtime* rt = engine::Runtime::Current();
  const engine::Input* input = rt != nullptr ? engine::Input::Find(*rt) : nullptr;
  if (input == nullptr) return engine::Vec2(0.0f);
  // A touch goes before the pointer, and with several touches the first in the list counts.
  // Without input the result is the zero vector, which cannot be told from a real click at that
  // point.
  if (input->TouchCount() > 0) return input->Touches().front().position;
  return input->PointerPosition();
}

bool ClickInput::IsOverUI() { return IsOverUI(GetClickPosition()); }

bool ClickInput::IsOverUI(engine::Vec2 position) {
  engine::Runtime* rt = engine::Runtime::Current();
  if (rt == nullptr) return false;
  // Two tests, either of which is enough: the given position against the UI, then the event
  // system's own pointer state. The second does not use position, so it can answer true for a
  // point outside the UI.
  if (engine::ui::IsOverUi(*rt, position)) return true;
  const engine::ui::UiEventSystem* events = engine::ui::UiEventSystem::Find(*rt);
  return events != nullptr && events->IsPointerOverUi(*rt);
}

}  // namespace Tessarin::Mobile

namespace Tessarin::Miniva {

void VibrationEffect::OnFirstFrame() { StartRoutine("_VibrateEnumerator", VibrateEnumerator()); }

// Moves the object by a random step in x and z and leaves its height alone. With intensity 0.2 and
// a direction x of 0.5, x changes by 0.1. Steps add to the current position, so the object drifts.
void VibrationEffect::VibrateObject(engine::NodeTransform& objTransform, float vibrationIntensity) {
  const engine::Vec3 d = engine::Random::Shared().OnUnitSphere();
  engine::Vec3 p = objTransform.Position();
  p.x += d.x * vibrationIntensity;
  p.z += d.z * vibrationIntensity;
  objTransform.SetPosition(p);
}

engine::Routine VibrationEffect::VibrateEnumerator() {
  // The routine stops with its object, so its own transform outlives every step.
  engine::NodeTransform* const transform = &Transform();
  Mobile::HapticsManager::Constant(0.156f, 0.1f, settings._duration);
  // Saved before the first shake; the drift could not be undone without it.
  const engine::Vec3 start = transform->Position();
  float timer = 0.0f;
  // The comparison includes equality, so even a duration of 0 gives one shake.
  while (timer <= settings._duration) {
    VibrateObject(*transform, settings._intensity);
    co_await engine::NextFrame();
    timer += Time().DeltaTime();
  }
  const engine::Vec3 returnStart = transform->Position();
  timer = 0.0f;
  while (true) {
    // Slides back over half a second: 0.25 s gives k = 0.5, halfway between the last shaken
    // position and the start. The upper limit keeps a late frame from overshooting.
    const float k = std::min(1.0f, std::max(0.0f, 2.0f * timer));
    transform->SetPosition(returnStart + (start - returnStart) * k);
    co_await engine::NextFrame();
    timer += Time().DeltaTime();
    if (timer > 0.5f) {
      // Sets the exact start position, since the last blended step may have stopped just short of
      // it.
      transform->SetPosition(start);
      co_await engine::NextFrame();
      break;
    }
  }
}

}  // namespace Tessarin::Miniva
