/*
 * Turns an object about its own vertical axis, by itself, towards a set heading or by dragging.
 * OnFrame() first refreshes the target and camera through Validate(), then lets the automatic turn
 * win over the forced heading, and that over the pointer. A drag lives in _isDown and _startPos
 * between frames. Turn() does the automatic and dragged rotation and can carry other objects
 * along.
 */
#include "game/presentation/rotator.h"

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "game/presentation/rotation_blend.h"
#include "pointer_rays.h"

namespace Tessarin::Miniva {

namespace detail = presentation_detail;

void Rotator::OnCreate() { Validate(); }

void Rotator::Validate() {
  engine::SceneObject* target = settings._transform.Get();
  if (target == nullptr) target = &Object();
  // The starting rotation is stored when the target changes, not on each call, since OnFrame()
  // runs this every frame and would otherwise overwrite it with the turned one.
  if (turned_.Get() != target) {
    turned_ = target->Handle();
    _initialRotation = target->Transform().Rotation();
  }
  // A found camera is kept while its handle resolves; the setting and the scene are searched again
  // once it is gone.
  if (camera_.Get() == nullptr) {
    engine::gfx::Camera* camera = settings._camera.Get();
    if (camera == nullptr) camera = detail::FindMainCamera(GetRuntime());
    if (camera != nullptr) camera_ = camera->HandleAs<engine::gfx::Camera>();
  }
}

engine::NodeTransform* Rotator::TurnedNode() const {
  engine::SceneObject* turned = turned_.Get();
  return turned != nullptr ? &turned->Transform() : nullptr;
}

engine::Quat Rotator::CurrentRotation() const {
  const engine::NodeTransform* turned = TurnedNode();
  return turned != nullptr ? turned->Rotation() : engine::Quat(1.0f, 0.0f, 0.0f, 0.0f);
}

engine::gfx::Camera* Rotator::CameraInUse() const { return camera_.Get(); }

bool Rotator::StartsTurnAt(engine::Vec2 screenPoint) {
  if (detail::IsOverUI(screenPoint)) return false;
  const engine::gfx::Camera* camera = camera_.Get();
  if (camera == nullptr) return false;
  // A collider on the mask under the pointer blocks the turn, so a drag has to begin on empty
  // space.
  return !detail::CastPointerRay(GetRuntime(), *camera, screenPoint, settings._layerMask);
}

void Rotator::Turn(engine::NodeTransform& turned, float degrees, bool carry) {
  // Positions are taken in the target's local space before the turn and restored from it
  // afterwards, so the kept objects move round with it.
  if (carry) {
    carried_.clear();
    for (const auto& kept : settings._keepObjectRelative)
      if (const engine::SceneObject* o = kept.Get()) carried_.push_back(turned.PointToLocal(o->Transform().Position()));
  }
  turned.Rotate(engine::Vec3(0.0f, degrees, 0.0f), engine::Space::Self);
  if (!carry) return;
  // Both loops skip empty entries, so i counts stored points, not list entries. With the second of
  // three entries empty, the points 0 and 1 go to the first and third.
  std::size_t i = 0;
  for (const auto& kept : settings._keepObjectRelative)
    if (engine::SceneObject* o = kept.Get()) o->Transform().SetPosition(turned.PointToWorld(carried_[i++]));
}

void Rotator::OnFrame() {
  Validate();
  engine::NodeTransform* turned = TurnedNode();
  if (turned == nullptr) return;
  const float dt = Time().DeltaTime();

  if (_auto) {
    Turn(*turned, settings._autoSpeed * dt, false);
    return;
  }
  // A negative value means no forced heading.
  if (_forceToRotation >= 0.0f) {
    const engine::Vec3 e = turned->LocalEulerAngles();
    const engine::Quat target = engine::math::EulerToQuat(engine::Vec3(e.x, _forceToRotation, e.z));
    // Each frame closes a share of the remaining gap, and the cap at 1 prevents overshoot on a
    // long frame.
    turned->SetLocalRotation(BlendRotation(turned->LocalRotation(), target, std::min(dt * kForceRate, 1.0f)));
    return;
  }

  const detail::PointerFrame pointer = detail::ReadPointer(GetRuntime());
  if (pointer.pressed) {
    if (!StartsTurnAt(pointer.position)) return;
    _startPos = pointer.position;
    _isDown = true;
  } else if (_isDown && pointer.held) {
    // Moving from x 100 to 110 gives -10, so a drag to the right turns by a negative angle.
    float dx = _startPos.x - pointer.position.x;
    if (std::fabs(dx) <= 0.001f) dx = 0.0f;
    if (dx != 0.0f) Turn(*turned, dx * settings._sensitivity * dt, true);
    // Moving the start along makes dx the movement since the last frame, not since the press.
    _startPos = pointer.position;
  } else if (_isDown) {
    _isDown = false;
  }
}

}  // namespace Tessarin::Miniva
