// The underwater box: its layout, where it stands over the grid as the observer moves, and when
// it is built again. Simulations here start without a GPU: their grid exists, their textures do
// not, so the box is placed and built but its variables hold no textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/scene_render.h"
#include "engine/testkit/fixture.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_underwater.h"

namespace RIVO {
namespace {

using engine::IVec2;
using engine::Vec3;

struct BoxCase {
  IVec2 tiles;
  int vertices, triangles;
};

// (T + 1)^2 top and bottom vertices, 4 (T + 1) pairs on the sides; 2 T^2 triangles per grid and
// 2 T per side.
constexpr BoxCase kBoxes[] = {
    {{2, 2}, 9 + 9 + 4 * 6, 8 + 8 + 16},
    {{4, 4}, 25 + 25 + 4 * 10, 32 + 32 + 32},
    {{3, 1}, 8 + 8 + 2 * 8 + 2 * 4, 6 + 6 + 2 * 6 + 2 * 2},
};

class UnderwaterBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(UnderwaterBox, TopBottomAndSidesHaveTheirCountsAndFaceInwards) {
  const BoxCase c = GetParam();
  const Vec3 sep(0.5f, 7.0f, 0.25f);
  engine::gfx::Mesh mesh;
  RivoUnderwater::BuildBox(c.tiles, sep, mesh);
  ASSERT_EQ(mesh.VertexCount(), c.vertices);
  const auto& idx = mesh.Indices(0);
  ASSERT_EQ(idx.size(), static_cast<std::size_t>(c.triangles) * 3);
  EXPECT_EQ(mesh.GetIndexFormat(), engine::gfx::IndexFormat::UInt32);
  const auto& pos = mesh.Vertices();

