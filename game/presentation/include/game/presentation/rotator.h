#pragma once
// The stand the landscape sits on, turned by horizontal drags of the pointer that start on
// empty space (a press on the UI, or whose ray meets the water, the landscape, the stand or a
// marker, belongs to the piece and starts nothing). The stage machine can force it to a
// heading (it eases there at a rate of 5 per second and stays; drags are ignored) and set it
// spinning on its own for good.
//
// Every frame exactly one of: spin (after StartAuto), ease to the forced heading (while
// _forceToRotation >= 0), start a drag, turn by a drag, end a drag. A drag in progress when
// the forced heading or the spin begins is neither continued nor ended; it resumes if the
// stand is released again while the button is still held.
//
// The turned node is settings._transform, or the component's own node. Turns are about that
// node's own up axis: keep it level for a stand whose turns must leave the ground level.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/math/types.h"
#include "engine/physics/query.h"

namespace engine::gfx {
class Camera;
}

namespace Tessarin::Miniva {

class Rotator : public engine::ComponentBase<Rotator> {
 public:
  /// Layers whose colliders keep a press from starting a turn: water, landscape, stand and
  /// marker (4, 6, 7 and 8).
  static constexpr engine::LayerMask kPieceLayers = (1u << 4) | (1u << 6) | (1u << 7) | (1u << 8);
  /// How fast the forced heading is approached: the blend factor per second of frame time.
  static constexpr float kForceRate = 5.0f;

  struct Settings {
    /// Camera of the pointer rays; null: the main camera (tag "MainCamera").
    engine::Ref<engine::gfx::Camera> _camera;
    /// The turned node; null: this component's own node.
    engine::Ref<engine::SceneObject> _transform;
    /// Degrees per pixel of horizontal drag per second of frame time.
    float _sensitivity = 10.0f;
    /// Objects outside the turned node carried along by drag turns (their positions turn with
    /// the stand, their rotations stay as they are). Forced turns and the spin do not carry them.
    std::vector<engine::Ref<engine::SceneObject>> _keepObjectRelative;
    /// Degrees per second of the spin after StartAuto.
    float _autoSpeed = 10.0f;
    /// A press whose ray meets a collider on these layers starts no turn.
    engine::LayerMask _layerMask = kPieceLayers;
  };

  Rotator() = default;
  /// Copies the settings; the copy starts free (not forced, not spinning, no drag).
  Rotator(const Rotator& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  /// Heading in degrees to ease towards; negative: not forced. The stage machine writes it
  /// (315 on entering Items, -1 when going back to Plant).
  float _forceToRotation = -1.0f;

  void VisitReferences(engine::ReferenceVisitor& v) override {
    v(settings._camera, settings._transform, settings._keepObjectRelative);
  }

  /// Takes the turned node and the camera (Validate).
  void OnCreate() override;
  void OnFrame() override;

  /// Spins on its own from now on (nothing stops it); overrides a forced heading.
  void StartAuto() { _auto = true; }
  void SetForce(float force) { _forceToRotation = force; }
  bool IsAuto() const { return _auto; }
  bool IsForced() const { return _forceToRotation >= 0.0f; }
  /// A drag turn is going on (the button went down on empty space and is held).
  bool IsDown() const { return _isDown; }

  /// Takes the turned node (settings._transform, else its own node) and, each time the node
  /// taken changes, its world rotation as InitialRotation; takes the camera when it has none
  /// yet. Runs at creation and at the start of every frame; a companion that reads
  /// InitialRotation before this component's creation may call it first.
  void Validate();
  /// The turned node (null when its object is gone or before Validate).
  engine::NodeTransform* TurnedNode() const;
  /// World rotation of the turned node when it was taken; the identity until then.
  engine::Quat InitialRotation() const { return _initialRotation; }
  void SetInitialRotation(const engine::Quat& rotation) { _initialRotation = rotation; }
  /// World rotation of the turned node (the identity without one).
  engine::Quat CurrentRotation() const;
  /// The camera of the pointer rays (null until one is found).
  engine::gfx::Camera* CameraInUse() const;

  /// Whether a press at this screen point (pixels, origin bottom left) would start a turn: not
  /// over the UI, and a ray from the camera through it meets nothing on settings._layerMask.
  /// False without a camera.
  bool StartsTurnAt(engine::Vec2 screenPoint);

 private:
  void Turn(engine::NodeTransform& turned, float degrees, bool carry);

  engine::Vec2 _startPos{0.0f};
  bool _isDown = false;
  bool _auto = false;
  engine::Quat _initialRotation{1.0f, 0.0f, 0.0f, 0.0f};
  engine::Ref<engine::SceneObject> turned_;
  engine::Ref<engine::gfx::Camera> camera_;
  // Reused by drag turns: the carried objects' positions in the turned node's frame.
  std::vector<engine::Vec3> carried_;
};

}  // namespace Tessarin::Miniva
