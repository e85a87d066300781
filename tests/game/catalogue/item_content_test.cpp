// The catalogue's procedural models, without a GPU: every mesh faces the way its normals say,
// colour regions are where the shader expects them, the trees are well formed, and the face
// of the capsule people moves as its blend shapes promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "game/content/item_meshes.h"
#include "game/content/item_models.h"

namespace {

namespace content = Tessarin::Miniva::Content;
using engine::Vec3;

// Triangles whose winding disagrees with their vertices' normals (drawn inside out and culled).
int InvertedTriangles(const engine::gfx::Mesh& mesh) {
  int inverted = 0;
  const auto& p = mesh.Vertices();
  const auto& n = mesh.Normals();
  for (int s = 0; s < mesh.SubMeshCount(); ++s) {
    const auto& idx = mesh.Indices(s);
    // Writing the bound as t + 2 < size keeps an empty index list from wrapping the unsigned
    // arithmetic, and leaves out an incomplete last triple.
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
      // The cross product of two edges points to the side from which the corners run
      // counter-clockwise, and its length is twice the triangle's area.
      const Vec3 g = glm::cross(p[idx[t + 1]] - p[idx[t]], p[idx[t + 2]] - p[idx[t]]);
      if (glm::length(g) < 1e-9f) continue;  // degenerate: nothing to see
      // The sum is left unnormalised because the next line needs just its sign.
      const Vec3 v = n[idx[t]] + n[idx[t + 1]] + n[idx[t + 2]];
      // Zero counts as inverted too, so normals that cancel out or lie in the triangle's plane are
      // reported rather than passed over.
      if (glm::dot(g, v) <= 0.0f) ++inverted;
    }
  }
  return inverted;
}

TEST(ItemMeshBuilder, EveryShapeFacesOutwardsAlsoThroughMirroringTransforms) {
  struct Case {
    const char* name;
    engine::Mat4 transform;
  };
  // The mirrored case has a negative determinant, which reverses the winding of every triangle. It
  // passes only if the builder turns the index order back to match the transformed normals.
  const Case cases[] = {{"identity", engine::Mat4(1.0f)},
                        {"turned and stretched", content::Place({0.3f, 0.1f, -0.2f}, {20.0f, 70.0f, 10.0f}, {2.0f, 0.5f, 1.0f})},
                        {"mirrored", glm::scale(engine::Mat4(1.0f), Vec3(-1.0f, 1.0f, 1.0f))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content::ItemMeshBuilder b;
    // The transform is set before the shapes are added, so that each of them is built through it.
    b.SetTransform(c.transform);
    b.RoundedBox({0.0f, 0.5f, 0.0f}, {1.0f, 0.6f, 0.4f}, 0.1f, engine::Color::White(), content::kTintRegion);
    // A corner radius of zero is the sharp-edged limit of the box above, where the rounded strips
    // have no width.
    b.RoundedBox({2.0f, 0.5f, 0.0f}, {1.0f, 0.6f, 0.4f}, 0.0f, engine::Color::White(), content::kTintRegion);
    b.Sphere({0.0f, 2.0f, 0.0f}, 0.5f, engine::Color::White(), content::kBaseRegion);
    b.Torus(3.0f, 0.5f, 0.1f, engine::Color::White(), content::kFixedRegion);
    // The profile starts and ends at radius 0, so the turned shape closes on its axis. A ring of
    // radius 0 is a single point, and the zero-area triangles this can give are the ones
    // InvertedTriangles skips.
    const content::ProfilePoint pot[] = {{.radius = 0.0f, .height = 0.0f}, {.radius = 0.3f, .height = 0.0f, .crease = true},
                                         {.radius = 0.4f, .height = 0.5f, .crease = true}, {.radius = 0.0f, .height = 0.6f}};
    b.Lathe(pot, 6, false);
    b.Lathe(pot, 12, true);
    // The outline runs counter-clockwise in its plane: the edges (1, 0) and (0.5, 0.4) have a
    // cross product of +0.4.
    const engine::Vec2 triangle[] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.4f}};
    b.Prism(triangle, 0.3f, engine::Color::White(), content::kFixedRegion);
    const engine::gfx::Mesh mesh = b.Build("shapes");
    // An empty mesh has no inverted triangles either, so without this check a builder that
    // produced nothing would pass.
    EXPECT_GT(mesh.VertexCount(), 0);
    EXPECT_EQ(InvertedTriangles(mesh), 0);
  }
}

