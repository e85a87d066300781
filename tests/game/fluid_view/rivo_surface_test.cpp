// The surface mesh layout and when a surface rebuilds it. Simulations here are started
// without a GPU: their grid layout exists, their textures do not.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/gfx/mesh.h"
#include "engine/testkit/fixture.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_surface.h"

namespace RIVO {
namespace {

using engine::Vec3;
using engine::Vec4;

// Checks the surface mesh at two levels. A table of grid sizes goes straight through the mesh
// builder, and the vertices, wall starts and triangle winding are compared with values worked out
// from the grid. The component tests attach a surface to a started simulation, step frames and
// compare mesh pointers, which tells a kept mesh from an equal one built anew. A new simulation or
// a dirty mark is followed by a frame step before the mesh is checked, while disabling is checked
// at once.
struct LayoutCase {
  int nx, nz;
  bool edge;
  int vertices, triangles;
};

// The sheet has nx * nz vertices and 2 * (nx - 1) * (nz - 1) triangles. With edge, the walls add 4
// * (nx + nz) vertices and 4 * (nx + nz - 2) triangles: for 4 x 3 that is 28 and 20.
constexpr LayoutCase kLayouts[] = {
    {2, 2, true, 4 + 16, 2 + 8},
    {2, 2, false, 4, 2},
    {3, 5, false, 15, 16},
    {4, 3, true, 12 + 28, 12 + 20},
    {7, 2, true, 14 + 36, 12 + 28},
};

class SurfaceLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SurfaceLayout, SheetAndWallsHaveTheDocumentedCountsAttributesAndWinding) {
  const LayoutCase c = GetParam();
  // Unequal spacings and an origin away from zero expose swapped axes or a forgotten offset, which
  // a unit grid at zero would hide.
  const Vec3 sep(0.5f, 0.0f, 2.0f);
  const Vec3 min(-1.0f, 0.0f, 3.0f);
  engine::gfx::Mesh mesh;
  RivoSurface::BuildMesh(engine::IVec3(c.nx, 0, c.nz), sep, min, c.edge, mesh);

  ASSERT_EQ(mesh.VertexCount(), c.vertices);
  ASSERT_EQ(mesh.Indices(0).size(), static_cast<std::size_t>(c.triangles) * 3);
  EXPECT_EQ(mesh.GetIndexFormat(), engine::gfx::IndexFormat::UInt32);
  ASSERT_EQ(mesh.UVComponents(0), 4);
  const auto& pos = mesh.Vertices();
  const auto& uv = mesh.UVs(0);
  const auto& nrm = mesh.Normals();
  const auto& tan = mesh.Tangents();
  ASSERT_EQ(nrm.size(), pos.size());
  ASSERT_EQ(tan.size(), pos.size());

  const int sheet = c.nx * c.nz;
  for (int r = 0; r < c.nz; ++r) {
    for (int col = 0; col < c.nx; ++col) {
      const int i = r * c.nx + col;
      SCOPED_TRACE("sheet vertex " + std::to_string(i));
      EXPECT_EQ(pos[i], Vec3(min.x + sep.x * col, 1.0f, min.z + sep.z * r));
      // Divided by count - 1, so the first and last column land exactly on 0 and 1; four columns
      // give 0, 1/3, 2/3 and 1.
      EXPECT_EQ(uv[i], Vec4(float(col) / float(c.nx - 1), float(r) / float(c.nz - 1), 0, 1));
      EXPECT_EQ(nrm[i], Vec3(0, 1, 0));
      EXPECT_EQ(tan[i], Vec4(1, 0, 0, 1));
    }
  }
  // Wall vertices come in (bottom, top) pairs on the border, facing away from the grid.
  const Vec3 centre = min + Vec3(sep.x * float(c.nx - 1), 0, sep.z * float(c.nz - 1)) * 0.5f;
  for (int i = sheet; i < mesh.VertexCount(); i += 2) {
    SCOPED_TRACE("wall vertex " + std::to_string(i));
    EXPECT_EQ(pos[i].y, 0.0f);
    EXPECT_EQ(pos[i + 1].y, 1.0f);
    EXPECT_EQ(pos[i].x, pos[i + 1].x);
    EXPECT_EQ(pos[i].z, pos[i + 1].z);
    EXPECT_EQ(uv[i], Vec4(uv[i + 1].x, uv[i + 1].y, 1, 0));
    EXPECT_EQ(uv[i + 1].z, 1.0f);
    EXPECT_EQ(uv[i + 1].w, 1.0f);
    EXPECT_TRUE(uv[i].x == 0 || uv[i].x == 1 || uv[i].y == 0 || uv[i].y == 1);
    const Vec3 out = pos[i] - centre;
    EXPECT_GT(glm::dot(nrm[i], Vec3(out.x, 0, out.z)), 0.0f);
    // For the -z wall, (0, 0, -1) x (0, 1, 0) gives a tangent along +x.
    EXPECT_EQ(Vec3(tan[i]), glm::cross(nrm[i], Vec3(0, 1, 0)));
  }
  if (c.edge) {
    // The walls start at the corners of the table: -z at (0, 0), +x at (nx-1, 0), +z at
    // (nx-1, nz-1), -x at (0, nz-1).
    const int starts[4] = {sheet, sheet + 2 * c.nx, sheet + 2 * (c.nx + c.nz), sheet + 2 * (2 * c.nx + c.nz)};
    const Vec3 normals[4] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
    const engine::Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int w = 0; w < 4; ++w) {
      SCOPED_TRACE("wall " + std::to_string(w));
      EXPECT_EQ(nrm[starts[w]], normals[w]);
      EXPECT_EQ(engine::Vec2(uv[starts[w]]), corners[w]);
    }
  }
  // Every triangle faces the way its vertices' normal says: the sheet up, walls outward.
  const auto& idx = mesh.Indices(0);
  std::set<std::uint32_t> used;
  for (std::size_t t = 0; t < idx.size(); t += 3) {
    const Vec3 a = pos[idx[t]], b = pos[idx[t + 1]], d = pos[idx[t + 2]];
    const Vec3 face = glm::cross(b - a, d - a);
    // Strictly positive, so a triangle without area fails as well.
    EXPECT_GT(glm::dot(face, nrm[idx[t]]), 0.0f) << "triangle " << t / 3;
    used.insert({idx[t], idx[t + 1], idx[t + 2]});
  }
  EXPECT_EQ(used.size(), pos.size()) << "every vertex belongs to a triangle";
  // The shader moves vertices vertically: the bounds leave it 1000 units of room.
  EXPECT_GE(mesh.GetBounds().Size().y, 1000.0f);
  EXPECT_FLOAT_EQ(mesh.GetBounds().center.x, centre.x);
}

