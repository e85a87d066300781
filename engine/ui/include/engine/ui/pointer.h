#pragma once
// Pointer events of the UI: what a press, release, click or drag delivers, and the base of
// the components that receive them. The UI event system finds the receiver by walking up
// from the graphic a ray cast hit to the first active component that handles the event.

#include "engine/core/event.h"
#include "engine/core/runtime.h"
#include "engine/math/types.h"

namespace engine::ui {

enum class PointerEventKind : std::uint8_t { Press, Release, Click, DragBegin, Drag, DragEnd };

struct PointerEventData {
  int pointerId = 0;
  /// Screen pixels, origin lower left.
  Vec2 position{0.0f};
  /// Movement since the last event of this pointer.
  Vec2 delta{0.0f};
  Vec2 pressPosition{0.0f};
  /// The object whose graphic the pointer pressed (the top-most hit), and the current hit.
  Ref<SceneObject> pressedObject;
  Ref<SceneObject> currentObject;
  bool dragging = false;
  /// Unscaled seconds since start when the press began.
  double pressTime = 0.0;
};

/// A component that takes pointer events. HandlesPointer is asked when the target is
/// chosen; a receiver that handles nothing of a kind lets it pass to its parents.
class PointerTarget : public Component {
 public:
  virtual bool HandlesPointer(PointerEventKind kind) const = 0;
  virtual void OnPointer(PointerEventKind kind, const PointerEventData& data) = 0;

 protected:
  PointerTarget() = default;
  PointerTarget(const PointerTarget&) = default;
};

/// Pointer events bound by builders: a kind is handled once it has a listener.
class PointerEvents : public ComponentBase<PointerEvents, PointerTarget> {
 public:
  PointerEvents() = default;
  Event<const PointerEventData&> onPress, onRelease, onClick, onDragBegin, onDrag, onDragEnd;

  bool HandlesPointer(PointerEventKind kind) const override;
  void OnPointer(PointerEventKind kind, const PointerEventData& data) override;
  Event<const PointerEventData&>& For(PointerEventKind kind);
};

}  // namespace engine::ui