TEST(ItemMeshBuilder, RoundedBoxFillsItsSizeAndRegionsReachTheSecondUvSet) {
  content::ItemMeshBuilder b;
  b.RoundedBox({0.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.5f}, 0.2f, engine::Color(0.5f, 0.6f, 0.7f), {0.25f, 0.75f});
  const engine::gfx::Mesh mesh = b.Build("box");
  // The rounding has to be cut out of the given size, not added around it: with a radius of 0.2
  // added on both sides, this width would be 2.4.
  EXPECT_NEAR(mesh.GetBounds().Size().x, 2.0f, 1e-5f);
  EXPECT_NEAR(mesh.GetBounds().Size().y, 1.0f, 1e-5f);
  EXPECT_NEAR(mesh.GetBounds().Size().z, 0.5f, 1e-5f);
  EXPECT_NEAR(mesh.GetBounds().center.y, 1.0f, 1e-5f);
  const auto regions = mesh.UV2(1);
  // This stops the test when the counts differ, since the loop below would pass without checking
  // anything if the set were empty.
  ASSERT_EQ(regions.size(), static_cast<std::size_t>(mesh.VertexCount()));
  for (const auto& r : regions) {
    EXPECT_FLOAT_EQ(r.x, 0.25f);
    EXPECT_FLOAT_EQ(r.y, 0.75f);
  }
}

class ItemModels : public ::testing::TestWithParam<std::string_view> {};

TEST_P(ItemModels, AreWellFormedTreesOfOutwardFacingMeshes) {
  const content::ItemModel model = content::BuildItemModel(GetParam());
  // It has to stop here on an empty model, because the next lines read parts[0].
  ASSERT_FALSE(model.parts.empty());
  EXPECT_EQ(model.parts[0].parent, -1);
  EXPECT_EQ(model.parts[0].name, model.key);
  ASSERT_TRUE(model.parts[0].mesh) << "the root carries the item's main mesh";
  int vertices = 0;
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const content::ItemPart& part = model.parts[i];
    SCOPED_TRACE(part.name);
    if (i > 0) {
      // Together with the -1 of part 0 this allows exactly one root.
      EXPECT_GE(part.parent, 0);
      // This order lets a single forward pass work out the transforms; TreeBounds relies on it
      // when it looks up a parent's matrix.
      EXPECT_LT(part.parent, static_cast<int>(i)) << "parents come before their children";
    }
    if (!part.mesh) {
      EXPECT_TRUE(part.name == content::kSnapSitNode || part.name == content::kSnapStandNode)
          << "only snap places are empty nodes";
      // The checks below dereference the mesh, so a node without one must leave the loop body
      // here.
      continue;
    }
    // Surfaces pair up with sub-meshes by index, so a missing or extra one would leave a sub-mesh
    // without its look.
    EXPECT_EQ(part.surfaces.size(), static_cast<std::size_t>(part.mesh->SubMeshCount()));
    for (int s = 0; s < part.mesh->SubMeshCount(); ++s) EXPECT_FALSE(part.mesh->Indices(s).empty()) << "sub-mesh " << s;
    EXPECT_EQ(InvertedTriangles(*part.mesh), 0);
    vertices += part.mesh->VertexCount();
  }
  // Low-poly: an item is a few thousand vertices, not a scan.
  EXPECT_LT(vertices, 20000);
}

// The bounds of the whole tree in the root's space.
engine::Bounds TreeBounds(const content::ItemModel& model) {
  // Entry i takes part i's space to the root's. It is filled in part order, so a parent's entry
  // exists before a child asks for it.
  std::vector<engine::Mat4> toRoot;
  engine::Bounds box;
  // The first box found replaces the default one. Merging with the default would mix a box that
  // belongs to no part into the result.
  bool any = false;
  for (const content::ItemPart& part : model.parts) {
    const engine::Mat4 local = content::Place(part.position, part.eulerAngles, part.scale);
    // The root gets the identity, so its own placement does not count. Further down the matrices
    // multiply: an unturned, unscaled part at height 1 under a parent at height 0.5 ends up at
    // 1.5. The push comes before the mesh check below, because a skipped empty node would shift
    // the indices of all later parts.
    toRoot.push_back(part.parent < 0 ? engine::Mat4(1.0f) : toRoot[static_cast<std::size_t>(part.parent)] * local);
    if (!part.mesh) continue;
    // This works from each part's box and not its vertices, so a turned part may come out larger
    // than it is.
    const engine::Bounds b = part.mesh->GetBounds().Transformed(toRoot.back());
    if (!any) box = b;
    else box.Encapsulate(b);
    any = true;
  }
  return box;
}

