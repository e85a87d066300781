#pragma once
// A small Items stage without a GPU for the placement tests: a flat landscape slab, a camera
// above it, an items parent, the controls' approve button and a placement cursor with its
// controller, over an in-memory catalogue of crates (one per water rule) whose template has a
// box collider of known size. Footprint batches go through ScriptedFootprintRays, which records
// the queries and can hold a finished batch back so that a test decides when it is collected.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "engine/ui/builders.h"
#include "engine/ui/layout.h"
#include "game/items/footprint_rays.h"
#include "game/catalogue/game_item.h"
#include "game/items/item_controls.h"
#include "game/catalogue/item_materials.h"
#include "game/items/item_placement_controller.h"
#include "game/catalogue/item_templates.h"
#include "game/catalogue/resources_handler.h"

namespace placement_test {

using engine::Vec2;
using engine::Vec3;
using Tessarin::Miniva::GameItem;
using Tessarin::Miniva::ItemControls;
using Tessarin::Miniva::ItemDescription;
using Tessarin::Miniva::ItemPlacementController;
using Water = ItemDescription::WaterStatus;
namespace gfx = engine::gfx;

inline constexpr int kLandscape = 6;
inline constexpr int kProps = 10;
inline constexpr int kWater = 4;

/// Records every footprint batch; while `hold` is set a finished batch still reads as running.
/// Otherwise a batch is waited for when polled, so that it is collected in the frame it ran.
/// The threading test puts the game's own FootprintRays back in its place.
class ScriptedFootprintRays final : public Tessarin::Miniva::FootprintRays {
 public:
  engine::RayBatch Schedule(engine::Runtime& runtime, std::vector<engine::RayQuery> queries,
                            int minQueriesPerJob) override {
    scheduled.push_back(queries);
    return FootprintRays::Schedule(runtime, std::move(queries), minQueriesPerJob);
  }
  bool IsDone(const engine::RayBatch& batch) override {
    if (hold) return false;
    batch.Wait();
    return true;
  }
  bool hold = false;
  std::vector<std::vector<engine::RayQuery>> scheduled;
};

inline std::string ItemJson(const std::string& id, const std::string& water, bool stacked) {
  return R"({"Id": ")" + id + R"(", "Name": ")" + id + R"(", "Template": "Crate", "Type": "Prop", "Theme": "City",
             "Rarity": "Common", "CanBeStacked": )" +
         (stacked ? "true" : "false") + R"(, "CanPlaceOnWater": ")" + water + R"("})";
}

class PlacementScene {
 public:
  static constexpr float kCrateSize = 0.3f;
  static constexpr float kCursorHeight = 3.0f;

  PlacementScene() {
    engine::Runtime& rt = Rt();
    rt.App().SetScreenSize(540, 960);
    // Materials without a device draw nothing; made here so that nothing reports the device.
    rt.Services().Emplace<Tessarin::Miniva::ItemMaterials>(nullptr);
    auto source = std::make_shared<Tessarin::Miniva::InMemoryAssetSource>();
    source->Put("GeneralSettings/ColorSettings", R"({"BaseColorOptions": [[1, 1, 1]], "SkinColors": [[0.9, 0.3, 0.2]]})");
    source->Put("Items/Boat", ItemJson("Boat", "WaterOnly", false));
    source->Put("Items/Crate", ItemJson("Crate", "None", false));
    source->Put("Items/Pier", ItemJson("Pier", "Both", true));
    Tessarin::Miniva::ItemTemplates::Of(rt).Register("Crate", [this](engine::Runtime& r) { return CrateTemplate(r); });
    Tessarin::Miniva::ResourcesHandler::Install(rt, source);
    auto scripted = std::make_shared<ScriptedFootprintRays>();
    rays = scripted.get();
    rt.Services().Set<Tessarin::Miniva::FootprintRays>(std::move(scripted));

    // The landscape: a slab whose top is y = 0 over [-4, 4]^2.
    Box("Ground", {0.0f, -0.5f, 0.0f}, {8.0f, 1.0f, 8.0f}, kLandscape);

    engine::SceneObject& cam = rt.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.Transform().SetPosition({0.0f, 9.0f, -9.0f});
    cam.Transform().SetRotation(engine::math::FacingRotation(Vec3(0.0f, -9.0f, 9.0f)));
    camera = &cam.AddComponent<gfx::Camera>();

    // The controls' approve button on a canvas, below the middle of the screen, in front of
    // the slab.
    engine::ui::Canvas& canvas = engine::ui::CreateCanvas(rt, "Canvas");
    approve = &engine::ui::CreateButton(canvas.Object(), "ApproveButton",
                                        engine::ui::RectDesc::At({0.5f, 0.5f}, {0.0f, -150.0f}, {300.0f, 150.0f}), "V",
                                        engine::Color::White(), [] {});
    controls = &rt.CreateObject("ItemControls").AddComponent<ItemControls>();
    controls->settings._vButton = approve->HandleAs<engine::ui::Button>();

    bags = &rt.CreateObject("ItemsBag");
    beam = &rt.CreateObject("Beam");
    beam->SetActive(false);
    engine::SceneObject& items = rt.CreateObject("Items");
    engine::SceneObject& cursor = rt.CreateObject("ItemPlacement", &items.Transform());
    cursor.Transform().SetLocalPosition({0.0f, kCursorHeight, 0.0f});
    placement = &cursor.AddComponent<ItemPlacementController>();
    good = std::make_shared<gfx::Material>(nullptr, "Good");
    bad = std::make_shared<gfx::Material>(nullptr, "Bad");
    placement->settings._goodGhostMaterial = good;
    placement->settings._badGhostMaterial = bad;
    placement->settings._beam = beam->Handle();
    placement->settings._itemsBags = bags->Handle();
    placement->settings._sensitivity = {1.0f, 1.0f};
    input = std::make_unique<engine::testkit::InputDriver>(fixture);
  }

