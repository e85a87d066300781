// The item catalogue on a fresh runtime without a GPU: the loader (once, in order, with file
// and field named on every fault), copies made from descriptions, and what GameItem does to
// the renderers of a copy (colours as per-renderer overrides, material swaps, layers, shadows).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/platform/clock.h"
#include "engine/platform/json_asset.h"
#include "engine/platform/key_value_store.h"
#include "engine/services/haptics.h"
#include "engine/testkit/fixture.h"
#include "engine/ui/graphic.h"
#include "game/catalogue/game_item.h"
#include "game/catalogue/item_templates.h"
#include "game/catalogue/resources_handler.h"
#include "game/catalogue/theme_item.h"
#include "game/shell/feedback.h"
#include "game/shell/layers_and_tags.h"
#include "game/shell/shell_services.h"

namespace {

namespace gfx = engine::gfx;
using engine::Color;
using engine::Vec3;
using Tessarin::Miniva::GameItem;
using Tessarin::Miniva::ItemDescription;
using Tessarin::Miniva::ItemTemplate;
using Tessarin::Miniva::ItemTemplates;
using Tessarin::Miniva::ResourcesHandler;

// The object a pointer or handle names; throws (failing the test) when there is none.
template <class T>
T& Must(T* p) {
  if (p == nullptr) throw std::runtime_error("missing object");
  return *p;
}
template <class T>
T& Must(const engine::Ref<T>& r) {
  return Must(r.Get());
}

// Assets in memory, counting how often the loader lists folders and reads files, and listing
// them in the order they were put, not sorted.
class CountingSource final : public Tessarin::Miniva::ItemAssetSource {
 public:
  // A path that is put again gets new text but keeps its place in the order, which lets a test
  // mend a broken file under the same name.
  void Put(const std::string& path, std::string json) {
    if (files_.find(path) == files_.end()) order_.push_back(path);
    files_[path] = std::move(json);
  }
  // Finds paths at any depth below the folder. The slash is part of the prefix, so asking for
  // Items does not also match a folder whose name merely begins that way. An empty result is an
  // error, so a test needs at least one item file before it loads.
  std::vector<std::string> List(std::string_view folder) const override {
    ++lists;
    std::vector<std::string> out;
    for (const std::string& p : order_)
      if (p.rfind(std::string(folder) + "/", 0) == 0) out.push_back(p);
    if (out.empty()) throw engine::ResourceError("no folder " + std::string(folder));
    return out;
  }
  std::string Read(std::string_view path) const override {
    // Counted before the lookup, so a read that fails is counted as well.
    ++reads[std::string(path)];
    auto it = files_.find(std::string(path));
    if (it == files_.end()) throw engine::ResourceError("no asset " + std::string(path));
    return it->second;
  }
  // This is the name that error messages must show: Items/Bad becomes assets/Items/Bad.json.
  std::string DisplayName(std::string_view path) const override { return "assets/" + std::string(path) + ".json"; }

  // The interface's methods are const, so the counters have to be mutable to be raised in them.
  mutable int lists = 0;
  mutable std::map<std::string, int> reads;

 private:
  std::map<std::string, std::string> files_;
  // Keeps the order of insertion. Listing from the map would hand the loader sorted paths and hide
  // a missing sort.
  std::vector<std::string> order_;
};

// The order of the colours matters to the tests: a new copy takes the first tint, (0.9, 0.3, 0.2).
constexpr const char* kPalette = R"({"BaseColorOptions": [[1, 1, 1], [0.5, 0.4, 0.3]],
                                     "SkinColors": [[0.9, 0.3, 0.2], [0.2, 0.8, 0.4]]})";

// An item file: the required fields, then overrides (a null override removes the field).
std::string Item(const std::string& id, const nlohmann::ordered_json& overrides = nlohmann::ordered_json::object()) {
  // Starts from a complete and valid file, so that a test states only what differs. Item("A") with
  // a null Id yields a file that still has the name "A A" but no Id field. A field holding a
  // literal null cannot be made this way.
  nlohmann::ordered_json j = {{"Id", id},     {"Name", "A " + id},  {"Template", "Box"},
                              {"Type", "Prop"}, {"Theme", "City"}, {"Rarity", "Common"}};
  for (const auto& [key, value] : overrides.items()) {
    if (value.is_null()) j.erase(key);
    else j[key] = value;
  }
  return j.dump();
}
using Json = nlohmann::ordered_json;

