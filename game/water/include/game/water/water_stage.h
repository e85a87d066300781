#pragma once
// The Water stage's scene objects, built into a scene by the level's builder.
//
// BuildWaterStage makes, under desc.parent in `scene`:
//   "Pourer" at desc.pourerPosition (world): MinivaEpoxyPourer and PourerDragMover, with
//     children "PourerVisual" (a small rounded vessel above the spout, when a RenderSystem
//     exists), "Stream" (the world-space particle stream pointing down from the pourer's
//     origin: ParticleSystem, ParticleSystemRenderer, ParticleProxy; not playing until a drag
//     starts it) and "Sample" (RivoSample at the pourer's x and z, preferring desc.simulation);
//   "PourModifier" (inactive: the pourer switches it on while the stream runs): a Continuously
//     applied AddFluid RivoModifier of footprint desc.modifierSize and strength desc.pourRate
//     (depth per second), and the RivoFluid it pours (desc.fluidColor, gamma);
//   "ControlSimulation" (inactive; activating it freezes desc.simulation desc.freezeAfter
//     seconds later): ControlSimulation;
//   "FluidColorChanger": FluidColorChanger over the modifier, the fluid and the stream
//     renderer with the alternative colours of desc.
// Positions are world positions whatever the parent's pose. The drag limits are x and z
// ranges in desc.limitSpace's frame (the stand the tray turns on), or world ranges without
// one. desc.simulation may be null (the sampler then takes any simulation under it, and
// ControlSimulation freezes nothing).

#include <memory>

#include "engine/particles/particle_system.h"
#include "engine/core/runtime.h"
#include "engine/gfx/material.h"
#include "engine/math/types.h"
#include "engine/physics/query.h"

namespace RIVO {
class RivoSimulation;
class RivoModifier;
class RivoFluid;
class RivoSample;
}  // namespace RIVO

namespace Tessarin::Miniva {

class MinivaEpoxyPourer;
class PourerDragMover;
class ParticleProxy;
class ControlSimulation;
class FluidColorChanger;

/// The thin turquoise stream: world space, straight down at 1 / 0.46 units per second without
/// gravity, so that a lifetime of 0.46 s per unit of fall ends it at the liquid surface.
engine::ParticleSystemDesc PourStreamDesc();

struct WaterStageDesc {
  /// The Water stage group (shown only during the stage); null: roots of the scene.
  engine::NodeTransform* parent = nullptr;
  /// The liquid poured into.
  RIVO::RivoSimulation* simulation = nullptr;
  /// World position of the pourer's spout at the start.
  engine::Vec3 pourerPosition{0.0f, 3.0f, 0.0f};
  /// Footprint of the adding modifier, world units (x, z).
  engine::Vec3 modifierSize{0.35f, 0.0f, 0.35f};
  /// Depth added per second over the footprint while the stream runs.
  float pourRate = 1.2f;
  /// Colour of the poured liquid, gamma space.
  engine::Color fluidColor{0.30f, 0.85f, 0.82f, 0.85f};
  float fluidSmoothness = 0.9f;
  /// The stream's particle settings.
  engine::ParticleSystemDesc stream = PourStreamDesc();
  /// The stream material; null: "engine/Particle" on the RenderSystem's device (no material
  /// and nothing drawn without a RenderSystem).
  std::shared_ptr<engine::gfx::Material> streamMaterial;
  /// Drag: ground layers under the pointer; layers a press must meet to start pouring (the
  /// landscape and the stand, 6 and 7: a press beside the tray is not a pour); the x and z
  /// limits, in limitSpace's frame (null: the world's).
  engine::LayerMask groundMask = engine::layers::Bit(6);
  engine::LayerMask pressMask = engine::layers::Bit(6) | engine::layers::Bit(7);
  engine::Vec2 limitX{-3.5f, 3.5f};
  engine::Vec2 limitZ{-3.5f, 3.5f};
  engine::NodeTransform* limitSpace = nullptr;
  /// ControlSimulation's timer, seconds.
  float freezeAfter = 10.0f;
  /// The alternative colour set of FluidColorChanger (key I): modifier and fluid colours in
  /// gamma space, stream tint linear.
  engine::Color alternativeModifierColor{0.95f, 0.55f, 0.70f, 1.0f};
  engine::Color alternativeFluidColor{0.95f, 0.55f, 0.70f, 0.85f};
  engine::Color alternativeStreamColor{0.90f, 0.35f, 0.50f, 1.0f};
};

/// What BuildWaterStage made (handles stay valid as long as the scene).
struct WaterStageParts {
  engine::Ref<MinivaEpoxyPourer> pourer;
  engine::Ref<PourerDragMover> dragMover;
  engine::Ref<engine::ParticleSystem> stream;
  engine::Ref<ParticleProxy> streamProxy;
  engine::Ref<RIVO::RivoSample> sample;
  engine::Ref<RIVO::RivoModifier> modifier;
  engine::Ref<RIVO::RivoFluid> fluid;
  engine::Ref<ControlSimulation> controlSimulation;
  engine::Ref<FluidColorChanger> colorChanger;
};

/// Builds the stage's objects (see the top of this file). Call from a scene builder or on a
/// live scene; callbacks run when the scene is live and the objects are active.
WaterStageParts BuildWaterStage(engine::Runtime& runtime, engine::Scene& scene, const WaterStageDesc& desc);

}  // namespace Tessarin::Miniva
