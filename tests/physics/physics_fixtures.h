#pragma once
// Small scenes shared by the physics tests: meshes and a runtime with its world.
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/testkit/fixture.h"

namespace physics_test {

using namespace engine;

/// The square [-1, 1]^2 in the xz plane at y = 0 with uv = ((x + 1) / 2, (z + 1) / 2);
/// triangle 0 holds the corner (-1, 1), triangle 1 the corner (1, -1).
inline ColliderMesh Quad() {
  ColliderMesh m;
  m.positions = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  m.uv0 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m.indices = {0, 3, 2, 0, 2, 1};
  return m;
}

/// An n x n grid of cells of `cell` units centred on the origin, heights h(x, z).
template <class Height>
ColliderMesh Grid(int n, float cell, Height h) {
  ColliderMesh m;
  const float half = n * cell * 0.5f;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float x = i * cell - half, z = j * cell - half;
      m.positions.push_back({x, h(x, z), z});
      m.uv0.push_back({static_cast<float>(i) / n, static_cast<float>(j) / n});
    }
  auto at = [n](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m.indices.insert(m.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
  return m;
}

/// The name of the hit collider's scene object, or "<none>".
inline std::string NameOf(const RayHit& h) {
  const Collider* c = h.collider.Get();
  return c != nullptr ? c->Object().Name() : "<none>";
}
inline std::string NameOf(const std::optional<RayHit>& h) { return h ? NameOf(*h) : "<no hit>"; }

/// A stepped runtime with its physics world.
struct PhysicsScene {
  testkit::EngineFixture fixture{{.frameTime = 0.02f}};
  Runtime& rt = fixture.Rt();
  PhysicsWorld& world = PhysicsWorld::Of(rt);

  SceneObject& Object(const char* name, const Vec3& position = Vec3{0.0f}, int layer = 0) {
    SceneObject& o = rt.CreateObject(name);
    o.Transform().SetPosition(position);
    o.SetLayer(layer);
    return o;
  }
};

}  // namespace physics_test
