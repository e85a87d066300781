#pragma once
// The item control buttons of the Items stage (approve, cancel, rotate, colour, erase) and the
// colours a placed copy takes. So far the part the placement talks to: the approve button,
// whose interactable state the footprint test sets, and the tint and base colour of the
// selected list entry (white while no list entry is selected, as there is no list yet). The
// items list, the palette and the edit mode of placed items build on it.

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/math/types.h"

namespace engine::ui {
class Button;
}

namespace Tessarin::Miniva {

class ItemControls : public engine::ComponentBase<ItemControls> {
 public:
  struct Settings {
    /// The approve button.
    engine::Ref<engine::ui::Button> _vButton;
  };

  ItemControls() = default;
  ItemControls(const ItemControls& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._vButton); }

  Settings settings;

  /// The approve button interactable or not (nothing without a button).
  void SetV(bool isActive);
  /// Whether the approve button is interactable (false without a button).
  bool IsVActive() const;
  /// The colours of the selected list entry; white when none is selected.
  engine::Color GetTintColor() const;
  engine::Color GetBaseColor() const;
};

}  // namespace Tessarin::Miniva
