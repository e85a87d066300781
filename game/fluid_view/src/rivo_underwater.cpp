/*
 * Draws a box, seen from inside, that follows an observer across a simulation's grid in whole
 * columns. After each update the node is moved to the column-aligned spot around the observer, the
 * renderer's overrides are refreshed, and the mesh is rebuilt if the size in tiles has changed or
 * a rebuild is due. The mesh holds offsets from the box's own corner, so following the observer
 * moves the node and leaves the vertices alone. Box size and box position are computed separately,
 * but from the same tile radius and column count, and have to agree for the box to stay on the
 * grid.
 */
#include "game/fluid_view/rivo_underwater.h"

#include <algorithm>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

// Scratch lists shared by every box, cleared before each build.
struct Scratch {
  std::vector<engine::Vec3> positions;
  std::vector<engine::Vec2> coords;
  std::vector<std::uint32_t> indices;
  void Clear() {
    positions.clear();
    coords.clear();
    indices.clear();
  }
};

// Clearing a vector keeps its capacity, so building a box of the same size again needs no new
// memory for the lists. Two builds must not overlap, as they would fill the same lists.
Scratch& Lists() {
  static Scratch scratch;
  return scratch;
}

// One grid of (tiles.x + 1) x (tiles.y + 1) vertices at height y; rows along z.
void BuildGrid(Scratch& s, engine::IVec2 tiles, const engine::Vec3& size, float y, bool top) {
  // Indices count from the vertices already in the list. For 2 x 1 tiles the top takes 0 to 5, so
  // the bottom starts at 6.
  const auto base = static_cast<std::uint32_t>(s.positions.size());
  const int vx = tiles.x + 1;
  for (int i = 0; i <= tiles.y; ++i) {
    for (int j = 0; j <= tiles.x; ++j) {
      s.positions.emplace_back(size.x * static_cast<float>(j), y, size.z * static_cast<float>(i));
      s.coords.emplace_back(0.0f, 0.0f);
    }
  }
  for (int i = 0; i < tiles.y; ++i) {
    for (int j = 0; j < tiles.x; ++j) {
      // a and b are neighbours along x, c and d the same pair one row further along z. With 2 x 1
      // tiles and base 0 the first tile has a = 0, b = 1, c = 3, d = 4.
      const std::uint32_t a = base + static_cast<std::uint32_t>(i * vx + j);
      const std::uint32_t b = a + 1;
      const std::uint32_t c = a + static_cast<std::uint32_t>(vx);
      const std::uint32_t d = c + 1;
      // The top is seen from below, the bottom from above: the box is drawn from inside.
      if (top) {
        s.indices.insert(s.indices.end(), {a, b, d, d, c, a});
      } else {
        s.indices.insert(s.indices.end(), {a, d, b, d, a, c});
      }
    }
  }
}

// One side: points + 1 grid points from (x, z) by (stepX, stepZ), top then bottom vertex each.
void BuildEdge(Scratch& s, int x, int z, int stepX, int stepZ, int segments, const engine::Vec3& size) {
  auto s0 = static_cast<std::uint32_t>(s.positions.size());
  for (int k = 0; k <= segments; ++k, x += stepX, z += stepZ) {
    for (float y : {1.0f, 0.0f}) {
      s.positions.emplace_back(size.x * static_cast<float>(x), y, size.z * static_cast<float>(z));
      s.coords.emplace_back(0.0f, 0.0f);
    }
  }
  // With the top vertex first, this order faces a side to the left of its walking direction seen
  // from above, or to the right, depending on the axes; what counts is that the starts and steps
  // in BuildBox make all four face inwards.
  for (int k = 0; k < segments; ++k, s0 += 2) s.indices.insert(s.indices.end(), {s0, s0 + 1, s0 + 3, s0 + 3, s0 + 2, s0});
}

}  // namespace

RivoUnderwater::~RivoUnderwater() = default;

RivoSimulation* RivoUnderwater::Simulation() const { return settings.simulation.Get(); }

void RivoUnderwater::SetSimulation(RivoSimulation* value) {
  settings.simulation = value != nullptr ? value->HandleAs<RivoSimulation>() : engine::Ref<RivoSimulation>{};
}

engine::SceneObject* RivoUnderwater::Observer() const { return settings.observer.Get(); }

void RivoUnderwater::SetObserver(engine::SceneObject* value) {
  settings.observer = value != nullptr ? value->Handle() : engine::Ref<engine::SceneObject>{};
}

void RivoUnderwater::SetTileRadius(int value) {
  // The mesh is not touched here; the next OnAfterUpdate sees the flag and rebuilds. Setting the
  // same value again costs nothing.
  if (value != settings.tileRadius) dirty = true;
  settings.tileRadius = value;
}

engine::gfx::MeshRenderer* RivoUnderwater::CachedMeshRenderer() {
  if (!cachedMeshRendererSet) {
    cachedMeshRendererSet = true;
    if (auto* r = GetComponent<engine::gfx::MeshRenderer>()) cachedMeshRenderer = r->HandleAs<engine::gfx::MeshRenderer>();
  }
  return cachedMeshRenderer.Get();
}