TEST_P(ItemModels, RestOnTheirOriginCentredOnIt) {
  const content::ItemModel model = content::BuildItemModel(GetParam());
  const engine::Bounds b = TreeBounds(model);
  // Boats sit on the waterline, so their hull reaches a little below it; the rest stand on it.
  EXPECT_LT(b.Min().y, 0.02f);
  EXPECT_GT(b.Min().y, -0.35f);
  // The tolerance grows with the item: a half width of 0.5 allows the centre to be 0.07 off.
  EXPECT_LT(std::fabs(b.center.x), 0.1f * b.extents.x + 0.02f);
  EXPECT_LT(std::fabs(b.center.z), 0.1f * b.extents.z + 0.02f);
}

// Each key becomes its own test, named after it. GoogleTest accepts only unique names of letters,
// digits and underscores here, so a new key has to keep to that.
INSTANTIATE_TEST_SUITE_P(Catalogue, ItemModels, ::testing::ValuesIn(content::ItemModelKeys()),
                         [](const auto& param) { return std::string(param.param); });

TEST(ItemModelsCatalogue, FiguresHaveAHeadWithAFaceAndPlacesToSnapTo) {
  int figures = 0, sitPlaces = 0, standPlaces = 0;
  for (std::string_view key : content::ItemModelKeys()) {
    const content::ItemModel model = content::BuildItemModel(key);
    for (const content::ItemPart& part : model.parts) {
      // The comparison adds 1 or 0. Snap places are counted over the whole catalogue, before the
      // check that skips models which are not figures.
      sitPlaces += part.name == content::kSnapSitNode;
      standPlaces += part.name == content::kSnapStandNode;
    }
    // A model that lists nothing to snap to is not treated as a figure, and needs neither head nor
    // face.
    if (model.snapTo.empty()) continue;
    ++figures;
    SCOPED_TRACE(model.key);
    for (const std::string& tag : model.snapTo) EXPECT_TRUE(tag == "Sit" || tag == "Stand") << tag;
    const auto head = std::find_if(model.parts.begin(), model.parts.end(), [](const auto& p) { return p.name == content::kHeadNode; });
    ASSERT_NE(head, model.parts.end());
    const auto face = std::find_if(model.parts.begin(), model.parts.end(), [](const auto& p) { return p.name == content::kFaceNode; });
    ASSERT_NE(face, model.parts.end());
    // The iterator difference is the head's index in parts, which is what parent stores.
    EXPECT_EQ(face->parent, head - model.parts.begin()) << "the face is its own mesh, a child of the head";
    ASSERT_TRUE(face->mesh);
    EXPECT_EQ(face->mesh->BlendShapeCount(), 10);
    EXPECT_EQ(face->surfaces, std::vector<content::ItemSurface>{content::ItemSurface::Face});
  }
  // These minimums keep the loop from passing with no figure in the catalogue at all.
  EXPECT_GE(figures, 3);
  EXPECT_GE(sitPlaces, 3);
  EXPECT_GE(standPlaces, 3);
}

TEST(ItemModelsCatalogue, UnknownKeyIsAnErrorNamingIt) {
  try {
    content::BuildItemModel("Spaceship");
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    // The quotes are part of the search, so the message must set the key off as a name. An
    // exception of another type is not caught here and fails the test.
    EXPECT_NE(std::string(e.what()).find("'Spaceship'"), std::string::npos) << e.what();
  }
}

// Which vertices a blend shape moves, by the side of the face they lie on.
struct Moved {
  int left = 0, right = 0, centre = 0;
};
// Deltas shorter than 1e-6 count as unmoved, and a strip of 0.01 on each side of x = 0 counts as
// centre. The shape needs one delta for each base vertex.
Moved MovedBy(const engine::gfx::BlendShape& shape, const std::vector<Vec3>& base) {
  Moved m;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (glm::length(shape.deltaVertices[i]) < 1e-6f) continue;
    if (base[i].x < -0.01f) ++m.left;
    else if (base[i].x > 0.01f) ++m.right;
    else ++m.centre;
  }
  return m;
}

