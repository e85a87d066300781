/*
 * Describes the pour stream and assembles the objects of a pouring stage: a fluid modifier, a
 * pourer with its stream and liquid sample as children, a control object for the simulation and a
 * colour changer. Components refer to each other by handles, so those referred to are made first.
 * The pourer and the colour changer are switched on at the end. The modifier stays off until the
 * pourer sees the stream land, and the control object is returned inactive for the caller to
 * switch on.
 */
#include "game/water/water_stage.h"

#include "engine/particles/particle_renderer.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/presentation/particle_proxy.h"
#include "game/water/control_simulation.h"
#include "game/water/fluid_color_changer.h"
#include "game/water/miniva_epoxy_pourer.h"
#include "game/water/pourer_drag_mover.h"

namespace Tessarin::Miniva {

engine::ParticleSystemDesc PourStreamDesc() {
  engine::ParticleSystemDesc d;
  d.main.duration = 5.0f;
  d.main.looping = true;
  // The pourer sets the lifetime after every frame; none before it measured the first fall.
  d.main.startLifetime = engine::FloatRange::Constant(0.0f);
  // At this speed a particle falls a height h in h * LIFETIME_PER_UNIT seconds, just the lifetime
  // the pourer sets, so it dies at the liquid's surface. With 0.5 per unit, the speed is 2 and a
  // fall of 3 takes 1.5 s.
  d.main.startSpeed = engine::FloatRange::Constant(1.0f / MinivaEpoxyPourer::LIFETIME_PER_UNIT);
  d.main.startSize = {0.09f, 0.11f};
  d.main.startColor = engine::Color(0.22f, 0.78f, 0.76f, 0.9f);
  // Gravity would speed the particles up and carry them past the surface before their lifetime ran
  // out.
  d.main.gravityModifier = 0.0f;
  // In world space, particles already falling keep their path when the pourer is dragged away.
  d.main.simulationSpace = engine::ParticleSpace::World;
  // The stream waits for the drag mover, which starts it through the ParticleProxy.
  d.main.playOnAwake = false;
  // At 150 particles a second, the cap is reached only once lifetimes pass about 2.7 s (400 /
  // 150).
  d.main.maxParticles = 400;
  d.emission.rateOverTime = 150.0f;
  d.shape = {.type = engine::ParticleShapeType::Cone, .angle = 1.0f, .radius = 0.012f};
  // A little lighter where it leaves the spout, full where it meets the liquid.
  d.colorOverLifetime.keys = {{0.0f, engine::Color(1.0f, 1.0f, 1.0f, 0.75f)}, {1.0f, engine::Color(1.0f, 1.0f, 1.0f, 1.0f)}};
  return d;
}

WaterStageParts BuildWaterStage(engine::Runtime& rt, engine::Scene& scene, const WaterStageDesc& desc) {
  WaterStageParts parts;
  // May be null: the stage is then built without the pourer's visual, and the stream has a
  // material only if the description supplies one.
  auto* render = rt.FindSystem<engine::gfx::RenderSystem>();

  // The modifier's object stays off until the stream reaches the liquid.
  engine::SceneObject& modifierObject = rt.CreateObjectIn(scene, "PourModifier", desc.parent);
  modifierObject.SetActive(false);
  // Only a starting place below the spout; the pourer moves the object to where the stream lands.
  modifierObject.Transform().SetPosition(engine::Vec3(desc.pourerPosition.x, 0.0f, desc.pourerPosition.z));
  auto& fluid = modifierObject.AddComponent<RIVO::RivoFluid>();
  fluid.SetColor(desc.fluidColor);
  fluid.SetSmoothness(desc.fluidSmoothness);
  auto& modifier = modifierObject.AddComponent<RIVO::RivoModifier>();
  modifier.SetMode(RIVO::ModeType::AddFluid);
  modifier.SetApply(RIVO::ApplyType::Continuously);
  modifier.SetSize(desc.modifierSize);
  modifier.SetStrength(desc.pourRate);
  modifier.SetFluid(&fluid);
  parts.modifier = modifier.HandleAs<RIVO::RivoModifier>();
  parts.fluid = fluid.HandleAs<RIVO::RivoFluid>();

  // Built inactive and switched on last, so that creation callbacks see the wiring.
  engine::SceneObject& pourer = rt.CreateObjectIn(scene, "Pourer", desc.parent);
  pourer.SetActive(false);
  pourer.Transform().SetPosition(desc.pourerPosition);

  if (render != nullptr) {
    // The visual, the stream and the sample are children of the pourer, so dragging it carries
    // them along.
    engine::SceneObject& visual = rt.CreateObjectIn(scene, "PourerVisual", &pourer.Transform());
    visual.Transform().SetLocalPosition(engine::Vec3(0.0f, 0.32f, 0.0f));
    visual.Transform().SetLocalScale(engine::Vec3(0.34f, 0.52f, 0.34f));
    visual.AddComponent<engine::gfx::MeshRenderer>(std::make_shared<engine::gfx::Mesh>(engine::gfx::Mesh::Sphere()),
                                                   render->CreateLitMaterial(engine::Color(0.95f, 0.55f, 0.45f, 1.0f)));
  }

  engine::SceneObject& streamObject = rt.CreateObjectIn(scene, "Stream", &pourer.Transform());
  streamObject.Transform().SetLocalEulerAngles(engine::Vec3(90.0f, 0.0f, 0.0f));  // +z points down
  auto& stream = streamObject.AddComponent<engine::ParticleSystem>(desc.stream);
  std::shared_ptr<engine::gfx::Material> streamMaterial = desc.streamMaterial;
  // A material from the description wins; the default one needs the render device.
  if (streamMaterial == nullptr && render != nullptr) streamMaterial = engine::CreateParticleMaterial(render->Device());
  auto& streamRenderer = streamObject.AddComponent<engine::ParticleSystemRenderer>(streamMaterial);
  auto& proxy = streamObject.AddComponent<ParticleProxy>();
  parts.stream = stream.HandleAs<engine::ParticleSystem>();
  parts.streamProxy = proxy.HandleAs<ParticleProxy>();

  engine::SceneObject& sampleObject = rt.CreateObjectIn(scene, "Sample", &pourer.Transform());
  auto& sample = sampleObject.AddComponent<RIVO::RivoSample>();
  sample.SetSimulation(desc.simulation);
  parts.sample = sample.HandleAs<RIVO::RivoSample>();

  auto& pour = pourer.AddComponent<MinivaEpoxyPourer>();
  // These must be set before the pourer is switched on: its OnCreate fetches the stream's main
  // settings and copies the _fluidModifier handle once, so a later change to either would not
  // reach it.
  pour.settings._particleSystem = parts.stream;
  pour.settings._rivoSample = parts.sample;
  pour.settings._fluidModifier = modifierObject.Handle();
  parts.pourer = pour.HandleAs<MinivaEpoxyPourer>();
  auto& drag = pourer.AddComponent<PourerDragMover>();
  drag.settings._proxy = parts.streamProxy;
  // A ground mask of 0 makes the mover use its horizontal plane instead of physics, and a press
  // mask of 0 lets a drag start from a press anywhere outside the UI. No camera is set here, so
  // the mover looks for the one tagged MainCamera.
  drag.settings._groundMask = desc.groundMask;
  drag.settings._limitX = desc.limitX;
  drag.settings._limitZ = desc.limitZ;
  drag.settings._pressMask = desc.pressMask;
  // With no limit space the two limits are read as world coordinates.
  if (desc.limitSpace != nullptr) drag.settings._limitSpace = desc.limitSpace->Object().Handle();
  parts.dragMover = drag.HandleAs<PourerDragMover>();

  engine::SceneObject& control = rt.CreateObjectIn(scene, "ControlSimulation", desc.parent);
  control.SetActive(false);
  auto& freeze = control.AddComponent<ControlSimulation>();
  // Without a simulation the handle stays unset, but the object is still built and returned.
  if (desc.simulation != nullptr) freeze.settings._rivoSimulation = desc.simulation->HandleAs<RIVO::RivoSimulation>();
  freeze.settings._timer = desc.freezeAfter;
  parts.controlSimulation = freeze.HandleAs<ControlSimulation>();

  engine::SceneObject& changerObject = rt.CreateObjectIn(scene, "FluidColorChanger", desc.parent);
  changerObject.SetActive(false);
  auto& changer = changerObject.AddComponent<FluidColorChanger>();
  // The changer gets the same modifier and fluid that the pour uses, and the renderer of the
  // stream, so its alternative colours apply to this stage's own parts.
  changer.settings._rivoModifier = parts.modifier;
  changer.settings._rivoFluid = parts.fluid;
  changer.settings._particleSystem = streamRenderer.HandleAs<engine::ParticleSystemRenderer>();
  changer.settings._color1 = desc.alternativeModifierColor;
  changer.settings._color2 = desc.alternativeFluidColor;
  changer.settings._particleColor = desc.alternativeStreamColor;
  parts.colorChanger = changer.HandleAs<FluidColorChanger>();

  // Switched on only after all handles and settings are in place; the children of the pourer
  // become active with it.
  pourer.SetActive(true);
  changerObject.SetActive(true);
  return parts;
}

}  // namespace Tessarin::Miniva
