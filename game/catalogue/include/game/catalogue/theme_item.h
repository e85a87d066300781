#pragma once
// ThemeItem: one theme tab of the item list. The list that owns the tabs implements
// ItemThemeSelector; a tab's click handler asks it to show its theme.

#include "engine/core/component.h"
#include "engine/gfx/types.h"
#include "engine/math/types.h"
#include "game/catalogue/item_description.h"

namespace engine::ui {
class Image;
}

namespace Tessarin::Miniva {

/// What a theme tab needs of the list that owns it (the items list implements it).
class ItemThemeSelector {
 public:
  virtual ~ItemThemeSelector() = default;
  virtual void SelectTheme(ItemDescription::ItemTheme theme) = 0;
};

class ThemeItem : public engine::ComponentBase<ThemeItem> {
 public:
  struct Settings {
    engine::Ref<engine::ui::Image> _background;
    engine::Ref<engine::ui::Image> _icon;
    engine::Color _notSelectedColor{1.0f, 1.0f, 1.0f, 1.0f};
    engine::Color _selectedColor{0.5f, 0.5f, 0.5f, 1.0f};
    /// The list that owns the tab: a component that is an ItemThemeSelector.
    engine::Ref<engine::Component> _itemsUI;
    ItemDescription::ItemTheme _theme = ItemDescription::ItemTheme::None;
  } settings;

  ThemeItem() = default;
  ThemeItem(const ThemeItem& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& visitor) override {
    visitor(settings._background, settings._icon, settings._itemsUI);
  }

  /// Stores the theme and the list, names the tab's object after the theme ("Roman"), shows
  /// icon, and shows the not-selected look.
  void Setup(ItemDescription::ItemTheme theme, engine::gfx::TextureHandle icon, engine::Ref<engine::Component> itemsUI);
  void SetSelected();
  void SetNotSelected();
  /// The tab's click handler: the list shows the tab's theme, then a light haptic tap.
  void SelectTheme();

  ItemDescription::ItemTheme Theme() const { return settings._theme; }
};

}  // namespace Tessarin::Miniva
