/*
 * Gives Rotator its view of the pointer: this frame's press state and position, whether UI lies
 * under it, and what a ray from the camera through it hits. The functions hold no state and ask
 * the runtime anew on each call.
 */
#include "pointer_rays.h"

#include "engine/gfx/scene_render.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/input.h"
#include "game/shell/feedback.h"

namespace Tessarin::Miniva::presentation_detail {

PointerFrame ReadPointer(const engine::Runtime& runtime) {
  const engine::Input* input = engine::Input::Find(runtime);
  // The default frame is neither pressed nor held, which makes Rotator::OnFrame() end a running
  // turn.
  if (input == nullptr) return {};
  return {input->PointerPressed(), input->PointerHeld(), Mobile::ClickInput::GetClickPosition()};
}

bool IsOverUI(engine::Vec2 position) { return Mobile::ClickInput::IsOverUI(position); }

engine::gfx::Camera* FindMainCamera(const engine::Runtime& runtime) {
  for (engine::gfx::Camera* camera : runtime.FindAllByType<engine::gfx::Camera>())
    if (camera->Enabled() && camera->Object().HasTag("MainCamera")) return camera;
  return nullptr;
}

std::optional<engine::RayHit> CastPointerRay(engine::Runtime& runtime, const engine::gfx::Camera& camera,
                                             engine::Vec2 screenPoint, engine::LayerMask mask) {
  return engine::PhysicsWorld::Of(runtime).CastRay(camera.RayThroughScreenPoint(screenPoint), engine::kUnlimited, mask);
}

}  // namespace Tessarin::Miniva::presentation_detail
