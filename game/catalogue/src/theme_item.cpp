/*
 * Runs one theme tab: Setup stores its theme and list and paints it unselected, and SelectTheme
 * later passes that theme to the list.
 */
#include "game/catalogue/theme_item.h"

#include "engine/core/check.h"
#include "engine/core/scene_object.h"
#include "engine/ui/graphic.h"
#include "game/shell/feedback.h"

namespace Tessarin::Miniva {

void ThemeItem::Setup(ItemDescription::ItemTheme theme, engine::gfx::TextureHandle icon,
                      engine::Ref<engine::Component> itemsUI) {
  settings._theme = theme;
  Object().SetName(std::string(ToString(theme)));
  if (engine::ui::Image* image = settings._icon.Get()) image->settings.picture = icon;
  settings._itemsUI = itemsUI;
  // A tab starts in the unselected colour, so SetSelected has to come after Setup or its highlight
  // is overwritten.
  SetNotSelected();
}

void ThemeItem::SetSelected() {
  if (engine::ui::Image* background = settings._background.Get()) background->settings.color = settings._selectedColor;
}

void ThemeItem::SetNotSelected() {
  if (engine::ui::Image* background = settings._background.Get()) background->settings.color = settings._notSelectedColor;
}

void ThemeItem::SelectTheme() {
  // The list is held as a plain component; an empty reference and a component of another type both
  // give null here.
  auto* list = dynamic_cast<ItemThemeSelector*>(settings._itemsUI.Get());
  if (list == nullptr) {
    ENGINE_CHECK(list != nullptr, "ThemeItem::SelectTheme(): tab '", Object().Name(), "' has no list that selects themes");
    return;
  }
  list->SelectTheme(settings._theme);
  Mobile::HapticsManager::LightImpact();
}

}  // namespace Tessarin::Miniva
