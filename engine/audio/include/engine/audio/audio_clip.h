#pragma once
// Audio clips: whole sounds decoded into the mix's sample layout (32-bit float,
// interleaved channels) when loaded, so that mixing is a plain sum.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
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
  /// Decodes a WAV file (any layout SDL reads) and converts it to format. On failure
  /// returns null and logs one error line naming the file.
  static std::shared_ptr<const AudioClip> LoadWav(const std::filesystem::path& file, const AudioFormat& format);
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
  AudioClip(std::string name, const AudioFormat& format, std::vector<float> samples)
      : name_(std::move(name)), format_(format), samples_(std::move(samples)) {}
  std::string name_;
  AudioFormat format_;
  std::vector<float> samples_;
};

}  // namespace engine
