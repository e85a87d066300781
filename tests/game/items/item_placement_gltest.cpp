// The placement in the level as the program builds it, on the headless GPU: the tray is
// sculpted through the input layer (a valley, a raised flat tile, a hill), the valley is poured
// into, and in the Items stage the placement controller is driven through its API and the
// pointer: a house's ghost dragged over the lake (red: it may not stand in the liquid), onto the
// dry tile (green) and approved, a raft's ghost over the lake (green, floating on the surface)
// and approved (it splashes and floats), then back to Plant, which clears them. Writes item_placement.png (the red ghost,
// the green ghost, the placed house with the raft's ghost) to the test output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_mixer.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/scene_render.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/random.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "engine/ui/builders.h"
#include "engine/ui/controls.h"
#include "engine/ui_render/renderer.h"
#include "engine/physics/rigid_body.h"
#include "game/fluid_view/rivo_float.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/fluid_view/rivo_splash.h"
#include "game/catalogue/game_item.h"
#include "game/catalogue/item_catalogue.h"
#include "game/items/item_controls.h"
#include "game/catalogue/item_materials.h"
#include "game/items/item_placement_controller.h"
#include "game/items/placed_item.h"
#include "game/catalogue/resources_handler.h"
#include "game/level/stage_manager.h"
#include "game/scenes/build_list.h"
#include "game/scenes/controls.h"
#include "game/scenes/level_content.h"
#include "game/shell/boot.h"
#include "game/shell/shell_services.h"
#include "game/terrain/sculpt_input.h"
#include "game/terrain/terrain_builder.h"
#include "game/terrain/terrain_object.h"
#include "game/terrain/texture_height_controller.h"
#include "game/terrain/world_texture_displacement.h"
#include "gl_environment.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using Tessarin::Miniva::GameItem;
using Tessarin::Miniva::ItemPlacementController;
using Tessarin::Miniva::StageManager;
using Tessarin::Miniva::TerrainObject;
using Stages = StageManager::Stages;
namespace gfx = engine::gfx;
namespace scenes = Tessarin::Miniva::Scenes;

constexpr int kWidth = 270;
constexpr int kHeight = 480;
constexpr float kFrame = 1.0f / 45.0f;

