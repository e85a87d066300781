/*
 * Holds the mesh that gets sculpted and starts the parts that sculpt it. OnCreate settles the tile
 * count and materials, through LevelGenerator if asked, copies the source mesh and sorts its
 * vertices into tile chunks. A routine begun in OnFirstFrame then waits for a main camera, adds
 * the WorldTextureDisplacement and lets it create the handles. From then on that component
 * computes new vertices from the untouched originals and hands them back through SetWorldData. The
 * mesh collider stays off until SetMeshCollider is called.
 */
#include "game/terrain/terrain_object.h"

#include <stdexcept>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/random.h"
#include "game/terrain/sculpt_input.h"
#include "game/terrain/texture_height_controller.h"
#include "game/terrain/world_texture_displacement.h"

namespace Tessarin::Miniva {

using engine::Log;
using engine::Str;
using engine::Vec3;

// The three output arguments are written only after the checks have passed, so a failed check
// leaves the caller's values as they were.
void LevelGenerator::Generate(int& tileAmount, std::shared_ptr<engine::gfx::Material>& terrainMaterial,
                              std::shared_ptr<engine::gfx::Material>& blurMaterial) {
  const std::vector<TerrainProfile>& options = settings._options;
  if (options.empty()) throw std::out_of_range("LevelGenerator.Generate: _options holds no terrain profile");
  int index = settings._forceSelection;
  // A negative _forceSelection draws a random profile; zero or more picks that index, and an index
  // past the end throws.
  if (index < 0) index = engine::Random::Shared().Range(0, static_cast<int>(options.size()));
  if (index >= static_cast<int>(options.size()))
    throw std::out_of_range(Str("LevelGenerator.Generate: _forceSelection ", index, " is outside the ",
                                options.size(), " profiles"));
  const TerrainProfile& profile = options[static_cast<std::size_t>(index)];
  if (profile.Tiles.empty())
    throw std::out_of_range(Str("LevelGenerator.Generate: profile '", profile.Id, "' lists no tile count"));
  terrainMaterial = profile.Material;
  blurMaterial = profile.Blur;
  tileAmount = profile.Tiles[static_cast<std::size_t>(
      engine::Random::Shared().Range(0, static_cast<int>(profile.Tiles.size())))];
  _generatedProfile = profile.Id;
}

void TerrainObject::OnCreate() {
  engine::Runtime& rt = GetRuntime();
  int tileAmount = settings._tileAmount;
  _material = settings._terrainMaterial;
  _blur = settings._blurMaterial;
  if (settings._generate) {
    if (auto* generator = rt.FindByType<LevelGenerator>(true))
      generator->Generate(tileAmount, _material, _blur);
    else
      Log::Error(Str("TerrainObject '", Object().Name(), "': _generate is on but the scene has no LevelGenerator"));
  }
  // One count serves both directions, so the grid is square, and _tileSizeOS below comes from the
  // x width alone.
  _tilesX = _tilesY = tileAmount;
  const std::shared_ptr<engine::gfx::Mesh>& source = settings._mesh;
  // No _worldMesh is made on this exit, which keeps OnFirstFrame from starting the routine.
  if (!source) {
    Log::Error(Str("TerrainObject '", Object().Name(), "': no source mesh (_mesh)"));
    return;
  }
  const engine::gfx::Mesh* const mesh = source.get();
  _worldUV = mesh->UV2(0);
  _worldVerts = mesh->Vertices();
  _worldVertsOriginal = mesh->Vertices();
  _worldColors = mesh->Colors();
  _worldNormals = mesh->Normals();

  // The source mesh may be shared with others, so sculpting works on a separate mesh.
  _worldMesh = std::make_shared<engine::gfx::Mesh>();
  _worldMesh->SetName(mesh->Name() + " (sculpted)");
  _worldMesh->SetIndexFormat(mesh->GetIndexFormat());
  _worldMesh->SetVertices(mesh->Vertices());
  _worldMesh->SetSubMeshCount(mesh->SubMeshCount());
  for (int s = 0; s < mesh->SubMeshCount(); ++s)
    _worldMesh->SetIndices(mesh->Indices(s), s, mesh->SubMeshTopology(s), false);
  _worldMesh->SetNormals(mesh->Normals());
  _worldMesh->SetTangents(mesh->Tangents());
  _worldMesh->SetUVs(0, std::span<const engine::Vec2>(_worldUV));
  _worldMesh->SetColors(mesh->Colors());
  _worldMesh->SetBounds(mesh->GetBounds());

  _renderer = Object().AddComponent<engine::gfx::MeshRenderer>(_worldMesh, _material).HandleAs<engine::gfx::MeshRenderer>();
  auto& collider = Object().AddComponent<engine::MeshCollider>();
  collider.SetEnabled(false);
  _worldMeshCollider = collider.HandleAs<engine::MeshCollider>();
  auto& body = Object().AddComponent<engine::RigidBody>();
  body.SetKinematic(true);
  body.SetUseGravity(false);

  // Read before the bounds are widened: the chunks and handles are placed by size.y, and the
  // widened size would push them down.
  _worldBounds = _worldMesh->GetBounds();
  _worldSizeOS = _worldBounds.Size();
  _tileSizeOS = _worldSizeOS.x / static_cast<float>(_tilesX);
  _worldVertexAmount = static_cast<int>(_worldUV.size());
  // The mesh's bounds are never recomputed while sculpting; widen them once to everything the
  // sculpting can reach so that the renderer never culls raised or lowered ground.
  engine::Bounds drawBounds = _worldBounds;
  drawBounds.Encapsulate(_worldBounds.Min() - Vec3(0.0f, settings._sculptRange, 0.0f));
  drawBounds.Encapsulate(_worldBounds.Max() + Vec3(0.0f, settings._sculptRange, 0.0f));
  _worldMesh->SetBounds(drawBounds);

  // Indexed by column first, then by row.
  _worldChunks.assign(static_cast<std::size_t>(_tilesX), std::vector<WorldChunk>(static_cast<std::size_t>(_tilesY)));
  SetupChunks();
}

void TerrainObject::SetupChunks() {
  const Vec3 p = Transform().Position();
  const Vec3 size = _worldSizeOS;
  const float tile = _tileSizeOS;
  for (int row = 0; row < _tilesY; ++row) {
    for (int column = 0; column < _tilesX; ++column) {
      WorldChunk& chunk = _worldChunks[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
      chunk = WorldChunk{};
      // Centres count from the lower x and z edges, taking the mesh to be centred on its origin.
      // With size 10 and 5 tiles, tile is 2 and column 0 is centred at p.x - 5 + 1 = p.x - 4. The
      // box is 900 high, so in practice x and z alone decide which vertices belong.
      chunk.ChunkBounds.center = Vec3(p.x - size.x / 2 + tile / 2 + tile * static_cast<float>(column), p.y - size.y / 2,
                                      p.z - size.z / 2 + tile / 2 + tile * static_cast<float>(row));
      chunk.ChunkBounds.extents = Vec3(tile, 900.0f, tile) * 0.5f;
      for (int v = 0; v < _worldVertexAmount && v < static_cast<int>(_worldVerts.size()); ++v)
        if (chunk.ChunkBounds.Contains(Transform().PointToWorld(_worldVerts[static_cast<std::size_t>(v)])))
          chunk.VertexIndexes.push_back(v);
    }
  }
}

void TerrainObject::OnFirstFrame() {
  if (_worldMesh) StartRoutine("_Start", StartRoutineBody());
}

// Each handle looks up the main camera once, in its Setup, so the handles are not created until
// there is one.
engine::Routine TerrainObject::StartRoutineBody() {
  while (FindMainCamera(GetRuntime()) == nullptr) co_await engine::NextFrame();
  auto& displacement = Object().AddComponent<WorldTextureDisplacement>();
  engine::SceneObject* marker = settings._markerObject.Get();
  if (marker == nullptr) {
    Log::Error(Str("TerrainObject '", Object().Name(), "': no handle template (_markerObject)"));
    co_return;
  }
  marker->SetActive(true);
  displacement.Init(*marker, _blur, 1.0f);
  marker->SetActive(false);
  // Set last, so it turns true only once the handles exist and the heights are flat. Without a
  // template it stays false.
  _sculptReady = true;
}

// The three arrays need one entry per mesh vertex. A mismatch is reported and leaves everything as
// it was, because the check comes before the first assignment. Colours and UVs are stored only
// here, while the mesh itself gets the new positions and recomputed normals.
void TerrainObject::SetWorldData(const std::vector<engine::Color>& colors, const std::vector<engine::Vec2>& uv,
                                 const std::vector<engine::Vec3>& vertex) {
  const int count = _worldMesh ? _worldMesh->VertexCount() : 0;
  const auto fits = [count](std::size_t n) { return static_cast<int>(n) == count; };
  if (!ENGINE_CHECK(_worldMesh && fits(vertex.size()) && fits(uv.size()) && fits(colors.size()),
                    "TerrainObject::SetWorldData(): ", vertex.size(), " vertices, ", uv.size(), " UVs and ",
                    colors.size(), " colours for '", Object().Name(), "' whose mesh has ", count, " vertices"))
    return;
  _worldColors = colors;
  _worldUV = uv;
  _worldVerts = vertex;
  _worldMesh->SetVertices(_worldVerts);
  _worldMesh->ComputeNormals();
}

// Gives the collider the shape the mesh has now. SetWorldData does not touch the collider, so
// after further sculpting this must be called again for collisions to match.
void TerrainObject::SetMeshCollider() {
  engine::MeshCollider* collider = _worldMeshCollider.Get();
  if (collider == nullptr || !_worldMesh) return;
  engine::ColliderMesh shape;
  shape.positions = _worldMesh->Vertices();
  shape.indices = _worldMesh->AllIndices();
  shape.uv0 = _worldMesh->UV2(0);
  collider->SetMesh(shape);
  collider->SetEnabled(true);
}

void TerrainObject::SetMeshColliderOff() {
  engine::MeshCollider* collider = _worldMeshCollider.Get();
  if (collider == nullptr) return;
  collider->ClearMesh();
  collider->SetEnabled(false);
}

engine::MeshCollider* TerrainObject::WorldMeshCollider() const { return _worldMeshCollider.Get(); }
engine::gfx::MeshRenderer* TerrainObject::Renderer() const { return _renderer.Get(); }
WorldTextureDisplacement* TerrainObject::Displacement() const { return GetComponent<WorldTextureDisplacement>(); }

}  // namespace Tessarin::Miniva
