/*
 * Passes the approve button's interactable state through to the UI; without a button, setting it
 * does nothing and reading it gives false.
 */
#include "game/items/item_controls.h"

#include "engine/ui/controls.h"

namespace Tessarin::Miniva {

void ItemControls::SetV(bool isActive) {
  if (engine::ui::Button* button = settings._vButton.Get()) button->SetInteractable(isActive);
}

bool ItemControls::IsVActive() const {
  const engine::ui::Button* button = settings._vButton.Get();
  return button != nullptr && button->settings.interactable;
}

// The same white that Approve falls back to without any controls.
engine::Color ItemControls::GetTintColor() const { return engine::Color::White(); }
engine::Color ItemControls::GetBaseColor() const { return engine::Color::White(); }

}  // namespace Tessarin::Miniva
