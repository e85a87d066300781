// The terrain without a GPU: tile records, handle placement, the state Init leaves, the
// brush's texture writes, and the level generator's choice of profile.
#include <gtest/gtest.h>

#include <set>

#include <functional>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/platform/random.h"
#include "engine/testkit/fixture.h"
#include "game/terrain/terrain_heights.h"
#include "terrain_test_scene.h"

namespace terrain_test {
namespace {

using engine::Vec2;
using engine::Vec3;

// The small tray with its border ring raised to y = 1: the bounds are 1 high, so the handles
// start at y = -0.5, away from the neutral height the wipes leave.
std::shared_ptr<engine::gfx::Mesh> LippedTray() {
  // Vertices whose red is 1 form the pinned border: sculpting lifts the others and leaves these
  // where they are. The tray is flat before the ring goes up.
  auto mesh = SmallTray();
  std::vector<Vec3> v = mesh->Vertices();
  for (std::size_t i = 0; i < v.size(); ++i)
    if (mesh->Colors()[i].r >= 1.0f) v[i].y = 1.0f;
  mesh->SetVertices(v);
  // The raised ring has to be in the bounds, because the handles' starting height is taken from
  // them: 0 to 1 high, centred on 0.5, puts the handles at -0.5.
  mesh->ComputeBounds();
  return mesh;
}

// Runs the terrain in an engine fixture with no graphics device. Each test calls Load itself, so
// it can choose the mesh and the stand before the scene exists.
class TerrainObjectTest : public ::testing::Test {
 protected:
  void Load(SceneOptions options = {}) {
    fixture_ = std::make_unique<engine::testkit::EngineFixture>(
        engine::testkit::FixtureDesc{.buildList = {TerrainScene(std::move(options))}});
    // Loading the scene does not finish the terrain: its set-up runs in a frame, once a main
    // camera is found. One step is enough here, and the checks below hold every test to that.
    fixture_->Rt().Scenes().LoadImmediate(0);
    fixture_->StepFrames(1);
    terrain_ = FindTerrain(fixture_->Rt());
    ASSERT_NE(terrain_, nullptr);
    ASSERT_TRUE(terrain_->IsSculptReady());
    brush_ = terrain_->Displacement();
    ASSERT_NE(brush_, nullptr);
  }

  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  // Both point into the runtime fixture_ owns. Load fetches them again after it replaces the
  // fixture, so pointers kept from an earlier Load must not be used.
  TerrainObject* terrain_ = nullptr;
  WorldTextureDisplacement* brush_ = nullptr;
};

TEST_F(TerrainObjectTest, TilesCoverTheMeshAndShareTheirBorderVertices) {
  Load();
  // The tray is 6 wide, so three tiles a side make each 2 wide. With four cells per tile that is
  // 12 cells, hence 13 vertices a side.
  ASSERT_EQ(terrain_->GetTilesX(), 3);
  EXPECT_FLOAT_EQ(terrain_->GetTileSizeOS(), 2.0f);
  EXPECT_EQ(terrain_->GetWorldVertexAmount(), 13 * 13);
  const WorldChunkGrid& chunks = terrain_->GetWorldChunks();
  ASSERT_EQ(chunks.size(), 3u);
  // Counts how many tiles list each vertex, to show both that none is left out and that borders
  // are shared.
  std::vector<int> owners(static_cast<std::size_t>(terrain_->GetWorldVertexAmount()), 0);
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE(testing::Message() << "tile " << column << ", " << row);
      // The grid is indexed column first, then row, unlike the brush's handle list, which runs row
      // by row.
      const WorldChunk& chunk = chunks[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
      // The tray spans -3 to 3, so the tile centres lie at -2, 0 and 2.
      EXPECT_NEAR(chunk.ChunkBounds.center.x, -2.0f + 2.0f * static_cast<float>(column), 1e-5f);
      EXPECT_NEAR(chunk.ChunkBounds.center.z, -2.0f + 2.0f * static_cast<float>(row), 1e-5f);
      EXPECT_FLOAT_EQ(chunk.ChunkBounds.Size().y, 900.0f);
      // Four cells per tile: 5 x 5 vertices, edges included.
      EXPECT_EQ(chunk.VertexIndexes.size(), 25u);
      for (int v : chunk.VertexIndexes) {
        const Vec3 p = terrain_->GetWorldOriginalVertex()[static_cast<std::size_t>(v)];
        // Half a tile is 1, and vertices on an edge lie at exactly that distance, so the small
        // margin keeps rounding from failing them.
        EXPECT_LE(std::abs(p.x - chunk.ChunkBounds.center.x), 1.0f + 1e-5f);
        ++owners[static_cast<std::size_t>(v)];
      }
    }
  }
  // Nine tiles of 25 list 225 entries for 169 vertices; the 56 extra are the shared borders. A
  // count of 0 would mean a vertex no tile claims.
  for (int n : owners) EXPECT_GE(n, 1);
  // Vertex (4, 4) lies on the corner of four tiles.
  EXPECT_EQ(owners[4 * 13 + 4], 4);
}

TEST_F(TerrainObjectTest, OneHandlePerTileStandsOverItsTileUnderTheTemplatesParent) {
  // The raised border puts the expected handle height at -0.5, so a handle merely left at height 0
  // would fail.
  Load({.mesh = LippedTray()});
  engine::SceneObject* parent = fixture_->Rt().FindObjectByName("SculptHandles");
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(brush_->Controllers().size(), 9u);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE(testing::Message() << "tile " << column << ", " << row);
      TextureHeightController* handle = brush_->ControllerAt(column, row);
      ASSERT_NE(handle, nullptr);
      // Handles are stored row by row: tile (2, 1) is entry 1 * 3 + 2 = 5.
      EXPECT_EQ(handle, brush_->Controllers()[static_cast<std::size_t>(row * 3 + column)].Get());
      EXPECT_EQ(handle->ChunkIndex(), Vec2(static_cast<float>(column), static_cast<float>(row)));
      // The name is the tile's column and row with one decimal each, such as "(2.0, 1.0)".
      EXPECT_EQ(handle->Object().Name(),
                "(" + std::to_string(column) + ".0, " + std::to_string(row) + ".0)");
      EXPECT_EQ(handle->Transform().Parent(), &parent->Transform());
      // The template is inactive, so a handle must be switched on itself to be seen and pressed.
      EXPECT_TRUE(handle->Object().ActiveInTree());
      EXPECT_EQ(handle->Object().Layer(), 8);
      const Vec3 p = handle->Transform().Position();
      EXPECT_NEAR(p.x, -2.0f + 2.0f * static_cast<float>(column), 1e-5f);
      EXPECT_NEAR(p.z, -2.0f + 2.0f * static_cast<float>(row), 1e-5f);
      // The bottom of the source bounds (0 .. 1 high, centred on 0.5).
      EXPECT_NEAR(p.y, -0.5f, 1e-5f);
    }
  }
  engine::SceneObject* handleTemplate = terrain_->settings._markerObject.Get();
  ASSERT_NE(handleTemplate, nullptr);
  EXPECT_FALSE(handleTemplate->ActiveFlag()) << "the template must stay hidden";
  EXPECT_EQ(handleTemplate->Transform().Parent(), &parent->Transform());
}

