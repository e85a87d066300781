/*
 * Opens an SDL playback device that pulls float frames from an AudioMixer. SDL holds the address
 * of a heap-allocated Feed, which SdlAudioOutput owns. The device opens paused, AudioDevice builds
 * a mixer for the granted format, and Start stores it in the feed and unpauses. When SDL has no
 * audio the caller gets null, and AudioDevice then runs without an output.
 */
#include "engine/audio_sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "engine/core/log.h"

namespace engine {
namespace {

// What SDL's callback reads: made before the device opens (SDL takes its address then) and
// given the mixer by Start, while the device is still paused.
struct Feed {
  AudioMixer* mixer = nullptr;
  int channels = 1;

  static void Callback(void* user, Uint8* stream, int length) {
    auto* feed = static_cast<Feed*>(user);
    if (feed->mixer == nullptr) {
      std::fill_n(stream, length, Uint8{0});
      return;
    }
    // length is in bytes: 4096 of stereo floats are 4096 / 8 = 512 frames.
    const int bytesPerFrame = static_cast<int>(sizeof(float)) * feed->channels;
    feed->mixer->Mix(reinterpret_cast<float*>(stream), static_cast<std::size_t>(length / bytesPerFrame));
  }
};

class SdlAudioOutput final : public AudioOutput {
 public:
  SdlAudioOutput(std::unique_ptr<Feed> feed, SDL_AudioDeviceID id, const SDL_AudioSpec& granted)
      : feed_(std::move(feed)), id_(id), format_{granted.freq, granted.channels} {
    feed_->channels = format_.channels;
    const char* driver = SDL_GetCurrentAudioDriver();
    name_ = Str("sdl:", driver != nullptr ? driver : "?");
  }
  ~SdlAudioOutput() override {
    // Closing ends the callbacks before feed_, a member, is destroyed; then the subsystem
    // reference taken in OpenSdlAudioOutput is given back.
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  AudioFormat Format() const override { return format_; }
  std::string BackendName() const override { return name_; }
  void Start(AudioMixer& mixer) override {
    feed_->mixer = &mixer;
    SDL_PauseAudioDevice(id_, 0);
  }

 private:
  std::unique_ptr<Feed> feed_;
  SDL_AudioDeviceID id_;
  AudioFormat format_;
  std::string name_;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenSdlAudioOutput(const AudioDesc& desc) {
  if (desc.backend == AudioDesc::Backend::Null) return nullptr;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(Str("AudioDevice: no SDL audio (", SDL_GetError(), "); using the null backend"));
    return nullptr;
  }
  auto feed = std::make_unique<Feed>();
  SDL_AudioSpec want{};
  want.freq = desc.format.sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(desc.format.channels);
  want.samples = static_cast<Uint16>(std::clamp(desc.bufferFrames, 64, 8192));
  want.callback = Feed::Callback;
  // The Feed stays at this address when the unique_ptr is moved into SdlAudioOutput below.
  want.userdata = feed.get();
  // SDL may grant another rate or channel count, so what counts afterwards is have, not want. The
  // sample type is not left open, so the callback gets floats.
  SDL_AudioSpec have{};
  // The device opens paused: the callback runs only after Start.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (id == 0) {
    Log::Warning(Str("AudioDevice: cannot open an SDL audio device (", SDL_GetError(), "); using the null backend"));
    // Balances the SDL_InitSubSystem above, as no SdlAudioOutput exists to do it.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlAudioOutput>(std::move(feed), id, have);
}

std::unique_ptr<AudioDevice> CreateSdlAudioDevice(const AudioDesc& desc) {
  return AudioDevice::Create(desc, OpenSdlAudioOutput(desc));
}

}  // namespace engine