INSTANTIATE_TEST_SUITE_P(Grids, SurfaceLayout, ::testing::ValuesIn(kLayouts));

class SurfaceComponent : public ::testing::Test {
 protected:
  // Columns stand one unit apart at the default resolution, so a size of 4 x 2 gives 5 x 3
  // columns. Size and height are set before StartUp, which fixes the layout.
  RivoSimulation& Grid(float sizeX, float sizeZ, float heightMax = 100.0f) {
    RivoSimulation& sim = RivoSimulation::Create(fixture_.Rt());
    sim.SetSize(Vec3(sizeX, 0, sizeZ));
    sim.SetHeightMax(heightMax);
    sim.StartUp();
    return sim;
  }
  RivoSurface& Surface(RivoSimulation* sim) {
    engine::SceneObject& o = fixture_.Rt().CreateObject("Surface");
    o.AddComponent<engine::gfx::MeshRenderer>();
    RivoSurface& s = o.AddComponent<RivoSurface>();
    s.SetSimulation(sim);
    return s;
  }
  engine::testkit::EngineFixture fixture_;
};

TEST_F(SurfaceComponent, BuildsOnTheFirstFrameAndRebuildsOnlyWhenTheGridLayoutChanges) {
  RivoSimulation& a = Grid(4, 2);
  RivoSimulation& sameXZ = Grid(4, 2, 7.0f);  // another height range: y is not compared
  RivoSimulation& wider = Grid(5, 2);
  RivoSurface& surface = Surface(&a);
  // Assigning the simulation builds nothing by itself; the mesh appears with the next frame.
  EXPECT_EQ(surface.GeneratedMesh(), nullptr);
  fixture_.StepFrames(1);
  const auto first = surface.GeneratedMesh();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->VertexCount(), 5 * 3 + 2 * (5 + 3 + 5 + 3));
  EXPECT_EQ(surface.CachedMeshRenderer()->settings.mesh, first);

  fixture_.StepFrames(2);
  EXPECT_EQ(surface.GeneratedMesh(), first);
  surface.SetSimulation(&sameXZ);
  fixture_.StepFrames(1);
  EXPECT_EQ(surface.GeneratedMesh(), first);
  surface.SetSimulation(&wider);
  fixture_.StepFrames(1);
  ASSERT_NE(surface.GeneratedMesh(), first);
  EXPECT_EQ(surface.GeneratedMesh()->VertexCount(), 6 * 3 + 2 * (6 + 3 + 6 + 3));

  const auto beforeDirty = surface.GeneratedMesh();
  surface.SetEdge(false);
  // The grid is unchanged, so the layout comparison gives no reason to rebuild; the dirty mark
  // does. The edge is switched off first so that the rebuild sees it.
  surface.MarkAsDirty();
  fixture_.StepFrames(1);
  ASSERT_NE(surface.GeneratedMesh(), beforeDirty);
  EXPECT_EQ(surface.GeneratedMesh()->VertexCount(), 6 * 3) << "without edge the mesh is the sheet alone";
}

TEST_F(SurfaceComponent, NoSimulationOrDisablingRemovesTheMesh) {
  RivoSimulation& a = Grid(3, 3);
  RivoSurface& surface = Surface(&a);
  fixture_.StepFrames(1);
  ASSERT_NE(surface.GeneratedMesh(), nullptr);
  surface.SetSimulation(nullptr);
  fixture_.StepFrames(1);
  EXPECT_EQ(surface.GeneratedMesh(), nullptr);
  EXPECT_EQ(surface.CachedMeshRenderer()->settings.mesh, nullptr);

  surface.SetSimulation(&a);
  fixture_.StepFrames(1);
  ASSERT_NE(surface.GeneratedMesh(), nullptr);
  // Disabling drops the mesh with no frame in between, and also takes it off the renderer, which
  // would otherwise still hold it.
  surface.SetEnabled(false);
  EXPECT_EQ(surface.GeneratedMesh(), nullptr);
  EXPECT_EQ(surface.CachedMeshRenderer()->settings.mesh, nullptr);
  surface.SetEnabled(true);
  fixture_.StepFrames(1);
  EXPECT_NE(surface.GeneratedMesh(), nullptr);
}

TEST_F(SurfaceComponent, AGridThatNeverActivatesGetsNoMesh) {
  // A width of 0.4 leaves no room for a second column one unit away, and a sheet needs two columns
  // on each axis to form a triangle.
  RivoSimulation& tiny = Grid(0.4f, 3);
  RivoSurface& surface = Surface(&tiny);
  fixture_.StepFrames(2);
  EXPECT_EQ(surface.GeneratedMesh(), nullptr);
}

}  // namespace
}  // namespace RIVO
