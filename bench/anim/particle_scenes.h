#pragma once
// Scenes shared by the particle benchmarks: a fountain that keeps a given number of particles
// alive, falling under gravity with a colour gradient, optionally bouncing off a box and a
// 64x64 mesh floor.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/particles/particle_system.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace bench {

constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr float kLifetimeSeconds = 2.0f;

/// A 64x64-cell grid, 32 units square, centred under the origin, with gentle waves.
inline engine::ColliderMesh WavyFloor() {
  constexpr int kCells = 64;
  constexpr float kExtent = 32.0f;
  engine::ColliderMesh mesh;
  for (int z = 0; z <= kCells; ++z)
    for (int x = 0; x <= kCells; ++x) {
      const float px = (static_cast<float>(x) / kCells - 0.5f) * kExtent;
      const float pz = (static_cast<float>(z) / kCells - 0.5f) * kExtent;
      mesh.positions.emplace_back(px, 0.3f * std::sin(px) * std::cos(pz) - 0.5f, pz);
    }
  for (int z = 0; z < kCells; ++z)
    for (int x = 0; x < kCells; ++x) {
      const auto a = static_cast<std::uint32_t>(z * (kCells + 1) + x);
      const auto b = a + 1, c = a + kCells + 1, d = c + 1;
      for (std::uint32_t i : {a, c, b, b, c, d}) mesh.indices.push_back(i);
    }
  return mesh;
}

/// A world-space fountain emitting upwards at a rate that keeps `count` particles alive,
/// capped at `count`, and run for more than one lifetime so that the cap is reached. With
/// `collide`, a floor mesh and a box beside the jet are added and collisions are on.
inline engine::ParticleSystem& BuildFountain(engine::Runtime& rt, int count, bool collide) {
  using namespace engine;
  ParticleSystemDesc d;
  d.main.simulationSpace = ParticleSpace::World;
  d.main.startLifetime = FloatRange::Constant(kLifetimeSeconds);
  d.main.startSpeed = {5.0f, 7.0f};
  d.main.startSize = {0.05f, 0.15f};
  d.main.gravityModifier = 1.0f;
  d.main.maxParticles = count;
  d.main.autoRandomSeed = false;
  d.main.randomSeed = 7;
  d.emission.rateOverTime = 1.2f * static_cast<float>(count) / kLifetimeSeconds;
  d.shape.angle = 30.0f;
  d.shape.radius = 0.2f;
  d.colorOverLifetime.keys = {{0.0f, Color(1, 1, 1, 1)}, {0.5f, Color(1, 0.6f, 0.2f, 0.8f)}, {1.0f, Color(0.2f, 0.2f, 1, 0)}};
  d.collision.enabled = collide;
  d.collision.bounce = 0.5f;
  d.collision.dampen = 0.1f;
  d.collision.sendCollisionMessages = false;

  if (collide) {
    SceneObject& floor = rt.CreateObject("Floor");
    floor.AddComponent<MeshCollider>().SetMesh(WavyFloor());
    SceneObject& box = rt.CreateObject("Box");
    box.Transform().SetPosition(Vec3(1.5f, 1.0f, 0.0f));
    box.AddComponent<BoxCollider>(Vec3(1.0f, 2.0f, 4.0f));
  }
  SceneObject& o = rt.CreateObject("Fountain");
  // The cone emits along the node's +z; turn it to point up.
  o.Transform().SetRotation(glm::angleAxis(glm::radians(-90.0f), Vec3(1, 0, 0)));
  ParticleSystem& system = o.AddComponent<ParticleSystem>(d);
  const int warmFrames = static_cast<int>(1.5f * kLifetimeSeconds / kFrameSeconds);
  for (int i = 0; i < warmFrames; ++i) rt.StepFrame(kFrameSeconds);
  return system;
}

}  // namespace bench
