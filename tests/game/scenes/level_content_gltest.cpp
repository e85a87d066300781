// The level scene with its real content on the headless GPU: booted through the manager scene
// and the level loader, sculpted through the input layer, moved on to Water with the stage
// UI's control, poured into with the Water stage's pourer (the ground wet where it ran, a reed
// boat from the catalogue floating on the pool), and back to Building. Writes level_water.png and
// level_boat.png to the test output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/audio/audio_mixer.h"
#include "engine/core/check.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/scene_render.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/random.h"
#include "engine/platform/resources.h"
#include "engine/services/analytics.h"
#include "engine/services/haptics.h"
#include "engine/services/notification_centre.h"
#include "engine/services/publisher_kit.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "engine/ui/controls.h"
#include "engine/ui/font.h"
#include "engine/ui_render/renderer.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_object.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_float.h"
#include "game/fluid_view/rivo_splash.h"
#include "game/fluid_view/rivo_underwater.h"
#include "game/catalogue/item_templates.h"
#include "game/level/stage_manager.h"
#include "game/presentation/rotation_blend.h"
#include "game/presentation/rotator.h"
#include "game/water/pourer_drag_mover.h"
#include "game/scenes/build_list.h"
#include "game/scenes/controls.h"
#include "game/scenes/level_content.h"
#include "game/scenes/level_stage_tools.h"
#include "game/shell/boot.h"
#include "game/shell/shell_services.h"
#include "game/terrain/sculpt_input.h"
#include "game/terrain/terrain_builder.h"
#include "game/terrain/texture_height_controller.h"
#include "game/terrain/world_texture_displacement.h"
#include "game/water/liquid_dressing.h"
#include "gl_environment.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using Tessarin::Miniva::StageManager;
using Tessarin::Miniva::TerrainObject;
using Tessarin::Miniva::TextureHeightController;
using Stages = StageManager::Stages;
namespace gfx = engine::gfx;
namespace scenes = Tessarin::Miniva::Scenes;

constexpr int kWidth = 270;
constexpr int kHeight = 480;
constexpr float kFrame = 1.0f / 45.0f;

