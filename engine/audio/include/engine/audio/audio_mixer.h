#pragma once
// The mix: one-shot voices summed, scaled by the master level, clamped to [-1, 1].
//
// The main thread queues voices and sets parameters; the audio thread (or a test, on the
// null backend) calls Mix. Parameters are atomics; queued voices reach the audio thread
// through a short mutex-protected hand-over that Mix only try-locks, so the audio thread
// never waits for the main thread. Clips are released on the main thread, never in Mix.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace engine {

class AudioMixer {
 public:
  /// The name of the master level parameter, in decibels (default 0).
  static constexpr std::string_view kVolume = "Volume";
  /// Levels at or below this many decibels are silence.
  static constexpr float kSilenceDecibels = -80.0f;

  /// format: the layout clips must have; maxVoices: voices mixed at once (the oldest is
  /// dropped to make room).
  explicit AudioMixer(const AudioFormat& format, int maxVoices = 32);
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  const AudioFormat& Format() const { return format_; }

  /// Sets an exposed parameter by exact name; false (and nothing set) for unknown names.
  /// "Volume" takes decibels; non-finite values are refused.
  bool SetFloat(std::string_view name, float value);
  /// Reads an exposed parameter; false (and outValue untouched) for unknown names.
  bool GetFloat(std::string_view name, float& outValue) const;

  /// 10^(dB / 20), and exactly 0 at or below -80 dB.
  static float DecibelsToGain(float decibels);

  /// Plays clip once from its start at volume (linear, >= 0), overlapping whatever plays.
  /// It starts with the next mixed block. A clip of another format is refused with an
  /// error line. Main thread.
  void PlayOneShot(std::shared_ptr<const AudioClip> clip, float volume = 1.0f);
  /// Stops every voice at the next mixed block. Main thread.
  void StopAll();
  /// Voices queued or still playing as of the last mixed block. Main thread.
  int ActiveVoiceCount() const;
  /// Frees the clips of voices that finished. Main thread; PlayOneShot also does it.
  void ReleaseFinished();

  /// Writes frameCount frames of the mix to out (frameCount * channels floats). Audio
  /// thread, or any one thread when no device callback runs.
  void Mix(float* out, std::size_t frameCount);

 private:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    std::size_t position = 0;  // in frames
    float volume = 1.0f;
  };

  AudioFormat format_;
  std::size_t maxVoices_;
  std::atomic<float> volumeDecibels_{0.0f};
  std::atomic<float> gain_{1.0f};

  std::mutex handOverMutex_;
  std::vector<Voice> queued_;                              // main -> audio
  std::vector<std::shared_ptr<const AudioClip>> retired_;  // audio -> main
  bool stopRequested_ = false;

  std::vector<Voice> voices_;  // audio thread only
  std::atomic<int> playing_{0};
  std::atomic<int> queuedCount_{0};
};

}  // namespace engine
