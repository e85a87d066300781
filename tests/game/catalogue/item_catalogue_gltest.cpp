// The real catalogue on the headless GPU: every item rendered by the icon baker (neither empty
// nor uniform, its colours acting only where its flags allow), its template's contract, what
// the catalogue covers, shadows cast and received, and the ghost, eraser and beam looks.
// Writes every icon and mask to test-output/items/ and the whole catalogue on one contact sheet,
// test-output/item_catalogue.png (per item: default colours, another tint, another base colour,
// the region mask).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/testkit/fixture.h"
#include "game/content/item_meshes.h"
#include "game/content/item_models.h"
#include "game/catalogue/game_item.h"
#include "game/catalogue/icon_baker.h"
#include "game/catalogue/item_catalogue.h"
#include "game/catalogue/item_materials.h"
#include "game/catalogue/item_templates.h"
#include "gl_environment.h"

namespace {

namespace fs = std::filesystem;
namespace gfx = engine::gfx;
namespace content = Tessarin::Miniva::Content;
using engine::Color;
using engine::Vec3;
using Tessarin::Miniva::GameItem;
using Tessarin::Miniva::ItemDescription;
using Tessarin::Miniva::ItemMaterials;
using Tessarin::Miniva::ResourcesHandler;

// Turning a null pointer into an exception fails the running test with a message. It also works
// inside an expression or a function that returns a value, where an ASSERT macro cannot be used.
template <class T>
T& Must(T* p) {
  if (p == nullptr) throw std::runtime_error("missing object");
  return *p;
}

// What a picture shows: the share of covered pixels, the spread of their brightness, and the
// mean colour and alpha of what is covered.
struct PictureStats {
  float coverage = 0.0f;
  // Standard deviation of the brightness over the covered pixels; 0 means one flat colour.
  float spread = 0.0f;
  Color mean{0, 0, 0, 0};
};

// Gathers sums in one pass and derives the figures from them. Coverage is a share of the whole
// picture, while spread and mean are taken over the covered pixels alone, so a small item is not
// diluted by its empty background.
PictureStats Stats(const gfx::CpuTexture& t) {
  PictureStats s;
  double n = 0, sum = 0, sum2 = 0, r = 0, g = 0, b = 0, a = 0;
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x) {
      const Color c = t.GetPixel(x, y);
      // Nearly transparent pixels count as background and enter none of the sums.
      if (c.a < 0.02f) continue;
      const double l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
      n += 1;
      sum += l;
      sum2 += l * l;
      r += c.r, g += c.g, b += c.b, a += c.a;
    }
  // A picture with nothing in it returns zeros instead of dividing by zero, so a lower bound on
  // its coverage fails cleanly.
  if (n == 0) return s;
  s.coverage = static_cast<float>(n / (t.Width() * t.Height()));
  // Variance is the mean of the squares minus the square of the mean. With half the pixels at 0.2
  // and half at 0.6 that is 0.2 - 0.16 = 0.04, a spread of 0.2. For a uniform picture rounding can
  // push the difference just below zero, and the clamp keeps the square root from giving NaN.
  s.spread = static_cast<float>(std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n))));
  s.mean = Color(static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n), static_cast<float>(a / n));
  return s;
}

// Pixels where the mask's channel (0 red: tint, 1 green: base colour) is on.
int MaskPixels(const gfx::CpuTexture& mask, int channel) {
  int count = 0;
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) {
      const Color c = mask.GetPixel(x, y);
      // Both the alpha and the channel must pass one half, so faintly blended edge pixels are not
      // counted as part of a region.
      if (c.a > 0.5f && (channel == 0 ? c.r : c.g) > 0.5f) ++count;
    }
  return count;
}

