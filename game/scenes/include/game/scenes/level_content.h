#pragma once
// The level scene's content above the level module: the camera, the light and the sky, the
// sculptable tray on its stand, the liquid over the tray with its driver and surface, and the
// Water stage's pour. The stage machine reaches them through LevelStageTools
// (level_stage_tools.h), which BuildLevelScene sets.
//
// BuildLevelContent makes, in the level scene being built:
//   "Main Camera" (tag "MainCamera"): perspective, about 40 degrees above the tray; it draws
//     the sky gradient before the opaque objects;
//   "Sun": a warm directional light with a soft shadow;
//   "RivoManager": the liquid's step driver;
//   on the stand: its Rotator (drags on empty space turn it, carrying the pourer along; the
//     stage machine forces and spins it through LevelStageTools);
//   under the stand, turning with it: "StandVisual" (the round plinth with its collider,
//     layer 7), "Terrain" (layer 6, from a random terrain profile, with a RivoObject over the
//     whole tray and a RivoWetness, so the ground shows where the liquid ran), "SculptHandles"
//     (the sculpt handles; a member of the Building group, so they exist only in that stage) and
//     "Simulation" (the liquid over the tray's inner area with wetness, not simulating until
//     Water, with the RivoSnapshot through which the saved piece keeps it) with its "Surface"
//     and "Underwater" (the liquid's section on the tray's sides);
//   "Splash": the stamp that things falling into the liquid fire (game/water BuildSplash);
//   under the Water group: the pourer and its modifier (game/water BuildWaterStage), its drag
//     limits on the tray in the stand's frame;
//   under the Items group: "ItemsFrame", which keeps the stand's heading (MatchRotation), with
//     the placement cursor, its sampler and the beam marker in it, and under the stand the
//     parent of placed items, "ItemsBag" (game/items BuildItemsStage).
//   "PiecePicture": the FinishedPiecePicture that keeps a picture of the finished piece;
//   the wrap-up's cover and the finished piece's reveal (wrap_up_content.h), whose camera rig
//     becomes the main camera's parent.
// For the tutorial: anchors on the terrain ("Tray"), the handle template ("SculptHandle"), the
// Water group ("PourArea") and the cover ("WrapUpCover"), and the runtime's
// Tutorials::ScreenProjection over the main camera.
// The ground and the liquid are registered as parts of the saved piece (level_save.h); a level
// built while a resume is pending is built on the saved terrain profile and tile count.
// The stand stays at the origin and level: it turns about the vertical only. The handles'
// heights are local heights and their drag limits world heights, which agree only so.

#include <functional>
#include <memory>

#include "engine/core/runtime.h"
#include "engine/math/types.h"
#include "game/scenes/build_list.h"
#include "game/items/items_stage.h"
#include "game/scenes/wrap_up_content.h"
#include "game/terrain/terrain_builder.h"
#include "game/water/water_stage.h"

namespace engine::gfx {
class Camera;
class DirectionalLight;
}  // namespace engine::gfx

namespace RIVO {
class RivoManager;
class RivoSnapshot;
class RivoObject;
class RivoSimulation;
class RivoSurface;
}  // namespace RIVO

namespace Tessarin::Miniva {
class FinishedPiecePicture;
class Rotator;
}