class LevelContentGl : public gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (device_ == nullptr) return;
    device_->SetScreenSize(kWidth, kHeight);
  }
  void TearDown() override {
    if (device_ != nullptr) {
      input_.reset();
      fixture_.reset();  // the simulations return their textures to the pool
      device_->SetScreenSize(64, 64);
    }
    GlTest::TearDown();
  }

  /// The runtime with the systems the program installs; scenes from buildList.
  void MakeRuntime(std::vector<engine::SceneDef> buildList) {
    fixture_ = std::make_unique<engine::testkit::EngineFixture>(
        engine::testkit::FixtureDesc{
            .buildList = std::move(buildList), .frameTime = kFrame, .resourceRoot = MINIVA_RESOURCE_ROOT});
    engine::Random::ResetShared(Rt(), 5);
    Tessarin::Mobile::ShellServices::Install(Rt(), std::make_shared<engine::KeyValueStore>(),
                                             std::make_shared<engine::SystemClock>());
    Rt().App().SetScreenSize(kWidth, kHeight);
    Rt().Services().Set(gfx::testing::SharedDevicePtr());
    Rt().AddSystem(std::make_unique<gfx::RenderSystem>(*device_));
    Rt().AddSystem(std::make_unique<engine::ui::UiRenderer>(*device_));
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

  /// Every texel of target as floats.
  gfx::CpuTexture Read(gfx::RenderTarget target) {
    const auto* desc = device_->Describe(target);
    EXPECT_NE(desc, nullptr);
    if (desc == nullptr) return {};
    gfx::CpuTexture out(desc->width, desc->height, gfx::TextureFormat::RGBA32F);
    device_->PushActive(target);
    EXPECT_TRUE(device_->ReadPixels(engine::IntRect{0, 0, desc->width, desc->height}, out).Ok());
    device_->PopActive();
    return out;
  }
  /// The texel of the column under a world point.
  static engine::Color At(const gfx::CpuTexture& t, const RIVO::RivoSimulation& sim, const Vec3& world) {
    const engine::Vec4 p = sim.GetWorldToPixelMatrix() * engine::Vec4(world, 1.0f);
    return t.GetPixel(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
  }
  Vec2 Screen(const Vec3& world) const {
    const Vec3 s = Tessarin::Miniva::FindMainCamera(fixture_->Rt())->WorldToScreen(world);
    return {s.x, s.y};
  }
  /// Renders a frame at the window's size and writes it to the test output folder.
  void Picture(const char* name) {
    device_->SetScreenSize(2 * kWidth, 2 * kHeight);
    Rt().App().SetScreenSize(2 * kWidth, 2 * kHeight);
    fixture_->StepFrames(1);
    const std::filesystem::path dir = MINIVA_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(dir);
    const auto saved = gfx::SaveScreenshot(*device_, (dir / name).string());
    EXPECT_TRUE(saved.Ok()) << saved.Error();
    device_->SetScreenSize(kWidth, kHeight);
    Rt().App().SetScreenSize(kWidth, kHeight);
  }
  /// The fade cover is still over the screen (fading or not).
  bool Covered() {
    engine::SceneObject* cover = Rt().FindObjectByName("FadeCover");
    const auto* image = cover != nullptr ? cover->GetComponent<engine::ui::Image>() : nullptr;
    return Tessarin::Mobile::FadeUI::IsFading() || (image != nullptr && image->Enabled());
  }
  /// Presses the handle of tile (column, row) and drags it to the screen point of `height`.
  void DragHandle(int column, int row, float height) {
    const std::optional<Vec2> from = Tessarin::Miniva::HandleScreenPoint(Rt(), column, row);
    const std::optional<Vec2> to = Tessarin::Miniva::HandleScreenPointAtHeight(Rt(), column, row, height);
    ASSERT_TRUE(from && to);
    input_->Drag(*from, *to, 12);
    fixture_->StepFrames(2);
  }
  void Tap(const char* control) {
    const std::optional<Vec2> p = scenes::ControlCentre(Rt(), control);
    ASSERT_TRUE(p) << control;
    input_->Tap(*p);
  }
  std::optional<engine::RayHit> GroundHit(const Vec3& above) {
    return engine::PhysicsWorld::Of(Rt()).CastRay(engine::Ray{above + Vec3(0, 10, 0), Vec3(0, -1, 0)},
                                                  engine::kUnlimited,
                                                  engine::layers::Bit(Tessarin::Miniva::kLandscapeLayer));
  }

  /// Boots the game into a level and waits for Building, uncovered.
  void OpenLevel(StageManager*& machine, TerrainObject*& terrain) {
    const auto mixer = std::make_shared<engine::AudioMixer>(engine::AudioFormat{});
    MakeRuntime(scenes::MinivaBuildList(scenes::WithLevelContent({.mixer = mixer})));
    Rt().Scenes().LoadImmediate(0);
    ASSERT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(1); })) << "the boot opens the menu";
    Tessarin::Mobile::LevelLoader::LoadLevel(2);
    ASSERT_TRUE(StepUntil([&] {
      machine = Rt().FindByType<StageManager>();
      terrain = Rt().FindByType<TerrainObject>();
      return machine != nullptr && machine->CurrentStage() == Stages::Building && terrain != nullptr &&
             terrain->IsSculptReady() && !Rt().Scenes().IsLoaded(1) && !Covered();
    })) << "the level is up, in Building, uncovered";
  }
  /// A screen point where a press starts a turn of the stand.
  std::optional<Vec2> EmptySpace(Tessarin::Miniva::Rotator& stand) {
    for (float y = 0.9f; y > 0.5f; y -= 0.02f)
      for (float x : {0.5f, 0.2f, 0.8f}) {
        const Vec2 p(x * kWidth, y * kHeight);
        if (stand.StartsTurnAt(p)) return p;
      }
    return std::nullopt;
  }
  /// Turns the stand by `degrees` (positive: leftwards drags) with drags on empty space, a few
  /// pixels a frame, as a player would; `eachFrame` runs after every frame of it.
  void TurnStandBy(float degrees, const std::function<void()>& eachFrame) {
    auto* stand = Rt().FindByType<Tessarin::Miniva::Rotator>();
    ASSERT_NE(stand, nullptr);
    const std::optional<Vec2> start = EmptySpace(*stand);
    ASSERT_TRUE(start) << "some of the screen shows neither the piece nor the UI";
    const float goal = Tessarin::Miniva::Heading(stand->CurrentRotation()) + degrees;
    const float perPixel = stand->settings._sensitivity * kFrame;
    Vec2 at = *start;
    input_->Press(at);
    fixture_->StepFrames(1);
    for (int frame = 0; frame < 2000; ++frame) {
      const float left = engine::math::SignedAngleDelta(Tessarin::Miniva::Heading(stand->CurrentRotation()), goal);
      if (std::fabs(left) < 1e-3f) break;
      if (at.x < 0.1f * kWidth || at.x > 0.9f * kWidth) {
        // The edge of the screen: let go and take hold again where the stroke began.
        input_->Release(at);
        fixture_->StepFrames(1);
        at = *start;
        input_->Press(at);
        fixture_->StepFrames(1);
        continue;
      }
      at.x -= std::clamp(left / perPixel, -4.0f, 4.0f);
      input_->Move(at);
      fixture_->StepFrames(1);
      eachFrame();
    }
    input_->Release(at);
    fixture_->StepFrames(1);
    EXPECT_NEAR(engine::math::SignedAngleDelta(Tessarin::Miniva::Heading(stand->CurrentRotation()), goal), 0.0f, 0.01f);
  }

  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  std::unique_ptr<engine::testkit::InputDriver> input_;
};