// On a stand turned and moved before the first frame, as the level's stand may be, each handle
// still stands over its own tile in the terrain's frame.
TEST_F(TerrainObjectTest, HandlesStandOverTheirTilesWhereverTheStandIsTurned) {
  struct Case {
    const char* name;
    float heading;
    Vec3 position;
  };
  // A quarter turn lays the square grid onto itself, so a handle placed without the turn would
  // still stand over a tile, only the wrong one; comparing by column and row catches that. At 37
  // degrees with an offset the grids no longer coincide.
  const Case kCases[] = {{"at the origin", 0.0f, Vec3(0.0f)},
                         {"a quarter round", 90.0f, Vec3(0.0f)},
                         {"turned and moved", 37.0f, Vec3(3.0f, 0.0f, -2.0f)}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case builds a fresh runtime, since the stand must already be turned when the terrain
    // places its handles in the first frame.
    Load({.mesh = LippedTray(), .onStand = true, .standHeading = c.heading, .standPosition = c.position});
    ASSERT_EQ(brush_->Controllers().size(), 9u);
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(testing::Message() << "tile " << column << ", " << row);
        const TextureHeightController* handle = brush_->ControllerAt(column, row);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->Transform().Parent()->Object().Name(), "SculptHandles");
        // Going back to the terrain's own frame undoes the stand's turn and offset, so the
        // expected positions are the same in all three cases. The tolerance is wider than in the
        // unturned test to allow for rounding in the rotation.
        const Vec3 local = terrain_->Transform().PointToLocal(handle->Transform().Position());
        EXPECT_NEAR(local.x, -2.0f + 2.0f * static_cast<float>(column), 1e-4f);
        EXPECT_NEAR(local.z, -2.0f + 2.0f * static_cast<float>(row), 1e-4f);
        EXPECT_NEAR(local.y, -0.5f, 1e-4f);
        EXPECT_NEAR(handle->Height(), -0.5f, 1e-4f) << "its height is its height on the tile";
      }
  }
}