// Takes the observer that was set, else the object tagged MainCamera if it has an enabled camera,
// else the world origin.
engine::Vec3 RivoUnderwater::GetObserverPosition() const {
  if (const engine::SceneObject* o = settings.observer.Get()) return o->Transform().Position();
  if (const engine::SceneObject* tagged = GetRuntime().FindByTag("MainCamera")) {
    if (const auto* camera = tagged->GetComponent<engine::gfx::Camera>(); camera != nullptr && camera->Enabled())
      return tagged->Transform().Position();
  }
  return engine::Vec3(0.0f);
}

void RivoUnderwater::Subscribe() {
  if (RivoSimulation* sim = registeredSimulation.Get()) {
    const auto self = HandleAs<RivoUnderwater>();
    registeredListener = sim->OnUpdated.AddListener([self] {
      if (RivoUnderwater* u = self.Get()) u->HandleUpdated();
    });
  }
}

void RivoUnderwater::Unsubscribe() {
  if (RivoSimulation* sim = registeredSimulation.Get()) sim->OnUpdated.RemoveListener(registeredListener);
  registeredListener = 0;
}

void RivoUnderwater::OnFrame() {
  if (settings.simulation == registeredSimulation) return;
  // Takes the listener off the old simulation, so it has to come before the handle is replaced.
  Unsubscribe();
  registeredSimulation = settings.simulation;
  Subscribe();
}

void RivoUnderwater::OnAfterUpdate() {
  RivoSimulation* sim = settings.simulation.Get();
  if (sim == nullptr) return;
  // Done on every update and not just on simulation events, because the observer moves
  // independently of the simulation.
  PlaceBox(*sim);
  HandleUpdated();
  const engine::IVec3 n = sim->ColumnCount();
  const engine::IVec2 tiles(TilesAlong(settings.tileRadius, n.x), TilesAlong(settings.tileRadius, n.z));
  // A grid that grew or shrank under the box's size needs another box (it never leaves the grid).
  if (dirty || (generatedMesh && tiles != builtTiles)) BuildMesh();
}

void RivoUnderwater::OnDisable() {
  DestroyMesh();
  Unsubscribe();
  // The mesh is gone: enabled again, the box is built anew for the size set meanwhile.
  dirty = true;
}

void RivoUnderwater::OnDestroy() { Unsubscribe(); }

void RivoUnderwater::DestroyMesh() {
  generatedMesh.reset();
  // Matches no real box, since TilesAlong gives at least 1.
  builtTiles = engine::IVec2(0, 0);
  if (engine::gfx::MeshRenderer* r = CachedMeshRenderer()) r->settings.mesh.reset();
}

int RivoUnderwater::TilesAlong(int tileRadius, int count) {
  // Twice the radius, cut to the tiles the grid has. Radius 4 gives 8 tiles on 41 columns but 5 on
  // 6 columns; radius 0, or a single column, still gives 1.
  return std::max(1, std::min(2 * std::max(tileRadius, 0), count - 1));
}

// p is the observer's distance from the first column, and the result is the box's start measured
// the same way. With separation 0.5, 41 columns and radius 4, p = 7.3 is within 2 to 18, becomes
// 5.55 after the shift and 5.5 after the cut to a column. The box then spans 5.5 to 9.5, with the
// observer near its middle.
float RivoUnderwater::BoxStart(float p, float separation, int count, int tileRadius) {
  const float s = separation;
  const auto r = static_cast<float>(tileRadius);
  const float lo = s * r;
  const float hi = s * static_cast<float>(count - 1) - s * r;
  // A grid narrower than the box: the box starts at the first column and is cut at the last.
  if (!(hi >= lo)) return 0.0f;
  float a = std::clamp(p, lo, hi);
  // Shifting by half a column less than the radius makes the cut below round to the nearest
  // column. The clamp leaves at least half a separation here, so the remainder is taken of a
  // positive number. At the upper limit of 18 in the example the start is 16, and the box ends at
  // 20, the last column.
  a -= s * (r - 0.5f);
  a -= VX::Common::VxHelper::Mod(a, s);
  return a;
}

void RivoUnderwater::PlaceBox(RivoSimulation& simulation) {
  const engine::NodeTransform& simNode = simulation.Transform();
  // Worked out in the simulation's local space, where columns lie along x and z, and turned back
  // into world space at the end. Taking min off and adding it again lets BoxStart count from the
  // first column.
  const engine::Vec3 p = simNode.PointToLocal(GetObserverPosition());
  const engine::Vec3 min = simulation.ColumnMin();
  const engine::Vec3 s = simulation.ColumnSeparation();
  const engine::IVec3 n = simulation.ColumnCount();
  const float x = BoxStart(p.x - min.x, s.x, n.x, settings.tileRadius);
  const float z = BoxStart(p.z - min.z, s.z, n.z, settings.tileRadius);
  Transform().SetPosition(simNode.PointToWorld(engine::Vec3(x + min.x, min.y, z + min.z)));
}

