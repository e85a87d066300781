#pragma once
// The terrain part of the level scene, and where its handles are on screen.
//
// BuildTerrain makes, in the scene being built:
//   "Terrain" (layer 6, landscape): TerrainObject with the source mesh, under desc.parent;
//     its child "TrayWalls" (renderer only) when desc.walls;
//   "LevelGenerator": the terrain profiles, when desc.generate;
//   "HandleTemplate" (layer 8, inactive): sphere collider on its root, child "Visual" with a
//     transparent "Terrain/Handle" material carrying "_Color", under desc.handleParent (or a
//     new root "SculptHandles").
// The handles are placed over their tiles in the terrain's frame, so the terrain and the
// handles' parent may be turned and moved together (both under the turning stand); but a
// handle's height is its local height under its parent while its drag limits are world
// heights, so that parent must stay level, at world height 0 and unscaled. Materials need
// a RenderSystem on the runtime; without one they stay null and nothing is drawn or blurred.
// At the first frame with a main camera (tag "MainCamera") the terrain makes one handle per
// tile under the handles' parent.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "game/content/terrain_meshes.h"
#include "game/terrain/terrain_object.h"

namespace engine {
class Resources;
}

namespace Tessarin::Miniva {

/// Physics and render layer of the ground.
inline constexpr int kLandscapeLayer = 6;

struct TerrainBuildDesc {
  /// Parent of the terrain (the stand), or null for a root.
  engine::NodeTransform* parent = nullptr;
  /// Parent of the handle template, which the handles are made under: a node that turns with
  /// the terrain and exists only in the Building stage. Null: a new root "SculptHandles" at
  /// the origin.
  engine::NodeTransform* handleParent = nullptr;
  /// Source mesh; null: the tray surface built from `surface`.
  std::shared_ptr<engine::gfx::Mesh> mesh;
  Content::TraySurfaceDesc surface;
  /// Walls under the rim, a child of the terrain.
  bool walls = true;
  Content::TrayWallsDesc wallsDesc;
  /// Pick the profile with a LevelGenerator (else tileAmount and the two materials below).
  bool generate = true;
  /// The generator's forced profile index; negative: random.
  int forceSelection = -1;
  /// Profiles for the generator; empty: loaded from "Terrain/Profiles" of resources (or of the
  /// graphics device's resource root when resources is null).
  std::vector<TerrainProfile> profiles;
  const engine::Resources* resources = nullptr;
  int tileAmount = 3;
  std::shared_ptr<engine::gfx::Material> terrainMaterial;
  std::shared_ptr<engine::gfx::Material> blurMaterial;
  /// Linear colour of the handles; the alpha is what they fade back to.
  engine::Color handleColor{0.98f, 0.86f, 0.55f, 0.9f};
  /// Tutorial action reporter, handed to the terrain (the handles report "MovedController").
  std::function<void(const std::string&)> completeAction;
};

struct TerrainBuildResult {
  engine::SceneObject* terrain = nullptr;
  engine::SceneObject* walls = nullptr;
  engine::SceneObject* generator = nullptr;
  engine::SceneObject* handleParent = nullptr;
  engine::SceneObject* handleTemplate = nullptr;
};

/// Builds the terrain part of a level scene (see the top of this file). Call from a scene
/// builder; throws engine::ResourceError when profiles must be loaded and cannot be.
TerrainBuildResult BuildTerrain(engine::Runtime& runtime, engine::Scene& scene, const TerrainBuildDesc& desc);

/// The handle template alone (inactive, layer 8) under parent, in scene.
engine::SceneObject& BuildHandleTemplate(engine::Runtime& runtime, engine::Scene& scene, engine::NodeTransform* parent,
                                         const engine::Color& color);

/// The screen point (pixels, origin bottom left) of the handle of tile (column, row) through
/// the main camera, where a press starts its drag; empty when there is no such handle or no
/// main camera yet.
std::optional<engine::Vec2> HandleScreenPoint(const engine::Runtime& runtime, int column, int row);
/// Where to move the pointer, after pressing the handle, to bring it to world height `height`
/// (the screen point of the handle's position raised or lowered to that height).
std::optional<engine::Vec2> HandleScreenPointAtHeight(const engine::Runtime& runtime, int column, int row,
                                                      float height);

}  // namespace Tessarin::Miniva
