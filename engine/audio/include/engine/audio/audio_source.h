#pragma once
// A component that plays sounds into a mix: the runtime's (its AudioSystem) unless an
// output was set.

#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/component.h"

namespace engine {

class AudioSource final : public ComponentBase<AudioSource> {
 public:
  struct Settings {
    /// Linear volume of everything this source plays, >= 0 (default 1).
    float volume = 1.0f;
    /// The mix it plays into; expired (the default): the runtime's. Set with SetOutput.
    std::weak_ptr<AudioMixer> output;
  };
  Settings settings;

  AudioSource() = default;
  AudioSource(const AudioSource&) = default;

  /// Plays clip once at volume * volumeScale; sounds already playing go on. Does nothing
  /// for a null clip, or when there is no output mix.
  void PlayOneShot(const std::shared_ptr<const AudioClip>& clip, float volumeScale = 1.0f);
  /// Routes this source into mixer instead of the runtime's.
  void SetOutput(std::shared_ptr<AudioMixer> mixer) { settings.output = std::move(mixer); }
  /// The mix this source plays into, or null.
  std::shared_ptr<AudioMixer> Output() const;
};

}  // namespace engine