TEST_F(TerrainObjectTest, InitEndsFlatWhileTheTileRecordsKeepTheHandlesHeights) {
  Load({.mesh = LippedTray()});
  // Compares all four bytes of every texel, so a single texel left over from painting fails the
  // check.
  const auto allTexels = [](const SculptTexture& t, std::array<std::uint8_t, 4> want) {
    const auto data = t.Pixels().RawData();
    for (std::size_t i = 0; i < data.size(); i += 4)
      if (data[i] != want[0] || data[i + 1] != want[1] || data[i + 2] != want[2] || data[i + 3] != want[3]) return false;
    return true;
  };
  // Three tiles at 10 texels each give a texture 30 wide.
  EXPECT_EQ(brush_->TexSize(), 30);
  EXPECT_EQ(brush_->TilePixelSize(), 10);
  // Height 0 is stored as 16/32, and 0.5 * 255 = 127.5 rounds to 128. The handles' own height of
  // -0.5 would have left 64 here, so 128 shows the wipe came after their paint.
  EXPECT_TRUE(allTexels(brush_->GetWorldHeightTexture(), {128, 128, 128, 255}));
  EXPECT_TRUE(allTexels(brush_->GetWorldHeightBlurredTexture(), {128, 128, 128, 255}));
  // One texel stands for one tile. Point filtering keeps a marked tile from bleeding into its
  // neighbours.
  EXPECT_EQ(brush_->GetWorldMarkerTexture().Width(), 3);
  EXPECT_EQ(brush_->GetWorldMarkerTexture().Pixels().Format(), engine::gfx::TextureFormat::RGBA8);
  EXPECT_EQ(brush_->GetWorldMarkerTexture().Filter(), engine::gfx::FilterMode::Point);
  EXPECT_TRUE(allTexels(brush_->GetWorldMarkerTexture(), {0, 0, 0, 255}));
  for (const auto& column : terrain_->GetWorldChunks()) {
    for (const WorldChunk& chunk : column) {
      // The records are not wiped with the textures. A height of -0.5 maps to (-0.5 + 1) / 2 =
      // 0.25, which is step 8 of 32.
      EXPECT_FLOAT_EQ(chunk.HeightWorldSpace, -0.5f);
      EXPECT_FLOAT_EQ(chunk.HeightChunkSpace, 8.0f / 32.0f);
    }
  }
  // Every free vertex sits at the neutral lift; the raised pinned ring has not moved.
  const auto& rest = terrain_->GetWorldOriginalVertex();
  const auto& now = terrain_->GetWorldVertex();
  const auto& colors = terrain_->GetWorldColors();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Byte 128 lies just above the middle of 0 to 255, so neutral ground is lifted by about 0.0039
    // rather than exactly 0.
    const float lift = colors[i].r >= 1.0f ? 0.0f : 128.0f / 255.0f * 2.0f - 1.0f;
    EXPECT_NEAR(now[i].y, rest[i].y + lift, 1e-6f) << "vertex " << i;
  }
  // The terrain's vertex list and the mesh that is drawn must agree after set-up.
  EXPECT_EQ(terrain_->WorldMesh()->Vertices(), now);
}

TEST_F(TerrainObjectTest, PaintingWritesTheTileBlockButWithoutABlurTheMeshStays) {
  Load();
  const std::vector<Vec3> before = terrain_->GetWorldVertex();
  // Tile (2, 1) covers texels 20 to 29 across and 10 to 19 down the rows, 10 per tile.
  brush_->SetControllerHeight(Vec2(2.0f, 1.0f), 1.0f);
  const engine::gfx::CpuTexture& height = brush_->GetWorldHeightTexture().Pixels();
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      const bool inTile = x >= 20 && y >= 10 && y < 20;
      const auto red = static_cast<int>(height.RawData()[static_cast<std::size_t>((y * 30 + x) * 4)]);
      ASSERT_EQ(red, inTile ? 255 : 128) << "pixel " << x << ", " << y;
    }
  }
  const WorldChunk& chunk = terrain_->GetWorldChunks()[2][1];
  EXPECT_FLOAT_EQ(chunk.HeightWorldSpace, 1.0f);
  EXPECT_FLOAT_EQ(chunk.HeightChunkSpace, 1.0f);
  // The mesh takes its heights from the blurred texture, not from the painted one. With no blur
  // material the paint never gets that far, though the texture and the tile record have changed.
  EXPECT_EQ(terrain_->GetWorldVertex(), before);
}

