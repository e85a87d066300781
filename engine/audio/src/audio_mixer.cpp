#include "engine/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/check.h"
#include "engine/core/log.h"

namespace engine {

AudioMixer::AudioMixer(const AudioFormat& format, int maxVoices)
    : format_(format), maxVoices_(static_cast<std::size_t>(std::max(maxVoices, 1))) {
  // Reserved up front so that Mix does not allocate (unless the main thread stops
  // releasing finished clips for a long while).
  voices_.reserve(maxVoices_);
  queued_.reserve(maxVoices_);
  retired_.reserve(maxVoices_ * 2);
}

float AudioMixer::DecibelsToGain(float decibels) {
  if (!(decibels > kSilenceDecibels)) return 0.0f;
  return std::pow(10.0f, decibels / 20.0f);
}

bool AudioMixer::SetFloat(std::string_view name, float value) {
  if (name != kVolume) return false;
  if (!ENGINE_CHECK(std::isfinite(value), "AudioMixer::SetFloat(): \"", name, "\" refuses a non-finite value"))
    return false;
  volumeDecibels_.store(value);
  gain_.store(DecibelsToGain(value));
  return true;
}

bool AudioMixer::GetFloat(std::string_view name, float& outValue) const {
  if (name != kVolume) return false;
  outValue = volumeDecibels_.load();
  return true;
}

void AudioMixer::PlayOneShot(std::shared_ptr<const AudioClip> clip, float volume) {
  ReleaseFinished();
  if (clip == nullptr) return;
  if (!ENGINE_CHECK(clip->Format() == format_, "AudioMixer::PlayOneShot(): clip '", clip->Name(), "' is ",
                    clip->Format().sampleRate, " Hz x ", clip->Format().channels, ", the mix ", format_.sampleRate,
                    " Hz x ", format_.channels, "; not played"))
    return;
  std::lock_guard lock(handOverMutex_);
  if (queued_.size() >= maxVoices_) queued_.erase(queued_.begin());
  queued_.push_back({std::move(clip), 0, std::max(volume, 0.0f)});
  queuedCount_.store(static_cast<int>(queued_.size()));
}

void AudioMixer::StopAll() {
  std::lock_guard lock(handOverMutex_);
  for (Voice& v : queued_) retired_.push_back(std::move(v.clip));
  queued_.clear();
  queuedCount_.store(0);
  stopRequested_ = true;
}

int AudioMixer::ActiveVoiceCount() const { return playing_.load() + queuedCount_.load(); }

void AudioMixer::ReleaseFinished() {
  std::vector<std::shared_ptr<const AudioClip>> done;
  {
    std::lock_guard lock(handOverMutex_);
    done.swap(retired_);
    retired_.reserve(maxVoices_ * 2);
  }
  // `done` is destroyed here, on the main thread, outside the lock.
}

void AudioMixer::Mix(float* out, std::size_t frameCount) {
  const std::size_t channels = static_cast<std::size_t>(format_.channels);
  std::fill(out, out + frameCount * channels, 0.0f);

  // Take queued voices and hand finished clips back, unless the main thread holds the
  // lock right now; then the hand-over waits for the next block.
  std::unique_lock lock(handOverMutex_, std::try_to_lock);
  if (lock.owns_lock()) {
    if (stopRequested_) {
      for (Voice& v : voices_) retired_.push_back(std::move(v.clip));
      voices_.clear();
      stopRequested_ = false;
    }
    for (Voice& v : queued_) {
      if (voices_.size() >= maxVoices_) {
        retired_.push_back(std::move(voices_.front().clip));
        voices_.erase(voices_.begin());
      }
      voices_.push_back(std::move(v));
    }
    queued_.clear();
    // Playing first, so that ActiveVoiceCount never reads a moment with neither.
    playing_.store(static_cast<int>(voices_.size()));
    queuedCount_.store(0);
  }

  for (Voice& v : voices_) {
    const std::vector<float>& src = v.clip->Samples();
    const std::size_t frames = std::min(frameCount, v.clip->FrameCount() - v.position);
    const float* in = src.data() + v.position * channels;
    for (std::size_t i = 0; i < frames * channels; ++i) out[i] += in[i] * v.volume;
    v.position += frames;
  }

  const float gain = gain_.load();
  for (std::size_t i = 0; i < frameCount * channels; ++i) out[i] = std::clamp(out[i] * gain, -1.0f, 1.0f);

  // Finished voices leave; their clips go back to the main thread when the lock is ours,
  // else they stay (silent, at their end) until a later block.
  if (lock.owns_lock()) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      if (voices_[i].position >= voices_[i].clip->FrameCount()) {
        retired_.push_back(std::move(voices_[i].clip));
        continue;
      }
      if (w != i) voices_[w] = std::move(voices_[i]);
      ++w;
    }
    voices_.resize(w);
  }
  playing_.store(static_cast<int>(voices_.size()));
}

}  // namespace engine