// Adds up the absolute red, green and blue differences and divides by the pixel count; alpha is
// ignored. The background counts in the divisor: on a 128 by 128 picture, 328 pixels that each
// differ by 0.1 in sum give about 0.002, the threshold used below. The loop follows the size of
// the first picture, so both must have the same size.
float MeanDifference(const gfx::CpuTexture& a, const gfx::CpuTexture& b) {
  double d = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const Color p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      d += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b);
    }
  return static_cast<float>(d / (a.Width() * a.Height()));
}

// Creates the folder on each call, which does nothing when it already exists, so a test can run
// alone or in any order.
fs::path OutputDir() {
  const fs::path dir = fs::path(MINIVA_TEST_OUTPUT_DIR) / "items";
  fs::create_directories(dir);
  return dir;
}

class ItemCatalogueGl : public gfx::testing::GlTest {
 protected:
  // Builds a fresh runtime on the shared device, then the render system, then the catalogue.
  // Without a device it returns early and leaves the fixture and both pointers null, so derived
  // fixtures have to check the device again before they use them.
  void SetUp() override {
    GlTest::SetUp();
    if (device_ == nullptr) return;
    fixture_ = std::make_unique<engine::testkit::EngineFixture>();
    Rt().Services().Set(gfx::testing::SharedDevicePtr());
    renderer_ = &Rt().AddSystem(std::make_unique<gfx::RenderSystem>(*device_));
    handler_ = Tessarin::Miniva::InstallItemCatalogue(Rt());
    ASSERT_NE(handler_, nullptr);
    // Validate reports a fault in the item data as a status. A fatal failure in SetUp also keeps
    // the test body from running, so the tests can take a loaded catalogue for granted.
    const engine::Status valid = handler_->Validate();
    ASSERT_TRUE(valid.Ok()) << valid.Error();
  }
  void TearDown() override {
    // The runtime holds the render system, which refers to the device, so it has to go before the
    // base class tears down. Resetting is harmless when SetUp returned early and made no fixture.
    fixture_.reset();
    GlTest::TearDown();
  }
  engine::Runtime& Rt() { return fixture_->Rt(); }
  const ResourcesHandler::ItemList& Items() { return handler_->GetItems(); }
  // Searches the list in order and throws on an unknown id. It hands out the shared pointer
  // because a description must be owned by one to be instantiated.
  std::shared_ptr<const ItemDescription> Find(const std::string& id) {
    for (const auto& d : Items())
      if (d->Id == id) return d;
    throw std::runtime_error("no item " + id);
  }

  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  // Both pointers are borrowed from the runtime inside the fixture and dangle once that is reset.
  gfx::RenderSystem* renderer_ = nullptr;
  ResourcesHandler* handler_ = nullptr;
};

