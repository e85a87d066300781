#pragma once
// The liquid's surface: one mesh over the simulation grid (a sheet with a vertex per column,
// optionally closed by four side walls) holding only the layout; the surface shader
// ("RIVO/Surface") places every vertex from the simulation's textures, which this component
// hands to the renderer after every step and every frame.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/types.h"

namespace engine {
class NodeTransform;
class Runtime;
}  // namespace engine

namespace RIVO {

class RivoSimulation;

class RivoSurface : public engine::ComponentBase<RivoSurface> {
 public:
  struct Settings {
    engine::Ref<RivoSimulation> simulation;
    bool edge = true;
  };

  RivoSurface() = default;
  /// Copies the configuration (simulation, edge); the copy builds its own mesh.
  RivoSurface(const RivoSurface& other) : ComponentBase(other), settings(other.settings) {}
  ~RivoSurface() override;

  void OnFrame() override;
  void OnAfterUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.simulation); }

  RivoSimulation* Simulation() const;
  void SetSimulation(RivoSimulation* simulation);
  /// Also build the four side walls (takes effect at the next rebuild).
  bool Edge() const { return settings.edge; }
  void SetEdge(bool value) { settings.edge = value; }
  /// The renderer on the same object that shows the mesh (looked up once).
  engine::gfx::MeshRenderer* CachedMeshRenderer();
  /// The mesh shown, or null while there is none.
  const std::shared_ptr<engine::gfx::Mesh>& GeneratedMesh() const { return generatedMesh; }
  /// Rebuilds the mesh in the next frame.
  void MarkAsDirty() { dirty = true; }

  /// Destroys the mesh on a grid change or when dirty; builds one when there is none.
  void UpdateMesh();
  /// Writes the simulation's textures and variables into the renderer's property block.
  void HandleUpdated();

  /// The layout for count columns (x, z) spaced by separation from min (local units):
  /// sheet vertices row by row, then (with edge) the walls -z, +x, +z, -x, bottom and top
  /// vertex per grid point; 32-bit indices; the y of a vertex is 1 on the surface, 0 at a
  /// wall's foot, and bounds are 1000 taller than the vertices because the shader moves them.
  static void BuildMesh(const engine::IVec3& count, const engine::Vec3& separation, const engine::Vec3& min, bool edge,
                        engine::gfx::Mesh& outMesh);

  /// A material on "RIVO/Surface" with its defaults (null without a device or shader).
  static std::shared_ptr<engine::gfx::Material> CreateSurfaceMaterial();
  /// The same on the device of runtime.
  static std::shared_ptr<engine::gfx::Material> CreateSurfaceMaterial(const engine::Runtime& runtime);
  /// A new object "Surface" with a renderer (surface material, no shadows) and a RivoSurface.
  static RivoSurface& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoSurface& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                             const engine::Vec3& localPosition, const engine::Quat& localRotation,
                             const engine::Vec3& localScale);

  Settings settings;

 private:
  void Subscribe();
  void Unsubscribe();
  void DestroyMesh();

  engine::Ref<engine::gfx::MeshRenderer> cachedMeshRenderer;
  bool cachedMeshRendererSet = false;
  engine::IVec3 pointCount{0};
  engine::Vec3 pointSize{0.0f};
  engine::Vec3 pointMin{0.0f};
  std::shared_ptr<engine::gfx::Mesh> generatedMesh;
  engine::gfx::PropertySheet block;
  engine::Ref<RivoSimulation> registeredSimulation;
  engine::ListenerId registeredListener = 0;
  bool dirty = false;
};

}  // namespace RIVO
