// The SDL audio device and the null backend.
#include "engine/audio/audio_device.h"

#include <SDL.h>

#include <cstdlib>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/platform/resources.h"

namespace engine {
namespace {

}  // namespace

void AudioDevice::MixCallback(void* user, Uint8* stream, int length) {
  AudioMixer& mixer = *static_cast<AudioDevice*>(user)->mixer_;
  const int bytesPerFrame = static_cast<int>(sizeof(float)) * mixer.Format().channels;
  mixer.Mix(reinterpret_cast<float*>(stream), static_cast<std::size_t>(length / bytesPerFrame));
}

namespace {

// "Audio/click" -> "Audio/click.wav" under assets/, refusing anything that could leave
// the assets folder.
bool ResourceFile(std::string_view resourcePath, std::filesystem::path& outRelative) {
  if (resourcePath.empty() || resourcePath.front() == '/') return false;
  std::filesystem::path p;
  std::size_t start = 0;
  while (start <= resourcePath.size()) {
    const std::size_t slash = std::min(resourcePath.find('/', start), resourcePath.size());
    const std::string_view part = resourcePath.substr(start, slash - start);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
      return false;
    p /= std::string(part);
    start = slash + 1;
  }
  p += ".wav";
  outRelative = std::filesystem::path("assets") / p;
  return true;
}

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::Create(const AudioDesc& desc) {
  return std::unique_ptr<AudioDevice>(new AudioDevice(desc));
}

AudioDevice::AudioDevice(const AudioDesc& desc) {
  resourceRoot_ = desc.resourceRoot;
  if (desc.backend != AudioDesc::Backend::Null) OpenSdl(desc);
  if (mixer_ == nullptr) mixer_ = std::make_shared<AudioMixer>(desc.format, desc.maxVoices);
}

void AudioDevice::OpenSdl(const AudioDesc& desc) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(Str("AudioDevice: no SDL audio (", SDL_GetError(), "); using the null backend"));
    return;
  }
  sdlAudioInit_ = true;

  SDL_AudioSpec want{};
  want.freq = desc.format.sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(desc.format.channels);
  want.samples = static_cast<Uint16>(std::clamp(desc.bufferFrames, 64, 8192));
  want.callback = MixCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (id == 0) {
    Log::Warning(Str("AudioDevice: cannot open an SDL audio device (", SDL_GetError(), "); using the null backend"));
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudioInit_ = false;
    return;
  }
  // A device opens paused, so the callback cannot run before the mixer for the granted
  // layout exists.
  sdlDevice_ = id;
  mixer_ = std::make_shared<AudioMixer>(AudioFormat{have.freq, have.channels}, desc.maxVoices);
  const char* driver = SDL_GetCurrentAudioDriver();
  backendName_ = Str("sdl:", driver != nullptr ? driver : "?");
  SDL_PauseAudioDevice(sdlDevice_, 0);
}

AudioDevice::~AudioDevice() {
  if (sdlDevice_ != 0) SDL_CloseAudioDevice(sdlDevice_);
  if (sdlAudioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<const AudioClip> AudioDevice::LoadClip(std::string_view resourcePath) {
  if (auto it = clips_.find(resourcePath); it != clips_.end()) return it->second;
  std::filesystem::path relative;
  if (!ResourceFile(resourcePath, relative)) {
    Log::Error(Str("AudioDevice::LoadClip(): '", resourcePath, "' is not a resource path"));
    return nullptr;
  }
  if (!ENGINE_CHECK(!resourceRoot_.empty(), "AudioDevice::LoadClip(): no resource root was given for '",
                    resourcePath, "' (AudioDesc::resourceRoot)"))
    return nullptr;
  auto clip = AudioClip::LoadWav(resourceRoot_ / relative, Format());
  if (clip != nullptr) clips_.emplace(std::string(resourcePath), clip);
  return clip;
}

std::vector<float> AudioDevice::Pull(std::size_t frameCount) {
  if (!IsNull()) return {};
  std::vector<float> out(frameCount * static_cast<std::size_t>(Format().channels));
  mixer_->Mix(out.data(), frameCount);
  mixer_->ReleaseFinished();
  return out;
}

AudioSystem& AudioSystem::Of(Runtime& runtime) {
  if (AudioSystem* s = runtime.FindSystem<AudioSystem>()) return *s;
  AudioDesc desc;
  if (const Resources* resources = runtime.Services().Find<Resources>()) desc.resourceRoot = resources->Root();
  return runtime.AddSystem(std::make_unique<AudioSystem>(desc));
}

}  // namespace engine
