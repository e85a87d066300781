#pragma once
// The body of the liquid around a viewer: a closed box of 2R x 2R columns (R = TileRadius)
// that follows the observer over the simulation grid, snapped to whole columns. The mesh holds
// the box layout only (top at height 1, bottom at height 0, four sides, every face turned
// inwards); the underwater shader ("RIVO/Underwater") puts the top at the liquid surface and the
// bottom at the ground from the simulation's variables and the three this component adds:
// "_RivoCameraHeight" (the observer's world height), "_RivoGroundOffset" and
// "_RivoSurfaceOffset". The box never leaves the grid: on a grid of fewer than 2R + 1 columns
// along an axis it spans the whole grid along that axis.
#include <memory>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/types.h"

namespace engine {
class NodeTransform;
class Runtime;
class SceneObject;
}  // namespace engine

namespace RIVO {

class RivoSimulation;

class RivoUnderwater : public engine::ComponentBase<RivoUnderwater> {
 public:
  struct Settings {
    engine::Ref<RivoSimulation> simulation;
    /// Whose position the box follows; null: the camera tagged "MainCamera".
    engine::Ref<engine::SceneObject> observer;
    int tileRadius = 1;
    float groundOffset = 0.1f;
    float surfaceOffset = 0.01f;
  };

  RivoUnderwater() = default;
  /// Copies the configuration; the copy builds its own mesh.
  RivoUnderwater(const RivoUnderwater& other) : ComponentBase(other), settings(other.settings) {}
  ~RivoUnderwater() override;

  void OnFrame() override;
  void OnAfterUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.simulation, settings.observer); }

  RivoSimulation* Simulation() const;
  void SetSimulation(RivoSimulation* simulation);
  engine::SceneObject* Observer() const;
  void SetObserver(engine::SceneObject* observer);
  /// R: the box spans 2R columns in x and z (fewer on a narrower grid). A new value rebuilds
  /// the mesh in the next late update.
  int TileRadius() const { return settings.tileRadius; }
  void SetTileRadius(int value);
  /// World units the bottom sinks under the ground ("_RivoGroundOffset").
  float GroundOffset() const { return settings.groundOffset; }
  void SetGroundOffset(float value) { settings.groundOffset = value; }
  /// World units the top sinks under the surface ("_RivoSurfaceOffset").
  float SurfaceOffset() const { return settings.surfaceOffset; }
  void SetSurfaceOffset(float value) { settings.surfaceOffset = value; }

  engine::gfx::MeshRenderer* CachedMeshRenderer();
  const std::shared_ptr<engine::gfx::Mesh>& GeneratedMesh() const { return generatedMesh; }
  /// The columns the built box spans along x and z.
  engine::IVec2 BuiltTiles() const { return builtTiles; }
  /// Rebuilds the mesh in the next late update.
  void MarkAsDirty() { dirty = true; }

  /// The observer's world position; else the main camera's; else (0, 0, 0).
  engine::Vec3 GetObserverPosition() const;
  /// Refreshes the renderer's variables (also the simulation's OnUpdated handler).
  void HandleUpdated();
  /// Builds the box for the simulation's current grid and shows it.
  void BuildMesh();

  /// Columns the box spans along an axis of count columns: 2R, or count - 1 when the grid is
  /// narrower (at least 1).
  static int TilesAlong(int tileRadius, int count);
  /// Where the box starts along one axis, in the simulation's local units from ColumnMin:
  /// the observer's local coordinate p (relative to ColumnMin) moved so that the box covers the
  /// 2R columns nearest it, kept inside the grid and snapped down to a column.
  static float BoxStart(float p, float separation, int count, int tileRadius);
  /// The layout of a box of tiles.x x tiles.y cells spaced by separation (x, z): top grid at
  /// height 1, bottom grid at 0, then the sides from (0, 0) along +x, from (0, T) along -z,
  /// from (T, 0) along +z and from (T, T) along -x, top and bottom vertex per point; texture
  /// coordinates (0, 0); 32-bit indices; bounds 1000 taller than the vertices.
  static void BuildBox(engine::IVec2 tiles, const engine::Vec3& separation, engine::gfx::Mesh& outMesh);

  /// A material on "RIVO/Underwater" with its defaults (null without a device or shader).
  static std::shared_ptr<engine::gfx::Material> CreateUnderwaterMaterial(const engine::Runtime& runtime);
  /// A new object "Underwater" with a renderer (underwater material, no shadows) and this component.
  static RivoUnderwater& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoUnderwater& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                const engine::Vec3& localScale);

  Settings settings;

 private:
  void Subscribe();
  void Unsubscribe();
  void DestroyMesh();
  void PlaceBox(RivoSimulation& simulation);

  engine::Ref<engine::gfx::MeshRenderer> cachedMeshRenderer;
  bool cachedMeshRendererSet = false;
  std::shared_ptr<engine::gfx::Mesh> generatedMesh;
  engine::IVec2 builtTiles{0, 0};
  engine::gfx::PropertySheet block;
  engine::Ref<RivoSimulation> registeredSimulation;
  engine::ListenerId registeredListener = 0;
  bool dirty = true;
};

}  // namespace RIVO
