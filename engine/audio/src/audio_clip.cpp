#include "engine/audio/audio_clip.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"

namespace engine {

std::shared_ptr<const AudioClip> AudioClip::FromSamples(std::string name, const AudioFormat& format,
                                                        std::vector<float> samples) {
  if (format.channels <= 0 || format.sampleRate <= 0 || samples.size() % static_cast<std::size_t>(format.channels) != 0)
    return nullptr;
  return std::shared_ptr<const AudioClip>(new AudioClip(std::move(name), format, std::move(samples)));
}

std::shared_ptr<const AudioClip> AudioClip::LoadWav(const std::filesystem::path& file, const AudioFormat& format) {
  const std::string path = file.string();
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV(path.c_str(), &spec, &data, &length) == nullptr) {
    Log::Error(Str("AudioClip::LoadWav(): cannot read '", path, "': ", SDL_GetError()));
    return nullptr;
  }

  // SDL_AudioCVT, not SDL_AudioStream: the stream of SDL 2.26 loses about a thousand
  // frames at the end when it upsamples a whole clip put in one piece.
  SDL_AudioCVT cvt{};
  const int needed = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS,
                                       static_cast<Uint8>(format.channels), format.sampleRate);
  std::vector<float> samples;
  bool ok = needed >= 0;
  if (ok) {
    std::vector<Uint8> work(static_cast<std::size_t>(length) * static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
    std::copy(data, data + length, work.begin());
    int converted = static_cast<int>(length);
    if (needed > 0) {
      cvt.buf = work.data();
      cvt.len = static_cast<int>(length);
      ok = SDL_ConvertAudio(&cvt) == 0;
      converted = cvt.len_cvt;
    }
    if (ok) {
      samples.resize(static_cast<std::size_t>(converted) / sizeof(float));
      std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
    }
  }
  if (!ok) Log::Error(Str("AudioClip::LoadWav(): cannot convert '", path, "': ", SDL_GetError()));
  SDL_FreeWAV(data);
  if (!ok) return nullptr;

  const std::size_t whole = samples.size() - samples.size() % static_cast<std::size_t>(format.channels);
  samples.resize(whole);
  return FromSamples(file.stem().string(), format, std::move(samples));
}

}  // namespace engine
