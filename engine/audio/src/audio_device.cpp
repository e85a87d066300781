// The mix on an output, or the null backend.
#include "engine/audio/audio_device.h"

#include <algorithm>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/platform/resources.h"

namespace engine {
namespace {

// "Audio/click" -> "Audio/click.wav" under assets/, refusing anything that could leave
// the assets folder.
bool ResourceFile(std::string_view resourcePath, std::filesystem::path& outRelative) {
  if (resourcePath.empty() || resourcePath.front() == '/') return false;
  std::filesystem::path p;
  std::size_t start = 0;
  // <= rather than <, so that a trailing slash yields an empty last part and is refused: for
  // "Audio/" start reaches 6, the size, and part is empty.
  while (start <= resourcePath.size()) {
    const std::size_t slash = std::min(resourcePath.find('/', start), resourcePath.size());
    const std::string_view part = resourcePath.substr(start, slash - start);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
      return false;
    p /= std::string(part);
    start = slash + 1;
  }
  // += extends the last part without a separator; /= would make .wav a path part of its own.
  p += ".wav";
  outRelative = std::filesystem::path("assets") / p;
  return true;
}

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::Create(const AudioDesc& desc, std::unique_ptr<AudioOutput> output) {
  return std::unique_ptr<AudioDevice>(new AudioDevice(desc, std::move(output)));
}

AudioDevice::AudioDevice(const AudioDesc& desc, std::unique_ptr<AudioOutput> output)
    : resourceRoot_(desc.resourceRoot) {
  if (output != nullptr) {
    // The output opened paused, so it cannot pull before the mixer for its layout exists.
    mixer_ = std::make_shared<AudioMixer>(output->Format(), desc.maxVoices);
    backendName_ = output->BackendName();
    output_ = std::move(output);
    output_->Start(*mixer_);
  } else {
    mixer_ = std::make_shared<AudioMixer>(desc.format, desc.maxVoices);
  }
}

// The output goes first: its thread may be inside Mix until it closes, so the mixer must still
// exist.
AudioDevice::~AudioDevice() { output_.reset(); }

std::shared_ptr<const AudioClip> AudioDevice::LoadClip(std::string_view resourcePath) {
  // Repeated loads of a path share one clip. Failures are not stored, so a later call tries the
  // file again.
  if (auto it = clips_.find(resourcePath); it != clips_.end()) return it->second;
  std::filesystem::path relative;
  if (!ENGINE_CHECK(ResourceFile(resourcePath, relative), "AudioDevice::LoadClip(): '", resourcePath,
                    "' is not a resource path"))
    return nullptr;
  if (!ENGINE_CHECK(!resourceRoot_.empty(), "AudioDevice::LoadClip(): no resource root was given for '",
                    resourcePath, "' (AudioDesc::resourceRoot)"))
    return nullptr;
  // Converted to the mix's format on load, since AudioMixer::PlayOneShot refuses a clip in
  // another.
  auto clip = AudioClip::LoadWav(resourceRoot_ / relative, Format());
  if (clip != nullptr) clips_.emplace(std::string(resourcePath), clip);
  return clip;
}

std::vector<float> AudioDevice::Pull(std::size_t frameCount) {
  // With an output, its own thread advances the voices; mixing here too would take frames away
  // from it.
  if (!IsNull()) return {};
  std::vector<float> out(frameCount * static_cast<std::size_t>(Format().channels));
  mixer_->Mix(out.data(), frameCount);
  // Mix parks finished clips instead of freeing them; without this they would wait for the next
  // PlayOneShot.
  mixer_->ReleaseFinished();
  return out;
}

AudioSystem& AudioSystem::Of(Runtime& runtime) {
  // An AudioSystem already in the runtime is returned as it is; the desc below matters just for
  // one created here.
  if (AudioSystem* s = runtime.FindSystem<AudioSystem>()) return *s;
  AudioDesc desc;
  if (const Resources* resources = runtime.Services().Find<Resources>()) desc.resourceRoot = resources->Root();
  return runtime.AddSystem(std::make_unique<AudioSystem>(desc));
}

}  // namespace engine
