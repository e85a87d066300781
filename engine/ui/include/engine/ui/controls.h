#pragma once
// Buttons and toggles: interactable flags, a tint for the pressed and disabled looks, and
// click events with bound handlers (capture an argument in the handler to pass one).

#include "engine/core/event.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"

namespace engine::ui {

/// The shared behaviour of controls: an interactable flag (and the groups above), a target
/// graphic tinted by state, and a pressed state while a pointer holds it.
/// Each control's `settings` extends Selectable::Settings; code that holds a Selectable reaches
/// that part with SelectableSettings().
class Selectable : public PointerTarget {
 public:
  struct Settings {
    bool interactable = true;
    /// The graphic tinted; null: the first Graphic on this object.
    Ref<Graphic> targetGraphic;
    Color normalTint = Color::White();
    Color pressedTint{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};
  };
  virtual Settings& SelectableSettings() = 0;
  virtual const Settings& SelectableSettings() const = 0;

  /// interactable, and every enabled group above interactable.
  bool IsInteractable() const;
  bool IsPressed() const { return pressedBy_ >= 0; }
  void SetInteractable(bool on) {
    SelectableSettings().interactable = on;
    ApplyTint();
  }

  void OnEnable() override { ApplyTint(); }
  void OnDisable() override;
  void OnAfterUpdate() override { ApplyTint(); }
  void VisitReferences(engine::ReferenceVisitor& v) override { v(SelectableSettings().targetGraphic); }

  bool HandlesPointer(PointerEventKind kind) const override;
  void OnPointer(PointerEventKind kind, const PointerEventData& data) override;

 protected:
  Selectable() = default;
  /// The pressed state is runtime state: a copy starts released.
  Selectable(const Selectable& other) : PointerTarget(other) {}
  virtual void OnClicked() = 0;
  Graphic* Target() const;
  void ApplyTint();

 private:
  int pressedBy_ = -1;
};

class Button : public ComponentBase<Button, Selectable> {
 public:
  Settings settings;
  /// Bound by builders. A copy keeps the handlers; one bound to a component's method through
  /// its handle calls the copy of that component when it was inside the copied tree.
  Event<> onClick;

  Button() = default;
  Button(const Button& other) = default;
  Selectable::Settings& SelectableSettings() override { return settings; }
  const Selectable::Settings& SelectableSettings() const override { return settings; }
  void VisitReferences(engine::ReferenceVisitor& v) override {
    Selectable::VisitReferences(v);
    v(onClick);
  }
  /// Clicks the button as the pointer would: onClick runs when it is interactable.
  void Click() { OnClicked(); }

 protected:
  void OnClicked() override;
};

/// A button with an on/off state; the check graphic's object is active while on.
class Toggle : public ComponentBase<Toggle, Selectable> {
 public:
  struct Settings : Selectable::Settings {
    Ref<Graphic> checkGraphic;
    /// The state a new toggle starts in.
    bool isOn = false;
  };
  Settings settings;
  /// Bound by builders; a copy keeps the handlers (bound ones follow the copy, as onClick's).
  Event<bool> onValueChanged;

  Toggle() = default;
  Toggle(const Toggle& other) = default;
  Selectable::Settings& SelectableSettings() override { return settings; }
  const Selectable::Settings& SelectableSettings() const override { return settings; }

  bool IsOn() const { return settings.isOn; }
  /// Sets the state; onValueChanged runs when it changed and notify is true.
  void SetIsOn(bool on, bool notify = true);
  void OnCreate() override { ShowCheck(); }
  void VisitReferences(engine::ReferenceVisitor& v) override {
    Selectable::VisitReferences(v);
    v(settings.checkGraphic, onValueChanged);
  }

 protected:
  void OnClicked() override;

 private:
  void ShowCheck();
};

}  // namespace engine::ui
