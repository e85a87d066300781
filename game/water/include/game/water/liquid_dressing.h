#pragma once
// What the level adds around its liquid once the stage's objects exist: the wet ground, the
// liquid's body at the tray's sides, the splash stamp that things falling into the liquid fire,
// and the parts that make an object float.
//
// BuildLiquidDressing makes, in `scene`:
//   a RivoWetness on desc.wetGround (the materials of its renderer read the wetness variables);
//   "Underwater" under the simulation's node (RivoUnderwater over the whole grid, following the
//     camera tagged "MainCamera", its border pushed out by desc.sideOffset so the section of the
//     liquid shows on the tray's sides);
//   "Splash" under desc.parent (BuildSplash).
// MakeFloatingBody turns an object into a floating body that splashes when it falls in;
// SettleOnLiquid is what the Items stage does with an item it puts down on the liquid.
#include <memory>

#include "engine/core/component.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/types.h"
#include "game/fluid_view/rivo_float.h"
#include "game/fluid_view/rivo_splash.h"

namespace RIVO {
class RivoSimulation;
class RivoUnderwater;
class RivoWetness;
}  // namespace RIVO

namespace Tessarin::Miniva {

struct SplashDesc {
  /// Where the stamp waits between splashes; null: a root of the scene.
  engine::NodeTransform* parent = nullptr;
  /// Edge of the square the stamp covers, world units (times the surface's scale).
  float size = 0.8f;
  /// Outward push per unit of splash strength (depth per second of flow, see the force modes).
  float push = 3.0f;
  /// Foam added at the centre per unit of strength (0..1).
  float foam = 0.8f;
  /// Droplets thrown up per unit of strength by the effect; 0: no effect template.
  int droplets = 24;
  /// Linear colour of the droplets.
  engine::Color dropletColor{0.78f, 0.93f, 0.96f, 0.9f};
};

/// The splash stamp "Splash": a RivoSplash whose inactive children push the liquid outwards from
/// the centre (four quadrants) and stamp a round patch of foam, all applied by hand, and whose
/// effect template "SplashDroplets" throws up a few droplets that end themselves. Without a
/// device in the runtime the stamp has no round shape and pushes and foams its whole square.
RIVO::RivoSplash& BuildSplash(engine::Runtime& runtime, engine::Scene& scene, const SplashDesc& desc = {});

/// The droplets of a splash: emits droplets x strength particles from its particle system when
/// spawned and destroys its object once they have run out.
class SplashDroplets : public engine::ComponentBase<SplashDroplets>, public RIVO::ISplashSpawnHandler {
 public:
  struct Settings {
    int droplets = 24;
    /// Seconds until the copy goes (the particles' lifetime).
    float lifetime = 0.8f;
  };
  SplashDroplets() = default;
  SplashDroplets(const SplashDroplets& other) = default;
  void HandleSplashSpawn(float strength) override;
  Settings settings;
};

struct FloatingBodyDesc {
  /// Kilograms of the rigid body added when the object has none.
  float mass = 1.0f;
  /// Half the hull's size: three buoyancy samples sit along its keel (the longer of x and z) on
  /// its middle plane, their submersion band as high as the hull, so the body rests with
  /// 1 - 1 / buoyancy of its height in the liquid.
  engine::Vec3 halfExtents{0.3f, 0.12f, 0.18f};
  /// The hull's centre in the object's space.
  engine::Vec3 center{0.0f};
  float buoyancy = 3.0f;
  /// Also what settles its bobbing: the drag acts on the vertical velocity too.
  float drag = 6.0f;
  float angularDrag = 2.5f;
  float torque = 6.0f;
  RIVO::TorqueType torqueMode = RIVO::TorqueType::WorldUp;
  /// Splash strength factor and the smallest submersion jump that splashes.
  float splashStrength = 1.0f;
  float splashThreshold = 0.25f;
};

/// Makes object a floating body: a RigidBody (when it has none; a BoxCollider of the hull's size
/// too when it has no collider), three keel samples "FloatSample" (weighing alike), a RivoFloat
/// over them that turns it upright, and,
/// with a splash, a centre sample "SplashSample" watched by a RivoSplashSurface on the object.
/// On a live object the parts start at once.
RIVO::RivoFloat& MakeFloatingBody(engine::SceneObject& object, const FloatingBodyDesc& desc = {},
                                  RIVO::RivoSplash* splash = nullptr);

/// What to do with an item just put down where the liquid stands liquidDepth deep (0: dry
/// ground, nothing happens): the runtime's splash (the first RivoSplash, inactive ones too) fires
/// where it lands, scaled to its collider, when the liquid is deeper than 1 cm; and with floats
/// (a boat) it becomes a floating body whose hull is its box collider (MakeFloatingBody, on the
/// collider's middle plane). Returns the RivoFloat made, or null.
RIVO::RivoFloat* SettleOnLiquid(engine::SceneObject& item, float liquidDepth, bool floats);

struct LiquidDressingDesc {
  RIVO::RivoSimulation* simulation = nullptr;
  /// The ground whose renderer's materials show wetness (null: none). Its renderer may come
  /// later (the terrain makes its own when it starts).
  engine::SceneObject* wetGround = nullptr;
  /// World units between the grid's border and the tray's outer sides.
  float sideOffset = 0.0f;
  SplashDesc splash;
};

struct LiquidDressingParts {
  engine::Ref<RIVO::RivoWetness> wetness;
  engine::Ref<RIVO::RivoUnderwater> underwater;
  engine::Ref<RIVO::RivoSplash> splash;
};

/// Builds the dressing (see the top of this file).
LiquidDressingParts BuildLiquidDressing(engine::Runtime& runtime, engine::Scene& scene, const LiquidDressingDesc& desc);

}  // namespace Tessarin::Miniva