TEST_F(LevelContentGl, ALevelIsSculptedPouredIntoAndSculptedAgain) {
  StageManager* machine = nullptr;
  TerrainObject* terrain = nullptr;
  OpenLevel(machine, terrain);
  if (HasFatalFailure()) return;
  auto* sim = Rt().FindByType<RIVO::RivoSimulation>();
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(RIVO::RivoManager::Instances().size(), 1u) << "the level's own driver, no second one";
  EXPECT_TRUE(sim->Activated());
  EXPECT_FALSE(sim->Simulating()) << "still until Water";
  const engine::IVec3 columns = sim->ColumnCount();
  EXPECT_GE(columns.x, 64);
  EXPECT_LE(columns.x, 101);

  // Sculpt through the input layer: the middle tile up into a hill, the first one down into a
  // valley; the handles live under the stand, in a node of the Building group.
  const int tx = terrain->GetTilesX() / 2, ty = terrain->GetTilesY() / 2;
  TextureHeightController* hill = terrain->Displacement()->ControllerAt(tx, ty);
  TextureHeightController* valley = terrain->Displacement()->ControllerAt(0, 0);
  TextureHeightController* flat = terrain->Displacement()->ControllerAt(terrain->GetTilesX() - 1, 0);
  ASSERT_TRUE(hill != nullptr && valley != nullptr && flat != nullptr);
  ASSERT_NE(hill->Transform().Parent(), nullptr);
  EXPECT_EQ(hill->Transform().Parent()->Object().Name(), "SculptHandles");
  ASSERT_NE(hill->Transform().Parent()->Parent(), nullptr);
  EXPECT_EQ(hill->Transform().Parent()->Parent()->Object().Name(), "Stand");
  DragHandle(tx, ty, 1.2f);
  DragHandle(0, 0, -0.8f);
  ASSERT_GT(hill->Height(), 0.6f) << "the drag raised the handle";
  ASSERT_LT(valley->Height(), -0.3f) << "the drag lowered the handle";
  const Vec3 hillPoint = hill->Transform().Position() * Vec3(1, 0, 1);
  const Vec3 valleyPoint = valley->Transform().Position() * Vec3(1, 0, 1);
  const Vec3 flatPoint = flat->Transform().Position() * Vec3(1, 0, 1);

  // In Building the collider is off, so the liquid's floor is still the capture's floor.
  EXPECT_FALSE(GroundHit(hillPoint));
  EXPECT_FLOAT_EQ(At(Read(sim->CurrentRivoDataA()), *sim, hillPoint).r, sim->HeightMin());

  Tap("ContinueButton");
  ASSERT_EQ(machine->CurrentStage(), Stages::Water);
  EXPECT_TRUE(sim->Simulating());
  const auto hit = GroundHit(hillPoint);
  ASSERT_TRUE(hit) << "the collider took the sculpted mesh";
  {
    SCOPED_TRACE("ground captured when Water began");
    const gfx::CpuTexture ground = Read(sim->CurrentRivoDataA());
    const float gHill = At(ground, *sim, hillPoint).r, gValley = At(ground, *sim, valleyPoint).r;
    const float gFlat = At(ground, *sim, flatPoint).r;
    EXPECT_NEAR(gHill, hit->point.y, 0.02f);
    EXPECT_NEAR(gFlat, 0.0f, 0.15f);
    EXPECT_GT(gHill, gFlat + 0.4f);
    EXPECT_LT(gValley, gFlat - 0.2f);
  }

  // Pour from the pourer into the valley for a while, then let the liquid settle.
  input_->Press(Screen(valleyPoint));
  fixture_->StepSeconds(3.0f);
  input_->Release(Screen(valleyPoint));
  fixture_->StepSeconds(1.0f);
  {
    SCOPED_TRACE("liquid poured in Water");
    const gfx::CpuTexture depth = Read(sim->CurrentRivoDataC());
    double volume = 0.0;
    for (int j = 0; j < columns.z; ++j)
      for (int i = 0; i < columns.x; ++i) volume += depth.GetPixel(i, j).r * sim->VolumePerColumn();
    EXPECT_GT(volume, 0.1);
    EXPECT_GT(At(depth, *sim, valleyPoint).r, 0.02f) << "it lies in the valley";
    EXPECT_LT(At(depth, *sim, hillPoint).r, 1e-3f) << "and the hill stayed dry";
  }
  Picture("level_water.png");
  {
    SCOPED_TRACE("wet ground, the liquid's section and a boat in the pool");
    // The terrain's renderer has the wetness variables of this step.
    const gfx::MeshRenderer* ground = terrain->Renderer();
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->Properties().GetTexture("_RivoDataA").target, sim->CurrentRivoDataA());
    const gfx::CpuTexture wet = Read(sim->CurrentRivoDataA());
    EXPECT_GT(At(wet, *sim, valleyPoint).g, 0.0f) << "the valley's soil is wet";
    EXPECT_LT(At(wet, *sim, hillPoint).g, -0.5f) << "the hill's is not";
    ASSERT_NE(Rt().FindByType<RIVO::RivoUnderwater>(), nullptr);

    // The catalogue's reed boat, made to float, dropped into the pool in the valley.
    RIVO::RivoSplash* splash = Rt().FindByType<RIVO::RivoSplash>(true);
    ASSERT_NE(splash, nullptr);
    int splashes = 0;
    splash->OnSplash().AddListener([&](float) { ++splashes; });
    Tessarin::Miniva::ItemTemplates& templates = Tessarin::Miniva::ItemTemplates::Of(Rt());
    Tessarin::Miniva::RegisterCatalogueTemplates(templates);
    const auto raft = templates.Get("EgyptRaft");
    ASSERT_TRUE(raft.Ok()) << raft.Error();
    const float pool = At(Read(sim->CurrentRivoDataA()), *sim, valleyPoint).r + At(Read(sim->CurrentRivoDataC()), *sim, valleyPoint).r;
    const Vec3 drop = valleyPoint + Vec3(0.0f, pool + 0.9f, 0.0f);
    engine::SceneObject& boat =
        Rt().Copy(*raft.Value()->root.Get(), drop, glm::angleAxis(0.5f, glm::normalize(Vec3(0.3f, 0.0f, 1.0f))));
    boat.SetActive(false);
    Tessarin::Miniva::FloatingBodyDesc hull;
    hull.halfExtents = Vec3(0.12f, 0.06f, 0.4f);
    RIVO::RivoFloat& body = Tessarin::Miniva::MakeFloatingBody(boat, hull, splash);
    boat.SetActive(true);
    fixture_->StepSeconds(6.0f);
    EXPECT_GE(splashes, 1) << "it went in with a splash";
    const Vec3 at = boat.Transform().Position();
    const float surface = At(Read(sim->CurrentRivoDataA()), *sim, at).r + At(Read(sim->CurrentRivoDataC()), *sim, at).r;
    EXPECT_NEAR(at.y, surface, 0.12f) << "it floats on the pool";
    EXPECT_GT(boat.Transform().Up().y, 0.97f) << "upright";
    EXPECT_LT(glm::length(body.CachedRigidbody()->Velocity()), 0.1f);
    Picture("level_boat.png");
    Rt().DestroyImmediate(boat);
  }

  Tap("BackButton");
  EXPECT_EQ(machine->CurrentStage(), Stages::Building);
  EXPECT_FALSE(terrain->WorldMeshCollider()->Enabled());
  EXPECT_FALSE(GroundHit(hillPoint)) << "the collider is off again";
  EXPECT_TRUE(hill->Object().ActiveInTree()) << "the handles are back";
  EXPECT_TRUE(device_->CheckErrors("level"));
}

