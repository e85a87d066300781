#pragma once
// A clipped scroll list: this object's rectangle is the viewport (it clips drawing and ray
// casts through a RectClip), `content` is a child rectangle dragged along one axis and
// kept inside the viewport's range. After a drag the content glides on with its release
// velocity, slowing by decelerationRate per second.

#include "engine/ui/pointer.h"
#include "engine/ui/rect_node.h"

namespace engine::ui {

class ScrollList : public ComponentBase<ScrollList, PointerTarget> {
 public:
  struct Settings {
    Ref<RectNode> content;
    Axis axis = Axis::Vertical;
    bool inertia = true;
    /// The share of velocity left after one second.
    float decelerationRate = 0.135f;
  };
  Settings settings;

  ScrollList() = default;
  /// The glide and the drag are runtime state: a copy starts at rest.
  ScrollList(const ScrollList& other) : ComponentBase(other), settings(other.settings) {}

  void OnCreate() override;
  /// Glide (unscaled time: a paused game still scrolls).
  void OnFrame() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.content); }

  bool HandlesPointer(PointerEventKind kind) const override;
  void OnPointer(PointerEventKind kind, const PointerEventData& data) override;

  /// Canvas units per second along the axis.
  float Velocity() const { return velocity_; }
  bool IsDragging() const { return dragging_; }
  /// How far the content can move along the axis (0 when it fits).
  float ScrollRange() const;
  /// 0 at the start (top, or left), 1 at the end; 0 when the content fits.
  float NormalizedPosition() const;
  void SetNormalizedPosition(float t);
  /// Moves the content back inside its range (the layout pass calls it).
  void ClampContent();

 private:
  // Offset of the content along the axis from its start position, canvas units (>= 0).
  float Offset() const;
  void SetOffset(float offset);
  float velocity_ = 0.0f;
  bool dragging_ = false;
  float dragStartOffset_ = 0.0f;
  Vec2 dragStartLocal_{0.0f};
  double lastDragTime_ = 0.0;
  float lastDragOffset_ = 0.0f;
};

}  // namespace engine::ui
