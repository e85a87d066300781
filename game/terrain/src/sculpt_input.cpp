/*
 * Answers three questions about the running scene for the sculpting code: which camera is the main
 * one, what the pointer is doing, and whether the interface covers a screen point.
 */
#include "game/terrain/sculpt_input.h"

#include "engine/gfx/scene_render.h"
#include "engine/platform/input.h"
#include "engine/ui/event_system.h"

namespace Tessarin::Miniva {

engine::gfx::Camera* FindMainCamera(const engine::Runtime& runtime) {
  for (engine::gfx::Camera* camera : runtime.FindAllByType<engine::gfx::Camera>())
    if (camera->Enabled() && camera->Object().HasTag(kMainCameraTag)) return camera;
  return nullptr;
}

PointerState ReadPointer(const engine::Runtime& runtime) {
  const engine::Input* input = engine::Input::Find(runtime);
  // Without an input object the caller gets a default PointerState instead of a failure.
  if (input == nullptr) return {};
  return {input->PointerPressed(), input->PointerHeld(), input->PointerReleased(), input->PointerPosition()};
}

bool IsOverUI(const engine::Runtime& runtime, engine::Vec2 screenPixels) {
  return engine::ui::IsOverUi(runtime, screenPixels);
}

}  // namespace Tessarin::Miniva
