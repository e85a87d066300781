/*
 * Shapes a private copy of the renderer's mesh from a height image, on the first frame and then
 * every frame while updateRealTime is set. The image is sampled bilinearly at each vertex's UV,
 * with minHeight and maxHeight as the range.
 */
#include "game/water/water_deformer.h"

#include <span>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/gfx/scene_render.h"
#include "game/water/water_deform.h"

namespace Tessarin::Miniva {

void WaterDeformer::OnFirstFrame() {
  // A renderer's mesh may be shared with other renderers (or be a builder's asset): deform a copy.
  if (auto* renderer = GetComponent<engine::gfx::MeshRenderer>(); renderer != nullptr && renderer->settings.mesh) {
    mesh = std::make_shared<engine::gfx::Mesh>(*renderer->settings.mesh);
    renderer->settings.mesh = mesh;
  }
  if (!settings.heightMap) {
    // The filler is asked for its texture only here, and only when the settings name no height
    // map.
    if (WaterFiller* filler = settings.waterFiller.Get()) fillerHeightMap_ = filler->GetWaterTexture();
  }
  DeformMesh();
}

void WaterDeformer::OnFrame() {
  if (settings.updateRealTime) DeformMesh();
}

void WaterDeformer::VisitReferences(engine::ReferenceVisitor& v) { v(settings.waterFiller); }

void WaterDeformer::DeformMesh() {
  const std::shared_ptr<const engine::gfx::CpuTexture>& heightMap = HeightMap();
  if (!mesh || !heightMap) return;
  std::vector<engine::Vec3> vertices = mesh->Vertices();
  const std::vector<engine::Vec2> uvs = mesh->UV2(0);
  const engine::gfx::CpuTexture& image = *heightMap;
  DeformVertices(std::span<engine::Vec3>(vertices), std::span<const engine::Vec2>(uvs),
                 [&image](engine::Vec2 uv) { return image.GetPixelBilinear(uv.x, uv.y); }, settings.minHeight, settings.maxHeight);
  mesh->SetVertices(vertices);
  // Bounds have to follow the new vertices, or culling would go by the old shape.
  mesh->ComputeBounds();
}

}  // namespace Tessarin::Miniva
