#pragma once
// Tilts its own node about its local x axis while a movement goes on: after MoveStart the tilt
// grows to _tiltAmount degrees over _moveTime seconds, after MoveStop it returns at the same
// rate. An optional renderer's first blend shape follows the tilt (0 .. 100). Bind MoveStart
// and MoveStop to a mover's events, e.g. MouseDragMovementScript::_onMove and _onStop.

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/math/types.h"

namespace engine::gfx {
class MeshRenderer;
}

namespace Tessarin::Miniva {

class TiltWhenMoving : public engine::ComponentBase<TiltWhenMoving> {
 public:
  struct Settings {
    /// Degrees about local x at full tilt.
    float _tiltAmount = 45.0f;
    /// Seconds from upright to full tilt.
    float _moveTime = 0.5f;
    /// A renderer whose blend shape 0 weight is the tilt fraction x 100; may be null.
    engine::Ref<engine::gfx::MeshRenderer> _additionalShape;
  };

  TiltWhenMoving() = default;
  /// Copies the settings; the copy takes its own upright pose at its creation.
  TiltWhenMoving(const TiltWhenMoving& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._additionalShape); }

  /// Takes the node's local Euler angles as the upright pose.
  void OnCreate() override;
  void OnFrame() override;

  void MoveStart() { _isTilting = true; }
  void MoveStop() { _isTilting = false; }
  bool IsTilting() const { return _isTilting; }
  /// Seconds of tilt built up, 0 .. about _moveTime.
  float MoveT() const { return _moveT; }
  const engine::Vec3& StartRotation() const { return _startRotation; }
  const engine::Vec3& TargetRotation() const { return _targetRotation; }

 private:
  engine::Vec3 _startRotation{0.0f};
  engine::Vec3 _targetRotation{0.0f};
  float _moveT = 0.0f;
  bool _isTilting = false;
};

}  // namespace Tessarin::Miniva