namespace Tessarin::Miniva::Scenes {

/// Physics and render layers of the stand's plinth and of the liquid surface.
inline constexpr int kStandLayer = 7;
inline constexpr int kWaterLayer = 4;

struct LevelContentDesc {
  /// The tray's ground surface (edge length, cells, pinned border rings).
  Content::TraySurfaceDesc tray;
  /// Liquid columns along each side of the tray's inner area (inside the pinned border).
  int liquidColumns = 81;
  /// World heights the ground capture spans: below the tray's bottom, above the highest hill.
  float liquidHeightMin = -1.5f;
  float liquidHeightMax = 2.5f;
  /// Camera pitch above the horizontal (degrees), distance to `cameraTarget`, vertical field of view.
  float cameraPitch = 40.0f;
  float cameraDistance = 28.0f;
  float cameraFieldOfView = 38.0f;
  engine::Vec3 cameraTarget{0.0f, -0.9f, 0.0f};
  /// Sky gradient, gamma colours: at the top of the view and at its bottom (the camera clears to
  /// the bottom colour too).
  engine::Color skyTop{0.70f, 0.83f, 0.94f, 1.0f};
  engine::Color skyBottom{0.98f, 0.94f, 0.88f, 1.0f};
  /// Sun: linear colour, intensity, Euler angles (degrees) of the direction light travels.
  engine::Color sunColor{1.0f, 0.90f, 0.76f, 1.0f};
  float sunIntensity = 0.95f;
  engine::Vec3 sunAngles{50.0f, -60.0f, 0.0f};
  float shadowStrength = 0.45f;
  /// Plinth under the tray: gamma colour, radius, thickness.
  engine::Color standColor{0.86f, 0.78f, 0.70f, 1.0f};
  float standRadius = 6.3f;
  float standThickness = 0.55f;
  /// Terrain profile index; negative: one at random from engine::Random::Shared().
  int forceProfile = -1;
  /// The Water stage's objects; parent and simulation are filled in by the builder. The pour
  /// fills a tile's valley in about ten seconds of pouring.
  WaterStageDesc water{.pourerPosition = {0.0f, 3.2f, 0.0f}, .modifierSize = {0.5f, 0.0f, 0.5f}, .pourRate = 3.0f};
  /// The Items stage's placement; the parents and the simulation are filled in by the builder.
  ItemsStageDesc items;
  /// The cover and the reveal; the builder fills in where the cover rests and where the camera looks.
  WrapUpContentDesc wrapUp;
};

/// What BuildLevelContent made; handles stay valid as long as the scene.
struct LevelContentParts {
  engine::Ref<engine::gfx::Camera> camera;
  engine::Ref<engine::gfx::DirectionalLight> sun;
  engine::Ref<Rotator> rotator;
  engine::Ref<engine::SceneObject> standVisual;
  engine::Ref<engine::SceneObject> sculptHandles;
  engine::Ref<TerrainObject> terrain;
  engine::Ref<LevelGenerator> generator;
  engine::Ref<RIVO::RivoObject> groundObject;
  engine::Ref<RIVO::RivoManager> manager;
  engine::Ref<RIVO::RivoSimulation> simulation;
  engine::Ref<RIVO::RivoSurface> surface;
  /// On the simulation's object: the liquid's part of the saved piece.
  engine::Ref<RIVO::RivoSnapshot> snapshot;
  WaterStageParts water;
  /// Empty when the level has no Items group.
  ItemsStageParts items;
  engine::Ref<FinishedPiecePicture> piecePicture;
  WrapUpContentParts wrapUp;
};

/// Builds the content listed at the top of this file into a level scene. Needs a RenderSystem
/// for anything to be drawn and the runtime's graphics device service for the liquid to start; throws
/// engine::ResourceError when the terrain profiles cannot be loaded.
LevelContentParts BuildLevelContent(engine::Runtime& runtime, engine::Scene& scene, const LevelSceneParts& parts,
                                    const LevelContentDesc& desc = {});

/// A MinivaBuildOptions::buildLevelContent that calls BuildLevelContent with desc.
std::function<void(engine::Runtime&, engine::Scene&, const LevelSceneParts&)> LevelContentBuilder(
    LevelContentDesc desc = {});

/// options with buildLevelContent = LevelContentBuilder(desc) and makeStageTools = the game's
/// LevelStageTools over each level scene built.
MinivaBuildOptions WithLevelContent(MinivaBuildOptions options, LevelContentDesc desc = {});

}  // namespace Tessarin::Miniva::Scenes
