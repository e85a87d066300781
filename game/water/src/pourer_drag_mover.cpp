/*
 * Lets the pointer drag an object across the ground while its particle stream runs. A press
 * outside the UI starts the drag and the stream; the object jumps to the point under the pointer,
 * then follows it in x and z at its own height. The first frame without the pointer held stops the
 * stream and reports the pour as done. Being disabled in mid-drag also stops the stream, but
 * reports nothing.
 */
#include "game/water/pourer_drag_mover.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/input.h"
#include "engine/ui/event_system.h"
#include "game/tutorial/action_keys.h"
#include "game/tutorial/action_sequence.h"

namespace Tessarin::Miniva {

engine::gfx::Camera* PourerDragMover::CurrentCamera() {
  if (engine::gfx::Camera* camera = settings._camera.Get()) return camera;
  if (engine::gfx::Camera* camera = foundCamera_.Get()) return camera;
  // The tag search runs only while neither handle resolves; its result is kept in foundCamera_ for
  // later calls.
  if (engine::SceneObject* tagged = GetRuntime().FindByTag("MainCamera"))
    if (auto* camera = tagged->GetComponent<engine::gfx::Camera>()) {
      foundCamera_ = camera->HandleAs<engine::gfx::Camera>();
      return camera;
    }
  return nullptr;
}

bool PourerDragMover::PointUnder(engine::Vec2 screenPoint, engine::Vec2& outXZ) {
  const engine::gfx::Camera* camera = CurrentCamera();
  if (camera == nullptr) return false;
  const engine::Ray ray = camera->RayThroughScreenPoint(screenPoint);
  engine::Vec3 point;
  std::optional<engine::RayHit> hit;
  if (settings._groundMask != 0) hit = engine::PhysicsWorld::Of(GetRuntime()).CastRay(ray, engine::kUnlimited, settings._groundMask);
  if (hit) {
    point = hit->point;
  } else {
    // With no ground hit, the ray is cut with the horizontal plane at _planeHeight. A ray almost
    // parallel to it would divide by nearly zero.
    if (std::fabs(ray.direction.y) < 1e-6f) return false;
    // From height 5 with direction y -0.5 and the plane at 0, t is (0 - 5) / -0.5 = 10. A negative
    // t would put the plane behind the ray's origin.
    const float t = (settings._planeHeight - ray.origin.y) / ray.direction.y;
    if (t < 0.0f) return false;
    point = ray.GetPoint(t);
  }
  point += settings._offset;
  const engine::SceneObject* space = settings._limitSpace.Get();
  // Limits are applied in the limit space's own axes, so they move and turn with that object;
  // without one they are world coordinates.
  engine::Vec3 p = space != nullptr ? space->Transform().PointToLocal(point) : point;
  p.x = std::clamp(p.x, settings._limitX.x, settings._limitX.y);
  p.z = std::clamp(p.z, settings._limitZ.x, settings._limitZ.y);
  if (space != nullptr) p = space->Transform().PointToWorld(p);
  outXZ = engine::Vec2(p.x, p.z);
  return true;
}

void PourerDragMover::MoveTo(engine::Vec2 xz, float blend) {
  engine::NodeTransform& node = Transform();
  const engine::Vec3 at = node.Position();
  const engine::Vec2 now(at.x, at.z);
  const engine::Vec2 next = now + (xz - now) * blend;
  node.SetPosition(engine::Vec3(next.x, at.y, next.y));
}

void PourerDragMover::OnFrame() {
  engine::Runtime& rt = GetRuntime();
  const engine::Input* input = engine::Input::Find(rt);
  if (input == nullptr) return;
  engine::Vec2 xz;
  if (!_isDown) {
    if (!input->PointerPressed()) return;
    const engine::Vec2 p = input->PointerPosition();
    if (engine::ui::IsOverUi(rt, p)) return;
    if (const auto* events = engine::ui::UiEventSystem::Find(rt); events != nullptr && events->IsPointerOverUi(rt)) return;
    if (settings._pressMask != 0) {
      const engine::gfx::Camera* camera = CurrentCamera();
      if (camera == nullptr ||
          !engine::PhysicsWorld::Of(rt).CastRay(camera->RayThroughScreenPoint(p), engine::kUnlimited, settings._pressMask))
        return;
    }
    if (!PointUnder(p, xz)) return;
    _isDown = true;
    MoveTo(xz, 1.0f);
    if (ParticleProxy* proxy = settings._proxy.Get()) proxy->ParticleStart();
    return;
  }
  if (input->PointerHeld()) {
    if (PointUnder(input->PointerPosition(), xz)) {
      // The exponential makes the share covered depend on elapsed time, not on frame count: at
      // rate 10, one step of 0.1 s covers about 0.63 of the gap, and so do two of 0.05 s.
      const float blend = settings._followRate > 0.0f ? 1.0f - std::exp(-settings._followRate * Time().DeltaTime()) : 1.0f;
      MoveTo(xz, blend);
    }
    return;
  }
  _isDown = false;
  if (ParticleProxy* proxy = settings._proxy.Get()) proxy->ParticleStop();
  Tutorials::ActionSequence::CompleteAction(Tutorials::ActionKeys::PouredWater);
}

void PourerDragMover::VisitReferences(engine::ReferenceVisitor& v) {
  v(settings._camera);
  v(settings._proxy);
  v(settings._limitSpace);
}

void PourerDragMover::OnDisable() {
  if (!_isDown) return;
  _isDown = false;
  if (ParticleProxy* proxy = settings._proxy.Get()) proxy->ParticleStop();
}

}  // namespace Tessarin::Miniva
