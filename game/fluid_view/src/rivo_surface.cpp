/*
 * Shows a simulation's grid as one mesh: a flat sheet at height 1, with optional walls from 0 to 1
 * around it, drawn with variables the simulation writes into the renderer's overrides. OnFrame
 * moves the update listener when the simulation setting has changed. OnAfterUpdate then builds or
 * replaces the mesh and refreshes the overrides, which the listener also does when the simulation
 * raises OnUpdated. The layout a mesh was built for is kept next to it, and comparing that with
 * the simulation's present layout decides whether to rebuild.
 */
#include "game/fluid_view/rivo_surface.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

// Scratch lists shared by every surface, cleared before each build.
struct Scratch {
  std::vector<engine::Vec3> positions;
  std::vector<engine::Vec3> normals;
  std::vector<engine::Vec4> tangents;
  // x and y are the vertex's place in the grid from 0 to 1, z is 0 on the sheet and 1 on a wall, w
  // is the vertex's raw height.
  std::vector<engine::Vec4> coords;
  std::vector<std::uint32_t> indices;
  void Clear() {
    positions.clear();
    normals.clear();
    tangents.clear();
    coords.clear();
    indices.clear();
  }
};

Scratch& Lists() {
  static Scratch scratch;
  return scratch;
}

// One side of the grid, walked point by point: start and step are (column, row) pairs, so their y
// counts along world-layout z, and alongX picks nx or nz as the number of points.
struct Wall {
  engine::Vec3 normal;
  engine::IVec2 start;
  engine::IVec2 step;
  bool alongX;
};

}  // namespace

RivoSurface::~RivoSurface() = default;

RivoSimulation* RivoSurface::Simulation() const { return settings.simulation.Get(); }

// Changes the setting alone. The listener moves at the next OnFrame, and the mesh is kept if the
// new simulation has the same layout.
void RivoSurface::SetSimulation(RivoSimulation* value) {
  settings.simulation = value != nullptr ? value->HandleAs<RivoSimulation>() : engine::Ref<RivoSimulation>{};
}

engine::gfx::MeshRenderer* RivoSurface::CachedMeshRenderer() {
  if (!cachedMeshRendererSet) {
    // Set before the lookup, so a miss is remembered as well: the renderer has to be on the object
    // before the first call.
    cachedMeshRendererSet = true;
    if (auto* r = GetComponent<engine::gfx::MeshRenderer>()) cachedMeshRenderer = r->HandleAs<engine::gfx::MeshRenderer>();
  }
  return cachedMeshRenderer.Get();
}

void RivoSurface::Subscribe() {
  if (RivoSimulation* sim = registeredSimulation.Get()) {
    const auto self = HandleAs<RivoSurface>();
    // The listener captures a handle instead of this and resolves it on each call, so it does
    // nothing once the handle gives null.
    registeredListener = sim->OnUpdated.AddListener([self] {
      if (RivoSurface* s = self.Get()) s->HandleUpdated();
    });
  }
}

void RivoSurface::Unsubscribe() {
  if (RivoSimulation* sim = registeredSimulation.Get()) sim->OnUpdated.RemoveListener(registeredListener);
  registeredListener = 0;
}

void RivoSurface::OnFrame() {
  if (settings.simulation == registeredSimulation) return;
  // Has to run before registeredSimulation is overwritten, because it removes the listener from
  // the simulation named there.
  Unsubscribe();
  registeredSimulation = settings.simulation;
  Subscribe();
}

void RivoSurface::OnAfterUpdate() {
  UpdateMesh();
  HandleUpdated();
}

void RivoSurface::OnDisable() {
  DestroyMesh();
  Unsubscribe();
}

void RivoSurface::OnDestroy() { Unsubscribe(); }

void RivoSurface::DestroyMesh() {
  generatedMesh.reset();
  if (engine::gfx::MeshRenderer* r = CachedMeshRenderer()) r->settings.mesh.reset();
}

