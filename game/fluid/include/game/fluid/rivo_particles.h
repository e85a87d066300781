#pragma once
// Draws a simulation's particles: a generated mesh of one quad per particle slot on the mesh
// renderer of its object, whose property block receives the simulation's and particles'
// variables after every frame and every particle step. The material (content) places each quad
// from the particle textures, e.g. "RIVO/Particles_Display".
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/math/types.h"

namespace engine {
class NodeTransform;
class Runtime;
namespace gfx {
class MeshRenderer;
}
}  // namespace engine

namespace RIVO {

class RivoSimulation;

class RivoParticles : public engine::ComponentBase<RivoParticles> {
 public:
  struct Settings {
    engine::Ref<RivoSimulation> simulation;
  };

  RivoParticles() = default;
  /// Copies the simulation reference; the copy builds its own mesh.
  RivoParticles(const RivoParticles& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.simulation); }
  ~RivoParticles() override;

  /// Follows a change of Simulation: listens to the new one's OnUpdatedParticles.
  void OnFrame() override;
  /// UpdateMesh(), then HandleUpdated().
  void OnAfterUpdate() override;
  /// Destroys the mesh at once and stops listening.
  void OnDisable() override;

  RivoSimulation* Simulation() const;
  void SetSimulation(RivoSimulation* value);
  /// The mesh renderer of its own object, looked up once (null: none).
  engine::gfx::MeshRenderer* CachedMeshRenderer();
  /// Rebuild the mesh on the next frame.
  void MarkAsDirty() { dirty = true; }
  /// Rebuilds the mesh when the simulation or its slot count changed or when dirty.
  void UpdateMesh();
  /// "_RivoDelta" and, with particles, the simulation's and particles' variables into the block.
  void HandleUpdated();

  const std::shared_ptr<engine::gfx::Mesh>& GeneratedMesh() const { return generatedMesh; }
  const engine::gfx::PropertySheet& Block() const { return block; }
  /// The slot count the current mesh was built for.
  int ParticleLimit() const { return particleLimit; }

  Settings settings;

  /// A new object "Particles" with a RivoParticles, in the active scene of runtime.
  static RivoParticles& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoParticles& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                               const engine::Vec3& localPosition, const engine::Quat& localRotation,
                               const engine::Vec3& localScale);

 private:
  void StopListening();

  engine::Ref<engine::gfx::MeshRenderer> cachedMeshRenderer;
  bool lookedUp = false;
  int particleLimit = 0;
  std::shared_ptr<engine::gfx::Mesh> generatedMesh;
  engine::gfx::PropertySheet block;
  engine::Ref<RivoSimulation> registeredSimulation;
  engine::ListenerId listener = 0;
  bool dirty = false;
};

}  // namespace RIVO
