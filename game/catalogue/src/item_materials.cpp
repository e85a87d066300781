/*
 * Builds the materials used by item templates and the beam marker, and keeps them as one
 * ItemMaterials service per runtime. The constructor loads three shaders and derives the lit
 * surfaces, region mask, ghosts, eraser and beam from them. Materials are created even when there
 * is no device or a shader fails to load; they then get a null shader. ItemMaterials::Of creates
 * the set on first use, and BuildBeamMarker joins a generated mesh with the beam material.
 */
#include "game/catalogue/item_materials.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"

namespace Tessarin::Miniva {
namespace {

namespace gfx = engine::gfx;
using engine::Color;

// A missing device gives null without a message, since ItemMaterials::Of deals with that case; a
// failed load is logged here.
std::shared_ptr<gfx::Shader> Load(gfx::GraphicsDevice* device, const char* path) {
  if (device == nullptr) return nullptr;
  auto shader = device->LoadShader(path);
  if (!shader) {
    engine::Log::Error("ItemMaterials: " + shader.Error());
    return nullptr;
  }
  return shader.Value();
}

std::shared_ptr<gfx::Material> Lit(const std::shared_ptr<gfx::Shader>& shader, const char* name, float smoothness,
                                   float rim) {
  auto m = std::make_shared<gfx::Material>(shader, name);
  m->SetFloat("_Smoothness", smoothness);
  m->SetFloat("_Rim", rim);
  // Every item material answers to both colours; white leaves the authored colours as they are.
  m->SetColor("_tint", Color::White());
  m->SetColor("_skincolor", Color::White());
  return m;
}

std::shared_ptr<gfx::Material> Ghost(const std::shared_ptr<gfx::Shader>& shader, const char* name, const Color& gamma,
                                     float alpha, float stripes) {
  auto m = std::make_shared<gfx::Material>(shader, name);
  Color linear = gamma.ToLinear();
  // Set after the colour conversion, so alpha stays exactly the value passed in, such as 0.5 for
  // the good ghost.
  linear.a = alpha;
  m->SetColor("_Color", linear);
  m->SetFloat("_Stripes", stripes);
  m->SetColor("_tint", Color::White());
  m->SetColor("_skincolor", Color::White());
  return m;
}

// A ring on the ground (y = 0) under an open column of light up to `height`; UV v runs 0 at
// the ground to 1 at the top of the column, and u is 0 on the column and 1 on the ring.
gfx::Mesh BeamMesh(float radius, float height, int segments) {
  std::vector<engine::Vec3> vertices, normals;
  std::vector<engine::Vec2> uvs;
  std::vector<std::uint32_t> indices;
  // Runs to segments inclusive, repeating the first column at the full turn, so the index loop can
  // step to the next pair without wrapping. With 32 segments that is 33 pairs, or 66 vertices.
  for (int i = 0; i <= segments; ++i) {
    const float a = 2.0f * engine::math::kPi * static_cast<float>(i) / static_cast<float>(segments);
    const engine::Vec3 d(std::cos(a), 0.0f, std::sin(a));
    vertices.push_back(d * radius);
    vertices.push_back(d * radius + engine::Vec3(0.0f, height, 0.0f));
    normals.push_back(d);
    normals.push_back(d);
    uvs.emplace_back(0.0f, 0.0f);
    uvs.emplace_back(0.0f, 1.0f);
  }
  // Each pair is bottom then top, so a and c are on the ground, b and d above. The triangles are
  // wound so that (second - first) x (third - first) points outwards, like the normals.
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i) {
    const std::uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
    indices.insert(indices.end(), {a, b, d, a, d, c});
  }
  // The ring: an annulus from 0.6 to 1.25 of the radius just above the ground.
  const auto ring = static_cast<std::uint32_t>(vertices.size());
  for (int i = 0; i <= segments; ++i) {
    const float a = 2.0f * engine::math::kPi * static_cast<float>(i) / static_cast<float>(segments);
    const engine::Vec3 d(std::cos(a), 0.0f, std::sin(a));
    for (float r : {0.6f, 1.25f}) {
      // The small lift keeps the ring out of the ground's own plane. For a radius of 0.16 the
      // edges fall at 0.096 and 0.2, with v running from 0 inside to 1 outside.
      vertices.push_back(d * radius * r + engine::Vec3(0.0f, 0.004f, 0.0f));
      normals.emplace_back(0.0f, 1.0f, 0.0f);
      uvs.emplace_back(1.0f, r < 1.0f ? 0.0f : 1.0f);
    }
  }
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i) {
    // Here a and c are on the inner edge, b and d on the outer, and the order makes the triangles
    // face up.
    const std::uint32_t a = ring + 2 * i, b = a + 1, c = a + 2, d = a + 3;
    indices.insert(indices.end(), {a, c, d, a, d, b});
  }
  gfx::Mesh mesh;
  mesh.SetName("Beam");
  mesh.SetVertices(vertices);
  mesh.SetNormals(normals);
  mesh.SetUVs(0, uvs);
  mesh.SetTriangleIndices(indices);
  mesh.ComputeBounds();
  return mesh;
}

}  // namespace

