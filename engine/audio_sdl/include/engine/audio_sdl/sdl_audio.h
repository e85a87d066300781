#pragma once
// SDL's audio device as an AudioOutput: it pulls the mix from SDL's callback thread.

#include <memory>

#include "engine/audio/audio_device.h"

namespace engine {

/// The output desc.backend asks for: SDL's device for Auto and Sdl (null, with one warning
/// line, when SDL has none), null for Null.
std::unique_ptr<AudioOutput> OpenSdlAudioOutput(const AudioDesc& desc);

/// AudioDevice::Create(desc, OpenSdlAudioOutput(desc)).
std::unique_ptr<AudioDevice> CreateSdlAudioDevice(const AudioDesc& desc = {});

}  // namespace engine
