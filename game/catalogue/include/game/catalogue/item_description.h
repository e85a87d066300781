#pragma once
// The item catalogue's data: one ItemDescription per kind of item the player can put into the
// landscape, and the colour palette (ColorSettings). Both are JSON data assets under assets/
// (see docs/items.md for the fields); ResourcesHandler loads them. A description names its
// object template by a key that the template builders registered (item_templates.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/math/types.h"

namespace engine {
class JsonReader;
class NodeTransform;
class SceneObject;
}  // namespace engine

namespace Tessarin::Miniva {

class GameItem;
class ItemTemplates;

/// One kind of item. Loaded descriptions are shared (std::shared_ptr) and never change.
class ItemDescription : public std::enable_shared_from_this<ItemDescription> {
 public:
  enum class ItemType : std::int32_t { None = 0, Figure = 1, Plant = 2, Prop = 3, Building = 4, Vehicle = 5 };
  enum class ItemTheme : std::int32_t { None = 0, Roman = 1, City = 2, Egypt = 3 };
  enum class ItemRarity : std::int32_t { None = 0, Common = 1, Rare = 2, Magical = 3 };
  /// Where copies may be placed: None only on dry ground, WaterOnly only where liquid covers
  /// the ground, Both either.
  enum class WaterStatus : std::int32_t { None = 0, WaterOnly = 1, Both = 2 };

  /// Unique key; also the name of every scene object made from it. Letters, digits, '_', '-'.
  std::string Id;
  /// Display name (reward cards).
  std::string Name;
  /// Resource paths of the list icon and of its colour-region mask (PNG under assets/; the
  /// icon baker writes both, see docs/items.md).
  std::string Icon;
  std::string Mask;
  /// The registered template key and the template it names (a root with a GameItem).
  std::string TemplateKey;
  engine::Ref<engine::SceneObject> Template;
  ItemType Type = ItemType::None;
  ItemTheme Theme = ItemTheme::None;
  ItemRarity Rarity = ItemRarity::None;
  bool CanEditBaseColor = true;
  bool CanEditTint = true;
  /// Placed copies go on the landscape layer, so that items can be placed on top of them.
  bool CanBeStacked = false;
  WaterStatus CanPlaceOnWater = WaterStatus::None;

  /// Copies Template as a child of parent (null: a root of the active scene), keeping the
  /// template's local placement; names it Id, runs GameItem::Setup with this description and
  /// multiplies its local scale by StageManager::ObjectScaleFactor. The description must be
  /// owned by a std::shared_ptr (loaded ones are); throws std::logic_error otherwise or when
  /// the template is gone.
  GameItem& Instantiate(engine::NodeTransform* parent) const;
  /// The same at a world position and rotation.
  GameItem& Instantiate(const engine::Vec3& position, const engine::Quat& rotation, engine::NodeTransform* parent) const;
};

/// The colour palette of every item (one asset). Colours are sRGB as authored; the first entry
/// of each list is its default. Both lists hold at least one colour.
struct ColorSettings {
  /// The base-colour variants (popup of variants, random at chest reward).
  std::vector<engine::Color> BaseColorOptions;
  /// The tint palette.
  std::vector<engine::Color> SkinColors;
};

/// Enumerator names as written in the assets ("Roman"), and back; nullopt for an unknown name.
std::string_view ToString(ItemDescription::ItemType value);
std::string_view ToString(ItemDescription::ItemTheme value);
std::string_view ToString(ItemDescription::ItemRarity value);
std::string_view ToString(ItemDescription::WaterStatus value);
std::optional<ItemDescription::ItemType> ParseItemType(std::string_view name);
std::optional<ItemDescription::ItemTheme> ParseItemTheme(std::string_view name);
std::optional<ItemDescription::ItemRarity> ParseItemRarity(std::string_view name);
std::optional<ItemDescription::WaterStatus> ParseWaterStatus(std::string_view name);

/// Reads one item description and resolves its template through templates (built on first
/// use). Throws engine::AssetError naming the file and the field: a missing or mistyped field,
/// an unknown enumerator, an Id that is empty or not a plain name, an unregistered template or
/// one that fails to build, a member no reader asked for.
std::shared_ptr<ItemDescription> ReadItemDescription(const engine::JsonReader& in, ItemTemplates& templates);
/// Reads the palette; throws engine::AssetError when a list is missing, empty or holds a bad colour.
ColorSettings ReadColorSettings(const engine::JsonReader& in);

}  // namespace Tessarin::Miniva
