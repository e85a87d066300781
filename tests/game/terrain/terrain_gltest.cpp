// Sculpting on the headless GPU: paint, blur and displace on a small tray; the blur pass
// against its CPU model; the flat state Init leaves; the terrain collider of the later
// stages; a drag through the input layer; and a picture of a sculpted tray.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/input.h"
#include "engine/platform/resources.h"
#include "game/terrain/height_blur.h"
#include "game/terrain/terrain_heights.h"
#include "game/terrain/terrain_profiles.h"
#include "gl_environment.h"
#include "terrain_test_scene.h"

namespace terrain_test {
namespace {

using engine::Vec2;
using engine::Vec3;
namespace gfx = engine::gfx;

constexpr float kFrame = 1.0f / 60.0f;
// One step of the blurred texture's bytes, in mesh units.
constexpr float kByte = 2.0f / 255.0f;
const float kNeutralLift = 128.0f / 255.0f * 2.0f - 1.0f;

class TerrainGlTest : public gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (device_ == nullptr) return;
    device_->SetScreenSize(540, 960);
    auto blur = CreateMaterial(*device_, MaterialDesc{.shader = "Terrain/HeightBlur",
                                                      .floats = {{"_BlurSigma", kKernel.sigma}, {"_BlurRadius", kKernel.radius}}});
    ASSERT_TRUE(blur.Ok()) << blur.Error();
    blur_ = blur.Value();
  }
  void TearDown() override {
    runtime_.reset();
    if (device_ != nullptr) device_->SetScreenSize(64, 64);
    GlTest::TearDown();
  }
  void Load(SceneOptions options) {
    if (!options.blurMaterial) options.blurMaterial = blur_;
    runtime_ = std::make_unique<engine::Runtime>(engine::RuntimeDesc{.buildList = {TerrainScene(std::move(options))}});
    runtime_->AddSystem(std::make_unique<gfx::RenderSystem>(*device_));
    input_ = &engine::Input::Install(*runtime_);
    runtime_->Scenes().LoadImmediate(0);
    Step();
    terrain_ = FindTerrain(*runtime_);
    ASSERT_NE(terrain_, nullptr);
    ASSERT_TRUE(terrain_->IsSculptReady());
    brush_ = terrain_->Displacement();
    ASSERT_NE(brush_, nullptr);
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) runtime_->StepFrame(kFrame);
  }
  // Vertex (i, j) of the small tray's 13 x 13 grid.
  float VertexHeight(int i, int j) const {
    return terrain_->GetWorldVertex()[static_cast<std::size_t>(j * 13 + i)].y;
  }
  std::optional<engine::RayHit> GroundHit(float x, float z) {
    return engine::PhysicsWorld::Of(*runtime_).CastRay(engine::Ray{Vec3(x, 10.0f, z), Vec3(0, -1, 0)}, engine::kUnlimited,
                                                       engine::layers::Bit(kLandscapeLayer));
  }

  static constexpr HeightBlurKernel kKernel{1.6f, 4.0f};
  std::shared_ptr<gfx::Material> blur_;
  std::unique_ptr<engine::Runtime> runtime_;
  engine::Input* input_ = nullptr;
  TerrainObject* terrain_ = nullptr;
  WorldTextureDisplacement* brush_ = nullptr;
};

