#pragma once
// What the stand and the motion helpers read of the pointer and the scene: the primary
// pointer through the shell's ClickInput, the main camera, and whether a pointer ray meets a
// collider on a layer mask.

#include <optional>

#include "engine/core/runtime.h"
#include "engine/math/types.h"
#include "engine/physics/query.h"

namespace engine::gfx {
class Camera;
}

namespace Tessarin::Miniva::presentation_detail {

/// The primary pointer this frame: pressed, held, and its position (ClickInput: the first
/// touch, else the mouse) in screen pixels. All false without an Input service.
struct PointerFrame {
  bool pressed = false;
  bool held = false;
  engine::Vec2 position{0.0f};
};
PointerFrame ReadPointer(const engine::Runtime& runtime);

/// ClickInput.IsOverUI(position).
bool IsOverUI(engine::Vec2 position);

/// The first enabled camera on an active object tagged "MainCamera", or null.
engine::gfx::Camera* FindMainCamera(const engine::Runtime& runtime);

/// The first hit of an unlimited ray from camera through the screen point against mask.
std::optional<engine::RayHit> CastPointerRay(engine::Runtime& runtime, const engine::gfx::Camera& camera,
                                             engine::Vec2 screenPoint, engine::LayerMask mask);

}  // namespace Tessarin::Miniva::presentation_detail
