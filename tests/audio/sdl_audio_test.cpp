#include "engine/audio_sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace engine {
namespace {

// SDL's dummy driver runs a real callback thread without sound hardware.
TEST(AudioSdlBackend, DummyDriverPullsTheMixFromItsCallback) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto device = CreateSdlAudioDevice({.backend = AudioDesc::Backend::Sdl, .format = {22050, 1}, .bufferFrames = 256});
  unsetenv("SDL_AUDIODRIVER");
  if (device->IsNull()) GTEST_SKIP() << "SDL's dummy audio driver is not available";
  EXPECT_EQ(device->BackendName(), "sdl:dummy");
  EXPECT_TRUE(device->Pull(16).empty());
  const AudioFormat f = device->Format();
  device->Mixer().PlayOneShot(
      AudioClip::FromSamples("short", f, std::vector<float>(static_cast<std::size_t>(f.sampleRate / 100 * f.channels), 0.1f)));
  // The callback consumes the 10 ms voice; wait for that, generously.
  for (int i = 0; i < 400 && device->Mixer().ActiveVoiceCount() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(device->Mixer().ActiveVoiceCount(), 0);
}

}  // namespace
}  // namespace engine