TEST_F(TerrainGlTest, APaintedTileRaisesItsVerticesAndPinnedOnesStay) {
  Load({});
  const std::vector<Vec3> rest = terrain_->GetWorldOriginalVertex();
  const std::vector<std::uint32_t> indices = terrain_->WorldMesh()->AllIndices();
  const std::vector<Vec2> uv = terrain_->WorldMesh()->UV2(0);

  brush_->SetControllerHeight(Vec2(1.0f, 1.0f), 1.0f);
  ASSERT_TRUE(device_->CheckErrors("paint"));
  // Tile (1, 1) spans vertices 4..8 on both axes (texels 10..19); its middle lies on a
  // plateau at the full height, the blur's slope starts just around it.
  EXPECT_NEAR(VertexHeight(6, 6), 1.0f, kByte);
  for (const auto& [i, j] : {std::pair{5, 6}, std::pair{7, 6}, std::pair{6, 5}, std::pair{6, 7}, std::pair{5, 5}}) {
    EXPECT_GT(VertexHeight(i, j), 0.85f) << i << ", " << j;
    EXPECT_LT(VertexHeight(i, j), 1.0f) << i << ", " << j;
  }
  // The tile's edge lies on the slope to its neighbours.
  EXPECT_GT(VertexHeight(4, 6), kNeutralLift + 0.2f);
  EXPECT_LT(VertexHeight(4, 6), 0.9f);
  // Far corners of the untouched tiles stay at the neutral lift; the border never moves.
  EXPECT_NEAR(VertexHeight(1, 1), kNeutralLift, 1e-4f);
  EXPECT_NEAR(VertexHeight(11, 2), kNeutralLift, 1e-4f);
  for (int k = 0; k <= 12; ++k) {
    EXPECT_FLOAT_EQ(VertexHeight(k, 0), 0.0f);
    EXPECT_FLOAT_EQ(VertexHeight(0, k), 0.0f);
    EXPECT_FLOAT_EQ(VertexHeight(12, k), 0.0f);
  }
  // Only heights change: x and z, triangles and UVs are the source's.
  for (std::size_t v = 0; v < rest.size(); ++v) {
    EXPECT_EQ(terrain_->GetWorldVertex()[v].x, rest[v].x);
    EXPECT_EQ(terrain_->GetWorldVertex()[v].z, rest[v].z);
  }
  EXPECT_EQ(terrain_->WorldMesh()->AllIndices(), indices);
  EXPECT_EQ(terrain_->WorldMesh()->UV2(0), uv);
  // Normals follow the slope: on the tile's west edge they lean west (-x).
  const Vec3 n = terrain_->WorldMesh()->Normals()[static_cast<std::size_t>(6 * 13 + 4)];
  EXPECT_LT(n.x, -0.2f);
  EXPECT_NEAR(terrain_->WorldMesh()->Normals()[static_cast<std::size_t>(6 * 13 + 6)].y, 1.0f, 1e-3f);
}