void RivoSurface::UpdateMesh() {
  RivoSimulation* sim = settings.simulation.Get();
  if (generatedMesh) {
    // Exact float comparison works here because the stored values are copies of what the same
    // getters returned. The y parts are left out since BuildMesh does not read them; settings.edge
    // is not compared either, so a new value needs dirty to show.
    const bool stale = sim == nullptr || dirty || sim->ColumnCount().x != pointCount.x ||
                       sim->ColumnCount().z != pointCount.z || sim->ColumnSeparation().x != pointSize.x ||
                       sim->ColumnSeparation().z != pointSize.z || sim->ColumnMin().x != pointMin.x ||
                       sim->ColumnMin().z != pointMin.z;
    // A stale mesh is dropped and, if there is still a simulation, built again further down in the
    // same call, so no frame passes without one.
    if (stale) DestroyMesh();
  }
  if (sim == nullptr) return;
  if (!generatedMesh) {
    pointCount = sim->ColumnCount();
    pointSize = sim->ColumnSeparation();
    pointMin = sim->ColumnMin();
    // A grid below 2 x 2 never activates and has no layout to show.
    if (pointCount.x < 2 || pointCount.z < 2) return;
    generatedMesh = std::make_shared<engine::gfx::Mesh>();
    generatedMesh->SetName("RivoSurface");
    BuildMesh(pointCount, pointSize, pointMin, settings.edge, *generatedMesh);
  }
  dirty = false;
  if (engine::gfx::MeshRenderer* r = CachedMeshRenderer()) r->settings.mesh = generatedMesh;
}

void RivoSurface::HandleUpdated() {
  RivoSimulation* sim = settings.simulation.Get();
  if (sim == nullptr || !sim->Activated()) return;
  engine::gfx::MeshRenderer* r = CachedMeshRenderer();
  if (r == nullptr) return;
  // One property block serves every material slot of our renderers.
  r->GetOverrides(block);
  // Added to the overrides just read from the renderer, so values put there by others are written
  // back with them.
  sim->SetRendererVariables(block);
  r->SetOverrides(block);
}

void RivoSurface::BuildMesh(const engine::IVec3& count, const engine::Vec3& separation, const engine::Vec3& min,
                            bool edge, engine::gfx::Mesh& outMesh) {
  Scratch& s = Lists();
  s.Clear();
  const int nx = count.x;
  const int nz = count.z;
  // The last column gets u = 1: with nx = 5 the steps are 0, 0.25, 0.5, 0.75 and 1. The lower
  // bound of 1 avoids dividing by zero for a single column or row.
  const float lastU = static_cast<float>(std::max(nx - 1, 1));
  const float lastV = static_cast<float>(std::max(nz - 1, 1));
  auto at = [&](int c, int r, float y) {
    return engine::Vec3(min.x + separation.x * static_cast<float>(c), y, min.z + separation.z * static_cast<float>(r));
  };

  for (int r = 0; r < nz; ++r) {
    for (int c = 0; c < nx; ++c) {
      s.positions.push_back(at(c, r, 1.0f));
      s.coords.emplace_back(static_cast<float>(c) / lastU, static_cast<float>(r) / lastV, 0.0f, 1.0f);
      s.normals.emplace_back(0.0f, 1.0f, 0.0f);
      s.tangents.emplace_back(1.0f, 0.0f, 0.0f, 1.0f);
    }
  }
  for (int r = 0; r + 1 < nz; ++r) {
    for (int c = 0; c + 1 < nx; ++c) {
      const auto a = static_cast<std::uint32_t>(r * nx + c);
      const std::uint32_t b = a + 1;
      const auto d = static_cast<std::uint32_t>((r + 1) * nx + c);
      const std::uint32_t e = d + 1;
      // Both triangles wind so that their normal points up. With nx = 3 the first cell has a = 0,
      // b = 1, d = 3, e = 4 and gives 0, 4, 1 and 4, 0, 3.
      s.indices.insert(s.indices.end(), {a, e, b, e, a, d});
    }
  }

  if (edge) {
    // The four sides run round the grid in one direction, each starting at the corner where the
    // one before ended. That keeps every wall facing outwards with the same index order; reversing
    // a step would turn its wall inside out.
    const Wall walls[4] = {
        {{0, 0, -1}, {0, 0}, {1, 0}, true},
        {{1, 0, 0}, {nx - 1, 0}, {0, 1}, false},
        {{0, 0, 1}, {nx - 1, nz - 1}, {-1, 0}, true},
        {{-1, 0, 0}, {0, nz - 1}, {0, -1}, false},
    };
    const engine::Vec3 up(0.0f, 1.0f, 0.0f);
    for (const Wall& w : walls) {
      const int points = w.alongX ? nx : nz;
      // Points along the wall's step: normal (0, 0, -1) crossed with up gives (1, 0, 0), the
      // direction the first wall is walked in.
      const engine::Vec3 t = glm::cross(w.normal, up);
      auto s0 = static_cast<std::uint32_t>(s.positions.size());
      engine::IVec2 p = w.start;
      for (int k = 0; k < points; ++k, p += w.step) {
        const float u = static_cast<float>(p.x) / lastU;
        const float v = static_cast<float>(p.y) / lastV;
        // Bottom first, then top; the index order below relies on it. Walls get vertices of their
        // own because their normals differ from the sheet's.
        for (float y : {0.0f, 1.0f}) {
          s.positions.push_back(at(p.x, p.y, y));
          s.coords.emplace_back(u, v, 1.0f, y);
          s.normals.push_back(w.normal);
          s.tangents.emplace_back(t, 1.0f);
        }
      }
      for (int k = 0; k + 1 < points; ++k, s0 += 2) s.indices.insert(s.indices.end(), {s0, s0 + 1, s0 + 3, s0 + 3, s0 + 2, s0});
    }
  }

  outMesh.Clear();
  // 16-bit indices reach 65536 vertices, which a 256 x 256 sheet uses up by itself; its walls add
  // another 2048.
  outMesh.SetIndexFormat(engine::gfx::IndexFormat::UInt32);
  outMesh.SetVertices(s.positions);
  outMesh.SetUVs(0, std::span<const engine::Vec4>(s.coords));
  outMesh.SetNormals(s.normals);
  outMesh.SetTangents(s.tangents);
  outMesh.SetSubMeshCount(1);
  outMesh.SetTriangleIndices(s.indices, 0);
  outMesh.ComputeBounds();
  engine::Bounds b = outMesh.GetBounds();
  // The raw heights say nothing about where the fluid is drawn. Without walls every vertex lies at
  // 1 and the y extent is 0, so it is widened to keep the mesh from being culled by its flat
  // layout.
  b.extents.y += 500.0f;
  outMesh.SetBounds(b);
}