// Bakes each item three times: as it is, with another tint and with another base colour. The mask
// says where colour may act and the difference between the icons says where it does act, and both
// must agree with the item's flags.
TEST_F(ItemCatalogueGl, EveryItemRendersItsColoursOnlyWhereItsFlagsAllow) {
  Tessarin::Miniva::ItemIconBaker baker(Rt(), *renderer_);
  const auto& palette = handler_->GetColorSettings();
  // The bakes below index entry 3 of the tints and entry 4 of the base colours, so shorter
  // palettes must stop the test here.
  ASSERT_GE(palette.SkinColors.size(), 4u);
  ASSERT_GE(palette.BaseColorOptions.size(), 5u);
  const fs::path out = OutputDir();
  std::vector<gfx::CpuTexture> sheet;
  for (const auto& item : Items()) {
    SCOPED_TRACE(item->Id);
    auto plain = baker.Bake(*item);
    // SkinColors is the list of tints, although the material key with a similar name carries the
    // base colour. Entry 0 would prove nothing here, because a new copy already wears the first
    // tint.
    auto tinted = baker.Bake(*item, [&](GameItem& g) { g.SetTintColor(palette.SkinColors[3]); });
    auto based = baker.Bake(*item, [&](GameItem& g) { g.SetBaseColor(palette.BaseColorOptions[4]); });
    // The results are unpacked below, so a failed bake has to end the test before its value is
    // read.
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    ASSERT_TRUE(tinted.Ok()) << tinted.Error();
    ASSERT_TRUE(based.Ok()) << based.Error();
    const gfx::CpuTexture& icon = plain.Value().icon;
    const gfx::CpuTexture& mask = plain.Value().mask;
    EXPECT_EQ(icon.Width(), 128);
    const PictureStats stats = Stats(icon);
    // Of the 16384 pixels in an icon, at least 656 must be covered, which catches an item that is
    // missing or far too small.
    EXPECT_GT(stats.coverage, 0.04f) << "the item fills a fair part of its icon";
    EXPECT_LT(stats.coverage, 0.98f) << "on a transparent background";
    EXPECT_GT(stats.spread, 0.03f) << "shaded, not one flat colour";
    // Both coverages use the same alpha cut, so a mask drawn from another view or lacking a part
    // shows up as a difference.
    EXPECT_NEAR(Stats(mask).coverage, stats.coverage, 0.02f) << "the mask has the icon's silhouette";
    // The tint shows exactly where the item may be tinted, the base colour likewise.
    EXPECT_EQ(MaskPixels(mask, 0) > 20, item->CanEditTint);
    // Comparing two booleans checks both directions: an editable item without a region fails just
    // like a fixed item that has one. Up to 20 stray pixels are tolerated.
    EXPECT_EQ(MaskPixels(mask, 1) > 20, item->CanEditBaseColor);
    EXPECT_EQ(MeanDifference(icon, tinted.Value().icon) > 0.002f, item->CanEditTint)
        << "a copy that cannot be tinted keeps its look";
    // Here too both directions count: an item that allows a base colour must visibly change, and
    // one that does not must stay as it was.
    EXPECT_EQ(MeanDifference(icon, based.Value().icon) > 0.002f, item->CanEditBaseColor);
    EXPECT_TRUE(gfx::WritePng(icon, (out / (item->Id + ".png")).string()).Ok());
    EXPECT_TRUE(gfx::WritePng(mask, (out / (item->Id + "_Mask.png")).string()).Ok());
    // Four pictures are added per item, in a fixed order that the contact sheet keeps.
    sheet.push_back(icon);
    sheet.push_back(tinted.Value().icon);
    sheet.push_back(based.Value().icon);
    sheet.push_back(mask);
  }
  // Pointers are taken only after the sheet is complete, since a growing vector moves its elements
  // and would leave earlier pointers dangling.
  std::vector<const gfx::CpuTexture*> cells;
  for (const auto& p : sheet) cells.push_back(&p);
  const fs::path contact = fs::path(MINIVA_TEST_OUTPUT_DIR) / "item_catalogue.png";
  EXPECT_TRUE(gfx::WritePng(Tessarin::Miniva::ComposeContactSheet(cells, 8, 128), contact.string()).Ok());
  EXPECT_TRUE(device_->CheckErrors("item icons"));
}