// The stand turned a quarter round by drags on empty space: the terrain, its handles, the
// items' parent and the liquid turn with it without a recapture of the ground, the handle under
// the pointer is the one sculpted and its tile follows, the ground the liquid captures is the
// terrain's, and the pour lands where the player points. A second turn with liquid in the
// tray changes nothing in the grid's own frame. Writes level_turned.png.
TEST_F(LevelContentGl, AfterAQuarterTurnSculptingAndPouringActWhereThePlayerPoints) {
  StageManager* machine = nullptr;
  TerrainObject* terrain = nullptr;
  OpenLevel(machine, terrain);
  if (HasFatalFailure()) return;
  auto* sim = Rt().FindByType<RIVO::RivoSimulation>();
  ASSERT_TRUE(sim != nullptr && sim->Activated());
  TextureHeightController* valley = terrain->Displacement()->ControllerAt(0, 0);
  const int tx = terrain->GetTilesX() / 2, ty = terrain->GetTilesY() / 2;
  TextureHeightController* hill = terrain->Displacement()->ControllerAt(tx, ty);
  TextureHeightController* flat = terrain->Displacement()->ControllerAt(terrain->GetTilesX() - 1, 0);
  ASSERT_TRUE(valley != nullptr && hill != nullptr && flat != nullptr);
  const Vec2 cornerBefore = *Tessarin::Miniva::HandleScreenPoint(Rt(), 0, 0);
  // Where the corner handle stands in the terrain's own frame.
  const Vec3 cornerLocal = terrain->Transform().PointToLocal(valley->Transform().Position());

  int recaptures = 0;
  TurnStandBy(90.0f, [&] { recaptures += sim->DirtyChunks().empty() ? 0 : 1; });
  if (HasFatalFailure()) return;
  EXPECT_EQ(recaptures, 0) << "the ground turned with the grid: nothing to capture again";
  for (const char* name : {"Terrain", "SculptHandles", "ItemsBag", "Simulation", "StandVisual"}) {
    engine::SceneObject* o = Rt().FindObjectByName(name);
    ASSERT_NE(o, nullptr) << name;
    EXPECT_NEAR(engine::math::SignedAngleDelta(90.0f, Tessarin::Miniva::Heading(o->Transform().Rotation())), 0.0f, 0.01f)
        << name << " turns with the stand";
  }
  const Vec3 cornerNow = terrain->Transform().PointToLocal(valley->Transform().Position());
  EXPECT_LT(glm::length(cornerNow - cornerLocal), 1e-4f) << "the handle stays on its tile";
  const Vec2 cornerAfter = *Tessarin::Miniva::HandleScreenPoint(Rt(), 0, 0);
  EXPECT_GT(glm::length(cornerAfter - cornerBefore), 30.0f) << "and the tile moved on screen";

  DragHandle(tx, ty, 1.2f);
  DragHandle(0, 0, -0.8f);
  EXPECT_GT(hill->Height(), 0.6f) << "the handle under the pointer was raised";
  EXPECT_LT(valley->Height(), -0.3f) << "the handle under the pointer was lowered";
  EXPECT_NEAR(flat->Height(), 0.0f, 0.05f) << "and no other";
  const Vec3 hillPoint = hill->Transform().Position() * Vec3(1, 0, 1);
  const Vec3 valleyPoint = valley->Transform().Position() * Vec3(1, 0, 1);
  const Vec3 flatPoint = flat->Transform().Position() * Vec3(1, 0, 1);

  Tap("ContinueButton");
  ASSERT_EQ(machine->CurrentStage(), Stages::Water);
  const auto hillHit = GroundHit(hillPoint), valleyHit = GroundHit(valleyPoint), flatHit = GroundHit(flatPoint);
  ASSERT_TRUE(hillHit && valleyHit && flatHit);
  EXPECT_GT(hillHit->point.y, flatHit->point.y + 0.4f) << "the hill rose on the tile of the handle raised";
  EXPECT_LT(valleyHit->point.y, flatHit->point.y - 0.2f) << "the valley sank on the tile of the handle lowered";
  {
    SCOPED_TRACE("the liquid's ground is the terrain under every column");
    const gfx::CpuTexture ground = Read(sim->CurrentRivoDataA());
    const engine::IVec3 n = sim->ColumnCount();
    int checked = 0, off = 0;
    float worst = 0.0f;
    for (int j = 1; j < n.z - 1; j += 4)
      for (int i = 1; i < n.x - 1; i += 4) {
        const Vec3 column(sim->GetPixelToWorldMatrix() * engine::Vec4(static_cast<float>(i), static_cast<float>(j), 0, 1));
        const auto hit = GroundHit(column);
        if (!hit) continue;
        ++checked;
        const float d = std::fabs(ground.GetPixel(i, j).r - hit->point.y);
        worst = std::max(worst, d);
        off += d > 0.02f ? 1 : 0;
      }
    EXPECT_GT(checked, 300);
    EXPECT_EQ(off, 0) << "worst difference " << worst;
  }

  // Pour where the valley is now on screen.
  input_->Press(Screen(valleyPoint));
  fixture_->StepSeconds(3.0f);
  input_->Release(Screen(valleyPoint));
  fixture_->StepSeconds(1.0f);
  const engine::Color valleyColumn = At(Read(sim->CurrentRivoDataC()), *sim, valleyPoint);
  EXPECT_GT(valleyColumn.r, 0.02f) << "the liquid lies in the valley";
  EXPECT_LT(At(Read(sim->CurrentRivoDataC()), *sim, hillPoint).r, 1e-3f) << "and the hill stayed dry";

  // An eighth of a turn more with liquid in the tray: no recapture, the same ground texel for
  // texel, the pour not started by the drag beside the tray, the liquid still in its valley.
  ASSERT_TRUE(StepUntil([&] { return Rt().FindObjectByName("PourModifier") == nullptr; })) << "the stream ran out";
  sim->SetSimulating(false);
  fixture_->StepFrames(1);
  const gfx::CpuTexture groundBefore = Read(sim->CurrentRivoDataA());
  const gfx::CpuTexture depthBefore = Read(sim->CurrentRivoDataC());
  const engine::Vec4 valleyTexel = sim->GetWorldToPixelMatrix() * engine::Vec4(valleyPoint, 1.0f);
  const auto* mover = Rt().FindByType<Tessarin::Miniva::PourerDragMover>();
  ASSERT_NE(mover, nullptr);
  recaptures = 0;
  int pouring = 0;
  TurnStandBy(-45.0f, [&] {
    recaptures += sim->DirtyChunks().empty() ? 0 : 1;
    pouring += mover->IsDown() ? 1 : 0;
  });
  EXPECT_EQ(recaptures, 0);
  EXPECT_EQ(pouring, 0) << "a press beside the tray turns the stand and pours nothing";
  const gfx::CpuTexture groundAfter = Read(sim->CurrentRivoDataA());
  const gfx::CpuTexture depthAfter = Read(sim->CurrentRivoDataC());
  const engine::IVec3 n = sim->ColumnCount();
  int changed = 0;
  for (int j = 0; j < n.z; ++j)
    for (int i = 0; i < n.x; ++i)
      changed += groundBefore.GetPixel(i, j) != groundAfter.GetPixel(i, j) || depthBefore.GetPixel(i, j) != depthAfter.GetPixel(i, j);
  EXPECT_EQ(changed, 0) << "nothing changes in the grid's own frame";
  const Vec3 valleyNow = valley->Transform().Position() * Vec3(1, 0, 1);
  EXPECT_GT(glm::length(valleyNow - valleyPoint), 0.5f) << "the valley moved in the world";
  const engine::Vec4 valleyTexelNow = sim->GetWorldToPixelMatrix() * engine::Vec4(valleyNow, 1.0f);
  EXPECT_LT(glm::length(engine::Vec2(valleyTexelNow) - engine::Vec2(valleyTexel)), 0.01f) << "over the same columns";
  EXPECT_GT(At(depthAfter, *sim, valleyNow).r, 0.02f) << "the liquid turned with its valley";
  sim->SetSimulating(true);
  Picture("level_turned.png");
  EXPECT_TRUE(device_->CheckErrors("turned level"));
}

