#pragma once
// The haptics device of a desktop: SDL rumble on a joystick or controller with rumble motors,
// else on an SDL haptic device, else silence. Main thread only.

#include <cstdint>
#include <memory>

#include "engine/services/haptics.h"

namespace engine::services {

struct HapticsDesc {
  enum class Backend : std::uint8_t {
    Auto,    ///< SDL rumble when a device with rumble is attached, else silent
    Sdl,     ///< SDL rumble, or silent (with a warning line) when there is no device
    Silent,
  };
  Backend backend = Backend::Auto;
};

/// A device for desc. Rumble hardware is looked up once, at creation.
std::unique_ptr<HapticsDevice> CreateHapticsDevice(const HapticsDesc& desc = {});

}  // namespace engine::services