// Walks the whole node tree of each template and checks what the rest of the game may count on in
// a copy.
TEST_F(ItemCatalogueGl, TemplatesAreRootsWithAColliderOnLayerZeroDrawnWithItemMaterials) {
  std::set<std::string> keys;
  for (const auto& item : Items()) {
    SCOPED_TRACE(item->Id);
    keys.insert(item->TemplateKey);
    const engine::SceneObject& root = Must(item->Template.Get());
    EXPECT_TRUE(root.IsTemplate());
    ASSERT_NE(root.GetComponent<GameItem>(), nullptr);
    const auto* collider = root.GetComponent<engine::BoxCollider>();
    ASSERT_NE(collider, nullptr) << "a root collider, which edit mode switches off";
    // Counts the renderers found, because the checks inside the loop would pass unnoticed on a
    // tree that has none.
    int renderers = 0;
    // An explicit stack visits the root and all its descendants; the order does not matter to
    // these checks.
    std::vector<const engine::NodeTransform*> stack{&root.Transform()};
    while (!stack.empty()) {
      const engine::NodeTransform* t = stack.back();
      stack.pop_back();
      EXPECT_EQ(t->Object().Layer(), 0) << t->Object().Name();
      for (const auto* r : t->Object().GetComponents<gfx::MeshRenderer>()) {
        ++renderers;
        ASSERT_TRUE(r->settings.mesh);
        EXPECT_TRUE(r->settings.castShadows);
        // The collider holds every mesh of the tree.
        const engine::Bounds b = r->WorldBounds();
        // The bounds take half extents, hence half the collider's size, and a slack of 0.0001
        // absorbs rounding: a side of 1 gives 0.5001. Both boxes are aligned to the axes, so
        // holding the two extreme corners means holding the whole mesh box.
        const engine::Bounds box{collider->Center(), 0.5f * collider->Size() + Vec3(1e-4f)};
        EXPECT_TRUE(box.Contains(b.Min()) && box.Contains(b.Max())) << t->Object().Name();
        for (const auto& m : r->settings.materials) {
          ASSERT_TRUE(m);
          EXPECT_TRUE(m->GetShader()) << m->Name();
          // GameItem writes its tint and base colour per renderer under these two keys. Each
          // material has to know both, even on an item whose flags forbid editing.
          EXPECT_TRUE(m->Has(GameItem::KEY_Tint) && m->Has(GameItem::KEY_SkinColor)) << m->Name();
        }
      }
      for (const auto* c : t->Children()) stack.push_back(c);
    }
    EXPECT_GT(renderers, 0);
  }
  // The set drops duplicates, so the sizes match only when no two items name the same template.
  EXPECT_EQ(keys.size(), Items().size()) << "one template per item";
}

TEST_F(ItemCatalogueGl, TheCatalogueCoversEveryThemeTypeRarityAndFlagAndItsIconsAreBuilt) {
  std::set<ItemDescription::ItemType> types;
  std::set<ItemDescription::ItemTheme> themes;
  std::set<ItemDescription::ItemRarity> rarities;
  // Each counter grows by a boolean, 0 or 1 per item. An item that allows neither colour is
  // counted under noTint, noBase and neither alike.
  int noTint = 0, noBase = 0, neither = 0, stackable = 0, waterOnly = 0, both = 0, figures = 0, snapPlaces = 0;
  const auto* resources = Rt().Services().Find<engine::Resources>();
  ASSERT_NE(resources, nullptr);
  for (const auto& item : Items()) {
    SCOPED_TRACE(item->Id);
    types.insert(item->Type);
    themes.insert(item->Theme);
    rarities.insert(item->Rarity);
    noTint += !item->CanEditTint;
    noBase += !item->CanEditBaseColor;
    neither += !item->CanEditTint && !item->CanEditBaseColor;
    stackable += item->CanBeStacked;
    waterOnly += item->CanPlaceOnWater == ItemDescription::WaterStatus::WaterOnly;
    both += item->CanPlaceOnWater == ItemDescription::WaterStatus::Both;
    // The built template also carries the list of places its item can snap to, which the
    // description's plain handle does not offer.
    auto made = handler_->Templates().Get(item->TemplateKey);
    ASSERT_TRUE(made.Ok()) << made.Error();
    if (item->Type == ItemDescription::ItemType::Figure) {
      ++figures;
      EXPECT_FALSE(made.Value()->snapTo.empty()) << "a figure can sit or stand somewhere";
      // The face is looked up by path from the root, so renaming or moving either node breaks this
      // check.
      EXPECT_NE(Must(item->Template.Get()).Transform().Find("Head/Face"), nullptr);
    }
    // The two nodes are looked up separately, so an item that offers both a seat and a standing
    // place adds two.
    for (std::string_view node : {content::kSnapSitNode, content::kSnapStandNode})
      snapPlaces += Must(item->Template.Get()).Transform().Find(node) != nullptr;
    // The build's icon step wrote both pictures of every item.
    for (const std::string& picture : {item->Icon, item->Mask}) {
      // Reads from the runtime's asset folder, not from the pictures the first test writes to the
      // output folder.
      auto image = gfx::ReadImageFile(resources->AssetFile(picture, ".png").string());
      ASSERT_TRUE(image.Ok()) << image.Error();
      EXPECT_EQ(image.Value().Width(), 128);
    }
  }
  // Item counts are lower bounds, so adding items keeps the test passing. The sets of types,
  // themes and rarities are exact, so a new theme has to be entered here.
  EXPECT_GE(Items().size(), 14u);
  EXPECT_EQ(types.size(), 5u) << "Figure, Plant, Prop, Building, Vehicle";
  // The enum has five values besides None, so five distinct types without None means that each
  // real type occurs.
  EXPECT_EQ(types.count(ItemDescription::ItemType::None), 0u);
  EXPECT_EQ(themes, (std::set<ItemDescription::ItemTheme>{ItemDescription::ItemTheme::Roman, ItemDescription::ItemTheme::City,
                                                         ItemDescription::ItemTheme::Egypt}));
  EXPECT_EQ(rarities, (std::set<ItemDescription::ItemRarity>{ItemDescription::ItemRarity::Common, ItemDescription::ItemRarity::Rare,
                                                            ItemDescription::ItemRarity::Magical}));
  EXPECT_GT(noTint, 0);
  EXPECT_GT(noBase, 0);
  EXPECT_GT(neither, 0);
  EXPECT_GE(stackable, 2);
  EXPECT_GE(waterOnly, 1);
  EXPECT_GE(both, 1);
  EXPECT_GE(figures, 3);
  EXPECT_GE(snapPlaces, 5);
}

