/*
 * Turns WAV bytes into clips of float samples already in the caller's channel count and sample
 * rate, so that a mixer can add them without converting. LoadWav and DecodeWav both go through
 * Decode, which has ParseWav locate and vet the format and the sample bytes, decodes them to
 * floats, maps the channels, resamples and hands the result to FromSamples. Refused input gives
 * null; on the WAV paths the reason is logged as well.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "engine/core/log.h"

namespace engine {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Assembled byte by byte, so neither the alignment of p nor the host's byte order matters: 44 AC
// 00 00 gives 44100. The caller guarantees 4 readable bytes.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8U) |
         (static_cast<std::uint32_t>(p[2]) << 16U) | (static_cast<std::uint32_t>(p[3]) << 24U);
}
std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8U));
}

// What ParseWav found. bits is the size of one sample of one channel; data points into the parsed
// buffer, which must outlive it.
struct WavData {
  std::uint16_t encoding = 0;
  int channels = 0;
  int sampleRate = 0;
  int bits = 0;
  std::span<const std::uint8_t> data;
};

// The fmt and data chunks of a RIFF WAVE file, or the reason it is not one we read.
std::optional<WavData> ParseWav(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return std::nullopt;
  }
  WavData wav;
  bool haveFormat = false, haveData = false;
  std::size_t at = 12;
  // The two chunks may come in either order, and others are stepped over. The bound guarantees a
  // readable 8-byte header and keeps bytes.size() - body from wrapping below zero.
  while (at + 8 <= bytes.size() && !(haveFormat && haveData)) {
    const std::uint8_t* chunk = bytes.data() + at;
    const std::size_t size = U32(chunk + 4);
    const std::size_t body = at + 8;
    // A data chunk cut short (a file still being written) keeps what is there.
    const std::size_t available = std::min(size, bytes.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (available < 16) {
        error = "its fmt chunk is too short";
        return std::nullopt;
      }
      const std::uint8_t* f = bytes.data() + body;
      wav.encoding = U16(f);
      wav.channels = U16(f + 2);
      wav.sampleRate = static_cast<int>(U32(f + 4));
      wav.bits = U16(f + 14);
      if (wav.encoding == kFormatExtensible) {
        if (available < 40) {
          error = "its extensible fmt chunk is too short";
          return std::nullopt;
        }
        wav.encoding = U16(f + 24);  // the first two bytes of the sub-format GUID
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      wav.data = bytes.subspan(body, available);
      haveData = true;
    }
    // Uses the declared size, not the clipped one, so a chunk cut short ends the loop. A size of 5
    // moves on by 8 + 5 + 1 = 14 bytes.
    at = body + size + (size & 1U);  // chunks are padded to even sizes
  }
  if (!haveFormat || !haveData) {
    error = haveFormat ? "it has no data chunk" : "it has no fmt chunk";
    return std::nullopt;
  }
  // DecodeSample relies on this list, as its default case takes any other PCM width for 32 bits;
  // Decode needs bits / 8 to be above 0.
  const bool pcm = wav.encoding == kFormatPcm && (wav.bits == 8 || wav.bits == 16 || wav.bits == 24 || wav.bits == 32);
  const bool flt = wav.encoding == kFormatFloat && (wav.bits == 32 || wav.bits == 64);
  if (!pcm && !flt) {
    error = Str("encoding ", wav.encoding, " with ", wav.bits, " bits is not supported");
    return std::nullopt;
  }
  // Zero channels would make Decode divide by a frame size of 0. A rate of 2^31 or more has turned
  // negative by now and is refused here too.
  if (wav.channels <= 0 || wav.sampleRate <= 0) {
    error = Str("it declares ", wav.channels, " channels at ", wav.sampleRate, " Hz");
    return std::nullopt;
  }
  return wav;
}

float DecodeSample(const WavData& wav, const std::uint8_t* p) {
  if (wav.encoding == kFormatFloat) {
    // memcpy because p may be unaligned for a float or double. Values beyond -1..1 pass through
    // unchanged.
    if (wav.bits == 32) {
      float v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    double v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<float>(v);
  }
  switch (wav.bits) {
    case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;  // 8-bit WAV is unsigned
    // Dividing by 2^15 maps -32768 to -1 and 32767 to just under 1; the other integer widths scale
    // alike.
    case 16: return static_cast<float>(static_cast<std::int16_t>(U16(p))) / 32768.0f;
    case 24: {
      const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8U) |
                              (static_cast<std::uint32_t>(p[2]) << 16U);
      // The shift up puts bit 23 into the sign bit and the shift back copies it down: bytes 00 00
      // 80 give 0x800000, then -8388608, then -1.0.
      const auto s = static_cast<std::int32_t>(u << 8U) >> 8;  // sign-extend
      return static_cast<float>(s) / 8388608.0f;
    }
    default: return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(U32(p))) / 2147483648.0);
  }
}

// Interleaved frames of `from` channels into `to` channels.
std::vector<float> MapChannels(const std::vector<float>& in, int from, int to) {
  if (from == to) return in;
  const std::size_t frames = in.size() / static_cast<std::size_t>(from);
  std::vector<float> out(frames * static_cast<std::size_t>(to));
  for (std::size_t f = 0; f < frames; ++f) {
    const float* src = &in[f * static_cast<std::size_t>(from)];
    float* dst = &out[f * static_cast<std::size_t>(to)];
    // Down to mono is the average, so 0.5 and 0.25 give 0.375 and the result stays within the
    // range of the inputs.
    if (to == 1) {
      float sum = 0.0f;
      for (int c = 0; c < from; ++c) sum += src[c];
      dst[0] = sum / static_cast<float>(from);
    } else if (from == 1) {
      std::fill_n(dst, to, src[0]);
    } else {
      // Source channels beyond the target's are dropped, not mixed in (6 to 2 keeps 0 and 1);
      // target channels with no source are silent.
      for (int c = 0; c < to; ++c) dst[c] = c < from ? src[c] : 0.0f;
    }
  }
  return out;
}

// Linear interpolation from one rate to another; the length scales with the rates.
std::vector<float> Resample(const std::vector<float>& in, int channels, int fromRate, int toRate) {
  if (fromRate == toRate || in.empty()) return in;
  const std::size_t ch = static_cast<std::size_t>(channels);
  const std::size_t inFrames = in.size() / ch;
  const auto outFrames = static_cast<std::size_t>(
      std::llround(static_cast<double>(inFrames) * static_cast<double>(toRate) / static_cast<double>(fromRate)));
  std::vector<float> out(outFrames * ch);
  const double step = static_cast<double>(fromRate) / static_cast<double>(toRate);
  for (std::size_t f = 0; f < outFrames; ++f) {
    const double pos = static_cast<double>(f) * step;
    // 3 frames from 22050 to 44100 Hz become 6, at a step of 0.5. Frame 3 is at 1.5, halfway
    // between inputs 1 and 2; frame 5 is at 2.5, where i0 and i1 are both 2, so the last value is
    // held.
    const std::size_t i0 = std::min(static_cast<std::size_t>(pos), inFrames - 1);
    const std::size_t i1 = std::min(i0 + 1, inFrames - 1);
    const auto t = static_cast<float>(pos - static_cast<double>(i0));
    for (std::size_t c = 0; c < ch; ++c) out[f * ch + c] = in[i0 * ch + c] + (in[i1 * ch + c] - in[i0 * ch + c]) * t;
  }
  return out;
}

}  // namespace

std::shared_ptr<const AudioClip> AudioClip::FromSamples(std::string name, const AudioFormat& format,
                                                        std::vector<float> samples) {
  // Empty samples are accepted and give a clip of no frames; a count that does not fill whole
  // frames is refused.
  if (format.channels <= 0 || format.sampleRate <= 0 || samples.size() % static_cast<std::size_t>(format.channels) != 0)
    return nullptr;
  return std::shared_ptr<const AudioClip>(new AudioClip(std::move(name), format, std::move(samples)));
}

std::shared_ptr<const AudioClip> AudioClip::DecodeWav(std::span<const std::uint8_t> bytes, std::string name,
                                                      const AudioFormat& format) {
  return Decode(bytes, name, std::move(name), format);
}

std::shared_ptr<const AudioClip> AudioClip::Decode(std::span<const std::uint8_t> bytes, std::string_view shownAs,
                                                   std::string name, const AudioFormat& format) {
  std::string error;
  const std::optional<WavData> wav = ParseWav(bytes, error);
  if (!wav) {
    Log::Error(Str("AudioClip::LoadWav(): cannot read '", shownAs, "': ", error));
    return nullptr;
  }
  if (format.channels <= 0 || format.sampleRate <= 0) {
    Log::Error(Str("AudioClip::LoadWav(): cannot convert '", shownAs, "' to ", format.channels, " channels at ",
                   format.sampleRate, " Hz"));
    return nullptr;
  }
  const std::size_t bytesPerSample = static_cast<std::size_t>(wav->bits / 8);
  const std::size_t frameBytes = bytesPerSample * static_cast<std::size_t>(wav->channels);
  // A trailing partial frame is dropped: 1002 bytes of 16-bit stereo, 4 bytes a frame, are 250
  // frames.
  const std::size_t frames = wav->data.size() / frameBytes;
  std::vector<float> samples(frames * static_cast<std::size_t>(wav->channels));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = DecodeSample(*wav, wav->data.data() + i * bytesPerSample);
  // Channels first, because Resample is told format.channels and must get frames of that layout.
  samples = MapChannels(samples, wav->channels, format.channels);
  samples = Resample(samples, format.channels, wav->sampleRate, format.sampleRate);
  return FromSamples(std::move(name), format, std::move(samples));
}

std::shared_ptr<const AudioClip> AudioClip::LoadWav(const std::filesystem::path& file, const AudioFormat& format) {
  const std::string path = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Log::Error(Str("AudioClip::LoadWav(): cannot read '", path, "': cannot open the file"));
    return nullptr;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The clip is named after the file without folder or extension: Audio/click.wav becomes click.
  return Decode(bytes, path, file.stem().string(), format);
}

}  // namespace engine