class ItemCatalogue : public ::testing::Test {
 protected:
  // Prepares the palette and the box template but does not install the handler, so each test can
  // put its item files first.
  void SetUp() override {
    source_ = std::make_shared<CountingSource>();
    source_->Put("GeneralSettings/ColorSettings", kPalette);
    // The materials have no shader, which is enough here: the tests compare pointers and
    // properties and draw nothing.
    for (int i = 0; i < 3; ++i) shared_.push_back(std::make_shared<gfx::Material>(nullptr, "Shared" + std::to_string(i)));
    // Only the first material gets a tint of its own, so a colour that leaked into the shared
    // material would show up as a change from white.
    shared_[0]->SetColor(GameItem::KEY_Tint, Color::White());
    Templates().Register("Box", [this](engine::Runtime& rt) { return BoxTemplate(rt); });
  }

  engine::Runtime& Rt() { return fixture_.Rt(); }
  ItemTemplates& Templates() { return ItemTemplates::Of(Rt()); }
  // Installs a handler on the first call and finds the same one later, so repeated calls in a test
  // share one loaded list. Tests that need a clean load call Install themselves.
  ResourcesHandler& Handler() {
    if (ResourcesHandler* h = Rt().Services().Find<ResourcesHandler>()) return *h;
    return ResourcesHandler::Install(Rt(), source_);
  }

  // A root with one renderer of three material slots, scaled 2 and moved a little.
  ItemTemplate BoxTemplate(engine::Runtime& rt) {
    engine::SceneObject& root = rt.CreateTemplate("Box");
    // The scale of 2 and the offset differ from the defaults, so the tests can tell a value that
    // was kept or scaled from one that was reset.
    root.Transform().SetLocalPose({0.5f, 0.0f, 0.25f}, engine::Quat(1, 0, 0, 0), Vec3(2.0f));
    root.AddComponent<GameItem>();
    auto& r = root.AddComponent<gfx::MeshRenderer>();
    r.settings.mesh = std::make_shared<gfx::Mesh>(gfx::Mesh::Cube());
    // The slots share the fixture's materials by pointer, which lets the tests ask whether exactly
    // these come back after a swap.
    r.settings.materials = shared_;
    return {root.Handle(), {}};
  }

  // The file has to be put before the handler loads. On a second call the list is already loaded
  // and the same description comes back. Taking the front is right only while Box is the sole
  // item.
  std::shared_ptr<const ItemDescription> Box() {
    source_->Put("Items/Box", Item("Box"));
    return Handler().GetItems().front();
  }

  engine::testkit::EngineFixture fixture_;
  std::shared_ptr<CountingSource> source_;
  std::vector<std::shared_ptr<gfx::Material>> shared_;
};

