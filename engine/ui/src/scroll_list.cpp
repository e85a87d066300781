/*
 * Scrolls a content rectangle inside a view along one axis. The scroll offset is not stored but
 * measured from where the two rectangles are, and SetOffset is the one place that moves the
 * content. OnPointer turns drags into offsets, while OnFrame estimates the speed during a drag and
 * lets the content coast afterwards until it slows down or reaches an end.
 */
#include "engine/ui/scroll_list.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/graphic.h"

namespace engine::ui {

namespace {

// The content's rectangle in the viewport's space (content is a direct child, unscaled).
Rect ContentRectInView(const RectNode& content) {
  const Rect r = content.LocalRect();
  const Vec3 p = content.Transform().LocalPosition();
  return {r.x + p.x, r.y + p.y, r.width, r.height};
}

}  // namespace

void ScrollList::OnCreate() {
  // The clip is what cuts off content outside the view.
  if (GetComponent<RectClip>() == nullptr) Object().AddComponent<RectClip>();
}

bool ScrollList::HandlesPointer(PointerEventKind kind) const { return kind != PointerEventKind::Click && kind != PointerEventKind::Release; }

float ScrollList::Offset() const {
  const RectNode* c = settings.content.Get();
  const RectNode* view = GetComponent<RectNode>();
  if (c == nullptr || view == nullptr) return 0.0f;
  const Rect v = view->LocalRect(), r = ContentRectInView(*c);
  // Zero when the leading edges meet, growing as content moves up or left: a content top at 80 and
  // a view top at 50 give 30.
  return settings.axis == Axis::Vertical ? r.Max().y - v.Max().y : v.x - r.x;
}

float ScrollList::ScrollRange() const {
  const RectNode* c = settings.content.Get();
  const RectNode* view = GetComponent<RectNode>();
  if (c == nullptr || view == nullptr) return 0.0f;
  const int i = static_cast<int>(settings.axis);
  return std::max(0.0f, c->Size()[i] - view->Size()[i]);
}

void ScrollList::SetOffset(float offset) {
  RectNode* c = settings.content.Get();
  if (c == nullptr) return;
  // Moves by the difference from the measured offset, so the content's anchors and pivot do not
  // matter.
  const float shift = offset - Offset();
  if (shift == 0.0f) return;
  Vec2 p = c->AnchoredPosition();
  if (settings.axis == Axis::Vertical) p.y += shift;
  else p.x -= shift;
  c->SetAnchoredPosition(p);
}

float ScrollList::NormalizedPosition() const {
  const float range = ScrollRange();
  return range > 0.0f ? math::Clamp01(Offset() / range) : 0.0f;
}

void ScrollList::SetNormalizedPosition(float t) {
  velocity_ = 0.0f;
  SetOffset(math::Clamp01(t) * ScrollRange());
}

void ScrollList::ClampContent() {
  if (settings.content.Get() == nullptr) return;
  // The range can shrink under a fixed offset: at 250, when the range falls to 100, the content is
  // pulled back to 100.
  const float o = Offset(), clamped = math::Clamp(o, 0.0f, ScrollRange());
  if (o != clamped) {
    SetOffset(clamped);
    velocity_ = 0.0f;
  }
}

void ScrollList::OnPointer(PointerEventKind kind, const PointerEventData& data) {
  RectNode* view = GetComponent<RectNode>();
  if (view == nullptr || settings.content.Get() == nullptr) return;
  Vec2 local;
  if (!view->ScreenPointToLocal(data.position, local)) return;
  switch (kind) {
    case PointerEventKind::Press:
      velocity_ = 0.0f;
      break;
    case PointerEventKind::DragBegin:
      dragging_ = true;
      velocity_ = 0.0f;
      dragStartOffset_ = Offset();
      // The drag counts from the press: the threshold's distance is not lost.
      view->ScreenPointToLocal(data.pressPosition, dragStartLocal_);
      // Set before the first step is applied, so OnFrame counts that step in the speed.
      lastDragOffset_ = dragStartOffset_;
      [[fallthrough]];
    case PointerEventKind::Drag: {
      const Vec2 d = local - dragStartLocal_;
      // Uses the whole distance since the press, so clamped or skipped events leave no drift.
      // Dragging up 20 from offset 30 asks for 50.
      const float want = dragStartOffset_ + (settings.axis == Axis::Vertical ? d.y : -d.x);
      SetOffset(math::Clamp(want, 0.0f, ScrollRange()));
      break;
    }
    case PointerEventKind::DragEnd:
      dragging_ = false;
      if (!settings.inertia) velocity_ = 0.0f;
      break;
    default:
      break;
  }
}

void ScrollList::OnFrame() {
  const float dt = Time().UnscaledDeltaTime();
  if (dt <= 0.0f || settings.content.Get() == nullptr) return;
  if (dragging_) {
    const float now = Offset();
    const float instant = (now - lastDragOffset_) / dt;
    // Closes part of the gap to the latest speed: a fifth at dt 0.02, all of it from 0.1 up.
    // Holding still before letting go therefore lets the speed die away.
    velocity_ += (instant - velocity_) * std::min(1.0f, dt * 10.0f);
    lastDragOffset_ = now;
    return;
  }
  if (!settings.inertia || velocity_ == 0.0f) return;
  // The rate is the share of speed left after one second, whatever the frame rate: 0.25 halves it
  // every half second, and 0 stops it at once.
  velocity_ *= std::pow(std::max(settings.decelerationRate, 0.0f), dt);
  if (std::fabs(velocity_) < 1.0f) {
    velocity_ = 0.0f;
    return;
  }
  const float range = ScrollRange();
  const float next = Offset() + velocity_ * dt;
  // Speed is dropped at either end, so it cannot push on if the range grows later.
  if (next <= 0.0f || next >= range) velocity_ = 0.0f;
  SetOffset(math::Clamp(next, 0.0f, range));
}

}  // namespace engine::ui