  engine::Runtime& Rt() { return fixture.Rt(); }

  /// A crate: a box collider of kCrateSize resting on its origin, one cube renderer.
  Tessarin::Miniva::ItemTemplate CrateTemplate(engine::Runtime& rt) {
    engine::SceneObject& root = rt.CreateTemplate("Crate");
    root.AddComponent<GameItem>();
    auto& box = root.AddComponent<engine::BoxCollider>(Vec3(kCrateSize / 0.9f));
    box.SetCenter(Vec3(0.0f, 0.5f * kCrateSize / 0.9f, 0.0f));
    auto& r = root.AddComponent<gfx::MeshRenderer>();
    r.settings.mesh = std::make_shared<gfx::Mesh>(gfx::Mesh::Cube());
    r.settings.materials = {std::make_shared<gfx::Material>(nullptr, "CrateLook")};
    return {root.Handle(), {}};
  }

  std::shared_ptr<const ItemDescription> Item(const std::string& id) {
    for (const auto& d : Tessarin::Miniva::ResourcesHandler::Items())
      if (d->Id == id) return d;
    ADD_FAILURE() << "no item " << id;
    return nullptr;
  }

  engine::SceneObject& Box(const char* name, const Vec3& centre, const Vec3& size, int layer,
                           const engine::Quat& rotation = engine::Quat(1, 0, 0, 0)) {
    engine::SceneObject& o = Rt().CreateObject(name);
    o.SetLayer(layer);
    o.Transform().SetPositionAndRotation(centre, rotation);
    o.AddComponent<engine::BoxCollider>(size);
    return o;
  }

  Vec2 Screen(const Vec3& world) const {
    const Vec3 s = camera->WorldToScreen(world);
    return {s.x, s.y};
  }
  engine::NodeTransform& Cursor() { return placement->Transform(); }
  GameItem& Ghost() {
    GameItem* g = placement->CurrentItem();
    if (g == nullptr) throw std::runtime_error("no ghost");
    return *g;
  }
  /// The material the ghost's first renderer shows.
  const gfx::Material* GhostLook() {
    const auto& renderers = Ghost().Renderers();
    if (renderers.empty() || renderers.front().Get() == nullptr) return nullptr;
    return renderers.front()->settings.materials.front().get();
  }
  std::vector<engine::SceneObject*> Placed() const {
    std::vector<engine::SceneObject*> out;
    for (engine::NodeTransform* c : bags->Transform().Children())
      if (c->Object().ActiveFlag()) out.push_back(&c->Object());
    return out;
  }
  void Step(int frames = 1) { fixture.StepFrames(frames); }

  engine::testkit::EngineFixture fixture{{.frameTime = 0.02f}};
  ScriptedFootprintRays* rays = nullptr;
  gfx::Camera* camera = nullptr;
  engine::ui::Button* approve = nullptr;
  ItemControls* controls = nullptr;
  engine::SceneObject* bags = nullptr;
  engine::SceneObject* beam = nullptr;
  ItemPlacementController* placement = nullptr;
  std::shared_ptr<gfx::Material> good, bad;
  std::unique_ptr<engine::testkit::InputDriver> input;
};

class PlacementFixture : public ::testing::Test, public PlacementScene {};

}  // namespace placement_test
