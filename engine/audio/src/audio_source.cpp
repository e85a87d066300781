/*
 * Plays clips once through a mixer looked up afresh on each call, so a new or vanished output
 * takes effect from the next sound on.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_device.h"
#include "engine/core/runtime.h"

namespace engine {

std::shared_ptr<AudioMixer> AudioSource::Output() const {
  if (auto explicitOutput = settings.output.lock()) return explicitOutput;
  // FindSystem, unlike AudioSystem::Of, does not create a system.
  if (AudioSystem* system = GetRuntime().FindSystem<AudioSystem>()) return system->Device().SharedMixer();
  return nullptr;
}

void AudioSource::PlayOneShot(const std::shared_ptr<const AudioClip>& clip, float volumeScale) {
  if (clip == nullptr) return;
  if (auto mixer = Output()) mixer->PlayOneShot(clip, settings.volume * volumeScale);
}

}  // namespace engine
