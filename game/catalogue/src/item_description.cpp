/*
 * Turns item JSON into ItemDescription objects and places copies of their templates in the scene.
 * Enum tables translate between values and the names used in JSON, in both directions.
 * ReadItemDescription checks the plain fields first, then asks ItemTemplates for the template and
 * keeps its root. Instantiate later copies that root, hands the description to the copy's GameItem
 * and scales the copy. Colour settings are read separately, as two palettes that must each hold a
 * colour.
 */
#include "game/catalogue/item_description.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "engine/core/runtime.h"
#include "engine/platform/json_asset.h"
#include "game/catalogue/game_item.h"
#include "game/catalogue/item_templates.h"
#include "game/level/stage_manager.h"

namespace Tessarin::Miniva {
namespace {

using Desc = ItemDescription;

// N must equal the number of rows written: a spare row would be value-initialised, and Parse would
// then accept an empty name.
template <class E, std::size_t N>
struct EnumNames {
  const char* type;
  std::array<std::pair<E, std::string_view>, N> names;

  std::string_view Name(E value) const {
    for (const auto& [v, n] : names)
      if (v == value) return n;
    // A value with no row gets a printable placeholder, which Parse does not turn back into a
    // value.
    return "?";
  }
  std::optional<E> Parse(std::string_view name) const {
    for (const auto& [v, n] : names)
      if (n == name) return v;
    return std::nullopt;
  }
  // For kWater this gives "None, WaterOnly, Both", the list shown when a name is unknown.
  std::string Allowed() const {
    std::string out;
    for (const auto& [v, n] : names) out += (out.empty() ? "" : ", ") + std::string(n);
    return out;
  }
};

constexpr EnumNames<Desc::ItemType, 6> kTypes{
    "ItemType",
    {{{Desc::ItemType::None, "None"},
      {Desc::ItemType::Figure, "Figure"},
      {Desc::ItemType::Plant, "Plant"},
      {Desc::ItemType::Prop, "Prop"},
      {Desc::ItemType::Building, "Building"},
      {Desc::ItemType::Vehicle, "Vehicle"}}}};
constexpr EnumNames<Desc::ItemTheme, 4> kThemes{
    "ItemTheme",
    {{{Desc::ItemTheme::None, "None"}, {Desc::ItemTheme::Roman, "Roman"}, {Desc::ItemTheme::City, "City"},
      {Desc::ItemTheme::Egypt, "Egypt"}}}};
constexpr EnumNames<Desc::ItemRarity, 4> kRarities{
    "ItemRarity",
    {{{Desc::ItemRarity::None, "None"}, {Desc::ItemRarity::Common, "Common"}, {Desc::ItemRarity::Rare, "Rare"},
      {Desc::ItemRarity::Magical, "Magical"}}}};
constexpr EnumNames<Desc::WaterStatus, 3> kWater{
    "WaterStatus",
    {{{Desc::WaterStatus::None, "None"}, {Desc::WaterStatus::WaterOnly, "WaterOnly"}, {Desc::WaterStatus::Both, "Both"}}}};

template <class E, std::size_t N>
E ReadEnum(const engine::JsonReader& in, std::string_view field, const EnumNames<E, N>& names,
           std::optional<E> fallback = std::nullopt) {
  // Only a missing field takes the fallback; a field that is present with an unknown name still
  // fails, so a typing error is not hidden.
  if (fallback && !in.Has(field)) return *fallback;
  const engine::JsonReader value = in.Field(field);
  const std::string name = value.AsString();
  if (auto parsed = names.Parse(name)) return *parsed;
  value.Fail("unknown " + std::string(names.type) + " '" + name + "' (expected one of " + names.Allowed() + ")");
}

// The Id becomes part of the default icon and mask paths, so slashes and dots are refused. The
// ranges are plain ASCII, which also shuts out spaces and accented letters.
bool IsPlainName(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::vector<engine::Color> ReadPalette(const engine::JsonReader& in, std::string_view field) {
  const engine::JsonReader list = in.Field(field);
  std::vector<engine::Color> colors;
  for (const engine::JsonReader& c : list.AsArray()) colors.push_back(c.AsColor());
  if (colors.empty()) list.Fail("needs at least one colour");
  return colors;
}

// Locks the description's own weak reference so that the copy's GameItem can be given shared
// ownership. An ItemDescription on the stack has no owner, so the lock comes back empty and this
// throws; the function argument names the public method in the message.
std::shared_ptr<const ItemDescription> Shared(const ItemDescription& d, const char* function) {
  std::shared_ptr<const ItemDescription> self = d.weak_from_this().lock();
  if (!self)
    throw std::logic_error(std::string("ItemDescription::") + function + "(): '" + d.Id +
                           "' is not owned by a std::shared_ptr");
  if (!d.Template)
    throw std::logic_error(std::string("ItemDescription::") + function + "(): '" + d.Id + "' has no template");
  return self;
}

GameItem& SetUpCopy(engine::SceneObject& copy, std::shared_ptr<const ItemDescription> description) {
  auto* item = copy.GetComponent<GameItem>();
  if (item == nullptr) throw std::logic_error("ItemDescription::Instantiate(): the template of '" + description->Id +
                                              "' has no GameItem on its root");
  item->Setup(std::move(description));
  // Multiplies the scale copied from the template instead of replacing it: a template scale of 2
  // and a factor of 0.5 would give 1.
  copy.Transform().SetLocalScale(copy.Transform().LocalScale() * StageManager::ObjectScaleFactor);
  return *item;
}

}  // namespace

std::string_view ToString(Desc::ItemType value) { return kTypes.Name(value); }
std::string_view ToString(Desc::ItemTheme value) { return kThemes.Name(value); }
std::string_view ToString(Desc::ItemRarity value) { return kRarities.Name(value); }
std::string_view ToString(Desc::WaterStatus value) { return kWater.Name(value); }
std::optional<Desc::ItemType> ParseItemType(std::string_view name) { return kTypes.Parse(name); }
std::optional<Desc::ItemTheme> ParseItemTheme(std::string_view name) { return kThemes.Parse(name); }
std::optional<Desc::ItemRarity> ParseItemRarity(std::string_view name) { return kRarities.Parse(name); }
std::optional<Desc::WaterStatus> ParseWaterStatus(std::string_view name) { return kWater.Parse(name); }

GameItem& ItemDescription::Instantiate(engine::NodeTransform* parent) const {
  // Checked before the copy is made, so a description without an owner or template leaves no stray
  // object in the scene.
  std::shared_ptr<const ItemDescription> self = Shared(*this, "Instantiate");
  engine::SceneObject& source = *Template;
  return SetUpCopy(source.GetRuntime().Copy(source, parent, false), std::move(self));
}

GameItem& ItemDescription::Instantiate(const engine::Vec3& position, const engine::Quat& rotation,
                                       engine::NodeTransform* parent) const {
  std::shared_ptr<const ItemDescription> self = Shared(*this, "Instantiate");
  engine::SceneObject& source = *Template;
  return SetUpCopy(source.GetRuntime().Copy(source, position, rotation, parent), std::move(self));
}

std::shared_ptr<ItemDescription> ReadItemDescription(const engine::JsonReader& in, ItemTemplates& templates) {
  auto d = std::make_shared<ItemDescription>();
  d->Id = in.String("Id");
  if (!IsPlainName(d->Id))
    in.Field("Id").Fail("'" + d->Id + "' is not a plain name (letters, digits, '_' and '-', not empty)");
  d->Name = in.String("Name");
  // An Id of "Chair" without these two fields gives "Items/Icons/Chair" and
  // "Items/Icons/Chair_Mask".
  d->Icon = in.String("Icon", "Items/Icons/" + d->Id);
  d->Mask = in.String("Mask", "Items/Icons/" + d->Id + "_Mask");
  d->Type = ReadEnum(in, "Type", kTypes);
  d->Theme = ReadEnum(in, "Theme", kThemes);
  d->Rarity = ReadEnum(in, "Rarity", kRarities);
  d->CanEditBaseColor = in.Bool("CanEditBaseColor", true);
  d->CanEditTint = in.Bool("CanEditTint", true);
  d->CanBeStacked = in.Bool("CanBeStacked", false);
  d->CanPlaceOnWater = ReadEnum(in, "CanPlaceOnWater", kWater, std::optional(Desc::WaterStatus::None));
  d->TemplateKey = in.String("Template");
  // Has to follow the last field read: a new field read below this line would still count as
  // unread here.
  in.RejectUnread();
  // The template last: every field of the file is known good before anything is built.
  if (!templates.Has(d->TemplateKey)) {
    // Get would fail on an unknown key too, but testing first lets the message list the registered
    // keys.
    std::string known;
    for (const std::string& k : templates.Keys()) known += (known.empty() ? "" : ", ") + k;
    in.Field("Template").Fail("no item template '" + d->TemplateKey + "' is registered (known: " + known + ")");
  }
  engine::Result<const ItemTemplate*> made = templates.Get(d->TemplateKey);
  if (!made) in.Field("Template").Fail(made.Error());
  // Keeps the root, not the ItemTemplate pointer, because ItemTemplates replaces that object when
  // it has to rebuild a template.
  d->Template = made.Value()->root;
  return d;
}

ColorSettings ReadColorSettings(const engine::JsonReader& in) {
  ColorSettings s;
  s.BaseColorOptions = ReadPalette(in, "BaseColorOptions");
  s.SkinColors = ReadPalette(in, "SkinColors");
  in.RejectUnread();
  return s;
}

}  // namespace Tessarin::Miniva
