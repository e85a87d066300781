#pragma once
// The audio output: an SDL audio device that pulls the mix from its callback thread, or
// a null backend without a device, whose mix a caller pulls (tests, headless runs).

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

class AudioDevice {
 public:
  /// Opens the backend desc asks for. Never fails: without a device the null backend runs.
  static std::unique_ptr<AudioDevice> Create(const AudioDesc& desc = {});
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  AudioMixer& Mixer() { return *mixer_; }
  /// Shared, for sources and services that keep the mix.
  const std::shared_ptr<AudioMixer>& SharedMixer() const { return mixer_; }
  const AudioFormat& Format() const { return mixer_->Format(); }
  bool IsNull() const { return sdlDevice_ == 0; }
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
  explicit AudioDevice(const AudioDesc& desc);
  void OpenSdl(const AudioDesc& desc);
  static void MixCallback(void* user, std::uint8_t* stream, int length);

  std::shared_ptr<AudioMixer> mixer_;
  std::uint32_t sdlDevice_ = 0;
  bool sdlAudioInit_ = false;
  std::string backendName_ = "null";
  std::filesystem::path resourceRoot_;
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
};

/// The runtime's audio: owns the device and frees finished voices' clips once a frame.
class AudioSystem final : public FrameSystem {
 public:
  explicit AudioSystem(const AudioDesc& desc = {}) : device_(AudioDevice::Create(desc)) {}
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
