#pragma once
// The tray's ground: a copy of a configured source mesh, displaced by the sculpted tile
// heights, a grid of tile records, and the mesh collider that the later stages query.
// LevelGenerator picks the tile count and materials of a level from terrain profiles.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/math/bounds.h"
#include "game/terrain/world_chunk.h"

namespace engine {
class MeshCollider;
namespace gfx {
class MeshRenderer;
}
}  // namespace engine

namespace Tessarin::Miniva {

class WorldTextureDisplacement;

/// One look of the tray: a label, the terrain and blur materials and the tile counts allowed.
struct TerrainProfile {
  std::string Id;
  std::shared_ptr<engine::gfx::Material> Material;
  std::shared_ptr<engine::gfx::Material> Blur;
  std::vector<int> Tiles;
};

/// Chooses a terrain profile for the level.
class LevelGenerator : public engine::ComponentBase<LevelGenerator> {
 public:
  struct Settings {
    /// A profile index to use; negative picks one at random.
    int _forceSelection = -1;
    std::vector<TerrainProfile> _options;
  };

  LevelGenerator() = default;
  LevelGenerator(const LevelGenerator& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;

  /// The profile (forced, else uniform from engine::Random::Shared()) and one of its tile
  /// counts, uniformly. Throws std::out_of_range when there is no profile, the forced index
  /// is outside the list or the chosen profile has no tile count.
  void Generate(int& tileAmount, std::shared_ptr<engine::gfx::Material>& terrainMaterial,
                std::shared_ptr<engine::gfx::Material>& blurMaterial);
  /// The Id of the profile the last Generate chose (empty before), which a saved piece keeps.
  const std::string& GeneratedProfile() const { return _generatedProfile; }

 private:
  std::string _generatedProfile;
};

class TerrainObject : public engine::ComponentBase<TerrainObject> {
 public:
  /// Set by the scene builder before the scene loads.
  struct Settings {
    /// Source mesh: vertices, triangles, normals, UV set 0 over the height texture, colour red
    /// as pin. Shared by copies (never changed).
    std::shared_ptr<engine::gfx::Mesh> _mesh;
    /// Handle template, kept inactive under the handles' parent.
    engine::Ref<engine::SceneObject> _markerObject;
    /// When true the scene's LevelGenerator supplies the tile count and materials at creation.
    bool _generate = false;
    int _tileAmount = 3;
    std::shared_ptr<engine::gfx::Material> _terrainMaterial;
    std::shared_ptr<engine::gfx::Material> _blurMaterial;
    /// Reports a named tutorial action (the handles report "MovedController"); may be empty.
    /// Copied as it is: it must not capture anything of the terrain's own tree.
    std::function<void(const std::string&)> _completeAction;
    /// Vertical range the sculpting can reach, in object units around the rest surface; the
    /// renderer's bounds are widened by it after set-up so the sculpted ground is never culled.
    float _sculptRange = 1.0f;
  };

  TerrainObject() = default;
  TerrainObject(const TerrainObject& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._markerObject); }

  /// Takes the tile count and materials (from the LevelGenerator with _generate) and builds the
  /// sculptable mesh, its renderer, collider and tile records.
  void OnCreate() override;
  void OnFirstFrame() override;

  int GetTilesX() const { return _tilesX; }
  int GetTilesY() const { return _tilesY; }
  engine::Vec3 GetWorldSizeOS() const { return _worldSizeOS; }
  float GetTileSizeOS() const { return _tileSizeOS; }
  WorldChunkGrid& GetWorldChunks() { return _worldChunks; }
  const WorldChunkGrid& GetWorldChunks() const { return _worldChunks; }
  void SetWorldChunks(WorldChunkGrid chunks) { _worldChunks = std::move(chunks); }
  int GetWorldVertexAmount() const { return _worldVertexAmount; }
  const std::vector<engine::Vec2>& GetWorldUV() const { return _worldUV; }
  const std::vector<engine::Color>& GetWorldColors() const { return _worldColors; }
  const std::vector<engine::Vec3>& GetWorldVertex() const { return _worldVerts; }
  const std::vector<engine::Vec3>& GetWorldOriginalVertex() const { return _worldVertsOriginal; }
  const engine::Bounds& GetWorldBounds() const { return _worldBounds; }

  /// Stores the three lists, writes vertex into the terrain's mesh and recomputes its normals
  /// (bounds unchanged). Sizes must match the mesh's vertex count (else refused, ENGINE_CHECK).
  void SetWorldData(const std::vector<engine::Color>& colors, const std::vector<engine::Vec2>& uv,
                    const std::vector<engine::Vec3>& vertex);
  /// The collider takes the mesh as sculpted now and is enabled; queries see it at once.
  void SetMeshCollider();
  /// The collider's mesh is cleared and the collider disabled.
  void SetMeshColliderOff();

  /// The terrain's own mesh (null before creation).
  const std::shared_ptr<engine::gfx::Mesh>& WorldMesh() const { return _worldMesh; }
  engine::MeshCollider* WorldMeshCollider() const;
  engine::gfx::MeshRenderer* Renderer() const;
  /// The sculpting component, once the start routine has added it (else null).
  WorldTextureDisplacement* Displacement() const;
  /// True once the start routine has run Init.
  bool IsSculptReady() const { return _sculptReady; }

 private:
  engine::Routine StartRoutineBody();
  void SetupChunks();

  // The materials in use, from the settings or the generator.
  std::shared_ptr<engine::gfx::Material> _material;
  std::shared_ptr<engine::gfx::Material> _blur;
  std::shared_ptr<engine::gfx::Mesh> _worldMesh;
  engine::Ref<engine::MeshCollider> _worldMeshCollider;
  engine::Ref<engine::gfx::MeshRenderer> _renderer;
  std::vector<engine::Vec3> _worldVerts;
  std::vector<engine::Vec3> _worldVertsOriginal;
  std::vector<engine::Vec3> _worldNormals;
  std::vector<engine::Vec2> _worldUV;
  std::vector<engine::Color> _worldColors;
  engine::Bounds _worldBounds;
  engine::Vec3 _worldSizeOS{0.0f};
  float _tileSizeOS = 0.0f;
  int _tilesX = 3;
  int _tilesY = 3;
  int _worldVertexAmount = 0;
  WorldChunkGrid _worldChunks;
  bool _sculptReady = false;
};

}  // namespace Tessarin::Miniva
