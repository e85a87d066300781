/*
 * Checks the mixer's arithmetic sample by sample: gain, summing, clamping, the voice limit and
 * stopping. Tests queue clips of known samples with PlayOneShot and then Pull a number of frames,
 * which mixes them on the calling thread. Voices keep their position between pulls, so a clip can
 * be spread over several blocks. The last test calls Mix from a second thread while the main
 * thread keeps queuing.
 */
#include "engine/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/core/log.h"

namespace engine {
namespace {

constexpr AudioFormat kMono{22050, 1};

// Makes a clip that holds one constant level, so the expected mix is a plain sum of levels.
// Samples are interleaved, hence frames times channels values.
std::shared_ptr<const AudioClip> Dc(float level, std::size_t frames, const AudioFormat& f = kMono) {
  return AudioClip::FromSamples("dc", f, std::vector<float>(frames * static_cast<std::size_t>(f.channels), level));
}

// A null-backend device: the mix is pulled by the test, as a device callback would.
class NullMix : public ::testing::Test {
 protected:
  std::unique_ptr<AudioDevice> device = AudioDevice::Create({.backend = AudioDesc::Backend::Null, .format = kMono});
  // Refers into the device, so it has to be declared after it.
  AudioMixer& mixer = device->Mixer();
};

TEST(AudioMixerGain, FollowsDecibelsAndIsExactlySilentFromMinus80) {
  struct Case {
    float db, gain, tolerance;
  };
  // The gain is 10^(dB / 20), so -20 dB gives 0.1. At -80 dB the formula would still give 0.0001,
  // but from there down the result is cut to exactly 0; -79.9 dB shows that the cut does not start
  // earlier.
  constexpr Case kCases[] = {
      {0.0f, 1.0f, 0.0f},         {-6.0f, 0.501187f, 1e-5f}, {-20.0f, 0.1f, 1e-6f},
      {6.0f, 1.995262f, 1e-5f},   {-79.9f, 1.0116e-4f, 1e-7f}, {-80.0f, 0.0f, 0.0f},
      {-80.0001f, 0.0f, 0.0f},    {-200.0f, 0.0f, 0.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.db);
    EXPECT_NEAR(AudioMixer::DecibelsToGain(c.db), c.gain, c.tolerance);
  }
  EXPECT_EQ(AudioMixer::DecibelsToGain(-80.0f), 0.0f);
}

TEST_F(NullMix, VolumeParameterScalesTheMixedOutput) {
  struct Case {
    float db, expected, tolerance;
  };
  constexpr Case kCases[] = {{0.0f, 0.5f, 0.0f}, {-6.0f, 0.2505936f, 1e-5f}, {-80.0f, 0.0f, 0.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.db);
    ASSERT_TRUE(mixer.SetFloat("Volume", c.db));
    mixer.PlayOneShot(Dc(0.5f, 256));
    // Pulls the clip's full length, so no voice is left over to add to the next case.
    const std::vector<float> out = device->Pull(256);
    for (float s : out) ASSERT_NEAR(s, c.expected, c.tolerance);
  }
}

TEST_F(NullMix, SilenceIsExactEvenForLoudOverlappingSounds) {
  mixer.SetFloat("Volume", -80.0f);
  for (int i = 0; i < 4; ++i) mixer.PlayOneShot(Dc(i % 2 ? -1.0f : 1.0f, 300), 3.0f);
  for (float s : device->Pull(300)) ASSERT_EQ(s, 0.0f);
}

TEST_F(NullMix, ParametersAreFoundByExactNameOnly) {
  float v = 123.0f;
  EXPECT_TRUE(mixer.GetFloat("Volume", v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(mixer.SetFloat("Volume", -80.0f));
  EXPECT_TRUE(mixer.GetFloat("Volume", v));
  EXPECT_EQ(v, -80.0f);
  v = 123.0f;
  // Names differ from the real one by case, by a trailing space or altogether. A failed GetFloat
  // must leave the output variable as it was, which the 123 shows.
  for (const char* unknown : {"volume", "Master", "", "Volume "}) {
    SCOPED_TRACE(unknown);
    EXPECT_FALSE(mixer.SetFloat(unknown, 0.0f));
    EXPECT_FALSE(mixer.GetFloat(unknown, v));
    EXPECT_EQ(v, 123.0f);
  }
  LogCapture logs;
  // NaN is refused and the earlier -80 stays in force.
  EXPECT_FALSE(mixer.SetFloat("Volume", NAN));
  EXPECT_TRUE(mixer.GetFloat("Volume", v));
  EXPECT_EQ(v, -80.0f);
}

TEST_F(NullMix, OverlappingOneShotsSumSampleBySample) {
  mixer.PlayOneShot(Dc(0.25f, 100));
  mixer.PlayOneShot(Dc(0.5f, 50));
  std::vector<float> out = device->Pull(40);
  // A third starts while the first two play: it joins at the next block.
  mixer.PlayOneShot(Dc(0.125f, 30));
  // The first clip has 60 frames left and the second 10. With the 40 frames already pulled this
  // makes 140, so the last 40 must be silent.
  const std::vector<float> rest = device->Pull(100);
  out.insert(out.end(), rest.begin(), rest.end());
  for (std::size_t i = 0; i < out.size(); ++i) {
    float expected = 0.0f;
    if (i < 100) expected += 0.25f;
    if (i < 50) expected += 0.5f;
    // The third clip covers frames 40 to 69. At frame 45 all three sound, 0.25 + 0.5 + 0.125 =
    // 0.875, which is still below the clamp.
    if (i >= 40 && i < 70) expected += 0.125f;
    ASSERT_FLOAT_EQ(out[i], expected) << "frame " << i;
  }
  EXPECT_EQ(mixer.ActiveVoiceCount(), 0);
}

TEST_F(NullMix, TheSameClipTwiceOverlapsAndTheSumIsClamped) {
  const auto clip = AudioClip::FromSamples("ramp", kMono, {0.3f, 0.6f, 0.9f});
  mixer.PlayOneShot(clip);
  mixer.PlayOneShot(clip, 0.5f);
  // One frame more than the clip has, to see silence after its end. Both voices read the same
  // clip, each with its own position and scale: 0.3 + 0.3 * 0.5 = 0.45.
  const std::vector<float> out = device->Pull(4);
  EXPECT_FLOAT_EQ(out[0], 0.45f);
  EXPECT_FLOAT_EQ(out[1], 0.9f);
  EXPECT_EQ(out[2], 1.0f);  // 1.35 clamped
  EXPECT_EQ(out[3], 0.0f);
}

TEST_F(NullMix, StereoChannelsStayApart) {
  auto stereo = AudioDevice::Create({.backend = AudioDesc::Backend::Null, .format = {44100, 2}});
  stereo->Mixer().PlayOneShot(AudioClip::FromSamples("lr", {44100, 2}, {0.1f, -0.2f, 0.3f, -0.4f}));
  // Pull counts frames, so two stereo frames return four interleaved samples.
  EXPECT_EQ(stereo->Pull(2), (std::vector<float>{0.1f, -0.2f, 0.3f, -0.4f}));
}

TEST_F(NullMix, RefusesClipsOfAnotherLayout) {
  LogCapture logs;
  // The clip's format must equal the mixer's; playing does not convert it, unlike loading through
  // a device.
  mixer.PlayOneShot(Dc(0.5f, 10, {44100, 2}));
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "not played"));
  for (float s : device->Pull(10)) EXPECT_EQ(s, 0.0f);
}

TEST_F(NullMix, VoiceLimitDropsTheOldest) {
  auto small = AudioDevice::Create({.backend = AudioDesc::Backend::Null, .format = kMono, .maxVoices = 2});
  small->Mixer().PlayOneShot(Dc(0.5f, 8));
  small->Mixer().PlayOneShot(Dc(0.25f, 8));
  small->Mixer().PlayOneShot(Dc(0.125f, 8));
  // The levels tell which voice was dropped: 0.25 + 0.125 = 0.375 remains without the oldest,
  // whereas refusing the newest would give 0.75.
  EXPECT_FLOAT_EQ(small->Pull(1)[0], 0.375f);
}

TEST_F(NullMix, StopAllSilencesPlayingAndQueuedVoices) {
  mixer.PlayOneShot(Dc(0.5f, 1000));
  // Gets the first voice playing, while the one started next is still queued when StopAll runs.
  // Both must go.
  device->Pull(10);
  mixer.PlayOneShot(Dc(0.5f, 1000));
  mixer.StopAll();
  for (float s : device->Pull(10)) ASSERT_EQ(s, 0.0f);
  EXPECT_EQ(mixer.ActiveVoiceCount(), 0);
}

// The main thread queues voices while another thread mixes, as the device callback does:
// every voice is mixed exactly once, whole.
TEST(AudioMixerThreads, VoicesQueuedDuringMixingAreEachMixedOnce) {
  constexpr int kVoices = 300, kFrames = 64;
  // Kept low so that even all 300 voices at once reach only 0.3. Clamping would otherwise lose
  // part of the sum.
  constexpr float kLevel = 0.001f;
  // Room for every voice at once, so the voice limit never drops one.
  AudioMixer mixer(kMono, kVoices);
  const auto clip = Dc(kLevel, kFrames);
  std::atomic<bool> stop{false};
  // Not atomic: only the audio thread writes it, and the main thread reads it after join.
  double total = 0.0;
  std::thread audio([&] {
    // Half a clip long, so each voice has to carry its position over from one block to the next.
    std::vector<float> block(32);
    const auto mixOnce = [&] {
      mixer.Mix(block.data(), block.size());
      for (float s : block) total += s;
    };
    while (!stop.load()) mixOnce();
    for (int i = 0; i < 2 * kFrames; ++i) mixOnce();  // drain
  });
  for (int i = 0; i < kVoices; ++i) {
    mixer.PlayOneShot(clip);
    // Sets the value it already has, which exercises parameter writes during mixing without
    // changing the expected total.
    if (i % 50 == 0) mixer.SetFloat("Volume", 0.0f);
    if (i % 7 == 0) std::this_thread::yield();
  }
  while (mixer.ActiveVoiceCount() > 0) std::this_thread::yield();
  stop.store(true);
  audio.join();
  // The full sum is 300 * 64 * 0.001 = 19.2. One voice lost or mixed twice would shift it by
  // 0.064, well outside the tolerance.
  EXPECT_NEAR(total, kVoices * kFrames * static_cast<double>(kLevel), 1e-3);
  // Lets go of finished voices the mixer may still hold, after which the test's own pointer must
  // be the only one left to the clip.
  mixer.ReleaseFinished();
  EXPECT_EQ(clip.use_count(), 1);
}

}  // namespace
}  // namespace engine
