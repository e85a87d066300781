#pragma once
// Moves the pourer over the tray with the primary pointer and runs its stream while the
// pointer is held. A press that is not over the UI, and whose ray meets a collider on
// _pressMask (when not 0), starts a drag: the pourer jumps above the point under the pointer
// and the stream starts (ParticleProxy::ParticleStart); while held it follows the pointer; on
// release (or when disabled) the stream stops (ParticleStop).
//
// The point under the pointer is where a ray from the camera through it meets the ground
// (colliders on _groundMask), else the horizontal plane at _planeHeight. The pourer keeps its
// own height and moves horizontally only, within _limitX and _limitZ: ranges of x and z in
// _limitSpace's frame (the turning stand, so that the limits stay on the tray), or of world x
// and z without one.

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/types.h"
#include "engine/physics/query.h"
#include "game/presentation/particle_proxy.h"

namespace Tessarin::Miniva {

class PourerDragMover : public engine::ComponentBase<PourerDragMover> {
 public:
  struct Settings {
    /// Camera of the pointer rays; the camera tagged "MainCamera" when not set.
    engine::Ref<engine::gfx::Camera> _camera;
    /// The stream started and stopped by the drag.
    engine::Ref<ParticleProxy> _proxy;
    /// Layers the pointer ray lands on (the landscape, layer 6); 0: the plane only.
    engine::LayerMask _groundMask = engine::layers::Bit(6);
    /// World height of the plane used where the ray misses the ground.
    float _planeHeight = 0.0f;
    /// World offset added to the point under the pointer (x and z are used).
    engine::Vec3 _offset{0.0f};
    /// Ranges of x and z (min, max) the pourer stays in, in _limitSpace's frame.
    engine::Vec2 _limitX{-3.5f, 3.5f};
    engine::Vec2 _limitZ{-3.5f, 3.5f};
    /// The node whose local x and z the limits bound (it should stay level); null: the world.
    engine::Ref<engine::SceneObject> _limitSpace;
    /// Layers a press must meet to start a drag (the tray and its stand, so that a press on
    /// empty space is left to the stand's turn); 0: any press off the UI.
    engine::LayerMask _pressMask = 0;
    /// How fast the pourer closes on the pointer while dragging, per second (0: at once).
    float _followRate = 18.0f;
  };

  PourerDragMover() = default;
  /// Copies the settings; the copy starts without a drag.
  PourerDragMover(const PourerDragMover& other) : ComponentBase(other), settings(other.settings) {}

  void OnFrame() override;
  void OnDisable() override;
  void VisitReferences(engine::ReferenceVisitor& v) override;

  Settings settings;

  bool IsDown() const { return _isDown; }
  /// The world x, z under a screen point (pixels, origin bottom left), limits applied; false
  /// when the ray meets neither the ground nor the plane.
  bool PointUnder(engine::Vec2 screenPoint, engine::Vec2& outXZ);

 private:
  engine::gfx::Camera* CurrentCamera();
  // The camera found by tag when settings._camera is unset.
  engine::Ref<engine::gfx::Camera> foundCamera_;
  void MoveTo(engine::Vec2 xz, float blend);
  bool _isDown = false;
};

}  // namespace Tessarin::Miniva