TEST_F(ItemCatalogue, LoadsEveryDescriptionOnceInResourcePathOrder) {
  // The files are put in an order that differs from their paths, so the expected list below comes
  // about only if the loader sorts.
  source_->Put("Items/Roman/Zeta", Item("Zeta"));
  source_->Put("Items/City/Beta", Item("Beta", {{"CanBeStacked", true}, {"CanPlaceOnWater", "Both"}}));
  source_->Put("Items/City/Alpha", Item("Alpha", {{"CanEditTint", false}, {"Type", "Figure"}}));
  source_->Put("Items/Egypt/Gamma", Item("Gamma", {{"Rarity", "Magical"}, {"Theme", "Egypt"}}));

  const ResourcesHandler::ItemList& first = Handler().GetItems();
  std::vector<std::string> ids;
  for (const auto& d : first) ids.push_back(d->Id);
  EXPECT_EQ(ids, (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Zeta"}));

  const ResourcesHandler::ItemList& again = ResourcesHandler::Items();  // the static path, same runtime
  // Equal addresses show that both ways lead to one stored list and not to a second load or a
  // copy.
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(source_->lists, 1);
  // The palette is also read through this source, so only paths under Items are checked here.
  for (const auto& [path, count] : source_->reads)
    if (path.rfind("Items/", 0) == 0) {
      EXPECT_EQ(count, 1) << path;
    }
  // Four descriptions name Box, yet its builder has run once.
  EXPECT_EQ(Templates().BuiltCount(), 1) << "one template, shared by every description naming it";

  const ItemDescription& alpha = *first[0];
  EXPECT_EQ(alpha.Type, ItemDescription::ItemType::Figure);
  EXPECT_FALSE(alpha.CanEditTint);
  // Fields left out of the file take defaults: both colours editable, not stackable, water rule
  // None.
  EXPECT_TRUE(alpha.CanEditBaseColor);
  EXPECT_FALSE(alpha.CanBeStacked);
  EXPECT_EQ(alpha.CanPlaceOnWater, ItemDescription::WaterStatus::None);
  // The picture paths follow from the Id and not from the file's folder: Alpha lies under
  // Items/City, yet its icon is expected in Items/Icons.
  EXPECT_EQ(alpha.Icon, "Items/Icons/Alpha");
  EXPECT_EQ(alpha.Mask, "Items/Icons/Alpha_Mask");
  EXPECT_TRUE(alpha.Template);
  EXPECT_TRUE(first[1]->CanBeStacked);
  EXPECT_EQ(first[1]->CanPlaceOnWater, ItemDescription::WaterStatus::Both);
  EXPECT_EQ(first[2]->Rarity, ItemDescription::ItemRarity::Magical);
  EXPECT_EQ(first[2]->Theme, ItemDescription::ItemTheme::Egypt);

  // The palette, too, is read once however many copies set themselves up.
  for (int i = 0; i < 3; ++i) alpha.Instantiate(nullptr);
  EXPECT_EQ(ResourcesHandler::ColorSettings().SkinColors.size(), 2u);
  // Three copies have been set up by now and each needs the first tint, so a palette read per copy
  // would show as a higher count.
  EXPECT_EQ(source_->reads["GeneralSettings/ColorSettings"], 1);
}

// Each case puts one faulty file beside a good one and expects the whole load to fail, with the
// exact file and field in the exception.
TEST_F(ItemCatalogue, ABrokenFileFailsTheLoadNamingTheFileAndTheField) {
  // A builder that throws stands for a template that is registered but cannot be made; its message
  // has to reach the loader's error.
  Templates().Register("Explodes", [](engine::Runtime&) -> ItemTemplate { throw std::runtime_error("out of clay"); });
  struct Case {
    const char* what;
    std::string json;
    const char* field;
    const char* message;
  };
  // Each row has one fault in an otherwise valid file. The message is only a part of the expected
  // text. The last row names no field, because text that cannot be parsed has none to blame.
  const Case cases[] = {
      {"no Id", Item("A", {{"Id", nullptr}}), "Id", "missing"},
      {"an Id that is no plain name", Item("Two words"), "Id", "not a plain name"},
      {"an unknown type", Item("A", {{"Type", "Spaceship"}}), "Type", "unknown ItemType 'Spaceship'"},
      {"an unknown water rule", Item("A", {{"CanPlaceOnWater", "Sometimes"}}), "CanPlaceOnWater",
       "unknown WaterStatus 'Sometimes'"},
      {"a flag that is no bool", Item("A", {{"CanBeStacked", "yes"}}), "CanBeStacked", "expected"},
      {"a misspelt field", Item("A", {{"CanBeStackd", true}}), "CanBeStackd", "unknown field"},
      {"an unregistered template", Item("A", {{"Template", "Spaceship"}}), "Template", "no item template 'Spaceship'"},
      {"a template that fails to build", Item("A", {{"Template", "Explodes"}}), "Template", "out of clay"},
      {"no template", Item("A", {{"Template", nullptr}}), "Template", "missing"},
      {"not JSON", "{\"Id\": ", "", "invalid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto fresh = std::make_shared<CountingSource>();
    fresh->Put("Items/Good", Item("Good"));
    fresh->Put("Items/Bad", c.json);
    // Installing again on the same runtime gives each case its own handler and source, so nothing
    // loaded or counted earlier carries over.
    ResourcesHandler& handler = ResourcesHandler::Install(Rt(), fresh);
    try {
      handler.GetItems();
      // Reached only when the load went through. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << "loaded";
    } catch (const engine::AssetError& e) {
      EXPECT_EQ(e.File(), "assets/Items/Bad.json");
      EXPECT_EQ(e.Field(), c.field);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("assets/Items/Bad.json"), std::string::npos) << e.what();
    }
    // Nothing was kept: mended, the same handler loads the catalogue.
    fresh->Put("Items/Bad", Item("Mended"));
    EXPECT_EQ(handler.GetItems().size(), 2u);
  }
}

// The files are taken in path order, so B is the one that finds its Id already in use: it is
// blamed as the faulty file, and A is named as the earlier owner.
TEST_F(ItemCatalogue, TwoFilesWithOneIdFailNamingBoth) {
  source_->Put("Items/A", Item("Same"));
  source_->Put("Items/B", Item("Same"));
  const engine::Status status = Handler().Validate();
  ASSERT_FALSE(status.Ok());
  EXPECT_NE(status.Error().find("assets/Items/B.json: field 'Id'"), std::string::npos) << status.Error();
  EXPECT_NE(status.Error().find("assets/Items/A.json"), std::string::npos) << status.Error();
}

TEST_F(ItemCatalogue, ABrokenPaletteFailsNamingTheList) {
  struct Case {
    const char* what;
    const char* json;
    const char* field;
    const char* message;
  };
  // A fault inside a list is located by index: SkinColors[1][1] is the second component of the
  // second colour, both counted from 0.
  const Case cases[] = {
      {"an empty tint palette", R"({"BaseColorOptions": [[1, 1, 1]], "SkinColors": []})", "SkinColors",
       "at least one colour"},
      {"no base colours", R"({"SkinColors": [[1, 1, 1]]})", "BaseColorOptions", "missing"},
      {"a colour that is no colour", R"({"BaseColorOptions": [[1, 1, 1]], "SkinColors": [[1, 1, 1], [1, "red", 0]]})",
       "SkinColors[1][1]", "expected number"},
      {"an extra list", R"({"BaseColorOptions": [[1, 1, 1]], "SkinColors": [[1, 1, 1]], "Tints": []})", "Tints",
       "unknown field"},
  };
  // The source throws for an empty folder, so one valid item is needed to make the palette the
  // only fault.
  source_->Put("Items/Box", Item("Box"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    source_->Put("GeneralSettings/ColorSettings", c.json);
    // A new handler for each case makes sure that the changed palette is really read.
    ResourcesHandler& handler = ResourcesHandler::Install(Rt(), source_);
    const engine::Status status = handler.Validate();
    ASSERT_FALSE(status.Ok());
    EXPECT_NE(status.Error().find("assets/GeneralSettings/ColorSettings.json: field '" + std::string(c.field) + "'"),
              std::string::npos)
        << status.Error();
    EXPECT_NE(status.Error().find(c.message), std::string::npos) << status.Error();
  }
}

// Covers both ways to make a copy: under a parent with the template's own local pose, and at a
// given world pose. The copy's scale is 0.9 times the template's either way.
TEST_F(ItemCatalogue, InstantiateNamesTheCopyAndScalesIt) {
  const std::shared_ptr<const ItemDescription> box = Box();
  engine::SceneObject& parent = Rt().CreateObject("Parent");
  // The parent is moved and turned so that local and world values differ; with a parent at the
  // origin, mixing them up would go unnoticed.
  parent.Transform().SetPosition({10.0f, 0.0f, 0.0f});
  parent.Transform().SetEulerAngles({0.0f, 90.0f, 0.0f});

  GameItem& kept = box->Instantiate(&parent.Transform());
  EXPECT_EQ(kept.Object().Name(), "Box");
  EXPECT_EQ(kept.Transform().Parent(), &parent.Transform());
  // The copy holds the same shared description and not a duplicate of it.
  EXPECT_EQ(kept.ItemDescription(), box);
  EXPECT_FALSE(kept.Object().IsTemplate());
  // The template's scale of 2 times 0.9 gives 1.8.
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(kept.Transform().LocalScale()[a], 1.8f, 1e-6f);
  EXPECT_NEAR(glm::distance(kept.Transform().LocalPosition(), Vec3(0.5f, 0.0f, 0.25f)), 0.0f, 1e-6f)
      << "the template's local placement is kept";

  const engine::Quat turn = engine::math::EulerToQuat({0.0f, 30.0f, 0.0f});
  GameItem& placed = box->Instantiate({1.0f, 2.0f, 3.0f}, turn, &parent.Transform());
  EXPECT_EQ(placed.Object().Name(), "Box");
  // The position is a world position: the copy lands on it although the parent stands at x = 10
  // and is turned by 90 degrees.
  EXPECT_NEAR(glm::distance(placed.Transform().Position(), Vec3(1.0f, 2.0f, 3.0f)), 0.0f, 1e-5f);
  // A quaternion and its negative describe the same rotation, so the absolute dot product is what
  // must be close to 1.
  EXPECT_NEAR(std::fabs(glm::dot(placed.Transform().Rotation(), turn)), 1.0f, 1e-5f);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(placed.Transform().LocalScale()[a], 1.8f, 1e-6f);

  // The template itself is untouched.
  EXPECT_EQ(Must(box->Template).Transform().LocalScale(), Vec3(2.0f));
}

TEST_F(ItemCatalogue, InstantiateNeedsASharedDescriptionWithATemplate) {
  // A description on the stack has no shared owner, but a copy keeps a shared pointer to its
  // description, so the call must refuse.
  ItemDescription loose;
  loose.Id = "Loose";
  EXPECT_THROW(loose.Instantiate(nullptr), std::logic_error);
  // This one is shared properly and lacks only the template.
  auto noTemplate = std::make_shared<ItemDescription>();
  noTemplate->Id = "Bare";
  EXPECT_THROW(noTemplate->Instantiate(nullptr), std::logic_error);
}

TEST_F(ItemCatalogue, ColoursAreOverridesThatSurviveMaterialSwapsAndLeaveSharedMaterialsAlone) {
  GameItem& item = Box()->Instantiate(nullptr);
  // Swaps replace the list inside the renderer and not the renderer itself, so this pointer stays
  // good for the whole test.
  gfx::MeshRenderer* renderer = &Must(item.Renderers().front());
  const Color firstTint(0.9f, 0.3f, 0.2f);
  EXPECT_EQ(item.CurrentTint(), firstTint) << "Setup applies the palette's first tint";
  EXPECT_EQ(item.CurrentBaseColor(), Color::White());
  EXPECT_EQ(renderer->Properties().GetVector(GameItem::KEY_Tint), firstTint.ToVec4());
  // CurrentBaseColor reports white although nothing is stored on the renderer, so until a colour
  // is chosen the material's own value applies.
  EXPECT_FALSE(renderer->Properties().Has(GameItem::KEY_SkinColor)) << "the base colour stays unset until chosen";

  const Color tint(0.2f, 0.8f, 0.4f), base(0.5f, 0.4f, 0.3f);
  item.SetTintColor(tint);
  item.SetBaseColor(base);
  EXPECT_EQ(item.CurrentTint(), tint);
  EXPECT_EQ(item.CurrentBaseColor(), base);

  auto ghost = std::make_shared<gfx::Material>(nullptr, "Ghost");
  item.SetAllMaterials(ghost);
  // The single ghost goes into each of the three slots; the number of slots must not change.
  ASSERT_EQ(renderer->settings.materials.size(), 3u);
  for (const auto& m : renderer->settings.materials) EXPECT_EQ(m, ghost);
  EXPECT_EQ(renderer->Properties().GetVector(GameItem::KEY_Tint), tint.ToVec4());
  item.RevertAllMaterials();
  // The vectors compare by pointer and position, so the original materials must return in their
  // original order.
  EXPECT_EQ(renderer->settings.materials, shared_);
  EXPECT_EQ(renderer->Properties().GetVector(GameItem::KEY_Tint), tint.ToVec4());
  // Colours live in the renderer's properties and materials in its settings, which is why swapping
  // the materials does not lose the colours.
  EXPECT_EQ(renderer->Properties().GetVector(GameItem::KEY_SkinColor), base.ToVec4());

  // The shared materials never took a colour: another copy still shows the defaults.
  EXPECT_EQ(shared_[0]->GetVector(GameItem::KEY_Tint), Color::White().ToVec4());
  for (const auto& m : shared_) EXPECT_FALSE(m->Has(GameItem::KEY_SkinColor));
  // Made from the same description after the first copy was recoloured, so a colour stored in
  // anything shared would show here.
  GameItem& other = Box()->Instantiate(nullptr);
  EXPECT_EQ(Must(other.Renderers().front()).Properties().GetVector(GameItem::KEY_Tint), firstTint.ToVec4());
  EXPECT_FALSE(Must(other.Renderers().front()).Properties().Has(GameItem::KEY_SkinColor));
}

TEST_F(ItemCatalogue, RenderersAreCollectedDepthFirstAndLayersReachTheWholeTree) {
  // root(r0) / A(r1) / A1(r2); B (none) / B1(r3), inactive; C(r4)
  std::map<const gfx::MeshRenderer*, std::string> names;
  Templates().Register("Tree", [&](engine::Runtime& rt) {
    engine::SceneObject& root = rt.CreateTemplate("Tree");
    root.AddComponent<GameItem>();
    // Gives an object one renderer with a single shared material.
    auto add = [&](engine::SceneObject& o, const std::string& name) {
      auto& r = o.AddComponent<gfx::MeshRenderer>();
      r.settings.materials = {shared_[0]};
      names[&r] = name;
    };
    add(root, "r0");
    engine::SceneObject& a = rt.CreateObject("A", &root.Transform());
    add(a, "r1");
    add(rt.CreateObject("A1", &a.Transform()), "r2");
    engine::SceneObject& b = rt.CreateObject("B", &root.Transform());
    engine::SceneObject& b1 = rt.CreateObject("B1", &b.Transform());
    // An inactive branch must be collected too, or it would keep old colours, layers and shadows
    // when it is switched on later.
    b1.SetActive(false);
    add(b1, "r3");
    add(rt.CreateObject("C", &root.Transform()), "r4");
    return ItemTemplate{root.Handle(), {}};
  });
  source_->Put("Items/Tree", Item("Tree", {{"Template", "Tree"}}));
  GameItem& item = Handler().GetItems().front()->Instantiate(nullptr);

  // The copy's renderers, named after the template's renderer in the same place.
  std::vector<std::string> order;
  for (const auto& ref : item.Renderers()) {
    const gfx::MeshRenderer& r = Must(ref);
    EXPECT_FALSE(r.Object().IsTemplate()) << "the copy's own renderers, not the template's";
    const engine::NodeTransform* t = &r.Transform();
    std::string path;
    // Climbs from the renderer to the copy's root and puts each name in front: for A1 the path
    // grows from "/A1" to "/A/A1". The root itself yields an empty path, written as "/".
    for (; t != &item.Transform(); t = t->Parent()) path = "/" + t->Object().Name() + path;
    order.push_back(path.empty() ? "/" : path);
  }
  // Parents come before their children, and siblings in the order they were created. B has no
  // renderer and so appears only as part of a path.
  EXPECT_EQ(order, (std::vector<std::string>{"/", "/A", "/A/A1", "/B/B1", "/C"}));

  item.SetLayer(Tessarin::Mobile::LayersAndTags::Layer_Props);
  std::vector<const engine::NodeTransform*> stack{&item.Transform()};
  int nodes = 0;
  while (!stack.empty()) {
    const engine::NodeTransform* t = stack.back();
    stack.pop_back();
    ++nodes;
    // Layer_Props is layer 10, the bit behind the mask of 1024 checked further down.
    EXPECT_EQ(t->Object().Layer(), 10) << t->Object().Name();
    for (const auto* c : t->Children()) stack.push_back(c);
  }
  // Root, A, A1, B, B1 and C. B counts although it draws nothing, so the layer has to be set by
  // walking the nodes and not by going through the renderers.
  EXPECT_EQ(nodes, 6);

  item.RemoveShadows();
  for (const auto& ref : item.Renderers()) {
    const gfx::MeshRenderer& r = Must(ref);
    EXPECT_FALSE(r.settings.castShadows);
    EXPECT_FALSE(r.settings.receiveShadows);
    // The fallback is all ones, so a renderer on which the property was never set reads 1 and
    // fails.
    EXPECT_EQ(r.Properties().GetVector("_ShadowParams", engine::Vec4(1.0f)).z, 0.0f)
        << "shadow sampling is off for this renderer in every lit shader";
  }
}

// Copies an object that is already set up, without going through a description. Renderer
// references, colours and the remembered materials all have to carry over and point at the copy's
// own parts.
TEST_F(ItemCatalogue, ACopyOfASetUpItemColoursItsOwnRenderers) {
  GameItem& item = Box()->Instantiate(nullptr);
  item.SetBaseColor(Color(0.5f, 0.4f, 0.3f));
  engine::SceneObject& copy = Rt().Copy(item.Object());
  GameItem& copied = Must(copy.GetComponent<GameItem>());
  ASSERT_EQ(copied.Renderers().size(), 1u);
  // Comparing the address of the object shows that the reference leads to the copy and not back to
  // the item it was made from.
  EXPECT_EQ(&Must(copied.Renderers().front()).Object(), &copy) << "the references were remapped onto the copy";
  EXPECT_EQ(copied.CurrentBaseColor(), Color(0.5f, 0.4f, 0.3f));
  copied.SetTintColor(Color(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(Must(item.Renderers().front()).Properties().GetVector(GameItem::KEY_Tint), Color(0.9f, 0.3f, 0.2f).ToVec4())
      << "recolouring the copy leaves the original alone";
  // The materials are cleared first, so the check passes only if the copy itself remembers the
  // originals and can restore them.
  copied.SetAllMaterials(nullptr);
  copied.RevertAllMaterials();
  EXPECT_EQ(Must(copied.Renderers().front()).settings.materials, shared_);
}

// Records the themes it is asked to select. It is a component, so that a tab can be given a handle
// to it just as to a real list.
class Tabs final : public engine::ComponentBase<Tabs>, public Tessarin::Miniva::ItemThemeSelector {
 public:
  Tabs() = default;
  Tabs(const Tabs&) = default;
  void SelectTheme(ItemDescription::ItemTheme theme) override { selected.push_back(theme); }
  std::vector<ItemDescription::ItemTheme> selected;
};

TEST_F(ItemCatalogue, AThemeTabShowsItsThemeAndAsksItsListToSelectIt) {
  Tessarin::Mobile::ShellServices::Install(Rt(), std::make_shared<engine::KeyValueStore>(),
                                          std::make_shared<engine::SystemClock>());
  engine::SceneObject& list = Rt().CreateObject("List");
  auto& tabs = list.AddComponent<Tabs>();
  engine::SceneObject& tabObject = Rt().CreateObject("Tab", &list.Transform());
  auto& background = tabObject.AddComponent<engine::ui::Image>();
  auto& icon = Rt().CreateObject("Icon", &tabObject.Transform()).AddComponent<engine::ui::Image>();
  auto& tab = tabObject.AddComponent<Tessarin::Miniva::ThemeItem>();
  tab.settings._background = background.HandleAs<engine::ui::Image>();
  tab.settings._icon = icon.HandleAs<engine::ui::Image>();
  // A colour that matches neither state, so that the change made by Setup can be seen.
  background.settings.color = Color(0.1f, 0.1f, 0.1f);

  // An invented handle that is only compared and never drawn, so no texture has to exist.
  const gfx::TextureHandle picture{7, 1};
  tab.Setup(ItemDescription::ItemTheme::Egypt, picture, tabs.Handle());
  EXPECT_EQ(tabObject.Name(), "Egypt");
  EXPECT_EQ(icon.settings.picture, picture);
  // A tab starts out unselected, without a separate call.
  EXPECT_EQ(background.settings.color, tab.settings._notSelectedColor);
  tab.SetSelected();
  EXPECT_EQ(background.settings.color, tab.settings._selectedColor);
  tab.SetNotSelected();
  // Together with the check after Setup this fixes the unselected colour as white.
  EXPECT_EQ(background.settings.color, Color::White());

  // Drops whatever was recorded during setup, so that the calls checked below come from
  // SelectTheme alone.
  fixture_.Haptics().Clear();
  tab.SelectTheme();
  // Exactly one entry: changing the tab's look with SetSelected and SetNotSelected must not itself
  // ask the list for a selection.
  EXPECT_EQ(tabs.selected, std::vector<ItemDescription::ItemTheme>{ItemDescription::ItemTheme::Egypt});
  EXPECT_EQ(fixture_.Haptics().Calls(), (std::vector<engine::services::RecordingHapticsDevice::Call>{
                                            engine::services::RecordingHapticsDevice::PresetCall(
                                                engine::services::HapticPreset::LightImpact)}));
}

// A mask is 1 shifted left by the layer's number: 64 is layer 6 and 1024 is layer 10. In the third
// check 1104 - 64 - 1024 leaves 16, so water is layer 4. In the last one 464 - 16 - 64 leaves 384,
// which is 128 + 256, so stand and marker take layers 7 and 8 between them.
TEST(LayersAndTags, TheMasksOfTheItemsStageAreTheLayersTheyName) {
  using L = Tessarin::Mobile::LayersAndTags;
  EXPECT_EQ(L::Mask(L::Layer_Miniva), 64u);
  EXPECT_EQ(L::Mask(L::Layer_Props), 1024u);
  EXPECT_EQ(L::Mask(L::Layer_Water) | L::Mask(L::Layer_Miniva) | L::Mask(L::Layer_Props), 1104u);
  EXPECT_EQ(L::Mask(L::Layer_Water) | L::Mask(L::Layer_Miniva) | L::Mask(L::Layer_Stand) | L::Mask(L::Layer_Marker), 464u);
}

TEST(ItemEnums, NamesRoundTripAndUnknownNamesAreRefused) {
  using D = ItemDescription;
  // None takes part as well, so its name is a valid one to parse and not a sign of failure.
  for (D::ItemType t : {D::ItemType::None, D::ItemType::Figure, D::ItemType::Plant, D::ItemType::Prop,
                        D::ItemType::Building, D::ItemType::Vehicle})
    EXPECT_EQ(Tessarin::Miniva::ParseItemType(Tessarin::Miniva::ToString(t)), t);
  for (D::ItemTheme t : {D::ItemTheme::None, D::ItemTheme::Roman, D::ItemTheme::City, D::ItemTheme::Egypt})
    EXPECT_EQ(Tessarin::Miniva::ParseItemTheme(Tessarin::Miniva::ToString(t)), t);
  // Fixes the numeric values, so that inserting or reordering enum members does not go unnoticed.
  EXPECT_EQ(static_cast<int>(D::ItemRarity::Magical), 3);
  EXPECT_EQ(static_cast<int>(D::WaterStatus::Both), 2);
  // An unknown name gives an empty optional, which keeps it apart from the valid value None.
  EXPECT_FALSE(Tessarin::Miniva::ParseItemRarity("magical").has_value()) << "names are case-sensitive";
  EXPECT_FALSE(Tessarin::Miniva::ParseWaterStatus("").has_value());
}

}  // namespace
