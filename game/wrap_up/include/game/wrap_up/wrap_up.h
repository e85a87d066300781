#pragma once
// The end of a level: in the Done stage the player drags the cover down over the finished
// piece; once it is close enough it closes by itself and the stage machine finishes the level.

#include <cstdint>

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/animation_curve.h"
#include "engine/math/types.h"

namespace Tessarin::Miniva {

/// On the wrap-up group. A press on the piece (the water, landscape, stand or marker layers)
/// and not on the UI starts a drag; dragging down lowers the cover (its local height), never
/// above the height it was created at nor below 0, the closed height. A cover within 0.3 of 0
/// closes: from then on nothing drags it, it lands at 0 in that frame, the tutorial's
/// "ClosedCover" is reported and StageManager.NextStage() is called once, which finishes the level.
class WrapUp : public engine::ComponentBase<WrapUp> {
 public:
  /// Seconds of the closing move: so short that the cover closes in the frame it gets close.
  static constexpr float MOVE_TIME = 0.00001f;
  /// Local height below which (in magnitude) the cover closes by itself.
  static constexpr float kCloseDistance = 0.3f;
  /// The layers a press must hit to move the cover: water, landscape, stand and marker.
  static constexpr std::uint32_t kDragMask = 464;

  struct Settings {
    /// The cover; its local height is what the drag changes.
    engine::Ref<engine::SceneObject> _cover;
    /// Drag factor: local height per screen height of drag per second of frame time.
    float _sensitivity = 10.0f;
    /// The closing move over [0, 1] (progress 1 at the start, 0 at the end).
    engine::AnimationCurve _moveCurve = engine::AnimationCurve::EaseInOut(0.0f, 0.0f, 1.0f, 1.0f);
  };

  WrapUp() = default;
  /// The camera, the drag and the closing clock are runtime state.
  WrapUp(const WrapUp& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._cover); }

  /// Takes the main camera and the cover's height as the highest it can go.
  void OnCreate() override;
  void OnFrame() override;

  float TopY() const { return _topY; }
  bool IsDragging() const { return _isDown; }
  /// Closing has begun (and with MOVE_TIME, ended): no more dragging.
  bool Blocked() const { return _blocked; }
  /// The stage machine has been told.
  bool Finished() const { return _finished; }

 private:
  float CoverHeight() const;
  void SetCoverHeight(float y);
  void Drag();

  engine::Ref<engine::gfx::Camera> _camera;
  float _topY = 0.0f;
  engine::Vec2 _startPos{0.0f};
  bool _isDown = false;
  float _startY = 0.0f;
  float _t = -1.0f;
  bool _blocked = false;
  bool _finished = false;
};

}  // namespace Tessarin::Miniva