// A top-down view of a flat ground item with things standing on it, lit from the side.
class ItemShadowsGl : public ItemCatalogueGl {
 protected:
  // Adds a ground description, a sun and a camera that draws into its own texture. The ground is
  // registered and built here but not placed; a test that wants it instantiates it.
  void SetUp() override {
    ItemCatalogueGl::SetUp();
    if (device_ == nullptr) return;
    handler_->Templates().Register("TestGround", [](engine::Runtime& rt) {
      content::ItemMeshBuilder b;
      // The slab is 0.1 thick and centred at -0.05, so its top lies at height 0, where the items
      // stand and where Brightness samples.
      b.RoundedBox({0.0f, -0.05f, 0.0f}, {4.0f, 0.1f, 4.0f}, 0.0f, Color(0.55f, 0.6f, 0.5f), content::kFixedRegion);
      content::ItemModel model{.key = "TestGround", .parts = {}, .snapTo = {}};
      model.parts.push_back(content::ItemPart{.name = "TestGround", .mesh = std::make_shared<gfx::Mesh>(b.Build("Ground")),
                                              .surfaces = {content::ItemSurface::Matte}});
      return Tessarin::Miniva::BuildItemTemplate(rt, model);
    });
    // Made by hand and not part of the catalogue list. It needs a shared owner and a template to
    // be instantiated; the other fields keep their defaults.
    ground_ = std::make_shared<ItemDescription>();
    ground_->Id = "TestGround";
    ground_->Template = Must(handler_->Templates().Get("TestGround").Value()).root;

    engine::SceneObject& sun = Rt().CreateObject("Sun");
    // This turn sends the light along roughly (0.32, -0.77, 0.56), so a point one unit high throws
    // its shadow about 0.42 along x and 0.73 along z. The shaded spot of the shadow test, (0.25,
    // 0.45), lies close to that line, at about 0.6 units of height.
    sun.Transform().SetRotation(engine::math::EulerToQuat({50.0f, 30.0f, 0.0f}));
    auto& light = sun.AddComponent<gfx::DirectionalLight>();
    light.settings.shadowStrength = 0.8f;
    engine::SceneObject& eye = Rt().CreateObject("Eye");
    eye.Transform().SetPositionAndRotation({0.0f, 5.0f, 0.0f}, engine::math::EulerToQuat({90.0f, 0.0f, 0.0f}));
    camera_ = &eye.AddComponent<gfx::Camera>();
    // Seen straight down without perspective, upright sides fall onto their own footprint, so a
    // tall column does not lean over the ground spots measured beside it.
    camera_->settings.orthographic = true;
    camera_->settings.orthographicSize = 1.2f;
    camera_->settings.nearClip = 0.1f;
    camera_->settings.farClip = 10.0f;
    auto target = device_->CreateRenderTarget(
        {.width = kSize, .height = kSize, .format = gfx::TextureFormat::SRGBA8, .depth = gfx::DepthFormat::Depth24}, "Shadows");
    // If this fails, target_ stays empty and TearDown has nothing to destroy.
    ASSERT_TRUE(target.Ok()) << target.Error();
    target_ = target.Value();
    camera_->settings.targetTexture = target_;
  }
  void TearDown() override {
    // The target belongs to the device and is released while the device and the fixture are still
    // there. The check covers a SetUp that stopped early.
    if (device_ != nullptr && target_) device_->DestroyRenderTarget(target_);
    ItemCatalogueGl::TearDown();
  }