TEST(FaceMesh, BlendShapesMoveTheirOwnFeaturesAndTheFaceLooksForward) {
  const float radius = 0.1f;
  const engine::gfx::Mesh face = content::BuildFaceMesh(radius);
  ASSERT_EQ(face.BlendShapeCount(), 10);
  const char* const names[] = {"BrowLeft",         "BrowRight",    "MouthOpen",  "Squint",
                               "MouthJoyful",      "MouthHorrified", "MouthUnimpressed",
                               "MouthGasping",     "MouthSilly",   "EyesClosed"};
  // The order matters as much as the names, because shapes are picked by index, here and in the
  // checks below.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(face.GetBlendShape(i).name, names[i]) << i;
  EXPECT_EQ(InvertedTriangles(face), 0);
  const auto& base = face.Vertices();
  for (const Vec3& p : base) {
    EXPECT_LT(p.z, 0.0f) << "on the front of the head";
    // Features lying at or under the radius would be hidden by the head's own surface.
    EXPECT_GT(glm::length(p), radius) << "outside the head's surface";
  }
  // The person's own left is -x (they face -z).
  const Moved browLeft = MovedBy(face.GetBlendShape(0), base);
  EXPECT_GT(browLeft.left, 0);
  EXPECT_EQ(browLeft.right + browLeft.centre, 0);
  const Moved browRight = MovedBy(face.GetBlendShape(1), base);
  EXPECT_GT(browRight.right, 0);
  EXPECT_EQ(browRight.left + browRight.centre, 0);
  // +100 brows come down, an open mouth drops its lower lip.
  for (int s : {0, 1})
    for (const Vec3& d : face.GetBlendShape(s).deltaVertices) EXPECT_LE(d.y, 1e-6f);
  float lowest = 0.0f;
  for (const Vec3& d : face.GetBlendShape(2).deltaVertices) lowest = std::min(lowest, d.y);
  // For a radius of 0.1 some vertex has to drop by more than 0.005.
  EXPECT_LT(lowest, -0.05f * radius);
  const Moved squint = MovedBy(face.GetBlendShape(3), base);
  EXPECT_GT(squint.left, 0);
  EXPECT_GT(squint.right, 0);
}

// The mouth shapes move the mouth only (vertices below the eyes), each in its own way, and
// no mouth turns a triangle over, open or not; shut eyes move only the highlights, inwards.
TEST(FaceMesh, MouthShapesMoveOnlyTheMouthAndShutEyesHideTheirHighlights) {
  const float radius = 0.1f;
  const engine::gfx::Mesh face = content::BuildFaceMesh(radius);
  ASSERT_EQ(face.BlendShapeCount(), 10);
  const auto& base = face.Vertices();
  std::vector<std::vector<Vec3>> moved;
  // The five mouths must lie next to each other in the shape list, starting at this index.
  for (int s = content::kFaceFirstMouthShape; s < content::kFaceFirstMouthShape + 5; ++s) {
    SCOPED_TRACE(face.GetBlendShape(s).name);
    std::vector<Vec3> deltas = face.GetBlendShape(s).deltaVertices;
    int count = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
      if (glm::length(deltas[i]) < 1e-6f) continue;
      ++count;
      // For a radius of 0.1 the limit is y = -0.03.
      EXPECT_LT(base[i].y, -0.3f * radius) << "vertex " << i << " is not the mouth's";
    }
    EXPECT_GT(count, 10);
    for (const auto& other : moved) EXPECT_NE(other, deltas) << "two mouths alike";
    // The move empties deltas, which is why the posing below reads them from the face again.
    moved.push_back(std::move(deltas));
    // The mouth shape is applied in full, with MouthOpen at weight 0 and then at 100, to catch
    // pairs that are fine alone but fold a triangle over when added up.
    for (float open : {0.0f, 100.0f}) {
      engine::gfx::Mesh posed = face;
      std::vector<Vec3> v(base);
      for (std::size_t i = 0; i < v.size(); ++i)
        v[i] += face.GetBlendShape(s).deltaVertices[i] + open / 100.0f * face.GetBlendShape(2).deltaVertices[i];
      // Just the positions are replaced here, so the posed winding is compared with the normals of
      // the face at rest.
      posed.SetVertices(v);
      EXPECT_EQ(InvertedTriangles(posed), 0) << "open " << open;
    }
  }
  const auto& closed = face.GetBlendShape(content::kFaceEyesClosedShape).deltaVertices;
  int sunk = 0;
  for (std::size_t i = 0; i < base.size(); ++i) {
    // The threshold is finer than for the other shapes, so that a shallower movement still counts.
    if (glm::length(closed[i]) < 1e-7f) continue;
    ++sunk;
    // Lengths are distances from the head's centre at the origin, so a shorter one means the
    // vertex sinks towards the head.
    EXPECT_LT(glm::length(base[i] + closed[i]), glm::length(base[i])) << "a highlight comes forward";
  }
  EXPECT_EQ(sunk, 2 * 9) << "two highlights of a centre and eight outline points";
}

}  // namespace