// Calls outside the brush's and the terrain's contracts are refused through ENGINE_CHECK with
// a message that names the call, and change nothing.
TEST_F(TerrainObjectTest, MisuseIsRefusedAndChangesNothing) {
  Load();
  // Copies, not references: the terrain's own list would change along with a call that wrongly
  // went through.
  const std::vector<Vec3> vertices = terrain_->GetWorldVertex();
  const auto heightBytes = [&] {
    const auto raw = brush_->GetWorldHeightTexture().Pixels().RawData();
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
  };
  const std::vector<std::uint8_t> height = heightBytes();
  const std::size_t n = vertices.size();
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"a tile past the last column", [&] { brush_->SetControllerHeight(Vec2(3.0f, 0.0f), 1.0f); },
       "WorldTextureDisplacement::SetControllerHeight(): tile (3, 0) is outside the 3 x 3 grid"},
      {"a negative row", [&] { brush_->SetControllerHeight(Vec2(0.0f, -1.0f), 1.0f); },
       "WorldTextureDisplacement::SetControllerHeight(): tile (0, -1) is outside the 3 x 3 grid"},
      {"one vertex too few",
       [&] {
         // The positions passed in are 5 high, far from the tray's, so any vertex written before
         // the refusal would show in the comparison below.
         terrain_->SetWorldData(std::vector<engine::Color>(n), std::vector<Vec2>(n),
                                std::vector<Vec3>(n - 1, Vec3(0.0f, 5.0f, 0.0f)));
       },
       "TerrainObject::SetWorldData(): 168 vertices, 169 UVs and 169 colours for 'Terrain' whose mesh has 169"},
      {"UVs missing",
       [&] {
         terrain_->SetWorldData(std::vector<engine::Color>(n), {}, std::vector<Vec3>(n, Vec3(0.0f, 5.0f, 0.0f)));
       },
       "TerrainObject::SetWorldData(): 169 vertices, 0 UVs"},
      {"a brush without a terrain",
       [&] {
         engine::SceneObject& other = fixture_->Rt().CreateObject("NoTerrain");
         // Init looks for the terrain on the brush's own object, so a brush alone on a new object
         // has nothing to work on.
         other.AddComponent<WorldTextureDisplacement>().Init(*terrain_->settings._markerObject.Get(), nullptr, 1.0f);
       },
       "WorldTextureDisplacement::Init(): 'NoTerrain' has no TerrainObject on the same object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> refused;
    // The handler only records the message and returns, so the refused method must leave early by
    // itself; the comparisons after the call prove that it does.
    engine::ScopedCheckHandler record([&](const engine::CheckFailure& f) { refused.push_back(f.message); });
    c.call();
    // Exactly one message: a refused call must not run on into further failed checks.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find(c.message), std::string::npos) << refused[0];
    EXPECT_EQ(terrain_->GetWorldVertex(), vertices);
    EXPECT_EQ(heightBytes(), height);
  }
}

TEST(TerrainHandles, ChangingTheirStateWithNoRuntimeAliveIsRefused) {
  std::vector<std::string> refused;
  engine::ScopedCheckHandler record([&](const engine::CheckFailure& f) { refused.push_back(f.message); });
  // The state is shared by all handles and set through a static call, so it can be reached before
  // any runtime exists, as here.
  TextureHeightController::ChangeState(true);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], "TextureHeightController::ChangeState(): called with no runtime alive");
  EXPECT_FALSE(TextureHeightController::State());
}

TEST_F(TerrainObjectTest, TheMarkerMovesToThePressedTileOnly) {
  Load();
  brush_->PaintMarker(Vec2(1.0f, 2.0f));
  // The second press must also clear the first tile, leaving a single white texel at (2, 0).
  brush_->PaintMarker(Vec2(2.0f, 0.0f));
  const engine::gfx::CpuTexture& marker = brush_->GetWorldMarkerTexture().Pixels();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(marker.GetPixel(x, y), x == 2 && y == 0 ? engine::Color::White() : engine::Color::Black())
          << x << ", " << y;
}

