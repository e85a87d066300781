#include "game/content/wrap_up_meshes.h"

#include <vector>

#include "game/content/item_meshes.h"

namespace Tessarin::Miniva::Content {

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

constexpr Color kBrass{0.93f, 0.78f, 0.45f};
constexpr Color kWood{0.74f, 0.54f, 0.38f};
constexpr Color kCoral{0.95f, 0.52f, 0.48f};
constexpr Color kCoralDark{0.86f, 0.42f, 0.40f};
constexpr Color kRibbon{0.99f, 0.93f, 0.70f};
constexpr Color kGold{0.99f, 0.81f, 0.38f};
constexpr Color kCream{0.99f, 0.96f, 0.90f};

void Pane(std::vector<Vec3>& v, std::vector<Vec3>& n, std::vector<std::uint32_t>& idx, Vec3 origin, Vec3 u, Vec3 w,
          bool inward) {
  // The quad origin, origin + u, origin + u + w, origin + w; its outward normal is u x w.
  const Vec3 normal = glm::normalize(glm::cross(u, w)) * (inward ? -1.0f : 1.0f);
  const auto base = static_cast<std::uint32_t>(v.size());
  for (const Vec3& p : {origin, origin + u, origin + u + w, origin + w}) {
    v.push_back(p);
    n.push_back(normal);
  }
  if (inward)
    for (std::uint32_t k : {0u, 2u, 1u, 0u, 3u, 2u}) idx.push_back(base + k);
  else
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
}

}  // namespace

engine::gfx::Mesh BuildCoverGlassMesh(const CoverDesc& desc, bool inward) {
  const float hx = 0.5f * desc.size.x - 0.5f * desc.bar, hz = 0.5f * desc.size.z - 0.5f * desc.bar;
  const float y0 = desc.bar, y1 = desc.size.y - 0.5f * desc.bar;
  std::vector<Vec3> v, n;
  std::vector<std::uint32_t> idx;
  // Each pane wound so that u x w points out of the box.
  const Vec3 up(0.0f, y1 - y0, 0.0f);
  Pane(v, n, idx, {-hx, y0, -hz}, up, {2 * hx, 0, 0}, inward);   // front (-z)
  Pane(v, n, idx, {hx, y0, hz}, up, {-2 * hx, 0, 0}, inward);    // back (+z)
  Pane(v, n, idx, {-hx, y0, hz}, up, {0, 0, -2 * hz}, inward);   // left (-x)
  Pane(v, n, idx, {hx, y0, -hz}, up, {0, 0, 2 * hz}, inward);    // right (+x)
  Pane(v, n, idx, {-hx, y1, -hz}, {0, 0, 2 * hz}, {2 * hx, 0, 0}, inward);    // top
  engine::gfx::Mesh mesh;
  mesh.SetName(inward ? "CoverGlassInside" : "CoverGlass");
  mesh.SetVertices(v);
  mesh.SetNormals(n);
  mesh.SetTriangleIndices(idx);
  mesh.ComputeBounds();
  return mesh;
}