TEST_F(TerrainGlTest, TheBlurPassMatchesItsCpuModelAndReachesTheGpuCopy) {
  Load({});
  brush_->SetControllerHeight(Vec2(0.0f, 2.0f), 1.0f);
  brush_->SetControllerHeight(Vec2(1.0f, 2.0f), -0.5f);
  const int uploadsBefore = brush_->GetWorldHeightBlurredTexture().UploadCount();
  brush_->SetControllerHeight(Vec2(2.0f, 0.0f), 0.5f);
  EXPECT_EQ(brush_->GetWorldHeightBlurredTexture().UploadCount(), uploadsBefore + 1);

  const gfx::CpuTexture model = BlurHeights(brush_->GetWorldHeightTexture().Pixels(), kKernel);
  const gfx::CpuTexture& gpu = brush_->GetWorldHeightBlurredTexture().Pixels();
  ASSERT_EQ(gpu.Width(), 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_NEAR(gpu.GetPixel(x, y).r, model.GetPixel(x, y).r, 1.01f / 255.0f) << x << ", " << y;

  // The global "_WorldDisplacementBlurred" names the GPU copy, which holds the same bytes.
  const gfx::TextureBinding global = device_->Globals().GetTexture(WorldTextureDisplacement::KEY_WorldDisplacementBlurred);
  EXPECT_EQ(global.texture, brush_->GetWorldHeightBlurredTexture().Gpu());
  gfx::RenderTarget copy = device_->Pool().Get({.width = 30, .height = 30});
  device_->Blit(gfx::TextureBinding{.texture = global.texture}, copy);
  gfx::CpuTexture back(30, 30);
  device_->PushActive(copy);
  ASSERT_TRUE(device_->ReadPixels({0, 0, 30, 30}, back).Ok());
  device_->PopActive();
  device_->Pool().Release(copy);
  EXPECT_TRUE(std::equal(back.RawData().begin(), back.RawData().end(), gpu.RawData().begin()));
}

TEST_F(TerrainGlTest, InitLeavesTheTrayFlatWhateverHeightTheHandlesStartAt) {
  // A tray whose border stands 1 unit high: the handles start at -0.5 and paint their tiles
  // low before the wipes.
  auto mesh = SmallTray();
  std::vector<Vec3> v = mesh->Vertices();
  for (std::size_t i = 0; i < v.size(); ++i)
    if (mesh->Colors()[i].r >= 1.0f) v[i].y = 1.0f;
  mesh->SetVertices(v);
  mesh->ComputeBounds();
  Load({.mesh = mesh});
  EXPECT_FLOAT_EQ(brush_->ControllerAt(1, 1)->Height(), -0.5f);
  for (int j = 1; j < 12; ++j)
    for (int i = 1; i < 12; ++i) ASSERT_NEAR(VertexHeight(i, j), kNeutralLift, 1e-5f) << i << ", " << j;
  // The first move of a handle brings its tile to the handle's height.
  brush_->ControllerAt(1, 1)->ForceUpdate();
  EXPECT_NEAR(VertexHeight(6, 6), -0.5f, kByte);
}

TEST_F(TerrainGlTest, TheColliderTakesTheGroundAsSculptedWhenSetAndIsClearedOnGoingBack) {
  Load({});
  brush_->SetControllerHeight(Vec2(1.0f, 1.0f), 1.0f);
  EXPECT_FALSE(GroundHit(0.0f, 0.0f)) << "no collider during Building";

  terrain_->SetMeshCollider();
  auto hit = GroundHit(0.0f, 0.0f);
  ASSERT_TRUE(hit) << "the collider answers in the same frame";
  EXPECT_NEAR(hit->point.y, 1.0f, kByte);
  EXPECT_EQ(hit->collider.Get(), terrain_->WorldMeshCollider());
  EXPECT_NEAR(hit->textureCoord.x, 0.5f, 1e-3f);
  auto side = GroundHit(-2.5f, -2.5f);
  ASSERT_TRUE(side);
  EXPECT_NEAR(side->point.y, kNeutralLift, 1e-3f);

  // Sculpting after the switch does not reach the collider.
  brush_->SetControllerHeight(Vec2(1.0f, 1.0f), -0.5f);
  Step();
  EXPECT_NEAR(GroundHit(0.0f, 0.0f)->point.y, 1.0f, kByte);

  terrain_->SetMeshColliderOff();
  EXPECT_FALSE(GroundHit(0.0f, 0.0f));
  terrain_->SetMeshCollider();
  EXPECT_NEAR(GroundHit(0.0f, 0.0f)->point.y, 64.0f / 255.0f * 2.0f - 1.0f, 1e-3f);
}

TEST_F(TerrainGlTest, DraggingAHandleThroughTheInputLayerRaisesTheGroundUnderIt) {
  Load({});
  const auto start = HandleScreenPoint(*runtime_, 1, 1);
  ASSERT_TRUE(start);
  TextureHeightController* handle = brush_->ControllerAt(1, 1);
  auto feed = std::make_shared<engine::InputScript>();
  const std::uint64_t first = runtime_->Time().FrameCount() + 1;
  feed->Press(first, *start);
  for (int k = 1; k <= 8; ++k) feed->Move(first + static_cast<std::uint64_t>(k), *start + Vec2(0.0f, 8.0f * static_cast<float>(k)));
  feed->Release(first + 9, *start + Vec2(0.0f, 64.0f));
  input_->SetFeed(feed);
  float last = handle->Height();
  for (int k = 0; k <= 9; ++k) {
    Step();
    SCOPED_TRACE(testing::Message() << "frame " << k);
    const float h = handle->Height();
    if (k >= 1 && k <= 8) {
      EXPECT_GT(h, last) << "each move up raises the handle";
    }
    last = h;
    // The plateau under the handle follows it, a stored step (1/32 of the range) at most below.
    EXPECT_LE(VertexHeight(6, 6), h + kByte);
    EXPECT_GE(VertexHeight(6, 6), std::min(h, 1.0f) - 2.0f / 32.0f - kByte);
  }
  EXPECT_FALSE(handle->IsDown());
  EXPECT_GT(last, 0.4f);
  const auto target = HandleScreenPointAtHeight(*runtime_, 1, 1, 0.8f);
  ASSERT_TRUE(target);
  EXPECT_GT(target->y, start->y);
}

// A tray as a player leaves it: a hill, a ridge and a valley, lit, from the game's angle.
TEST_F(TerrainGlTest, SculptedTrayPicture) {
  const engine::Resources resources(MINIVA_RESOURCE_ROOT);
  std::vector<TerrainProfile> profiles;
  for (const auto& asset : LoadTerrainProfiles(resources))
    if (asset.value.id == "Meadow") profiles.push_back(MakeTerrainProfile(asset.value, device_));
  ASSERT_EQ(profiles.size(), 1u);
  ASSERT_NE(profiles[0].Material, nullptr);

  engine::SceneDef def{"Level", [&](engine::Runtime& rt, engine::Scene& scene) {
                         // 40 degrees above the tray, far enough for its width on a portrait screen.
                         gfx::Camera& camera = AddMainCamera(rt, scene, Vec3(0.0f, 16.1f, -19.2f));
                         camera.settings.farClip = 80.0f;
                         camera.settings.backgroundColor = engine::Color(0.82f, 0.90f, 0.96f).ToLinear();
                         // Warm sun from above the viewer's left, shadows falling away to the back.
                         engine::SceneObject& light = rt.CreateObjectIn(scene, "Sun");
                         light.Transform().SetRotation(engine::math::EulerToQuat(Vec3(42.0f, -38.0f, 0.0f)));
                         auto& sun = light.AddComponent<gfx::DirectionalLight>();
                         sun.settings.color = engine::Color(1.0f, 0.92f, 0.80f);
                         sun.settings.intensity = 1.0f;
                         sun.settings.shadowStrength = 0.5f;
                         TerrainBuildDesc desc;
                         desc.generate = false;
                         desc.tileAmount = 4;
                         desc.terrainMaterial = profiles[0].Material;
                         desc.blurMaterial = profiles[0].Blur;
                         BuildTerrain(rt, scene, desc);
                       }};
  runtime_ = std::make_unique<engine::Runtime>(engine::RuntimeDesc{.buildList = {def}});
  auto& render = runtime_->AddSystem(std::make_unique<gfx::RenderSystem>(
      *device_, gfx::RenderSystemDesc{.ambientSky = engine::Color(0.42f, 0.47f, 0.56f),
                                      .ambientGround = engine::Color(0.30f, 0.26f, 0.22f), .shadowMapSize = 2048}));
  runtime_->Scenes().LoadImmediate(0);
  Step();
  terrain_ = FindTerrain(*runtime_);
  ASSERT_NE(terrain_, nullptr);
  brush_ = terrain_->Displacement();
  ASSERT_NE(brush_, nullptr);
  TextureHeightController::ChangeState(true);
  Step();
  const gfx::CpuTexture flat = gfx::CaptureScreen(*device_);

  // A hill with a ridge in the far row, a valley in the near row.
  const struct {
    int column, row;
    float height;
  } sculpt[] = {{0, 3, 1.0f}, {1, 3, 0.7f}, {0, 2, 0.6f}, {1, 2, 0.3f}, {3, 3, 0.4f},
                {3, 0, -0.5f}, {2, 0, -0.4f}, {3, 1, -0.3f}, {2, 1, -0.15f}};
  for (const auto& s : sculpt) {
    TextureHeightController* h = brush_->ControllerAt(s.column, s.row);
    ASSERT_NE(h, nullptr);
    h->Transform().SetPosition(h->Transform().Position() * Vec3(1, 0, 1) + Vec3(0, s.height, 0));
    h->ForceUpdate();
  }
  Step();
  EXPECT_EQ(render.LastFrame().renderersCulled, 0) << "sculpted ground must not be culled";
  const gfx::CpuTexture shot = gfx::CaptureScreen(*device_);
  const std::filesystem::path dir = MINIVA_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(gfx::WritePng(shot, (dir / "terrain_sculpted_tray.png").string()).Ok());

  int changed = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      const engine::Color a = shot.GetPixel(x, y), b = flat.GetPixel(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.06f) ++changed;
    }
  EXPECT_GT(changed, shot.Width() * shot.Height() / 20) << "the sculpting must be visible";

  // Holding a handle: the pressed tile glows once the selection has faded in.
  brush_->PaintMarker(Vec2(2.0f, 2.0f));
  brush_->SetSelected(true);
  Step(40);
  ASSERT_GE(brush_->Selection(), 1.0f);
  const gfx::CpuTexture selected = gfx::CaptureScreen(*device_);
  ASSERT_TRUE(gfx::WritePng(selected, (dir / "terrain_selected_tile.png").string()).Ok());
  const gfx::Camera* camera = FindMainCamera(*runtime_);
  const auto brightness = [](const engine::Color& c) { return c.r + c.g + c.b; };
  // A point inside tile (2, 2) between its centre and its handle's shadow-free side.
  const Vec3 marked = camera->WorldToScreen(Vec3(1.4f, 0.0f, 1.4f));
  const Vec3 other = camera->WorldToScreen(Vec3(-1.4f, 0.0f, -1.4f));
  const auto px = [](const gfx::CpuTexture& t, const Vec3& p) { return t.GetPixel(static_cast<int>(p.x), static_cast<int>(p.y)); };
  EXPECT_GT(brightness(px(selected, marked)), brightness(px(shot, marked)) + 0.05f);
  EXPECT_NEAR(brightness(px(selected, other)), brightness(px(shot, other)), 0.02f) << "other tiles keep their colour";
}

}  // namespace
}  // namespace terrain_test