std::shared_ptr<engine::gfx::Material> RivoSurface::CreateSurfaceMaterial() {
  const engine::Runtime* runtime = engine::Runtime::Current();
  return runtime != nullptr ? CreateSurfaceMaterial(*runtime) : nullptr;
}

// Gives null without a graphics device or when the shader fails to load; Create then still returns
// a surface, with no material set on its renderer.
std::shared_ptr<engine::gfx::Material> RivoSurface::CreateSurfaceMaterial(const engine::Runtime& runtime) {
  engine::gfx::GraphicsDevice* device = VX::Common::VxHelper::Device(runtime);
  if (device == nullptr) return nullptr;
  auto shader = device->LoadShader("RIVO/Surface");
  if (!shader) {
    engine::Log::Error("RIVO: RivoSurface: shader \"RIVO/Surface\": " + shader.Error());
    return nullptr;
  }
  auto material = VX::Common::VxHelper::CreateTempMaterial("Surface", shader.Value());
  material->SetFloat("_SurfaceAbsorption", 2.2f);
  material->SetFloat("_SurfaceClarity", 0.28f);
  material->SetFloat("_SurfaceOpacity", 3.5f);
  material->SetFloat("_SurfaceRimDepth", 0.02f);
  material->SetFloat("_SurfaceRimWidth", 0.12f);
  material->SetFloat("_SurfaceDryDepth", 0.002f);
  material->SetFloat("_SurfaceDryDrop", 0.05f);
  material->SetFloat("_SurfaceRipple", 0.2f);
  material->SetColor("_SurfaceDeepColor", engine::Color(0.0f, 0.10f, 0.16f, 1.0f));
  material->SetColor("_SurfaceFoamColor", engine::Color(0.95f, 0.98f, 1.0f, 1.0f));
  return material;
}

RivoSurface& RivoSurface::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoSurface& RivoSurface::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                 const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                 const engine::Vec3& localScale) {
  engine::SceneObject& object = VX::Common::VxHelper::CreateSceneObject(runtime, "Surface", layer, parent,
                                                                        localPosition, localRotation, localScale);
  // Added before RivoSurface, whose renderer lookup happens once.
  auto& renderer = object.AddComponent<engine::gfx::MeshRenderer>();
  if (auto material = CreateSurfaceMaterial(runtime)) renderer.SetSharedMaterial(material);
  // The shadow and depth passes draw the raw layout, whose heights are only 0 and 1.
  renderer.settings.castShadows = false;
  return object.AddComponent<RivoSurface>();
}

}  // namespace RIVO