  const int grid = (c.tiles.x + 1) * (c.tiles.y + 1);
  for (int i = 0; i <= c.tiles.y; ++i) {
    for (int j = 0; j <= c.tiles.x; ++j) {
      const int k = i * (c.tiles.x + 1) + j;
      EXPECT_EQ(pos[k], Vec3(sep.x * j, 1.0f, sep.z * i)) << "top " << k;
      EXPECT_EQ(pos[grid + k], Vec3(sep.x * j, 0.0f, sep.z * i)) << "bottom " << k;
    }
  }
  // Sides: (top, bottom) pairs on the box's border.
  const Vec3 far(sep.x * c.tiles.x, 0.0f, sep.z * c.tiles.y);
  for (int k = 2 * grid; k < mesh.VertexCount(); k += 2) {
    SCOPED_TRACE("side vertex " + std::to_string(k));
    EXPECT_EQ(pos[k].y, 1.0f);
    EXPECT_EQ(pos[k + 1], Vec3(pos[k].x, 0.0f, pos[k].z));
    EXPECT_TRUE(pos[k].x == 0.0f || pos[k].z == 0.0f || pos[k].x == far.x || pos[k].z == far.z);
  }
  // Every face turns towards the inside of the (unit-high) box: it is drawn for a viewer in it.
  const Vec3 centre(far.x * 0.5f, 0.5f, far.z * 0.5f);
  for (std::size_t t = 0; t < idx.size(); t += 3) {
    const Vec3 a = pos[idx[t]], b = pos[idx[t + 1]], d = pos[idx[t + 2]];
    const Vec3 n = glm::cross(b - a, d - a);
    const Vec3 mid = (a + b + d) / 3.0f;
    EXPECT_GT(glm::dot(n, centre - mid), 0.0f) << "triangle " << t / 3;
  }
  // The shader moves vertices up and down: the bounds are 1000 taller.
  EXPECT_FLOAT_EQ(mesh.GetBounds().Size().y, 1001.0f);
  for (const Vec3& p : pos) EXPECT_TRUE(mesh.GetBounds().Contains(p));
}

INSTANTIATE_TEST_SUITE_P(Tiles, UnderwaterBox, ::testing::ValuesIn(kBoxes));

// Where the box starts along one axis (relative to ColumnMin) for an observer at p.
struct StartCase {
  float p, separation;
  int count, radius;
  float start;
};

constexpr StartCase kStarts[] = {
    {4.2f, 1.0f, 10, 1, 3.0f},     // columns 3 to 5 around 4.2
    {4.6f, 1.0f, 10, 1, 4.0f},
    {-30.0f, 1.0f, 10, 2, 0.0f},   // before the first column: against it
    {30.0f, 1.0f, 10, 2, 5.0f},    // beyond the last: the box ends on column 9
    {3.3f, 0.5f, 21, 3, 2.0f},
    {1.0f, 1.0f, 4, 2, 0.0f},      // 4 columns < 2R + 1: the box starts at the first
    {9.0f, 1.0f, 5, 2, 0.0f},      // 5 columns = 2R + 1: it spans the grid exactly
};

TEST(UnderwaterPlacement, TheBoxCoversTheColumnsNearestTheObserverAndStaysOnTheGrid) {
  for (const StartCase& c : kStarts) {
    SCOPED_TRACE(::testing::Message() << "p " << c.p << " s " << c.separation << " n " << c.count << " R " << c.radius);
    const float a = RivoUnderwater::BoxStart(c.p, c.separation, c.count, c.radius);
    EXPECT_NEAR(a, c.start, 1e-5f);
    const int tiles = RivoUnderwater::TilesAlong(c.radius, c.count);
    EXPECT_GE(a, 0.0f);
    EXPECT_LE(a + c.separation * tiles, c.separation * (c.count - 1) + 1e-5f) << "the box leaves the grid";
  }
  EXPECT_EQ(RivoUnderwater::TilesAlong(1, 81), 2);
  EXPECT_EQ(RivoUnderwater::TilesAlong(50, 81), 80);
  EXPECT_EQ(RivoUnderwater::TilesAlong(2, 2), 1);
}

class UnderwaterTest : public ::testing::Test {
 protected:
  // A started simulation of 11 x 7 columns spaced 0.5 at (10, 1, -4); no textures.
  RivoSimulation& Simulation() {
    RivoSimulation& sim = RivoSimulation::Create(fixture_.Rt(), 0, nullptr, Vec3(10, 1, -4), engine::Quat(1, 0, 0, 0),
                                                 Vec3(1));
    sim.SetSize(Vec3(5, 0, 3));
    sim.SetResolution(4.0f);
    sim.StartUp();
    EXPECT_EQ(sim.ColumnCount(), engine::IVec3(11, 0, 7));
    return sim;
  }
  RivoUnderwater& Box(RivoSimulation& sim, int radius) {
    RivoUnderwater& u = RivoUnderwater::Create(fixture_.Rt());
    u.SetSimulation(&sim);
    u.settings.tileRadius = radius;
    return u;
  }
  static int Vertices(const RivoUnderwater& u) { return u.GeneratedMesh() ? u.GeneratedMesh()->VertexCount() : 0; }
  static int VerticesFor(IVec2 tiles) { return 2 * (tiles.x + 1) * (tiles.y + 1) + 2 * 2 * (tiles.x + 1) + 2 * 2 * (tiles.y + 1); }
  engine::testkit::EngineFixture fixture_;
};

TEST_F(UnderwaterTest, TheBoxFollowsTheObserverInWholeColumnsAndReportsItsHeight) {
  RivoSimulation& sim = Simulation();
  RivoUnderwater& u = Box(sim, 1);
  engine::SceneObject& eye = fixture_.Rt().CreateObject("Eye");
  u.SetObserver(&eye);
  const Vec3 min = sim.Transform().PointToWorld(sim.ColumnMin());

  struct Case {
    Vec3 eye;
    Vec3 expected;  // world position of the box's corner
  };
  const Case cases[] = {
      {min + Vec3(2.3f, 5.0f, 1.1f), min + Vec3(2.0f, 0.0f, 0.5f)},
      {min + Vec3(-9.0f, -2.0f, 40.0f), min + Vec3(0.0f, 0.0f, 2.0f)},  // off the grid: against its edges
      {min + Vec3(99.0f, 0.0f, -1.0f), min + Vec3(4.0f, 0.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "eye " << c.eye.x << " " << c.eye.y << " " << c.eye.z);
    eye.Transform().SetPosition(c.eye);
    fixture_.StepFrames(1);
    const Vec3 at = u.Transform().Position();
    EXPECT_NEAR(at.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(at.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(at.z, c.expected.z, 1e-4f);
    ASSERT_NE(u.CachedMeshRenderer(), nullptr);
    EXPECT_FLOAT_EQ(u.CachedMeshRenderer()->Properties().GetFloat("_RivoCameraHeight"), c.eye.y);
  }
  EXPECT_EQ(u.BuiltTiles(), IVec2(2, 2));
  EXPECT_EQ(u.CachedMeshRenderer()->settings.mesh, u.GeneratedMesh());
  EXPECT_FLOAT_EQ(u.CachedMeshRenderer()->Properties().GetFloat("_RivoGroundOffset", -1.0f), 0.1f);
  EXPECT_FLOAT_EQ(u.CachedMeshRenderer()->Properties().GetFloat("_RivoSurfaceOffset", -1.0f), 0.01f);
}

TEST_F(UnderwaterTest, WithoutObserverOrCameraTheBoxFollowsTheOriginAtHeightZero) {
  RivoSimulation& sim = Simulation();
  RivoUnderwater& u = Box(sim, 1);
  fixture_.StepFrames(1);
  EXPECT_FLOAT_EQ(u.CachedMeshRenderer()->Properties().GetFloat("_RivoCameraHeight", -1.0f), 0.0f);
  // The origin lies before the grid's first column along x and beyond its last along z.
  const Vec3 min = sim.Transform().PointToWorld(sim.ColumnMin());
  EXPECT_NEAR(u.Transform().Position().x, min.x, 1e-4f);
  EXPECT_NEAR(u.Transform().Position().z, min.z + 2.0f, 1e-4f);

  // A camera tagged "MainCamera" takes the observer's place.
  engine::SceneObject& cam = fixture_.Rt().CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.AddComponent<engine::gfx::Camera>();
  cam.Transform().SetPosition(Vec3(12, 6, -3));
  fixture_.StepFrames(1);
  EXPECT_FLOAT_EQ(u.CachedMeshRenderer()->Properties().GetFloat("_RivoCameraHeight"), 6.0f);
}

TEST_F(UnderwaterTest, OnAGridNarrowerThanTheBoxItSpansTheGridAndNoMore) {
  RivoSimulation& sim = Simulation();  // 11 x 7 columns
  RivoUnderwater& u = Box(sim, 4);     // 8 x 8 tiles asked for
  engine::SceneObject& eye = fixture_.Rt().CreateObject("Eye");
  u.SetObserver(&eye);
  eye.Transform().SetPosition(sim.Transform().PointToWorld(sim.ColumnMin()) + Vec3(2.0f, 0, 1.5f));
  fixture_.StepFrames(1);
  EXPECT_EQ(u.BuiltTiles(), IVec2(8, 6)) << "z has 6 tiles only";
  const Vec3 min = sim.Transform().PointToWorld(sim.ColumnMin());
  const Vec3 max = sim.Transform().PointToWorld(sim.ColumnMax());
  ASSERT_TRUE(u.GeneratedMesh());
  for (const Vec3& p : u.GeneratedMesh()->Vertices()) {
    const Vec3 w = u.Transform().PointToWorld(p);
    EXPECT_GE(w.x, min.x - 1e-4f);
    EXPECT_LE(w.x, max.x + 1e-4f);
    EXPECT_GE(w.z, min.z - 1e-4f);
    EXPECT_LE(w.z, max.z + 1e-4f);
  }
  EXPECT_NEAR(u.Transform().Position().z, min.z, 1e-4f);
}

TEST_F(UnderwaterTest, TheMeshIsBuiltOnceAndAgainOnlyForANewSizeOrWhenEnabledAgain) {
  RivoSimulation& sim = Simulation();
  RivoUnderwater& u = Box(sim, 1);
  fixture_.StepFrames(1);
  const auto first = u.GeneratedMesh();
  ASSERT_TRUE(first);
  const std::uint64_t version = first->Version();
  fixture_.StepFrames(3);
  EXPECT_EQ(u.GeneratedMesh(), first);
  EXPECT_EQ(first->Version(), version) << "rebuilt without a reason";

  u.SetTileRadius(2);
  fixture_.StepFrames(1);
  EXPECT_EQ(Vertices(u), VerticesFor({4, 4}));

  // Switched off, the mesh goes; switched on again it comes back, at the size set meanwhile
  // (also when that size was written straight into the settings).
  u.SetEnabled(false);
  fixture_.StepFrames(1);
  EXPECT_FALSE(u.GeneratedMesh());
  EXPECT_FALSE(u.CachedMeshRenderer()->settings.mesh);
  u.settings.tileRadius = 3;
  u.SetEnabled(true);
  fixture_.StepFrames(1);
  EXPECT_EQ(Vertices(u), VerticesFor({6, 6}));
  EXPECT_EQ(u.CachedMeshRenderer()->settings.mesh, u.GeneratedMesh());

  u.SetEnabled(false);
  u.SetEnabled(true);
  fixture_.StepFrames(1);
  EXPECT_EQ(Vertices(u), VerticesFor({6, 6})) << "enabled again with the same size";
}

}  // namespace
}  // namespace RIVO
