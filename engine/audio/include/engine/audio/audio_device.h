#pragma once
// The audio output: a device output that pulls the mix from its own thread (the SDL one is
// engine/audio_sdl), or the null backend without one, whose mix a caller pulls (tests,
// headless runs).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/system.h"

namespace engine {

struct AudioDesc {
  /// What an output opener (engine::OpenSdlAudioOutput) opens.
  enum class Backend : std::uint8_t {
    Auto,  ///< SDL's audio device, else the null backend (with one warning line)
    Sdl,   ///< as Auto; the SDL driver can be chosen with SDL_AUDIODRIVER (dummy, ...)
    Null,  ///< no device; the mix is pulled with AudioDevice::Pull
  };
  Backend backend = Backend::Auto;
  /// The layout asked of the device; SDL may choose another rate or channel count, and
  /// the mix follows what the device gives.
  AudioFormat format{};
  /// Frames per device callback.
  int bufferFrames = 1024;
  int maxVoices = 32;
  /// Where resource paths are looked up (clips are under <root>/assets): the root of the
  /// program's engine::Resources, handed down. Empty: LoadClip refuses with an error line.
  std::filesystem::path resourceRoot;
};

/// A device that plays the mix: opened (paused) with the layout it granted, it pulls frames
/// from the mixer on its own thread once started, and stops before it is destroyed.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  /// The layout the device granted; the mix follows it.
  virtual AudioFormat Format() const = 0;
  /// "sdl:<driver>", ...
  virtual std::string BackendName() const = 0;
  /// Starts pulling from mixer, which outlives the output.
  virtual void Start(AudioMixer& mixer) = 0;
};

class AudioDevice {
 public:
  /// The mix on output, or the null backend when output is null. Never fails.
  static std::unique_ptr<AudioDevice> Create(const AudioDesc& desc = {}, std::unique_ptr<AudioOutput> output = nullptr);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  AudioMixer& Mixer() { return *mixer_; }
  /// Shared, for sources and services that keep the mix.
  const std::shared_ptr<AudioMixer>& SharedMixer() const { return mixer_; }
  const AudioFormat& Format() const { return mixer_->Format(); }
  bool IsNull() const { return output_ == nullptr; }
  /// "null" or "sdl:<driver>".
  const std::string& BackendName() const { return backendName_; }

  /// The clip at resource path "Audio/click" (file <root>/assets/Audio/click.wav),
  /// converted to the mix's layout and cached by path. Null, with an error line, when
  /// the path is malformed (absolute, "..", empty parts) or the file does not load.
  std::shared_ptr<const AudioClip> LoadClip(std::string_view resourcePath);

  /// Null backend only: mixes and returns the next frameCount frames (interleaved).
  /// On a real device the callback owns the mix and this returns nothing.
  std::vector<float> Pull(std::size_t frameCount);

 private:
  AudioDevice(const AudioDesc& desc, std::unique_ptr<AudioOutput> output);

  std::shared_ptr<AudioMixer> mixer_;
  // After the mixer, so that the output stops pulling before the mixer goes.
  std::unique_ptr<AudioOutput> output_;
  std::string backendName_ = "null";
  std::filesystem::path resourceRoot_;
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
};

/// The runtime's audio: owns the device and frees finished voices' clips once a frame.
class AudioSystem final : public FrameSystem {
 public:
  explicit AudioSystem(const AudioDesc& desc = {}, std::unique_ptr<AudioOutput> output = nullptr)
      : device_(AudioDevice::Create(desc, std::move(output))) {}
  /// The runtime's audio system, added on first use with default settings and the root of
  /// the runtime's engine::Resources (when it has one).
  static AudioSystem& Of(Runtime& runtime);

  AudioDevice& Device() { return *device_; }
  AudioMixer& Mixer() { return device_->Mixer(); }
  void OnFrameEnd(Runtime&) override { device_->Mixer().ReleaseFinished(); }

 private:
  std::unique_ptr<AudioDevice> device_;
};

}  // namespace engine
