// The wrap-up's shapes without a GPU: the cover stands on its origin and its panes face the way
// the two glass materials need, every item mesh faces outwards, the lid hangs from its hinge.
#include <gtest/gtest.h>

#include "game/content/wrap_up_meshes.h"

namespace {

namespace content = Tessarin::Miniva::Content;
using engine::Vec3;

// Counts triangles whose corner order disagrees with the sum of their normals. Slivers with almost
// no area are skipped, as their direction means nothing, and a dot product of exactly zero counts
// as inverted.
int Inverted(const engine::gfx::Mesh& mesh) {
  int inverted = 0;
  const auto& p = mesh.Vertices();
  const auto& n = mesh.Normals();
  for (int s = 0; s < mesh.SubMeshCount(); ++s) {
    const auto& idx = mesh.Indices(s);
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
      const Vec3 g = glm::cross(p[idx[t + 1]] - p[idx[t]], p[idx[t + 2]] - p[idx[t]]);
      if (glm::length(g) < 1e-9f) continue;
      if (glm::dot(g, n[idx[t]] + n[idx[t + 1]] + n[idx[t + 2]]) <= 0.0f) ++inverted;
    }
  }
  return inverted;
}

TEST(WrapUpMeshes, TheCoverStandsOnItsOriginAndItsPanesFaceOutOrIn) {
  const content::CoverDesc desc{.size = {6.0f, 3.0f, 5.0f}, .bar = 0.1f};
  const engine::gfx::Mesh frame = content::BuildCoverFrameMesh(desc);
  EXPECT_NEAR(frame.GetBounds().Min().y, 0.0f, 1e-4f) << "it rests on what it covers at height 0";
  EXPECT_NEAR(frame.GetBounds().Size().x, 6.0f, 0.05f);
  EXPECT_NEAR(frame.GetBounds().Size().z, 5.0f + 0.02f, 0.05f);
  EXPECT_EQ(frame.SubMeshCount(), 2) << "brass and wood";
  EXPECT_EQ(Inverted(frame), 0);

  for (const bool inward : {false, true}) {
    SCOPED_TRACE(inward ? "inside" : "outside");
    const engine::gfx::Mesh glass = content::BuildCoverGlassMesh(desc, inward);
    // Each of the five panes is two triangles of three indices, 30 in all.
    EXPECT_EQ(glass.Indices(0).size(), 5u * 6u) << "four sides and the top, open below";
    EXPECT_EQ(Inverted(glass), 0) << "wound as their normals point";
    // This is the middle of the cover: half of its height of 3, above an origin on the ground.
    const Vec3 centre(0.0f, 1.5f, 0.0f);
    for (std::size_t i = 0; i < glass.Vertices().size(); ++i) {
      // It is positive when the normal points away from the middle, so outside panes must give a
      // positive value and inside ones must not.
      const float out = glm::dot(glass.Normals()[i], glass.Vertices()[i] - centre);
      EXPECT_EQ(out > 0.0f, !inward) << i;
    }
    const engine::Bounds b = glass.GetBounds();
    // The frame is 6 wide and centred, so its outer side lies at x = 3.
    EXPECT_LT(b.Max().x, 3.0f) << "inside the frame";
    EXPECT_GT(b.Min().y, 0.0f);
  }
}

TEST(WrapUpMeshes, TheGiftAndThePlinthFaceOutwardsAndTheLidHangsFromItsHinge) {
  EXPECT_EQ(Inverted(content::BuildGiftBodyMesh()), 0);
  EXPECT_NEAR(content::BuildGiftBodyMesh().GetBounds().Min().y, 0.0f, 0.01f) << "it rests on its origin";
  const engine::gfx::Mesh lid = content::BuildGiftLidMesh();
  EXPECT_EQ(Inverted(lid), 0);
  // With the hinge at z = 0 and the lid reaching towards -z, turning the mesh about its own x axis
  // opens it.
  EXPECT_NEAR(lid.GetBounds().Max().z, 0.0f, 0.02f) << "its back edge is the hinge";
  // Strictly less than the negative width means that the lid overhangs the front edge.
  EXPECT_LT(lid.GetBounds().Min().z, -content::kGiftWidth) << "it reaches over the whole box";
  const engine::gfx::Mesh plinth = content::BuildRewardPlinthMesh(0.5f);
  EXPECT_EQ(Inverted(plinth), 0);
  // The top is at height 0 and the body hangs below it, so an item placed at the same origin needs
  // no offset.
  EXPECT_NEAR(plinth.GetBounds().Max().y, 0.0f, 1e-4f) << "an item stands on its top";
  // The extent is half of the full width, so it equals the 0.5 passed in.
  EXPECT_NEAR(plinth.GetBounds().extents.x, 0.5f, 1e-3f);
}

}  // namespace
