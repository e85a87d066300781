/*
 * Drags its own node in the horizontal plane with the pointer, relative to the way the camera head
 * is turned. A press off the UI whose ray hits _layerMask starts the drag, held frames move the
 * node and fire _onMove, and the release fires _onStop. Camera and head are looked up together in
 * a frame that has no camera, and that frame moves nothing.
 */
#include "game/presentation/mouse_drag_movement_script.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "game/presentation/rotator.h"
#include "pointer_rays.h"

namespace Tessarin::Miniva {

namespace detail = presentation_detail;

engine::gfx::Camera* MouseDragMovementScript::CameraInUse() const { return _camera.Get(); }

void MouseDragMovementScript::OnFrame() {
  engine::Runtime& rt = GetRuntime();
  const engine::gfx::Camera* camera = _camera.Get();
  if (camera == nullptr) {
    engine::gfx::Camera* found = settings._camera.Get();
    if (found == nullptr) found = detail::FindMainCamera(rt);
    if (found != nullptr) _camera = found->HandleAs<engine::gfx::Camera>();
    // The head set in the settings comes first, then the node turned by a Rotator in the scene;
    // with neither, the drag follows the world axes.
    engine::SceneObject* head = settings._cameraHead.Get();
    if (head == nullptr)
      if (Rotator* rotator = rt.FindByType<Rotator>()) {
        rotator->Validate();
        if (engine::NodeTransform* turned = rotator->TurnedNode()) head = &turned->Object();
      }
    _cameraHead = head != nullptr ? head->Handle() : engine::Ref<engine::SceneObject>();
    _onStop.Invoke();
    return;
  }

  const detail::PointerFrame pointer = detail::ReadPointer(rt);
  if (pointer.pressed) {
    if (!detail::IsOverUI(pointer.position) && detail::CastPointerRay(rt, *camera, pointer.position, settings._layerMask)) {
      _startPos = pointer.position;
      _isDown = true;
      return;
    }
    _onStop.Invoke();
  } else if (_isDown && pointer.held) {
    const engine::Vec2 d = pointer.position - _startPos;
    _startPos = pointer.position;
    const engine::SceneObject* head = _cameraHead.Get();
    const engine::Quat turn = head != nullptr ? head->Transform().Rotation() : engine::Quat(1.0f, 0.0f, 0.0f, 0.0f);
    // Pointer x becomes sideways and pointer y depth: a move of (10, 20) at sensitivity 0.01 is
    // (0.1, 0, 0.2) before the head's turn.
    const engine::Vec3 v = turn * engine::Vec3(d.x * settings._sensitivity, 0.0f, d.y * settings._sensitivity);
    const engine::Vec3 p = Transform().Position();
    // Limits hold for x and z only: with _limitX (-2, 2), a node at 1.9 moved by 0.3 stops at 2.
    // The lower limit must not exceed the upper, as std::clamp requires.
    Transform().SetPosition(engine::Vec3(std::clamp(p.x + v.x, settings._limitX.x, settings._limitX.y), p.y + v.y,
                                         std::clamp(p.z + v.z, settings._limitZ.x, settings._limitZ.y)));
    _onMove.Invoke();
  } else if (_isDown) {
    _isDown = false;
    _onStop.Invoke();
  }
}

}  // namespace Tessarin::Miniva
