// The SDL rumble backend of the haptics service.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/services_sdl/haptics_sdl.h"

namespace engine::services {
namespace {

// Scales 0..1 to the full 16-bit range, so 0.35 becomes 22937; the clamp keeps larger values from
// wrapping in the cast.
Uint16 MotorLevel(float strength) {
  return static_cast<Uint16>(std::lround(std::clamp(strength, 0.0f, 1.0f) * 65535.0f));
}

// Rounded, so 0.015 s gives 15 ms; a negative time gives 0.
Uint32 Milliseconds(float seconds) { return static_cast<Uint32>(std::lround(std::max(seconds, 0.0f) * 1000.0f)); }

// Plays rumbles on the first joystick (controllers included) that has rumble motors,
// else on the first SDL haptic device that supports the simple rumble.
class SdlHapticsDevice final : public HapticsDevice {
 public:
  // Looks for hardware once. The haptic subsystem is tried only when no joystick can rumble, and
  // an opened device that does not fit is closed again before the next is tried.
  SdlHapticsDevice() {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
      // Remembered even when no joystick is kept, so the destructor quits the subsystem exactly
      // when it was started.
      joystickInit_ = true;
      for (int i = 0; i < SDL_NumJoysticks() && joystick_ == nullptr; ++i) {
        SDL_Joystick* j = SDL_JoystickOpen(i);
        if (j == nullptr) continue;
        if (SDL_JoystickHasRumble(j) == SDL_TRUE) {
          joystick_ = j;
        } else {
          SDL_JoystickClose(j);
        }
      }
    }
    if (joystick_ == nullptr && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) {
      hapticInit_ = true;
      for (int i = 0; i < SDL_NumHaptics() && haptic_ == nullptr; ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (h == nullptr) continue;
        // SDL needs the rumble initialised before SDL_HapticRumblePlay, so a device that fails
        // this step is passed over.
        if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
          haptic_ = h;
        } else {
          SDL_HapticClose(h);
        }
      }
    }
  }

  ~SdlHapticsDevice() override {
    // Devices are closed before the subsystem they belong to quits.
    if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
    if (haptic_ != nullptr) SDL_HapticClose(haptic_);
    if (hapticInit_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    if (joystickInit_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  // A copy would close the same SDL handles a second time.
  SdlHapticsDevice(const SdlHapticsDevice&) = delete;
  SdlHapticsDevice& operator=(const SdlHapticsDevice&) = delete;

  void PlayPreset(HapticPreset preset) override { Play(PresetRumble(preset)); }
  void PlayConstant(float intensity, float sharpness, float seconds) override {
    Play(ConstantRumble(intensity, sharpness, seconds));
  }
  void Vibrate() override { Play(VibrationRumble()); }
  // Tells what the constructor found; it does not follow a later unplugging.
  bool HasHardware() const override { return joystick_ != nullptr || haptic_ != nullptr; }
  std::string_view BackendName() const override {
    if (joystick_ != nullptr) return "sdl-joystick";
    return haptic_ != nullptr ? "sdl-haptic" : "silent";
  }

 private:
  void Play(const Rumble& r) {
    if (joystick_ != nullptr) {
      SDL_JoystickRumble(joystick_, MotorLevel(r.lowFrequency), MotorLevel(r.highFrequency), Milliseconds(r.seconds));
    } else if (haptic_ != nullptr) {
      // A single-motor device gets the stronger of the two motors.
      SDL_HapticRumblePlay(haptic_, std::max(r.lowFrequency, r.highFrequency), Milliseconds(r.seconds));
    }
  }

  // At most one of joystick_ and haptic_ is set; with both null, Play does nothing.
  SDL_Joystick* joystick_ = nullptr;
  SDL_Haptic* haptic_ = nullptr;
  bool joystickInit_ = false;
  bool hapticInit_ = false;
};

}  // namespace

std::unique_ptr<HapticsDevice> CreateHapticsDevice(const HapticsDesc& desc) {
  if (desc.backend == HapticsDesc::Backend::Silent) return std::make_unique<SilentHapticsDevice>();
  auto sdl = std::make_unique<SdlHapticsDevice>();
  // When nothing was found, the probing device is destroyed on return, which quits the subsystems
  // it started. Auto and Sdl differ only in the warning.
  if (sdl->HasHardware()) return sdl;
  if (desc.backend == HapticsDesc::Backend::Sdl)
    Log::Warning("services::CreateHapticsDevice(): no SDL device with rumble; haptics are silent");
  return std::make_unique<SilentHapticsDevice>();
}

}  // namespace engine::services