  static constexpr int kSize = 512;
  // Draws the scene once as it stands, reads the camera's target back and saves it under the given
  // name. Checks are EXPECTs because a function that returns a value cannot use ASSERT.
  gfx::CpuTexture Render(const std::string& name) {
    renderer_->OnRender(Rt());
    gfx::CpuTexture out(kSize, kSize, gfx::TextureFormat::RGBA8);
    // Reading takes the active target, so the camera's texture is pushed for the read and popped
    // again to restore the previous one.
    device_->PushActive(target_);
    EXPECT_TRUE(device_->ReadPixels({0, 0, kSize, kSize}, out).Ok());
    device_->PopActive();
    EXPECT_TRUE(gfx::WritePng(out, (OutputDir() / (name + ".png")).string()).Ok());
    return out;
  }
  // Brightness of the ground at a world point (x, 0, z), averaged over a few pixels.
  float Brightness(const gfx::CpuTexture& image, float x, float z) {
    // The world point is projected through the camera's present pose, and a window of 5 by 5
    // pixels around it is averaged, hence the 25. There is no range check, so the point must lie
    // at least two pixels inside the picture.
    const Vec3 s = camera_->WorldToScreen({x, 0.0f, z});
    float sum = 0;
    for (int j = -2; j <= 2; ++j)
      for (int i = -2; i <= 2; ++i) {
        const Color c = image.GetPixel(static_cast<int>(s.x) + i, static_cast<int>(s.y) + j);
        sum += 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
      }
    return sum / 25.0f;
  }

  std::shared_ptr<ItemDescription> ground_;
  gfx::Camera* camera_ = nullptr;
  gfx::RenderTarget target_;
};

// Takes three pictures of one growing scene: a casting column, the same column with shadows off,
// and a new casting column over a ground that no longer receives. Each step builds on the one
// before, so their order matters.
TEST_F(ItemShadowsGl, ItemsCastAndReceiveShadowsUntilTheyAreRemoved) {
  // The light travels along +x, -y, +z: a column at the origin shadows the ground towards +x, +z.
  const Vec3 shade(0.25f, 0.0f, 0.45f), open(-0.25f, 0.0f, -0.45f);
  GameItem& ground = ground_->Instantiate(nullptr);
  GameItem& column = Find("RomanColumn")->Instantiate(nullptr);

  const gfx::CpuTexture cast = Render("shadow_cast");
  // The shaded spot is compared with an open one in the same picture, which keeps the check
  // independent of the absolute brightness of light and ground.
  EXPECT_LT(Brightness(cast, shade.x, shade.z), 0.8f * Brightness(cast, open.x, open.z)) << "the column shadows the ground";

  column.RemoveShadows();
  const gfx::CpuTexture uncast = Render("shadow_removed_from_caster");
  EXPECT_GT(Brightness(uncast, shade.x, shade.z), 0.97f * Brightness(uncast, open.x, open.z));

  // The first column no longer casts, so a fresh one is needed. Without it the ground would be lit
  // anyway and the last check would prove nothing about receiving.
  GameItem& second = Find("RomanColumn")->Instantiate(nullptr);
  (void)second;
  ground.RemoveShadows();
  const gfx::CpuTexture unreceived = Render("shadow_removed_from_receiver");
  EXPECT_GT(Brightness(unreceived, shade.x, shade.z), 0.97f * Brightness(unreceived, open.x, open.z))
      << "a ground that receives no shadows stays lit under a casting column";
}

