#pragma once
// What the sculpting reads of the scene and the input: the main camera, the primary pointer
// and whether it is over the UI.

#include "engine/core/runtime.h"
#include "engine/math/types.h"

namespace engine::gfx {
class Camera;
}

namespace Tessarin::Miniva {

/// The tag that marks the main camera.
inline constexpr const char* kMainCameraTag = "MainCamera";

/// The first enabled camera on an active object tagged "MainCamera" in the loaded scenes, or null.
engine::gfx::Camera* FindMainCamera(const engine::Runtime& runtime);

/// The primary pointer this frame, as the handles read it (no Input service: all false).
struct PointerState {
  bool pressed = false;
  bool held = false;
  bool released = false;
  /// Screen pixels, origin bottom left.
  engine::Vec2 position{0.0f};
};
PointerState ReadPointer(const engine::Runtime& runtime);
/// Whether a UI graphic that takes ray casts lies under the screen point.
bool IsOverUI(const engine::Runtime& runtime, engine::Vec2 screenPixels);

}  // namespace Tessarin::Miniva
