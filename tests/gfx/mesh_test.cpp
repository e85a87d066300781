// Meshes: index validation, bounds, normals, tangents and blend shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gfx/mesh.h"

namespace engine::gfx {
namespace {

// Checks the mesh container on the CPU alone, without a graphics context. Each test fills a mesh
// by hand or takes a built-in shape, runs one computation on it, and compares the stored arrays
// with values small enough to work out on paper. Vertices come first throughout, because indices,
// UV sets and shape deltas are checked against or matched to them. Refused input is reported by a
// false return and must leave the mesh as it was.
TEST(Mesh, IndicesAreCheckedAgainstVerticesAndTheIndexFormat) {
  Mesh m;
  std::vector<Vec3> v(70000, Vec3(0.0f));
  v[69999] = Vec3(1, 2, 3);
  m.SetVertices(v);
  const std::uint32_t big[] = {0, 1, 69999};
  EXPECT_FALSE(m.SetTriangleIndices(big)) << "16-bit indices cannot reach vertex 69999";
  m.SetIndexFormat(IndexFormat::UInt32);
  EXPECT_TRUE(m.SetTriangleIndices(big));
  const std::uint32_t outOfRange[] = {0, 1, 70000};
  // Index 70000 equals the vertex count, so it is the first one out of range. The refused call
  // must not add submesh 1, and the count stays 1.
  EXPECT_FALSE(m.SetTriangleIndices(outOfRange, 1));
  EXPECT_EQ(m.SubMeshCount(), 1);
  EXPECT_EQ(m.GetBounds().Max(), Vec3(1, 2, 3));
  m.SetBounds(Bounds{Vec3(0), Vec3(10)});
  EXPECT_EQ(m.GetBounds().extents, Vec3(10));
}

TEST(Mesh, ComputedNormalsAreAreaWeightedAndUnitLength) {
  // Two triangles share vertex 0: a big one in the XY plane, a small one in XZ.
  Mesh m;
  const Vec3 v[] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, -1}, {1, 0, 0}};
  m.SetVertices(v);
  // The cross products are (0, 0, 100) and (0, 1, 0), so their sum at vertex 0 normalises to a z
  // of about 0.99995. An unweighted average would give only 0.71.
  const std::uint32_t tris[] = {0, 1, 2, 0, 4, 3};
  ASSERT_TRUE(m.SetTriangleIndices(tris));
  m.ComputeNormals();
  const Vec3 n0 = m.Normals()[0];
  EXPECT_NEAR(glm::length(n0), 1.0f, 1e-5f);
  EXPECT_GT(n0.z, 0.99f) << "the large face dominates";
  EXPECT_NEAR(m.Normals()[2].z, 1.0f, 1e-5f);
  EXPECT_NEAR(m.Normals()[3].y, 1.0f, 1e-5f);
}

TEST(Mesh, BuiltInShapesFaceOutward) {
  for (const Mesh& m : {Mesh::Cube(), Mesh::Sphere(), Mesh::Plane(), Mesh::Quad()}) {
    SCOPED_TRACE(m.Name());
    Mesh copy = m;
    const auto stored = copy.Normals();
    copy.ComputeNormals();
    // Winding agrees with the stored normals: the recomputed ones point the same way. The
    // sphere's pole vertices touch only degenerate triangles and are left out.
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (std::fabs(stored[i].y) > 0.999f && m.Name() == "Sphere") continue;
      // A dot product above 0.5 allows up to 60 degrees between smooth and recomputed normals, yet
      // a reversed winding gives a negative value.
      EXPECT_GT(glm::dot(stored[i], copy.Normals()[i]), 0.5f) << i;
    }
  }
}

TEST(Mesh, TangentsFollowUvDirection) {
  Mesh m = Mesh::Quad();
  m.ComputeTangents();
  ASSERT_EQ(m.Tangents().size(), 4u);
  for (const Vec4& t : m.Tangents()) {
    EXPECT_NEAR(t.x, 1.0f, 1e-5f);
    EXPECT_EQ(t.w, 1.0f);
  }
}

TEST(Mesh, UvSetsKeepTheirComponentCount) {
  Mesh m = Mesh::Quad();
  const Vec4 four[] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}, {5, 6, 7, 8}};
  m.SetUVs(1, four);
  EXPECT_EQ(m.UVComponents(0), 2);
  EXPECT_EQ(m.UVComponents(1), 4);
  EXPECT_EQ(m.UVComponents(2), 0);
  EXPECT_EQ(m.UVs(1)[3], Vec4(5, 6, 7, 8));
  EXPECT_EQ(m.UV2(0)[2], Vec2(1, 1));
}

TEST(Mesh, BlendShapesMixByWeightInPercent) {
  Mesh m = Mesh::Quad();
  const std::uint64_t before = m.Version();
  // One delta for four vertices is refused and takes no index, so "up" becomes 0 and "right"
  // becomes 1.
  EXPECT_FALSE(m.AddBlendShape({.name = "short", .deltaVertices = {Vec3(1)}}));
  ASSERT_TRUE(m.AddBlendShape({.name = "up", .deltaVertices = std::vector<Vec3>(4, Vec3(0, 2, 0))}));
  ASSERT_TRUE(m.AddBlendShape({.name = "right", .deltaVertices = std::vector<Vec3>(4, Vec3(4, 0, 0)),
                               .deltaNormals = std::vector<Vec3>(4, Vec3(0, 0, -2))}));
  EXPECT_GT(m.Version(), before);
  EXPECT_EQ(m.FindBlendShape("right"), 1);
  EXPECT_EQ(m.FindBlendShape("left"), -1);
  std::vector<Vec3> v, n;
  const float weights[] = {50.0f, 25.0f};
  m.Morph(weights, v, n);
  // 0.5 * (0, 2, 0) + 0.25 * (4, 0, 0) = (1, 1, 0).
  EXPECT_EQ(v[0], m.Vertices()[0] + Vec3(1, 1, 0));
  EXPECT_NEAR(n[0].z, 1.0f, 1e-6f) << "normal (0,0,1) + 0.25*(0,0,-2) renormalised";
  const float full[] = {0.0f, 100.0f};
  m.Morph(full, v, n);
  EXPECT_NEAR(n[0].z, -1.0f, 1e-6f);
  // Without weights the result is the base mesh, and it must replace what the previous call left
  // in v.
  m.Morph({}, v, n);
  EXPECT_EQ(v, m.Vertices());
}

}  // namespace
}  // namespace engine::gfx