TEST_F(TerrainObjectTest, SelectionFadesAtTwicePerSecondWithoutClamping) {
  Load();
  brush_->SetSelected(true);
  fixture_->StepFrames(15);  // 0.25 s
  EXPECT_NEAR(brush_->Selection(), 0.5f, 1e-4f);
  // At 2/60 per frame the fade reaches 1 after about 30 frames and then stops. It may overshoot by
  // up to one step, hence the upper limit of 1 + 2/60.
  fixture_->StepFrames(20);
  EXPECT_GE(brush_->Selection(), 1.0f);
  EXPECT_LT(brush_->Selection(), 1.0f + 2.0f / 60.0f + 1e-5f);
  brush_->SetSelected(false);
  // Fading back from at most 1 + 2/60 takes about 31 frames, so 40 are enough, and the value may
  // end up to one step below 0.
  fixture_->StepFrames(40);
  EXPECT_LE(brush_->Selection(), 0.0f);
  EXPECT_GT(brush_->Selection(), -2.0f / 60.0f - 1e-5f);
}

TEST_F(TerrainObjectTest, DestroyingTheTerrainDestroysItsHandles) {
  Load();
  // The list is copied because the brush goes away with its terrain. A Ref turns false once its
  // target is destroyed, so the copies can still be asked.
  std::vector<engine::Ref<TextureHeightController>> handles = brush_->Controllers();
  fixture_->Rt().Destroy(terrain_->Object());
  fixture_->StepFrames(2);
  for (const auto& h : handles) EXPECT_FALSE(h) << "a handle outlived its terrain";
}

TEST_F(TerrainObjectTest, TerrainCollisionStateFollowsTheStageCalls) {
  Load();
  engine::MeshCollider* collider = terrain_->WorldMeshCollider();
  ASSERT_NE(collider, nullptr);
  // The collider component exists from set-up on but stays off while the ground is being sculpted.
  EXPECT_FALSE(collider->Enabled());
  terrain_->SetMeshCollider();
  EXPECT_TRUE(collider->Enabled());
  ASSERT_TRUE(collider->HasMesh());
  EXPECT_EQ(collider->Mesh()->positions.size(), 169u);
  // Switching off also drops the mesh, so the next switch on has to take the ground as it is then.
  terrain_->SetMeshColliderOff();
  EXPECT_FALSE(collider->Enabled());
  EXPECT_FALSE(collider->HasMesh());
}

TEST_F(TerrainObjectTest, RendererBoundsCoverTheSculptingRange) {
  Load();
  const engine::Bounds b = terrain_->WorldMesh()->GetBounds();
  // The tray itself is flat, and bounds that thin would let raised ground be culled while still in
  // view. The mesh's bounds therefore span the whole range of -1 to 1 from the start.
  EXPECT_LE(b.Min().y, -1.0f);
  EXPECT_GE(b.Max().y, 1.0f);
  // The set-up bounds (and so tile sizes and handle placement) stay those of the source.
  EXPECT_FLOAT_EQ(terrain_->GetWorldBounds().Size().y, 0.0f);
  EXPECT_FLOAT_EQ(terrain_->GetWorldSizeOS().x, 6.0f);
}

// --- LevelGenerator --------------------------------------------------------------------

std::vector<TerrainProfile> Profiles() {
  // No tile count appears in two profiles, so the count Generate hands back tells which profile
  // was picked.
  return {{.Id = "A", .Material = nullptr, .Blur = nullptr, .Tiles = {2, 4}},
          {.Id = "B", .Material = nullptr, .Blur = nullptr, .Tiles = {5}},
          {.Id = "C", .Material = nullptr, .Blur = nullptr, .Tiles = {3}}};
}

