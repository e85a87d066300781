/*
 * Turns a press, hold and release of the pointer into calls to DragStarted, DragMoved and
 * DragStopped. While no camera is in use, a frame only looks for one and reads no input. _isDown
 * marks a running drag, and _startPos moves along with the pointer.
 */
#include "game/presentation/base_mouse_drag.h"

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "pointer_rays.h"

namespace Tessarin::Miniva {

namespace detail = presentation_detail;

engine::gfx::Camera* BaseMouseDrag::CameraInUse() const { return _camera.Get(); }

void BaseMouseDrag::OnFrame() {
  engine::Runtime& rt = GetRuntime();
  const engine::gfx::Camera* camera = _camera.Get();
  if (camera == nullptr) {
    engine::gfx::Camera* found = settings._camera.Get();
    if (found == nullptr) found = detail::FindMainCamera(rt);
    if (found != nullptr) _camera = found->HandleAs<engine::gfx::Camera>();
    _isDown = false;
    return;
  }

  const detail::PointerFrame pointer = detail::ReadPointer(rt);
  if (pointer.pressed) {
    const engine::Vec2 p = pointer.position;
    // Over the UI, _allowUi alone decides and no ray is cast; elsewhere a _layerMask of 0 accepts
    // the press without a ray.
    if (detail::IsOverUI(p)) {
      if (!settings._allowUi) return;
    } else if (settings._layerMask != 0 && !detail::CastPointerRay(rt, *camera, p, settings._layerMask)) {
      return;
    }
    _startPos = p;
    _isDown = true;
    DragStarted(p);
  } else if (_isDown && pointer.held) {
    const engine::Vec2 p = pointer.position;
    // Previous minus current position: moving from x 100 to 110 gives -10.
    const engine::Vec2 delta = _startPos - p;
    _startPos = p;
    DragMoved(p, delta);
  } else if (_isDown) {
    _isDown = false;
    DragStopped(_startPos);
  }
}

}  // namespace Tessarin::Miniva
