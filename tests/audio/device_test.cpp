/*
 * Checks loading of sound clips and their playback through an AudioSource, using null-backend
 * devices whose output is fetched with Pull. The clip tests load the shipped sounds by path and
 * look at level, length, conversion to the device's format, caching and refused paths. The
 * component tests put an AudioSource into a Runtime, once with an AudioSystem to play into and
 * once without.
 */
#include "engine/audio/audio_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "engine/audio/audio_source.h"
#include "engine/core/runtime.h"

namespace engine {
namespace {

// Paths are relative to the resource root and carry no file extension.
const char* const kSounds[] = {"Audio/click", "Audio/pop", "Audio/whoosh", "Audio/sparkle", "Audio/pour"};

std::unique_ptr<AudioDevice> NullDevice(const AudioFormat& format) {
  return AudioDevice::Create({.backend = AudioDesc::Backend::Null, .format = format, .resourceRoot = MINIVA_RESOURCE_ROOT});
}

TEST(AudioClips, ShippedSoundsLoadShortAudibleAndUnclipped) {
  auto device = NullDevice({22050, 1});
  for (const char* path : kSounds) {
    SCOPED_TRACE(path);
    const auto clip = device->LoadClip(path);
    ASSERT_NE(clip, nullptr);
    float peak = 0.0f;
    double sum = 0.0;
    for (float s : clip->Samples()) {
      peak = std::max(peak, std::fabs(s));
      sum += s;
    }
    EXPECT_GT(clip->LengthSeconds(), 0.02f);
    EXPECT_LT(clip->LengthSeconds(), 1.5f);
    // The lower bound catches a file that decodes to near silence.
    EXPECT_GT(peak, 0.2f);
    EXPECT_LE(peak, 0.7f);  // soft: headroom left for overlapping sounds
    EXPECT_LT(std::fabs(sum / static_cast<double>(clip->Samples().size())), 0.02);  // no DC offset
    // Starts and ends quietly, so playing it never clicks.
    EXPECT_LT(std::fabs(clip->Samples().front()), 0.01f);
    EXPECT_LT(std::fabs(clip->Samples().back()), 0.01f);
  }
}

TEST(AudioClips, AreConvertedToTheMixLayoutAndCachedByPath) {
  auto mono = NullDevice({22050, 1});
  auto stereo = NullDevice({48000, 2});
  const auto a = mono->LoadClip("Audio/pop");
  const auto b = stereo->LoadClip("Audio/pop");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Format(), (AudioFormat{48000, 2}));
  // The sample counts differ with rate and channels, so the lengths are compared in seconds, with
  // 5 ms allowed for rounding in the conversion.
  EXPECT_NEAR(b->LengthSeconds(), a->LengthSeconds(), 0.005f);
  // Compares the pointers: a second load of the same path returns the same clip, not an equal
  // copy.
  EXPECT_EQ(stereo->LoadClip("Audio/pop"), b);
  // Both channels carry the mono source.
  for (std::size_t i = 0; i + 1 < b->Samples().size(); i += 2) ASSERT_EQ(b->Samples()[i], b->Samples()[i + 1]);
}

TEST(AudioClips, BadPathsAndMissingFilesFailWithALineNamingThem) {
  auto device = NullDevice({22050, 1});
  // Only the first path is well formed and simply has no file. The others are refused for their
  // form: a parent step, an absolute path, an empty segment, an empty path and a dot segment.
  for (const char* path : {"Audio/nothing-here", "../assets/Audio/click", "/etc/passwd", "Audio//click", "", "Audio/./click"}) {
    SCOPED_TRACE(path);
    // Created anew for each path, so the count below is exactly one line per failure.
    LogCapture logs;
    EXPECT_EQ(device->LoadClip(path), nullptr);
    ASSERT_EQ(logs.Count(LogLevel::Error), 1);
    const std::string line = logs.Records().front().message;
    // An empty string is found in any text, so for the empty path the check looks for the quotes
    // around it instead.
    EXPECT_NE(line.find(std::string(path).empty() ? "''" : path), std::string::npos) << line;
  }
}

TEST(AudioSourceComponent, PlaysOverlappingOneShotsIntoTheRuntimesMix) {
  Runtime rt;
  AudioSystem& audio =
      rt.AddSystem(std::make_unique<AudioSystem>(AudioDesc{.backend = AudioDesc::Backend::Null, .format = {22050, 1}}));
  EXPECT_EQ(&AudioSystem::Of(rt), &audio);
  AudioSource& source = rt.CreateObject("sfx").AddComponent<AudioSource>();
  source.settings.volume = 0.5f;
  const auto clip = AudioClip::FromSamples("dc", {22050, 1}, std::vector<float>(20, 0.4f));
  source.PlayOneShot(clip);
  source.PlayOneShot(clip, 2.0f);
  // A null clip is ignored and adds nothing to the sum below.
  source.PlayOneShot(nullptr);
  const std::vector<float> out = audio.Device().Pull(20);
  // Each shot is the sample times the source volume times its own scale: 0.4 * 0.5 * 1 + 0.4 * 0.5
  // * 2 = 0.6, which stays below the clamp at 1.
  for (float s : out) ASSERT_FLOAT_EQ(s, 0.4f * 0.5f + 0.4f * 1.0f);
}

TEST(AudioSourceComponent, WithoutAnyMixItPlaysNothing) {
  Runtime rt;
  AudioSource& source = rt.CreateObject("sfx").AddComponent<AudioSource>();
  // Output() is null as long as the runtime has no audio system and none was set. PlayOneShot has
  // to cope with that, and SetOutput can supply a mixer later.
  EXPECT_EQ(source.Output(), nullptr);
  source.PlayOneShot(AudioClip::FromSamples("dc", {22050, 1}, {0.5f}));
  auto device = NullDevice({22050, 1});
  source.SetOutput(device->SharedMixer());
  EXPECT_EQ(source.Output(), device->SharedMixer());
}

}  // namespace
}  // namespace engine
