#pragma once
// Slides its own node with the pointer: a press whose ray meets the landscape or the stand
// (layers 6 and 7) starts a drag; each frame while held the pointer's movement d (pixels) moves
// the node by `_cameraHead`'s world rotation applied to (d.x, 0, d.y) x _sensitivity, with the
// world x and z clamped to the limits; _onMove follows every such frame. A press that misses,
// and the release, invoke _onStop.
//
// The first frame only finds the camera and the drag plane's node (the first Rotator's turned
// node unless one is set), invokes _onStop and moves nothing. The drag plane turns with
// `_cameraHead`: under a fixed camera, give a node that keeps the camera's heading when screen
// directions must stay screen directions while the stand turns.

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/math/types.h"
#include "engine/physics/query.h"

namespace engine::gfx {
class Camera;
}

namespace Tessarin::Miniva {

class MouseDragMovementScript : public engine::ComponentBase<MouseDragMovementScript> {
 public:
  /// The landscape and the stand (6 and 7).
  static constexpr engine::LayerMask kPressLayers = (1u << 6) | (1u << 7);

  struct Settings {
    /// World units per pixel.
    float _sensitivity = 0.01f;
    /// World x and z ranges (min, max) the node stays in.
    engine::Vec2 _limitX{-2.0f, 2.0f};
    engine::Vec2 _limitZ{-2.0f, 2.0f};
    /// The drag plane's orientation; null: the first Rotator's turned node (none: the world's).
    engine::Ref<engine::SceneObject> _cameraHead;
    /// Camera of the press ray; null: the main camera.
    engine::Ref<engine::gfx::Camera> _camera;
    /// A press must meet a collider on these layers to start a drag.
    engine::LayerMask _layerMask = kPressLayers;
  };

  MouseDragMovementScript() = default;
  /// Copies the settings; the copy starts without a drag and without listeners.
  MouseDragMovementScript(const MouseDragMovementScript& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  /// After every frame that moved the node. Not copied: its listeners hold whatever the
  /// scene captured.
  engine::Event<> _onMove;
  /// When a press misses, when the drag ends, and in the first frame. Not copied.
  engine::Event<> _onStop;

  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._cameraHead, settings._camera); }
  void OnFrame() override;

  bool IsDown() const { return _isDown; }
  /// The camera and drag-plane node in use (null before the first frame).
  engine::gfx::Camera* CameraInUse() const;
  engine::SceneObject* HeadInUse() const { return _cameraHead.Get(); }

 private:
  engine::Ref<engine::gfx::Camera> _camera;
  engine::Ref<engine::SceneObject> _cameraHead;
  engine::Vec2 _startPos{0.0f};
  bool _isDown = false;
};

}  // namespace Tessarin::Miniva