TEST_F(ItemShadowsGl, GhostsAreTranslucentInTheirColourAndTheBeamLightsTheGround) {
  Tessarin::Miniva::ItemIconBaker baker(Rt(), *renderer_);
  const ItemMaterials& materials = ItemMaterials::Of(Rt());
  struct Look {
    const char* name;
    std::shared_ptr<gfx::Material> material;
    int strongest;  // channel 0 r, 1 g, 2 b
  };
  // Each look is paired with the channel that must dominate its mean colour.
  const Look looks[] = {{"ghost_good", materials.GoodGhost(), 1},
                        {"ghost_bad", materials.BadGhost(), 0},
                        {"eraser", materials.Eraser(), 2}};
  const auto house = Find("CityHouse");
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    // The material is swapped on the copy being baked, so the looks do not affect one another.
    auto baked = baker.Bake(*house, [&](GameItem& g) { g.SetAllMaterials(look.material); });
    ASSERT_TRUE(baked.Ok()) << baked.Error();
    const PictureStats s = Stats(baked.Value().icon);
    EXPECT_GT(s.coverage, 0.1f);
    // The mean covers only pixels that show something, so an opaque look would come out near 1
    // however small the item is.
    EXPECT_LT(s.mean.a, 0.9f) << "see-through";
    const float channels[] = {s.mean.r, s.mean.g, s.mean.b};
    for (int c = 0; c < 3; ++c)
      if (c != look.strongest) {
        EXPECT_GT(channels[look.strongest], channels[c]);
      }
    EXPECT_TRUE(gfx::WritePng(baked.Value().icon, (OutputDir() / (std::string(look.name) + ".png")).string()).Ok());
  }

  ground_->Instantiate(nullptr);
  // The picture without the beam is the baseline; ground, light and camera stay the same, so a
  // difference between the two comes from the beam.
  const gfx::CpuTexture before = Render("beam_off");
  engine::SceneObject& beam = Tessarin::Miniva::BuildBeamMarker(Rt(), nullptr);
  beam.Transform().SetPosition({0.3f, 0.0f, 0.3f});
  const gfx::CpuTexture after = Render("beam_on");
  // The ring lies at about the beam's radius around its foot.
  EXPECT_GT(Brightness(after, 0.3f + 0.16f, 0.3f), Brightness(before, 0.3f + 0.16f, 0.3f) + 0.05f);
  // This spot lies about 1.27 units from the beam's foot, and the tolerance works both ways: it
  // may become neither brighter nor darker.
  EXPECT_NEAR(Brightness(after, -0.6f, -0.6f), Brightness(before, -0.6f, -0.6f), 0.01f) << "and nothing far from it";
}