TEST(LevelGenerator, ForcedAndRandomSelection) {
  engine::testkit::EngineFixture fixture;
  auto& generator = fixture.Rt().CreateObject("LevelGenerator").AddComponent<LevelGenerator>();
  generator.settings._options = Profiles();
  // A real material gives the profile a pointer to compare against; nothing is drawn, so it needs
  // no device.
  generator.settings._options[0].Material = std::make_shared<engine::gfx::Material>(nullptr, "a");
  int tiles = 0;
  std::shared_ptr<engine::gfx::Material> material, blur;

  // A forced index fixes the profile but not the tile count, which is still drawn from that
  // profile's list. Forty draws make it all but certain that both 2 and 4 turn up.
  generator.settings._forceSelection = 0;
  std::set<int> seen;
  for (int i = 0; i < 40; ++i) {
    generator.Generate(tiles, material, blur);
    seen.insert(tiles);
    EXPECT_EQ(material, generator.settings._options[0].Material);
  }
  EXPECT_EQ(seen, (std::set<int>{2, 4}));

  EXPECT_EQ(generator.GeneratedProfile(), generator.settings._options[0].Id);
  generator.settings._forceSelection = 1;
  for (int i = 0; i < 10; ++i) {
    generator.Generate(tiles, material, blur);
    EXPECT_EQ(tiles, 5);
  }
  EXPECT_EQ(generator.GeneratedProfile(), generator.settings._options[1].Id);

  // -1 leaves the profile to chance as well. The shared generator is seeded first so that the 60
  // draws are the same on every run.
  generator.settings._forceSelection = -1;
  engine::Random::ResetShared(7);
  seen.clear();
  for (int i = 0; i < 60; ++i) {
    generator.Generate(tiles, material, blur);
    seen.insert(tiles);
  }
  EXPECT_EQ(seen, (std::set<int>{2, 3, 4, 5}));

  // With three profiles the last index is 3 - 1 = 2, so 3 is the first one out of range.
  generator.settings._forceSelection = 3;
  EXPECT_THROW(generator.Generate(tiles, material, blur), std::out_of_range);
  // An empty list leaves nothing to draw from, so the random path must throw too.
  generator.settings._options.clear();
  generator.settings._forceSelection = -1;
  EXPECT_THROW(generator.Generate(tiles, material, blur), std::out_of_range);
}

TEST(LevelGenerator, TheTerrainTakesItsTileCountFromTheGeneratorWhenGenerating) {
  engine::SceneDef def{"Level", [](engine::Runtime& rt, engine::Scene& scene) {
                         AddMainCamera(rt, scene, Vec3(0, 7.5f, -8.9f));
                         TerrainBuildDesc desc;
                         desc.mesh = SmallTray(6.0f, 10);
                         desc.generate = true;
                         // Forces profile B, whose only tile count is 5, so the result does not
                         // depend on chance.
                         desc.forceSelection = 1;
                         desc.profiles = Profiles();
                         BuildTerrain(rt, scene, desc);
                       }};
  engine::testkit::EngineFixture fixture({.buildList = {def}});
  fixture.Rt().Scenes().LoadImmediate(0);
  fixture.StepFrames(1);
  TerrainObject* terrain = FindTerrain(fixture.Rt());
  ASSERT_NE(terrain, nullptr);
  EXPECT_EQ(terrain->GetTilesX(), 5);
  EXPECT_EQ(terrain->GetTilesY(), 5);
  ASSERT_NE(terrain->Displacement(), nullptr);
  // Five tiles at 10 texels each.
  EXPECT_EQ(terrain->Displacement()->TexSize(), 50);
  EXPECT_EQ(terrain->Displacement()->Controllers().size(), 25u);
}

TEST(TerrainStart, WaitsForAMainCamera) {
  engine::SceneDef def{"Level", [](engine::Runtime& rt, engine::Scene& scene) {
                         // This scene has no camera at all, which keeps the terrain waiting.
                         TerrainBuildDesc desc;
                         desc.mesh = SmallTray();
                         desc.generate = false;
                         BuildTerrain(rt, scene, desc);
                       }};
  engine::testkit::EngineFixture fixture({.buildList = {def}});
  fixture.Rt().Scenes().LoadImmediate(0);
  fixture.StepFrames(3);
  TerrainObject* terrain = FindTerrain(fixture.Rt());
  ASSERT_NE(terrain, nullptr);
  // Waiting is an ordinary state: frames pass without an error, and there is no brush until set-up
  // has run.
  EXPECT_FALSE(terrain->IsSculptReady());
  EXPECT_EQ(terrain->Displacement(), nullptr);
  engine::SceneObject& camera = fixture.Rt().CreateObject("Camera");
  camera.AddComponent<engine::gfx::Camera>();
  fixture.StepFrames(2);
  EXPECT_FALSE(terrain->IsSculptReady()) << "an untagged camera is not the main camera";
  // Tagging a camera that already exists is enough. The terrain looks again as frames pass, so
  // set-up completes in the very next one, with all nine handles.
  camera.SetTag(kMainCameraTag);
  fixture.StepFrames(1);
  EXPECT_TRUE(terrain->IsSculptReady());
  EXPECT_EQ(terrain->Displacement()->Controllers().size(), 9u);
}

}  // namespace
}  // namespace terrain_test