engine::gfx::Mesh BuildCoverFrameMesh(const CoverDesc& desc) {
  ItemMeshBuilder b;
  const float b2 = desc.bar, hx = 0.5f * desc.size.x - 0.5f * b2, hz = 0.5f * desc.size.z - 0.5f * b2;
  const float top = desc.size.y - 0.5f * b2, r = 0.35f * b2;
  b.SetSubMesh(0);
  for (float x : {-hx, hx})
    for (float z : {-hz, hz}) b.RoundedBox({x, 0.5f * desc.size.y, z}, {b2, desc.size.y, b2}, r, kBrass, kFixedRegion);
  for (float z : {-hz, hz}) b.RoundedBox({0.0f, top, z}, {2 * hx, b2, b2}, r, kBrass, kFixedRegion);
  for (float x : {-hx, hx}) b.RoundedBox({x, top, 0.0f}, {b2, b2, 2 * hz}, r, kBrass, kFixedRegion);
  // The knob: a brass stem and a wooden ball.
  b.RoundedBox({0.0f, desc.size.y + 0.08f, 0.0f}, {0.22f, 0.16f, 0.22f}, 0.05f, kBrass, kFixedRegion);
  b.SetSubMesh(1);
  b.Sphere({0.0f, desc.size.y + 0.36f, 0.0f}, 0.26f, kWood, kFixedRegion);
  // The wooden band the panes stand in.
  const float band = 2.0f * b2;
  for (float z : {-hz, hz}) b.RoundedBox({0.0f, 0.5f * band, z}, {2 * hx + b2, band, b2 * 1.2f}, r, kWood, kFixedRegion);
  for (float x : {-hx, hx}) b.RoundedBox({x, 0.5f * band, 0.0f}, {b2 * 1.2f, band, 2 * hz + b2}, r, kWood, kFixedRegion);
  return b.Build("CoverFrame");
}

engine::gfx::Mesh BuildGiftBodyMesh() {
  ItemMeshBuilder b;
  const float w = kGiftWidth, h = kGiftBodyHeight;
  b.RoundedBox({0.0f, 0.5f * h, 0.0f}, {w, h, w}, 0.06f, kCoral, kFixedRegion);
  // A ribbon round it both ways, standing just proud of the faces.
  b.RoundedBox({0.0f, 0.5f * h, 0.0f}, {0.22f, h + 0.01f, w + 0.02f}, 0.02f, kRibbon, kFixedRegion);
  b.RoundedBox({0.0f, 0.5f * h, 0.0f}, {w + 0.02f, h + 0.01f, 0.22f}, 0.02f, kRibbon, kFixedRegion);
  return b.Build("GiftBody");
}

engine::gfx::Mesh BuildGiftLidMesh() {
  ItemMeshBuilder b;
  const float w = kGiftWidth + 0.1f, t = 0.26f;
  // Hinged at its back edge (+z side of the box): the lid spans z in [-w, 0].
  b.RoundedBox({0.0f, 0.5f * t, -0.5f * w}, {w, t, w}, 0.06f, kCoralDark, kFixedRegion);
  b.RoundedBox({0.0f, 0.5f * t, -0.5f * w}, {0.24f, t + 0.02f, w + 0.02f}, 0.02f, kRibbon, kFixedRegion);
  b.RoundedBox({0.0f, 0.5f * t, -0.5f * w}, {w + 0.02f, t + 0.02f, 0.24f}, 0.02f, kRibbon, kFixedRegion);
  // The bow: two loops and a knot.
  for (float side : {-1.0f, 1.0f})
    b.SetTransform(Place({side * 0.17f, t + 0.12f, -0.5f * w}, {0.0f, 0.0f, side * 35.0f})),
        b.RoundedBox({0.0f, 0.0f, 0.0f}, {0.3f, 0.16f, 0.14f}, 0.06f, kRibbon, kFixedRegion);
  b.SetTransform(engine::Mat4(1.0f));
  b.Sphere({0.0f, t + 0.08f, -0.5f * w}, 0.09f, kGold, kFixedRegion);
  return b.Build("GiftLid");
}

engine::gfx::Mesh BuildRewardPlinthMesh(float radius) {
  ItemMeshBuilder b;
  const float rim = 0.1f;
  // Up the outside, then in over the top (a lathe faces to the right of its direction of travel).
  const std::vector<ProfilePoint> profile = {
      {radius - 0.06f, -0.22f, kGold, kFixedRegion, false},
      {radius, -0.16f, kGold, kFixedRegion, true},
      {radius, -0.04f, kGold, kFixedRegion, true},
      {radius - rim, 0.0f, kCream, kFixedRegion, true},
      {0.0f, 0.0f, kCream, kFixedRegion, false},
  };
  b.Lathe(profile, 28, true);
  return b.Build("RewardPlinth");
}

}  // namespace Tessarin::Miniva::Content
