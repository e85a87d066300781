#pragma once
// Draws the particles of the ParticleSystem on the same object as camera-facing quads.
//
// The renderer is a MeshRenderer whose mesh the ParticleSystemDriver rebuilds in the render
// phase whenever the particles changed: four vertices per particle at its centre (in the
// node's space), the corner and size in uv0 (x, y corner 0..1, z size), the current colour in
// the vertex colour. The vertex stage of "engine/Particle" turns the corners towards the
// camera, so one mesh serves every camera. Particles are drawn in emission order, unsorted.

#include <memory>

#include "engine/core/component.h"
#include "engine/gfx/device.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/types.h"

namespace engine {

class ParticleSystem;

class ParticleSystemRenderer : public ComponentBase<ParticleSystemRenderer, gfx::MeshRenderer> {
 public:
  ParticleSystemRenderer();
  explicit ParticleSystemRenderer(std::shared_ptr<gfx::Material> material);
  /// Copies the materials and settings; the copy builds its own mesh.
  ParticleSystemRenderer(const ParticleSystemRenderer& other);

  /// The renderer's own copy of its first material, made on the first call (later changes
  /// to it reach this renderer only). Null without a material.
  std::shared_ptr<gfx::Material> Material();

  /// Rebuilds the mesh from system when its particles changed since the last rebuild.
  void Refresh(const ParticleSystem& system);
  /// Particles in the mesh now.
  int QuadCount() const { return quads_; }

 private:
  std::shared_ptr<gfx::Mesh> particleMesh_;
  std::shared_ptr<gfx::Material> instance_;
  std::uint64_t builtVersion_ = 0;
  int quads_ = 0;
  std::vector<Vec3> positions_;
  std::vector<Color> colors_;
  std::vector<Vec4> uvs_;
  std::vector<std::uint32_t> indices_;
};

/// A material of "engine/Particle": alpha-blended soft round dots, "_MainTex" (white unless
/// set) times the vertex colour times "_tint" (linear). Null (with a log line) when the
/// shader cannot be loaded.
std::shared_ptr<gfx::Material> CreateParticleMaterial(gfx::GraphicsDevice& device, const Color& tint = Color::White());

}  // namespace engine
