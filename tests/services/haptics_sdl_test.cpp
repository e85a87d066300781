/*
 * Drives the SDL haptics device against a virtual joystick and compares the motor levels that
 * arrive with those the shared rumble functions give. The joystick has to be attached before the
 * device is created, which is why the fixture does it in SetUp. A separate test covers the silent
 * backend and needs no joystick.
 */
#include "engine/services_sdl/haptics_sdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace engine::services {
namespace {

// Kept by hand: a preset missing from this list is not exercised by the loop below.
constexpr HapticPreset kPresets[] = {
    HapticPreset::Selection,    HapticPreset::Success,     HapticPreset::Failure,
    HapticPreset::Warning,      HapticPreset::LightImpact, HapticPreset::MediumImpact,
    HapticPreset::HeavyImpact,  HapticPreset::SoftImpact,  HapticPreset::RigidImpact,
};

// The SDL backend against an SDL virtual joystick whose rumble callback records the
// motor levels it is sent.
class SdlRumble : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) GTEST_SKIP() << "SDL joystick subsystem: " << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.name = "test rumble pad";
    // SDL hands this pointer back to the callback, so levels_ must stay alive until the joystick
    // is detached in TearDown.
    desc.userdata = &levels_;
    desc.Rumble = [](void* user, Uint16 low, Uint16 high) -> int {
      static_cast<std::vector<std::pair<Uint16, Uint16>>*>(user)->emplace_back(low, high);
      return 0;
    };
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    if (index_ < 0) GTEST_SKIP() << "SDL virtual joystick: " << SDL_GetError();
  }
  void TearDown() override {
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  std::vector<std::pair<Uint16, Uint16>> levels_;
  // Stays negative until attaching succeeds. TearDown runs even after a skip in SetUp, and uses
  // this to avoid detaching a joystick that was never attached.
  int index_ = -1;
};

TEST_F(SdlRumble, PlaysEachCallAsItsDocumentedMotorLevels) {
  auto device = CreateHapticsDevice({.backend = HapticsDesc::Backend::Sdl});
  ASSERT_EQ(device->BackendName(), "sdl-joystick");
  EXPECT_TRUE(device->HasHardware());
  device->PlayPreset(HapticPreset::HeavyImpact);
  device->PlayConstant(1.0f, 0.5f, 0.2f);
  device->Vibrate();
  // Maps 0 to 1 onto the full 16-bit range with rounding: 0.5 gives 32767.5, which becomes 32768.
  const auto level = [](float s) { return static_cast<Uint16>(std::lround(s * 65535.0f)); };
  const Rumble heavy = PresetRumble(HapticPreset::HeavyImpact);
  const Rumble vib = VibrationRumble();
  const std::vector<std::pair<Uint16, Uint16>> expected = {
      {level(heavy.lowFrequency), level(heavy.highFrequency)},
      {level(0.5f), level(0.5f)},
      {level(vib.lowFrequency), level(vib.highFrequency)},
  };
  // The whole vector is compared, so an extra callback, such as a stop sent as two zeros, would
  // fail as surely as a missing one.
  EXPECT_EQ(levels_, expected);
}

TEST(HapticsBackends, SilentIsChosenWhenAskedAndAcceptsEveryCall) {
  auto device = CreateHapticsDevice({.backend = HapticsDesc::Backend::Silent});
  EXPECT_EQ(device->BackendName(), "silent");
  EXPECT_FALSE(device->HasHardware());
  for (HapticPreset p : kPresets) device->PlayPreset(p);
  device->PlayConstant(0.5f, 0.5f, 1.0f);
  device->Vibrate();
}

}  // namespace
}  // namespace engine::services
