#pragma once
// Turns the primary pointer's press, drag and release into events:
//   _onStart(p)        a press at p (screen pixels) that is accepted: over the UI only with
//                      _allowUi (no ray test then); elsewhere, when _layerMask is not 0, only if
//                      a ray from the camera through p meets a collider on it;
//   _onMove(p, delta)  every frame while held after an accepted press: the position now and the
//                      movement since the previous frame as previous - current;
//   _onStop(p)         at the release, with the last position seen.
// The first frame only finds the camera. A class that extends it (ComponentBase<Derived,
// BaseMouseDrag>) may override DragStarted, DragMoved and DragStopped, which invoke the events.

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/math/types.h"
#include "engine/physics/query.h"

namespace engine::gfx {
class Camera;
}

namespace Tessarin::Miniva {

class BaseMouseDrag : public engine::ComponentBase<BaseMouseDrag> {
 public:
  struct Settings {
    /// Camera of the press ray; null: the main camera.
    engine::Ref<engine::gfx::Camera> _camera;
    /// Layers a press must meet (off the UI); 0: no ray test.
    engine::LayerMask _layerMask = 0;
    /// Presses over the UI are accepted (without a ray test).
    bool _allowUi = false;
  };

  BaseMouseDrag() = default;
  /// Copies the settings; the copy starts without a drag and without listeners.
  BaseMouseDrag(const BaseMouseDrag& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  /// The events; not copied (their listeners hold whatever the scene captured).
  engine::Event<engine::Vec2> _onStart;
  engine::Event<engine::Vec2, engine::Vec2> _onMove;
  engine::Event<engine::Vec2> _onStop;

  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._camera); }
  void OnFrame() override;

  bool IsDown() const { return _isDown; }
  /// Position at the press, then at the last frame of the drag.
  engine::Vec2 StartPosition() const { return _startPos; }
  engine::gfx::Camera* CameraInUse() const;

 protected:
  virtual void DragStarted(engine::Vec2 position) { _onStart.Invoke(position); }
  virtual void DragMoved(engine::Vec2 position, engine::Vec2 delta) { _onMove.Invoke(position, delta); }
  virtual void DragStopped(engine::Vec2 position) { _onStop.Invoke(position); }

 private:
  engine::Ref<engine::gfx::Camera> _camera;
  engine::Vec2 _startPos{0.0f};
  bool _isDown = false;
};

}  // namespace Tessarin::Miniva
