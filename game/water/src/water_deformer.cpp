#include "game/water/water_deformer.h"

#include <span>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/gfx/scene_render.h"
#include "game/water/water_deform.h"

namespace Tessarin::Miniva {

WaterDeformer::WaterDeformer(const WaterDeformer& other)
    : ComponentBase(other),
      heightMap(other.heightMapFromFiller ? nullptr : other.heightMap),
      minHeight(other.minHeight),
      maxHeight(other.maxHeight),
      updateRealTime(other.updateRealTime),
      waterFiller(other.waterFiller) {}

void WaterDeformer::OnFirstFrame() {
  // A renderer's mesh may be shared with other renderers (or be a builder's asset): deform a copy.
  if (auto* renderer = GetComponent<engine::gfx::MeshRenderer>(); renderer != nullptr && renderer->settings.mesh) {
    mesh = std::make_shared<engine::gfx::Mesh>(*renderer->settings.mesh);
    renderer->settings.mesh = mesh;
  }
  if (!heightMap) {
    if (WaterFiller* filler = waterFiller.Get()) {
      heightMap = filler->GetWaterTexture();
      heightMapFromFiller = heightMap != nullptr;
    }
  }
  DeformMesh();
}

void WaterDeformer::OnFrame() {
  if (updateRealTime) DeformMesh();
}

void WaterDeformer::VisitReferences(engine::ReferenceVisitor& v) { v(waterFiller); }

void WaterDeformer::DeformMesh() {
  if (!mesh || !heightMap) return;
  std::vector<engine::Vec3> vertices = mesh->Vertices();
  const std::vector<engine::Vec2> uvs = mesh->UV2(0);
  const engine::gfx::CpuTexture& image = *heightMap;
  DeformVertices(std::span<engine::Vec3>(vertices), std::span<const engine::Vec2>(uvs),
                 [&image](engine::Vec2 uv) { return image.GetPixelBilinear(uv.x, uv.y); }, minHeight, maxHeight);
  mesh->SetVertices(vertices);
  mesh->ComputeBounds();
}

}  // namespace Tessarin::Miniva
