/*
 * Turns pointer events into listener calls, tints and state changes. Selectable tracks which
 * pointer holds a control, checks interactability and passes clicks to OnClicked, which Button and
 * Toggle fill in. PointerEvents has no such state and simply forwards each kind to its own event.
 */
#include "engine/ui/controls.h"

#include "engine/ui/group.h"

namespace engine::ui {

// --- PointerEvents ----------------------------------------------------------------------

Event<const PointerEventData&>& PointerEvents::For(PointerEventKind kind) {
  switch (kind) {
    case PointerEventKind::Press: return onPress;
    case PointerEventKind::Release: return onRelease;
    case PointerEventKind::Click: return onClick;
    case PointerEventKind::DragBegin: return onDragBegin;
    case PointerEventKind::Drag: return onDrag;
    case PointerEventKind::DragEnd: return onDragEnd;
  }
  return onClick;
}

bool PointerEvents::HandlesPointer(PointerEventKind kind) const {
  // A drag handler takes the whole drag; a click handler takes the press it comes from.
  switch (kind) {
    case PointerEventKind::Press:
    // One listener in a group claims all three kinds: with only onClick bound, Press is handled
    // too, while drags still pass to the parents.
    case PointerEventKind::Release:
    case PointerEventKind::Click:
      return onPress.ListenerCount() + onRelease.ListenerCount() + onClick.ListenerCount() > 0;
    case PointerEventKind::DragBegin:
    case PointerEventKind::Drag:
    case PointerEventKind::DragEnd:
      return onDragBegin.ListenerCount() + onDrag.ListenerCount() + onDragEnd.ListenerCount() > 0;
  }
  return false;
}

void PointerEvents::OnPointer(PointerEventKind kind, const PointerEventData& data) { For(kind).Invoke(data); }

// --- Selectable -------------------------------------------------------------------------

bool Selectable::IsInteractable() const { return SelectableSettings().interactable && GroupInteractable(Object()); }

Graphic* Selectable::Target() const {
  if (Graphic* g = SelectableSettings().targetGraphic.Get()) return g;
  return GetComponent<Graphic>();
}

void Selectable::ApplyTint() {
  Graphic* g = Target();
  if (g == nullptr) return;
  // Disabled wins over pressed, so a control locked while held down does not keep its pressed
  // look.
  if (!IsInteractable()) g->SetTint(SelectableSettings().disabledTint);
  else g->SetTint(IsPressed() ? SelectableSettings().pressedTint : SelectableSettings().normalTint);
}

// Drops a press in progress, so the control does not come back looking pressed if the release
// never reached it.
void Selectable::OnDisable() {
  pressedBy_ = -1;
  ApplyTint();
}

bool Selectable::HandlesPointer(PointerEventKind kind) const {
  // Drags are left to the parents, which lets a ScrollList be dragged by the buttons inside it.
  return kind == PointerEventKind::Press || kind == PointerEventKind::Release || kind == PointerEventKind::Click;
}

void Selectable::OnPointer(PointerEventKind kind, const PointerEventData& data) {
  switch (kind) {
    case PointerEventKind::Press:
      if (IsInteractable()) pressedBy_ = data.pointerId;
      break;
    case PointerEventKind::Release:
      // Only the pointer that holds the control frees it. Interactability is not checked here, so
      // a control locked during a press is still released.
      if (pressedBy_ == data.pointerId) pressedBy_ = -1;
      break;
    case PointerEventKind::Click:
      if (IsInteractable()) OnClicked();
      break;
    default:
      break;
  }
  // Runs after OnClicked, so the tint reflects whatever the listeners changed.
  ApplyTint();
}

void Button::OnClicked() {
  if (IsInteractable()) onClick.Invoke();
}

// --- Toggle -----------------------------------------------------------------------------

void Toggle::SetIsOn(bool on, bool notify) {
  const bool changed = on != settings.isOn;
  settings.isOn = on;
  ShowCheck();
  // Comes last, so listeners find the new value and check mark in place. Setting the same value
  // again does not notify.
  if (changed && notify) onValueChanged.Invoke(settings.isOn);
}

void Toggle::ShowCheck() {
  // Switches the graphic's whole object, children included, so the check mark needs an object of
  // its own below the toggle.
  if (Graphic* g = settings.checkGraphic.Get()) g->Object().SetActive(settings.isOn);
}

void Toggle::OnClicked() {
  if (IsInteractable()) SetIsOn(!settings.isOn);
}

}  // namespace engine::ui