class ItemPlacementGl : public gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (device_ == nullptr) return;
    device_->SetScreenSize(kWidth, kHeight);
  }
  void TearDown() override {
    if (device_ != nullptr) {
      input_.reset();
      fixture_.reset();
      device_->SetScreenSize(64, 64);
    }
    GlTest::TearDown();
  }

  void MakeRuntime() {
    const auto mixer = std::make_shared<engine::AudioMixer>(engine::AudioFormat{});
    fixture_ = std::make_unique<engine::testkit::EngineFixture>(engine::testkit::FixtureDesc{
        .buildList = scenes::MinivaBuildList(scenes::WithLevelContent({.mixer = mixer})),
        .frameTime = kFrame,
        .resourceRoot = MINIVA_RESOURCE_ROOT});
    engine::Random::ResetShared(Rt(), 5);
    Tessarin::Mobile::ShellServices::Install(Rt(), std::make_shared<engine::KeyValueStore>(),
                                             std::make_shared<engine::SystemClock>());
    Rt().App().SetScreenSize(kWidth, kHeight);
    Rt().Services().Set(gfx::testing::SharedDevicePtr());
    Rt().AddSystem(std::make_unique<gfx::RenderSystem>(*device_));
    Rt().AddSystem(std::make_unique<engine::ui::UiRenderer>(*device_));
    ASSERT_NE(Tessarin::Miniva::InstallItemCatalogue(Rt()), nullptr);
    input_ = std::make_unique<engine::testkit::InputDriver>(*fixture_);
  }

  engine::Runtime& Rt() { return fixture_->Rt(); }
  template <class Pred>
  bool StepUntil(Pred pred, int maxFrames = 400) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      fixture_->StepFrames(1);
    }
    return pred();
  }
  gfx::Camera& Camera() { return *Tessarin::Miniva::FindMainCamera(Rt()); }
  Vec2 Screen(const Vec3& world) {
    const Vec3 s = Camera().WorldToScreen(world);
    return {s.x, s.y};
  }
  void Tap(const char* control) {
    const std::optional<Vec2> p = scenes::ControlCentre(Rt(), control);
    ASSERT_TRUE(p) << control;
    input_->Tap(*p);
  }
  void DragHandle(int column, int row, float height) {
    const std::optional<Vec2> from = Tessarin::Miniva::HandleScreenPoint(Rt(), column, row);
    const std::optional<Vec2> to = Tessarin::Miniva::HandleScreenPointAtHeight(Rt(), column, row, height);
    ASSERT_TRUE(from && to);
    input_->Drag(*from, *to, 12);
    fixture_->StepFrames(2);
  }
  std::optional<engine::RayHit> Ground(const Vec3& at) {
    return engine::PhysicsWorld::Of(Rt()).CastRay(engine::Ray{Vec3(at.x, 10.0f, at.z), Vec3(0, -1, 0)},
                                                  engine::kUnlimited, engine::layers::Bit(6));
  }
  bool Covered() {
    engine::SceneObject* cover = Rt().FindObjectByName("FadeCover");
    const auto* image = cover != nullptr ? cover->GetComponent<engine::ui::Image>() : nullptr;
    return Tessarin::Mobile::FadeUI::IsFading() || (image != nullptr && image->Enabled());
  }

  /// Drags the placement cursor as a player would, watching the ghost: a press on the ground
  /// under the cursor, then moves of at most 12 pixels a frame towards the target's screen point
  /// until the cursor is over it, and the release. Fails the test if it never gets there.
  void DragCursorTo(ItemPlacementController& placement, const Vec3& target) {
    auto under = [&] { return placement.Transform().Position() * Vec3(1, 0, 1); };
    Vec2 pointer = Screen(under());
    input_->Press(pointer);
    fixture_->StepFrames(1);
    ASSERT_TRUE(placement.IsDragging()) << "the press found the landscape";
    for (int i = 0; i < 300; ++i) {
      const Vec3 at = under();
      if (glm::distance(Vec2(at.x, at.z), Vec2(target.x, target.z)) < 0.04f) break;
      Vec2 step = Screen(Vec3(target.x, 0.0f, target.z)) - Screen(at);
      const float length = glm::length(step);
      if (length > 12.0f) step *= 12.0f / length;
      if (length < 0.5f) step *= 0.5f / std::max(length, 1e-6f);
      pointer += step;
      input_->Move(pointer);
      fixture_->StepFrames(1);
    }
    input_->Release(pointer);
    fixture_->StepFrames(1);
    EXPECT_LT(glm::distance(Vec2(under().x, under().z), Vec2(target.x, target.z)), 0.05f) << "the drag reached the target";
    // The ghost settles: floor query, footprint batch, the sampler's reading of the spot.
    fixture_->StepFrames(12);
  }

  const gfx::Material* Look(const GameItem& item) {
    const auto& renderers = item.Renderers();
    return renderers.empty() || !renderers.front() ? nullptr : renderers.front()->settings.materials.front().get();
  }

  /// A frame at the window's size, for the contact sheet.
  gfx::CpuTexture Capture() {
    device_->SetScreenSize(2 * kWidth, 2 * kHeight);
    Rt().App().SetScreenSize(2 * kWidth, 2 * kHeight);
    fixture_->StepFrames(1);
    gfx::CpuTexture shot = gfx::CaptureScreen(*device_);
    device_->SetScreenSize(kWidth, kHeight);
    Rt().App().SetScreenSize(kWidth, kHeight);
    return shot;
  }

  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  std::unique_ptr<engine::testkit::InputDriver> input_;
};

