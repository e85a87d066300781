#pragma once
// A pointer picture that follows the finger in recordings of the game. The game itself does
// not show it: when it is created it disables itself and removes its object, so a scene that
// carries one plays as if it were not there.

#include "engine/anim/animation_controller.h"
#include "engine/core/runtime.h"
#include "engine/ui/rect_node.h"

namespace Tessarin::Platforms::Mobile::MouseView {

class MousePointer : public engine::ComponentBase<MousePointer> {
 public:
  /// The id of the animation parameter "Down" (the pointer pressed).
  static constexpr int KEY_Down = engine::AnimationController::StringToHash("Down");

  struct Settings {
    /// The pointer picture's rectangle.
    engine::Ref<engine::ui::RectNode> _pointerRect;
    /// Shown even while the pointer is not pressed.
    bool _alwaysOn = false;
    /// How fast the picture catches up with the pointer (per second).
    float _dampFactor = 9999999.0f;
    engine::Ref<engine::AnimationController> _animator;
  };
  Settings settings;

  MousePointer() = default;
  MousePointer(const MousePointer& other) = default;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._pointerRect, settings._animator); }

  /// Disables itself and destroys its scene object (at the end of the frame).
  void OnCreate() override;
};

}  // namespace Tessarin::Platforms::Mobile::MouseView
