/*
 * Renders a simulation's particles as one mesh with a quad for each possible particle. The mesh
 * carries only corner offsets, a particle index and a random turn; the simulation's data reaches
 * the shader through the renderer's overrides. OnFrame keeps a listener on the chosen simulation,
 * while OnAfterUpdate rebuilds the mesh when needed and refreshes the overrides, which the
 * listener also does whenever the simulation reports updated particles.
 */
#include "game/fluid/rivo_particles.h"

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/gfx/scene_render.h"
#include "engine/platform/random.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

// Scratch lists shared by every build, so that a rebuild allocates only when it grows.
struct Scratch {
  std::vector<engine::Vec3> vertices;
  std::vector<engine::Vec2> corners;
  // One entry per vertex, equal for the four corners of a quad: x is the particle index and z its
  // random turn in radians.
  std::vector<engine::Vec4> slots;
  std::vector<std::uint32_t> indices;
};

// The lists keep their old contents and capacity between builds, so UpdateMesh must clear them
// before filling.
Scratch& Lists() {
  static Scratch scratch;
  return scratch;
}

}  // namespace

RivoParticles::~RivoParticles() { StopListening(); }

RivoSimulation* RivoParticles::Simulation() const { return settings.simulation.Get(); }

void RivoParticles::SetSimulation(RivoSimulation* value) {
  settings.simulation = value != nullptr ? value->HandleAs<RivoSimulation>() : engine::Ref<RivoSimulation>();
}

engine::gfx::MeshRenderer* RivoParticles::CachedMeshRenderer() {
  if (!lookedUp) {
    lookedUp = true;
    auto* r = GetComponent<engine::gfx::MeshRenderer>();
    cachedMeshRenderer = r != nullptr ? r->HandleAs<engine::gfx::MeshRenderer>() : engine::Ref<engine::gfx::MeshRenderer>();
  }
  return cachedMeshRenderer.Get();
}

// A listener of 0 means none is registered, which makes repeated calls harmless. If the old
// simulation is gone, only the number is reset.
void RivoParticles::StopListening() {
  if (listener != 0) {
    if (RivoSimulation* old = registeredSimulation.Get()) old->OnUpdatedParticles.RemoveListener(listener);
    listener = 0;
  }
}

void RivoParticles::OnFrame() {
  // Also re-listens after a disable, which stopped listening but kept registeredSimulation.
  if (registeredSimulation.Get() == settings.simulation.Get() && (listener != 0 || !settings.simulation)) return;
  StopListening();
  registeredSimulation = settings.simulation;
  if (RivoSimulation* sim = settings.simulation.Get()) {
    listener = sim->OnUpdatedParticles.AddListener([self = HandleAs<RivoParticles>()] {
      if (RivoParticles* p = self.Get()) p->HandleUpdated();
    });
  }
}

void RivoParticles::OnAfterUpdate() {
  UpdateMesh();
  HandleUpdated();
}

// Drops both references to the mesh, the renderer's as well as its own, so it can be freed. The
// next OnAfterUpdate builds a new one.
void RivoParticles::OnDisable() {
  generatedMesh.reset();
  if (auto* r = CachedMeshRenderer()) r->settings.mesh.reset();
  StopListening();
}

void RivoParticles::UpdateMesh() {
  RivoSimulation* sim = settings.simulation.Get();
  // The quad count is fixed at build time, so a changed particle limit needs a new mesh, as does a
  // dirty flag. Without a simulation the mesh is dropped and not replaced.
  if (generatedMesh && (sim == nullptr || dirty || sim->ParticleLimit() != particleLimit)) generatedMesh.reset();
  if (!generatedMesh && sim != nullptr) {
    particleLimit = sim->ParticleLimit();
    Scratch& s = Lists();
    s.vertices.clear();
    s.corners.clear();
    s.slots.clear();
    s.indices.clear();
    engine::Random& rng = engine::Random::Shared();
    for (int k = 0; k < particleLimit; ++k) {
      const float turn = rng.Value() * 2.0f * engine::math::kPi;
      const engine::Vec4 slot(static_cast<float>(k), 0.0f, turn, 0.0f);
      for (const engine::Vec2 corner : {engine::Vec2(-0.5f, -0.5f), engine::Vec2(0.5f, -0.5f),
                                        engine::Vec2(-0.5f, 0.5f), engine::Vec2(0.5f, 0.5f)}) {
        // All four vertices sit at the origin; only the corner offset and the slot tell them
        // apart.
        s.vertices.emplace_back(0.0f);
        s.corners.push_back(corner);
        s.slots.push_back(slot);
      }
      // Particle 2 owns vertices 8 to 11 and gets the triangles 8, 11, 9 and 11, 8, 10, which
      // share the diagonal from 8 to 11.
      const auto v = static_cast<std::uint32_t>(4 * k);
      for (std::uint32_t i : {v, v + 3, v + 1, v + 3, v, v + 2}) s.indices.push_back(i);
    }
    auto mesh = std::make_shared<engine::gfx::Mesh>();
    mesh->SetName("RivoParticles");
    // 16-bit indices address 65,536 vertices, which four per particle use up at 16,384 particles.
    mesh->SetIndexFormat(engine::gfx::IndexFormat::UInt32);
    mesh->SetVertices(s.vertices);
    mesh->SetUVs(0, s.corners);
    mesh->SetUVs(1, s.slots);
    mesh->SetTriangleIndices(s.indices);
    // Never culled: the quads are placed by the shader, wherever the particles are.
    mesh->SetBounds(engine::Bounds{engine::Vec3(0.0f), engine::Vec3(500.0f)});
    generatedMesh = std::move(mesh);
  }
  dirty = false;
  // Assigned on each call, also when empty, so the renderer does not go on drawing a mesh that was
  // dropped.
  if (auto* r = CachedMeshRenderer()) r->settings.mesh = generatedMesh;
}

void RivoParticles::HandleUpdated() {
  engine::gfx::MeshRenderer* r = CachedMeshRenderer();
  // Starts from the renderer's present overrides, because SetOverrides writes the whole block back
  // and values set elsewhere should survive.
  if (r != nullptr) r->GetOverrides(block);
  block.SetFloat("_RivoDelta", Time().FixedDeltaTime());
  // Before the particles are activated only the time step is written.
  if (RivoSimulation* sim = settings.simulation.Get(); sim != nullptr && sim->ParticlesActivated()) {
    sim->SetRendererVariables(block);
    sim->SetParticleVariables(block);
  }
  if (r != nullptr) r->SetOverrides(block);
}

RivoParticles& RivoParticles::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoParticles& RivoParticles::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                     const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                     const engine::Vec3& localScale) {
  engine::SceneObject& object = VX::Common::VxHelper::CreateSceneObject(runtime, "Particles", layer, parent,
                                                                        localPosition, localRotation, localScale);
  return object.AddComponent<RivoParticles>();
}

}  // namespace RIVO
