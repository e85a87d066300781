/*
 * Turns a particle system's live particles into one quad mesh and hands that mesh to the base
 * renderer through settings.mesh. Refresh does the work: it compares the system's version with the
 * last one built, refills the scratch arrays, uploads them and computes padded bounds. The scratch
 * arrays are members so that their capacity carries over from one rebuild to the next. An empty
 * system detaches the mesh, and the next rebuild with particles attaches it again.
 */
#include "engine/particles/particle_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/particles/particle_system.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace engine {

namespace {
constexpr Vec2 kCorners[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
}

ParticleSystemRenderer::ParticleSystemRenderer() : particleMesh_(std::make_shared<gfx::Mesh>()) {
  settings.castShadows = false;
  settings.receiveShadows = false;
  particleMesh_->SetName("Particles");
}

ParticleSystemRenderer::ParticleSystemRenderer(std::shared_ptr<gfx::Material> material) : ParticleSystemRenderer() {
  SetSharedMaterial(std::move(material));
}

ParticleSystemRenderer::ParticleSystemRenderer(const ParticleSystemRenderer& other)
    : ComponentBase(other), particleMesh_(std::make_shared<gfx::Mesh>()) {
  // The copied settings may still point at the other renderer's mesh. builtVersion_ starts at 0
  // and system versions at 1, so the first Refresh builds this renderer's own.
  settings.mesh = nullptr;
  particleMesh_->SetName("Particles");
}

std::shared_ptr<gfx::Material> ParticleSystemRenderer::Material() {
  if (settings.materials.empty() || settings.materials.front() == nullptr) return nullptr;
  // Comparing with instance_ also catches a material assigned after the first call: it is cloned
  // in turn instead of the old clone being returned.
  if (settings.materials.front() != instance_) {
    instance_ = std::make_shared<gfx::Material>(*settings.materials.front());
    settings.materials.front() = instance_;
  }
  return instance_;
}

void ParticleSystemRenderer::Refresh(const ParticleSystem& system) {
  if (system.Version() == builtVersion_) return;
  builtVersion_ = system.Version();
  const std::vector<Particle>& particles = system.Particles();
  quads_ = static_cast<int>(particles.size());
  if (quads_ == 0) {
    settings.mesh = nullptr;  // the render system skips renderers without a mesh
    return;
  }
  const bool world = system.Main().simulationSpace == ParticleSpace::World;
  // World-space particles are brought back into the node's space, because the mesh is stored in
  // that space.
  const Mat4 toNode = Transform().WorldToLocalMatrix();
  positions_.clear();
  colors_.clear();
  uvs_.clear();
  indices_.clear();
  float largest = 0.0f;
  for (const Particle& p : particles) {
    const Vec3 at = world ? Vec3(toNode * Vec4(p.position, 1.0f)) : p.position;
    const Color c = system.CurrentColor(p);
    const auto base = static_cast<std::uint32_t>(positions_.size());
    for (const Vec2& corner : kCorners) {
      positions_.push_back(at);
      colors_.push_back(c);
      uvs_.emplace_back(corner.x, corner.y, p.size, 0.0f);
    }
    // Two triangles share the diagonal from corner 0 to corner 2; the third particle has base 8
    // and gets 8, 9, 10, 8, 10, 11.
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + k);
    largest = std::max(largest, p.size);
  }
  gfx::Mesh& m = *particleMesh_;
  m.Clear();
  // 16383 particles make 65532 vertices and still fit 16-bit indices; one more makes 65536 and
  // switches to 32-bit.
  m.SetIndexFormat(positions_.size() > 65535 ? gfx::IndexFormat::UInt32 : gfx::IndexFormat::UInt16);
  m.SetVertices(positions_);
  m.SetColors(colors_);
  m.SetUVs(0, std::span<const Vec4>(uvs_));
  m.SetIndices(indices_, 0, gfx::Topology::Triangles, false);
  // Quads open up in world units around centres given in node units: pad the box by the
  // largest half size measured in node units.
  const Vec3 scale = Transform().WorldScale();
  // Dividing by the smallest axis scale gives the widest pad: size 1 under scale 0.5 pads by 1
  // node unit. The floor keeps a node flattened to zero scale from dividing by zero.
  const float smallest = std::max(1e-6f, std::min({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}));
  Vec3 lo = positions_.front(), hi = positions_.front();
  for (const Vec3& v : positions_) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  const Vec3 pad(largest * 0.5f / smallest);
  m.SetBounds(Bounds::FromMinMax(lo - pad, hi + pad));
  settings.mesh = particleMesh_;
}

std::shared_ptr<gfx::Material> CreateParticleMaterial(gfx::GraphicsDevice& device, const Color& tint) {
  auto shader = device.LoadShader("engine/Particle");
  if (!shader) {
    Log::Error("CreateParticleMaterial: " + shader.Error());
    return nullptr;
  }
  auto m = std::make_shared<gfx::Material>(shader.Value(), "engine/Particle");
  m->SetColor("_tint", tint);
  return m;
}

}  // namespace engine
