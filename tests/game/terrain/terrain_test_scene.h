#pragma once
// A level scene with only the terrain part and a main camera, shared by the terrain tests.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "game/content/terrain_meshes.h"
#include "game/terrain/sculpt_input.h"
#include "game/terrain/terrain_builder.h"
#include "game/terrain/terrain_object.h"
#include "game/terrain/texture_height_controller.h"
#include "game/terrain/world_texture_displacement.h"

namespace terrain_test {

using namespace Tessarin::Miniva;

struct SceneOptions {
  int tiles = 3;
  /// Null: a small tray surface (6 units, 12 cells, pinned border ring only).
  std::shared_ptr<engine::gfx::Mesh> mesh;
  std::shared_ptr<engine::gfx::Material> terrainMaterial;
  std::shared_ptr<engine::gfx::Material> blurMaterial;
  std::function<void(const std::string&)> completeAction;
  bool walls = false;
  /// Camera 40 degrees above the tray, looking at its centre from -z.
  engine::Vec3 cameraPosition{0.0f, 7.5f, -8.9f};
  /// Put the terrain and the handles' parent ("SculptHandles") on a root "Stand" with this
  /// heading (degrees) and position, as the level does; without it both are roots.
  bool onStand = false;
  float standHeading = 0.0f;
  engine::Vec3 standPosition{0.0f};
};

inline std::shared_ptr<engine::gfx::Mesh> SmallTray(float size = 6.0f, int cells = 12) {
  return std::make_shared<engine::gfx::Mesh>(
      Content::BuildTraySurfaceMesh({.size = size, .cells = cells, .pinnedRings = 1, .softRings = 0}));
}

inline engine::gfx::Camera& AddMainCamera(engine::Runtime& rt, engine::Scene& scene, engine::Vec3 position) {
  engine::SceneObject& o = rt.CreateObjectIn(scene, "Main Camera");
  o.SetTag(kMainCameraTag);
  o.Transform().SetPosition(position);
  o.Transform().SetRotation(engine::math::FacingRotation(-position));
  auto& camera = o.AddComponent<engine::gfx::Camera>();
  camera.settings.fieldOfView = 40.0f;
  camera.settings.nearClip = 0.5f;
  camera.settings.farClip = 60.0f;
  return camera;
}

/// A build-list entry that makes the camera and the terrain (no generator, given materials).
inline engine::SceneDef TerrainScene(SceneOptions options) {
  return engine::SceneDef{"Level", [options](engine::Runtime& rt, engine::Scene& scene) {
                            AddMainCamera(rt, scene, options.cameraPosition);
                            TerrainBuildDesc desc;
                            desc.mesh = options.mesh ? options.mesh : SmallTray();
                            desc.generate = false;
                            desc.tileAmount = options.tiles;
                            desc.terrainMaterial = options.terrainMaterial;
                            desc.blurMaterial = options.blurMaterial;
                            desc.completeAction = options.completeAction;
                            desc.walls = options.walls;
                            if (options.onStand) {
                              engine::SceneObject& stand = rt.CreateObjectIn(scene, "Stand");
                              stand.Transform().SetPosition(options.standPosition);
                              stand.Transform().SetRotation(
                                  engine::math::EulerToQuat(engine::Vec3(0.0f, options.standHeading, 0.0f)));
                              desc.parent = &stand.Transform();
                              desc.handleParent = &rt.CreateObjectIn(scene, "SculptHandles", &stand.Transform()).Transform();
                            }
                            BuildTerrain(rt, scene, desc);
                          }};
}

inline TerrainObject* FindTerrain(const engine::Runtime& rt) { return rt.FindByType<TerrainObject>(); }

}  // namespace terrain_test
