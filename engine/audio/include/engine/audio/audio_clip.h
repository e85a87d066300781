#pragma once
// Audio clips: whole sounds decoded into the mix's sample layout (32-bit float,
// interleaved channels) when loaded, so that mixing is a plain sum.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// The mix's sample layout: float samples, `channels` interleaved, at `sampleRate` Hz.
struct AudioFormat {
  int sampleRate = 44100;
  int channels = 2;
  bool operator==(const AudioFormat&) const = default;
};

/// An immutable decoded sound; shared by the sources and voices that play it.
class AudioClip {
 public:
  /// Decodes a WAV file (PCM of 8, 16, 24 or 32 bits, or 32- or 64-bit float, plain or
  /// extensible) and converts it to format: channels are averaged down to mono or the first
  /// ones are kept, a mono source fills every channel, and the rate is changed by linear
  /// interpolation. On failure returns null and logs one error line naming the file.
  static std::shared_ptr<const AudioClip> LoadWav(const std::filesystem::path& file, const AudioFormat& format);
  /// As LoadWav, from the bytes of a WAV file; name names it in the error line and the clip.
  static std::shared_ptr<const AudioClip> DecodeWav(std::span<const std::uint8_t> bytes, std::string name,
                                                    const AudioFormat& format);
  /// A clip of samples already in format (interleaved; the count must be a multiple of
  /// the channel count, else null).
  static std::shared_ptr<const AudioClip> FromSamples(std::string name, const AudioFormat& format,
                                                      std::vector<float> samples);

  const std::string& Name() const { return name_; }
  const AudioFormat& Format() const { return format_; }
  std::size_t FrameCount() const { return samples_.size() / static_cast<std::size_t>(format_.channels); }
  float LengthSeconds() const { return static_cast<float>(FrameCount()) / static_cast<float>(format_.sampleRate); }
  const std::vector<float>& Samples() const { return samples_; }

 private:
  static std::shared_ptr<const AudioClip> Decode(std::span<const std::uint8_t> bytes, std::string_view shownAs,
                                                 std::string name, const AudioFormat& format);
  AudioClip(std::string name, const AudioFormat& format, std::vector<float> samples)
      : name_(std::move(name)), format_(format), samples_(std::move(samples)) {}
  std::string name_;
  AudioFormat format_;
  std::vector<float> samples_;
};

}  // namespace engine