gfx::GraphicsDevice* ItemGraphicsDevice(const engine::Runtime& runtime) {
  if (auto* device = runtime.Services().Find<gfx::GraphicsDevice>()) return device;
  if (auto* render = runtime.FindSystem<gfx::RenderSystem>()) return &render->Device();
  return nullptr;
}

ItemMaterials::ItemMaterials(gfx::GraphicsDevice* device) {
  // One shader serves the four surfaces and the region mask. Surface indexes the array by enum
  // value without a check, so each ItemSurface needs its entry filled here.
  const auto lit = Load(device, "Items/ItemLit");
  surfaces_[static_cast<int>(Content::ItemSurface::Matte)] = Lit(lit, "Item Matte", 0.16f, 0.35f);
  surfaces_[static_cast<int>(Content::ItemSurface::Gloss)] = Lit(lit, "Item Gloss", 0.62f, 0.4f);
  surfaces_[static_cast<int>(Content::ItemSurface::Metal)] = Lit(lit, "Item Metal", 0.82f, 0.25f);
  surfaces_[static_cast<int>(Content::ItemSurface::Face)] = Lit(lit, "Item Face", 0.55f, 0.0f);
  regionMask_ = Lit(lit, "Item Region Mask", 0.0f, 0.0f);
  regionMask_->EnableKeyword("REGION_MASK");
  const auto ghost = Load(device, "Items/ItemGhost");
  goodGhost_ = Ghost(ghost, "Item Ghost Good", Color(0.46f, 0.93f, 0.56f), 0.5f, 0.0f);
  badGhost_ = Ghost(ghost, "Item Ghost Bad", Color(1.0f, 0.42f, 0.42f), 0.5f, 0.0f);
  eraser_ = Ghost(ghost, "Item Eraser", Color(0.62f, 0.84f, 1.0f), 0.6f, 1.0f);
  beam_ = std::make_shared<gfx::Material>(Load(device, "Items/ItemBeam"), "Item Beam");
  beam_->SetColor("_Color", Color(0.75f, 1.0f, 0.85f).ToLinear());
}

ItemMaterials& ItemMaterials::Of(engine::Runtime& runtime) {
  // The first call settles the device: materials made without one stay that way for later calls.
  if (ItemMaterials* m = runtime.Services().Find<ItemMaterials>()) return *m;
  gfx::GraphicsDevice* device = ItemGraphicsDevice(runtime);
  // Without a device the materials draw nothing; say so once, naming what is missing.
  if (device == nullptr) runtime.Services().Require<gfx::GraphicsDevice>("ItemMaterials (the item templates' materials)");
  return runtime.Services().Emplace<ItemMaterials>(device);
}

const std::shared_ptr<gfx::Material>& ItemMaterials::Surface(Content::ItemSurface surface) const {
  return surfaces_[static_cast<int>(surface)];
}

engine::SceneObject& BuildBeamMarker(engine::Runtime& runtime, engine::NodeTransform* parent) {
  engine::SceneObject& beam = runtime.CreateObject("Beam", parent);
  auto& renderer = beam.AddComponent<gfx::MeshRenderer>();
  // Each marker gets its own mesh, with 132 vertices and 128 triangles, while the material comes
  // from the runtime's one set.
  renderer.settings.mesh = std::make_shared<gfx::Mesh>(BeamMesh(0.16f, 0.7f, 32));
  renderer.settings.materials = {ItemMaterials::Of(runtime).Beam()};
  renderer.settings.castShadows = false;
  renderer.settings.receiveShadows = false;
  return beam;
}

}  // namespace Tessarin::Miniva
