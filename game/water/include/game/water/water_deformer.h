#pragma once
// The water deformer component: moves the vertices of its object's mesh up and down by the
// brightness of a height image, so that a water surface follows the filler's level image.

#include <memory>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/mesh.h"
#include "game/water/water_filler.h"

namespace Tessarin::Miniva {

/// Before its first frame the deformer gives its object's MeshRenderer a mesh of its own (a copy
/// of the renderer's mesh, kept in `mesh`), takes the filler's level image when `heightMap` is
/// unset, and deforms once; then every frame while `updateRealTime`.
class WaterDeformer : public engine::ComponentBase<WaterDeformer> {
 public:
  struct Settings {
    /// The height image; unset at the first frame: the filler's level image.
    std::shared_ptr<const engine::gfx::CpuTexture> heightMap;
    /// Vertex height for black.
    float minHeight = -1.0f;
    /// Vertex height for white.
    float maxHeight = 1.0f;
    /// Deform every frame, not only before the first.
    bool updateRealTime = false;
    /// Whose level image to follow when `heightMap` is unset.
    engine::Ref<WaterFiller> waterFiller;
  };

  WaterDeformer() = default;
  /// Copies the configuration (not the mesh instance, nor a height map taken from the filler).
  WaterDeformer(const WaterDeformer& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  /// The object's own mesh instance (null until the first frame, or without a renderer mesh).
  std::shared_ptr<engine::gfx::Mesh> mesh;
  /// The image deformed by: settings.heightMap, else (from the first frame) the filler's level image.
  const std::shared_ptr<const engine::gfx::CpuTexture>& HeightMap() const {
    return settings.heightMap ? settings.heightMap : fillerHeightMap_;
  }

  void OnFirstFrame() override;
  void OnFrame() override;
  void VisitReferences(engine::ReferenceVisitor& v) override;

  /// Sets each vertex's y to minHeight + brightness * (maxHeight - minHeight) of HeightMap()
  /// sampled bilinearly at its first UV; x and z stay; bounds are recomputed, normals are not.
  /// Nothing happens without a mesh or a height map. Throws std::invalid_argument when the mesh
  /// has no UV per vertex.
  void DeformMesh();

 private:
  std::shared_ptr<const engine::gfx::CpuTexture> fillerHeightMap_;
};

}  // namespace Tessarin::Miniva
