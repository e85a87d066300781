#pragma once
// A small scene that shows the water filler: a ground of basins with a textured collider, a
// translucent water surface that follows the level image, a light and a camera looking down.

#include <cstdint>
#include <optional>

#include "engine/core/handle.h"
#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "game/water/water_deformer.h"
#include "game/water/water_filler.h"

namespace Tessarin::Miniva {

struct WaterFillerDemoDesc {
  /// Pixels per side of the basin picture (the ground and level images).
  int pictureSize = 128;
  int basinCount = 3;
  std::uint32_t seed = 11;
  /// Edge length of the square ground in world units, centred on the origin.
  float groundSize = 10.0f;
  /// World heights of black and white in the pictures (ground and water alike).
  float minHeight = 0.0f;
  float maxHeight = 1.2f;
  /// Quads per side of the ground and water meshes.
  int meshDivisions = 128;
  /// The filler's flood speed; far above the default so that a tap fills in a few frames.
  int fillRatePerFrame = 400;
};

/// What the demo made, by handle.
struct WaterFillerDemo {
  engine::Ref<engine::SceneObject> camera;
  engine::Ref<engine::SceneObject> light;
  engine::Ref<engine::SceneObject> ground;
  engine::Ref<engine::SceneObject> water;
  engine::Ref<WaterFiller> filler;
  engine::Ref<WaterDeformer> deformer;
  /// A point on the floor of the deepest basin that the camera sees: a tap there fills that
  /// basin (a tap on the plain floods the whole tray into one slab). World units.
  engine::Vec3 basinFloor{0.0f};
  /// Taps at basinFloor that fill its basin as far as they can without spilling onto the plain
  /// (each raises the level there by the filler's addVelocity); at least 1.
  int basinTaps = 1;
};

/// Where basinFloor lies on a screen of screenSize pixels (origin bottom left), as the demo's
/// camera shows it; nothing without the camera.
std::optional<engine::Vec2> BasinTapPoint(const WaterFillerDemo& demo, engine::IVec2 screenSize);

/// Builds the demo in the runtime's active scene and adds the physics world and the input
/// service when the runtime has none. The camera is tagged "MainCamera"; taps reach the filler
/// through the runtime's Input. Loads "Water/WaterFiller" through the renderer's device; a shader
/// that fails to load is logged and the water is left without a renderer.
WaterFillerDemo BuildWaterFillerDemo(engine::Runtime& runtime, engine::gfx::RenderSystem& renderer,
                                     const WaterFillerDemoDesc& desc = {});

}  // namespace Tessarin::Miniva