// The stage machine finds its tools inactive as well, and switching the simulation's object
// on starts it.
TEST_F(LevelContentGl, ToolsFindInactiveObjectsAndActivateTheSimulation) {
  scenes::LevelContentParts made;
  MakeRuntime({engine::SceneDef{"Level", [&](engine::Runtime& rt, engine::Scene& scene) {
                                  scenes::LevelSceneParts parts;
                                  parts.stand = rt.CreateObjectIn(scene, "Stand").Handle();
                                  parts.building = rt.CreateObjectIn(scene, "Building").Handle();
                                  parts.water = rt.CreateObjectIn(scene, "Water").Handle();
                                  made = scenes::BuildLevelContent(rt, scene, parts, {.forceProfile = 0});
                                  if (RIVO::RivoSimulation* s = made.simulation.Get()) s->Object().SetActive(false);
                                }}});
  Rt().Scenes().LoadImmediate(0);
  fixture_->StepFrames(2);
  RIVO::RivoSimulation* sim = made.simulation.Get();
  RIVO::RivoObject* groundObject = made.groundObject.Get();
  TerrainObject* terrain = made.terrain.Get();
  ASSERT_TRUE(sim != nullptr && groundObject != nullptr && terrain != nullptr);
  ASSERT_FALSE(sim->Activated());

  const auto tools = std::make_shared<scenes::LevelStageTools>(*Rt().Scenes().LoadedScene(0));
  {
    int refused = 0;
    engine::ScopedCheckHandler countRefusals([&](const engine::CheckFailure&) { ++refused; });
    tools->ActivateSimulationObject();
    EXPECT_EQ(refused, 1) << "a call before FindTools is misuse";
  }
  EXPECT_FALSE(sim->Object().ActiveFlag()) << "nothing before FindTools";
  tools->FindTools(Rt());
  tools->SetSimulating(true);
  tools->ActivateSimulationObject();
  tools->MarkAsDirty();
  EXPECT_TRUE(groundObject->Dirty());
  tools->SetMeshCollider();
  EXPECT_TRUE(terrain->WorldMeshCollider()->Enabled());
  fixture_->StepFrames(1);
  EXPECT_TRUE(sim->Activated()) << "started in the frame after it was switched on";
  EXPECT_TRUE(sim->Simulating());
  const auto hit = GroundHit(Vec3(0.0f));
  ASSERT_TRUE(hit);
  EXPECT_NEAR(At(Read(sim->CurrentRivoDataA()), *sim, Vec3(0.0f)).r, hit->point.y, 0.02f)
      << "its start-up captured the ground through the collider";
  tools->SetMeshColliderOff();
  EXPECT_FALSE(terrain->WorldMeshCollider()->Enabled());
}

}  // namespace