// The whole catalogue set out on a tray-sized ground, seen as the game's camera sees the tray
// (about 40 degrees above it) under a warm sun: every item shows where it stands. Writes
// test-output/items/catalogue_on_the_ground.png.
TEST_F(ItemShadowsGl, EveryItemShowsOnTheGroundUnderTheGameCamera) {
  handler_->Templates().Register("TestTray", [](engine::Runtime& rt) {
    content::ItemMeshBuilder b;
    // As with the smaller ground, half the thickness equals the depth of the centre, so the top
    // lies at height 0.
    b.RoundedBox({0.0f, -0.1f, 0.0f}, {8.0f, 0.2f, 8.0f}, 0.05f, Color(0.72f, 0.86f, 0.62f), content::kFixedRegion);
    content::ItemModel model{.key = "TestTray", .parts = {}, .snapTo = {}};
    model.parts.push_back(content::ItemPart{.name = "TestTray", .mesh = std::make_shared<gfx::Mesh>(b.Build("Tray")),
                                            .surfaces = {content::ItemSurface::Matte}});
    return Tessarin::Miniva::BuildItemTemplate(rt, model);
  });
  auto tray = std::make_shared<ItemDescription>();
  tray->Id = "TestTray";
  tray->Template = Must(handler_->Templates().Get("TestTray").Value()).root;
  tray->Instantiate(nullptr);
  // Turns the sun that SetUp made instead of adding a second light.
  Must(Rt().FindObjectByName("Sun")).Transform().SetRotation(engine::math::EulerToQuat({50.0f, -60.0f, 0.0f}));

  const float pitch = 40.0f * engine::math::kDeg2Rad, distance = 15.0f;
  // At a pitch of 40 degrees and a distance of 15 the camera stands at about (0, 9.64, -11.49).
  // Tilted down by the same 40 degrees, it looks straight at the origin.
  camera_->Transform().SetPositionAndRotation({0.0f, std::sin(pitch) * distance, -std::cos(pitch) * distance},
                                              engine::math::EulerToQuat({40.0f, 0.0f, 0.0f}));
  camera_->settings.orthographic = false;
  camera_->settings.fieldOfView = 34.0f;
  camera_->settings.nearClip = 1.0f;
  camera_->settings.farClip = 40.0f;
  camera_->settings.backgroundColor = Color(0.98f, 0.94f, 0.88f).ToLinear();
  // The empty tray is drawn with the final camera and sun, before the first item is placed, so
  // that it can be compared pixel by pixel with the full scene.
  const gfx::CpuTexture empty = Render("catalogue_ground_only");

  std::vector<std::pair<std::string, Vec3>> placed;
  int i = 0;
  for (const auto& item : Items()) {
    // Fills rows of four, 1.8 apart, from the far side towards the camera. Item 5 gets column 1
    // and row 1, which is (-0.9, 0.9). Four rows end at z = -2.7; a fifth would lie at -4.5,
    // beyond the tray's edge at -4.
    const Vec3 at(-2.7f + 1.8f * static_cast<float>(i % 4), 0.0f, 2.7f - 1.8f * static_cast<float>(i / 4));
    GameItem& copy = item->Instantiate(at, engine::math::EulerToQuat({0.0f, 20.0f, 0.0f}), nullptr);
    // Starts from a real renderer's box, because a default one could draw the origin into the
    // result. The copy must therefore have at least one renderer.
    engine::Bounds box = Must(copy.Renderers().front().Get()).WorldBounds();
    for (const auto& r : copy.Renderers()) box.Encapsulate(Must(r.Get()).WorldBounds());
    placed.emplace_back(item->Id, box.center);
    ++i;
  }
  const gfx::CpuTexture scene = Render("catalogue_on_the_ground");
  for (const auto& [id, centre] : placed) {
    SCOPED_TRACE(id);
    const Vec3 s = camera_->WorldToScreen(centre);
    // A positive depth means the point lies in front of the camera; otherwise its screen position
    // would mean nothing.
    ASSERT_GT(s.z, 0.0f);
    const Color a = scene.GetPixel(static_cast<int>(s.x), static_cast<int>(s.y));
    const Color b = empty.GetPixel(static_cast<int>(s.x), static_cast<int>(s.y));
    // The threshold applies to the sum of the three channel differences, at the single pixel where
    // the centre of the item's bounds lands.
    EXPECT_GT(std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b), 0.03f) << "the item covers its centre";
  }
}

}  // namespace