TEST_F(ItemPlacementGl, GhostsOverASculptedFloodedTrayAreJudgedAndApprovedCopiesStay) {
  MakeRuntime();
  Rt().Scenes().LoadImmediate(0);
  ASSERT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(1); }));
  Tessarin::Mobile::LevelLoader::LoadLevel(2);
  StageManager* machine = nullptr;
  TerrainObject* terrain = nullptr;
  ASSERT_TRUE(StepUntil([&] {
    machine = Rt().FindByType<StageManager>();
    terrain = Rt().FindByType<TerrainObject>();
    return machine != nullptr && machine->CurrentStage() == Stages::Building && terrain != nullptr &&
           terrain->IsSculptReady() && !Rt().Scenes().IsLoaded(1) && !Covered();
  }));

  // Sculpt: a valley in one corner, a raised flat tile beside it, a hill in the middle.
  const int last = terrain->GetTilesX() - 1;
  auto* valley = terrain->Displacement()->ControllerAt(0, 0);
  auto* dry = terrain->Displacement()->ControllerAt(last, 0);
  ASSERT_TRUE(valley != nullptr && dry != nullptr);
  DragHandle(0, 0, -0.8f);
  DragHandle(last, 0, 0.3f);
  DragHandle(terrain->GetTilesX() / 2, terrain->GetTilesY() / 2, 1.0f);
  Vec3 lakePoint = valley->Transform().Position() * Vec3(1, 0, 1);
  Vec3 dryPoint = dry->Transform().Position() * Vec3(1, 0, 1);

  // Water: pour into the valley and let it settle.
  Tap("ContinueButton");
  ASSERT_EQ(machine->CurrentStage(), Stages::Water);
  input_->Press(Screen(lakePoint));
  fixture_->StepSeconds(6.0f);
  input_->Release(Screen(lakePoint));
  fixture_->StepSeconds(2.0f);
  Tap("ContinueButton");
  ASSERT_EQ(machine->CurrentStage(), Stages::Plant);
  Tap("ContinueButton");
  ASSERT_EQ(machine->CurrentStage(), Stages::Items);
  // The stand turns the piece to the Items heading and holds it there; the tiles are where
  // their handles are now.
  fixture_->StepSeconds(3.0f);
  lakePoint = valley->Transform().Position() * Vec3(1, 0, 1);
  dryPoint = dry->Transform().Position() * Vec3(1, 0, 1);

  // The Items stage's controls come with its interface; here an approve button of the test's.
  engine::ui::Canvas& canvas = engine::ui::CreateCanvas(Rt(), "TestControls");
  auto& approve = engine::ui::CreateButton(canvas.Object(), "Approve",
                                           engine::ui::RectDesc::At({1.0f, 1.0f}, {-150.0f, -420.0f}, {200.0f, 120.0f}),
                                           "V", engine::Color::White(), [] {});
  auto& controls = Rt().CreateObject("ItemControls").AddComponent<Tessarin::Miniva::ItemControls>();
  controls.settings._vButton = approve.HandleAs<engine::ui::Button>();

  ItemPlacementController* placement = Rt().FindByType<ItemPlacementController>();
  ASSERT_NE(placement, nullptr);
  ASSERT_TRUE(placement->Object().ActiveInTree()) << "shown with the Items group";
  auto* sample = placement->settings._waterSample.Get();
  ASSERT_NE(sample, nullptr);
  const auto& materials = Tessarin::Miniva::ItemMaterials::Of(Rt());
  auto item = [](const char* id) {
    for (const auto& d : Tessarin::Miniva::ResourcesHandler::Items())
      if (d->Id == id) return d;
    return std::shared_ptr<const Tessarin::Miniva::ItemDescription>{};
  };
  const auto house = item("CityHouse"), raft = item("EgyptRaft");
  ASSERT_TRUE(house && raft);
  ASSERT_EQ(house->CanPlaceOnWater, Tessarin::Miniva::ItemDescription::WaterStatus::None);
  ASSERT_EQ(raft->CanPlaceOnWater, Tessarin::Miniva::ItemDescription::WaterStatus::WaterOnly);

  // The house over the lake: red, the approve button off.
  placement->SetupNew(house);
  fixture_->StepFrames(2);
  DragCursorTo(*placement, lakePoint);
  ASSERT_TRUE(placement->IsGhostShown());
  ASSERT_TRUE(sample->Sampled());
  const float lakeGround = Ground(lakePoint)->point.y;
  EXPECT_GT(sample->FluidDepth(), 0.12f) << "the lake is deep enough to count as water";
  EXPECT_GT(sample->FluidHeight(), lakeGround + 0.1f);
  EXPECT_NEAR(placement->GetCurrentPosition().y, sample->FluidHeight(), 0.03f) << "the ghost stands on the surface";
  EXPECT_EQ(Look(*placement->CurrentItem()), materials.BadGhost().get());
  EXPECT_FALSE(approve.settings.interactable);
  EXPECT_EQ(placement->Approve(), nullptr);
  const gfx::CpuTexture red = Capture();

  // Onto the dry tile: green; approved, it stays there on the ground.
  DragCursorTo(*placement, dryPoint);
  EXPECT_EQ(Look(*placement->CurrentItem()), materials.GoodGhost().get());
  EXPECT_TRUE(approve.settings.interactable);
  const gfx::CpuTexture green = Capture();
  GameItem* placedHouse = placement->Approve();
  ASSERT_NE(placedHouse, nullptr);
  EXPECT_NE(placedHouse->Object().GetComponent<Tessarin::Miniva::PlacedItem>(), nullptr);
  EXPECT_EQ(placedHouse->Object().Layer(), 10);
  EXPECT_NEAR(placedHouse->Transform().Position().y, Ground(dryPoint)->point.y, 0.02f);
  fixture_->StepFrames(4);
  EXPECT_EQ(Look(*placement->CurrentItem()), materials.BadGhost().get()) << "the house is in the way now";

  // The raft over the lake: green, floating on the surface; approved.
  placement->SetupNew(raft);
  fixture_->StepFrames(2);
  DragCursorTo(*placement, lakePoint + Vec3(0.05f, 0.0f, 0.05f));
  EXPECT_EQ(Look(*placement->CurrentItem()), materials.GoodGhost().get());
  EXPECT_TRUE(approve.settings.interactable);
  RIVO::RivoSplash* splash = Rt().FindByType<RIVO::RivoSplash>(true);
  ASSERT_NE(splash, nullptr) << "the level's splash stamp";
  std::vector<float> splashes;
  splash->OnSplash().AddListener([&](float strength) { splashes.push_back(strength); });
  GameItem* placedRaft = placement->Approve();
  ASSERT_NE(placedRaft, nullptr);
  EXPECT_NEAR(placedRaft->Transform().Position().y, sample->FluidHeight(), 0.03f);
  EXPECT_EQ(splashes.size(), 1u) << "put into the lake, it splashes";
  // It floats: on the surface it stays, upright, in the lake, whatever it weighs.
  const auto* floating = placedRaft->Object().GetComponent<RIVO::RivoFloat>();
  ASSERT_NE(floating, nullptr);
  const Vec3 putAt = placedRaft->Transform().Position();
  fixture_->StepSeconds(3.0f);
  const Vec3 afloat = placedRaft->Transform().Position();
  EXPECT_NEAR(afloat.y, sample->FluidHeight(), 0.1f);
  EXPECT_GT(placedRaft->Transform().Up().y, 0.97f);
  EXPECT_LT(std::hypot(afloat.x - putAt.x, afloat.z - putAt.z), 0.5f);
  EXPECT_LT(glm::length(floating->CachedRigidbody()->Velocity()), 0.1f);
  EXPECT_EQ(splashes.size(), 1u) << "at rest it splashes no more";
  const gfx::CpuTexture placed = Capture();

  // One contact sheet: red ghost, green ghost, the placed house and raft.
  gfx::CpuTexture sheet(3 * red.Width(), red.Height());
  const gfx::CpuTexture* shots[] = {&red, &green, &placed};
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < red.Height(); ++y)
      for (int x = 0; x < red.Width(); ++x) sheet.SetPixel(k * red.Width() + x, y, shots[k]->GetPixel(x, y));
  const std::filesystem::path dir = MINIVA_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  const auto saved = gfx::WritePng(sheet, (dir / "item_placement.png").string());
  EXPECT_TRUE(saved.Ok()) << saved.Error();

  // Back to Plant: the placed items go, the ghost and the beam with the Items group.
  const engine::Ref<engine::SceneObject> houseObject = placedHouse->Object().Handle();
  Tap("BackButton");
  ASSERT_EQ(machine->CurrentStage(), Stages::Plant);
  fixture_->StepFrames(1);
  EXPECT_FALSE(houseObject);
  EXPECT_EQ(placement->CurrentItem(), nullptr);
  const engine::SceneObject* beam = placement->settings._beam.Get();
  ASSERT_NE(beam, nullptr);
  EXPECT_FALSE(beam->ActiveFlag());
  EXPECT_TRUE(device_->CheckErrors("placement"));
}

}  // namespace