void RivoUnderwater::HandleUpdated() {
  engine::gfx::MeshRenderer* r = CachedMeshRenderer();
  if (r == nullptr) return;
  r->GetOverrides(block);
  RivoSimulation* sim = settings.simulation.Get();
  // Simulation variables need an activated simulation; the camera height and the offsets below are
  // written either way.
  if (sim != nullptr && sim->Activated()) sim->SetRendererVariables(block);
  block.SetFloat("_RivoCameraHeight", GetObserverPosition().y);
  block.SetFloat("_RivoGroundOffset", settings.groundOffset);
  block.SetFloat("_RivoSurfaceOffset", settings.surfaceOffset);
  r->SetOverrides(block);
}

void RivoUnderwater::BuildMesh() {
  RivoSimulation* sim = settings.simulation.Get();
  if (sim == nullptr) return;
  const engine::IVec3 n = sim->ColumnCount();
  // A grid below 2 x 2 never activates and has no column to stand on.
  if (n.x < 2 || n.z < 2) return;
  if (!generatedMesh) {
    generatedMesh = std::make_shared<engine::gfx::Mesh>();
    generatedMesh->SetName("RivoUnderwater");
  }
  // Remembered so that OnAfterUpdate can tell when the grid asks for another size.
  builtTiles = engine::IVec2(TilesAlong(settings.tileRadius, n.x), TilesAlong(settings.tileRadius, n.z));
  BuildBox(builtTiles, sim->ColumnSeparation(), *generatedMesh);
  if (engine::gfx::MeshRenderer* r = CachedMeshRenderer()) r->settings.mesh = generatedMesh;
  // Cleared last: the early returns above leave it set, so a box that could not be built yet is
  // tried again on the next update.
  dirty = false;
}

void RivoUnderwater::BuildBox(engine::IVec2 tiles, const engine::Vec3& separation, engine::gfx::Mesh& outMesh) {
  Scratch& s = Lists();
  s.Clear();
  // The two grids and four sides share no vertices. With 20 x 20 tiles that is 2 * 441 for the
  // grids and 4 * 42 for the sides, 1050 in all.
  BuildGrid(s, tiles, separation, 1.0f, true);
  BuildGrid(s, tiles, separation, 0.0f, false);
  // Start and step of each side are chosen so that it faces inwards; swapping a start with its far
  // end and turning the step round would make that side face out.
  BuildEdge(s, 0, 0, 1, 0, tiles.x, separation);
  BuildEdge(s, 0, tiles.y, 0, -1, tiles.y, separation);
  BuildEdge(s, tiles.x, 0, 0, 1, tiles.y, separation);
  BuildEdge(s, tiles.x, tiles.y, -1, 0, tiles.x, separation);

  outMesh.Clear();
  outMesh.SetIndexFormat(engine::gfx::IndexFormat::UInt32);
  outMesh.SetVertices(s.positions);
  outMesh.SetUVs(0, std::span<const engine::Vec2>(s.coords));
  outMesh.SetSubMeshCount(1);
  outMesh.SetTriangleIndices(s.indices, 0);
  outMesh.ComputeBounds();
  engine::Bounds b = outMesh.GetBounds();
  // The raw box is 1 high whatever the fluid's level, so its bounds are made much taller to keep
  // it from being culled by that height.
  b.extents.y += 500.0f;
  outMesh.SetBounds(b);
}

// Null without a device or when the shader does not load, with an error logged in the second case.
// Create then leaves the renderer without a material.
std::shared_ptr<engine::gfx::Material> RivoUnderwater::CreateUnderwaterMaterial(const engine::Runtime& runtime) {
  engine::gfx::GraphicsDevice* device = VX::Common::VxHelper::Device(runtime);
  if (device == nullptr) return nullptr;
  auto shader = device->LoadShader("RIVO/Underwater");
  if (!shader) {
    engine::Log::Error("RIVO: RivoUnderwater: shader \"RIVO/Underwater\": " + shader.Error());
    return nullptr;
  }
  auto material = VX::Common::VxHelper::CreateTempMaterial("Underwater", shader.Value());
  material->SetFloat("_UnderwaterAbsorption", 2.2f);
  material->SetFloat("_UnderwaterDryDepth", 0.002f);
  material->SetFloat("_UnderwaterEdgeOffset", 0.0f);
  material->SetColor("_UnderwaterDeepColor", engine::Color(0.01f, 0.09f, 0.13f, 1.0f));
  return material;
}

RivoUnderwater& RivoUnderwater::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoUnderwater& RivoUnderwater::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                       const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                       const engine::Vec3& localScale) {
  engine::SceneObject& object = VX::Common::VxHelper::CreateSceneObject(runtime, "Underwater", layer, parent,
                                                                        localPosition, localRotation, localScale);
  // Has to be there before the first CachedMeshRenderer call, which looks once and keeps a miss.
  auto& renderer = object.AddComponent<engine::gfx::MeshRenderer>();
  if (auto material = CreateUnderwaterMaterial(runtime)) renderer.SetSharedMaterial(material);
  // The shadow and depth passes would draw the raw layout, whose heights are only 0 and 1.
  renderer.settings.castShadows = false;
  return object.AddComponent<RivoUnderwater>();
}

}  // namespace RIVO
