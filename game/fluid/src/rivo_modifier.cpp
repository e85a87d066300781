/*
 * Applies a shaped change of fluid, force, foam or colour to the simulations under a modifier's
 * footprint. Modifiers are applied once from OnFrame, or on each step through a hook that the
 * manager runs after transport; both ways end in ApplyNow. It works out the footprint, finds the
 * pixels it covers in each active simulation and lets RunPass draw the change. For modes that add
 * or remove fluid, depth can be read before and after the draw, and HandleSamples turns the pair
 * into depth and volume events.
 */
#include "game/fluid/rivo_modifier.h"

#include <cmath>
#include <string>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/guarded_call.h"
#include "game/fluid/rivo_common.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

using engine::gfx::Material;
using engine::gfx::RenderTarget;
using VX::Common::VxHelper;

// Keeps a binding that has a texture or a target and otherwise falls back to white, so an unset
// shape or direction map still gives the shader something to sample. Without a device the fallback
// is an empty handle.
engine::gfx::TextureBinding OrWhite(engine::gfx::GraphicsDevice* device, const engine::gfx::TextureBinding& binding) {
  if (binding.texture || binding.target) return binding;
  return engine::gfx::TextureBinding{.texture = device != nullptr ? device->WhiteTexture() : engine::gfx::TextureHandle{}};
}

// The manager steps the continuous modifiers through the runtime's step hooks; the first
// enabled modifier adds them, which keeps the manager free of this module.
void AddStepHook(engine::Runtime& runtime) {
  // Called from each OnEnable, so it relies on AddIfMissing: a second hook would apply the
  // continuous modifiers twice per step.
  RivoStepHooks::Of(runtime).AddIfMissing(RivoStepHook{
      .name = "modifiers",
      .stage = RivoStepStage::AfterTransport,
      .run = [](const RivoStepWork& work) { RivoModifier::UpdateAllModifiers(work.runtime, work.delta); }});
}

constexpr const char* kAddFluid = "RIVO/Modifier_AddFluid";
constexpr const char* kRemoveFluid = "RIVO/Modifier_RemoveFluid";
constexpr const char* kAddForce = "RIVO/Modifier_AddForce";
constexpr const char* kDampenForce = "RIVO/Modifier_DampenForce";
constexpr const char* kAddFoam = "RIVO/Modifier_AddFoam";
constexpr const char* kRemoveFoam = "RIVO/Modifier_RemoveFoam";
constexpr const char* kChangeColor = "RIVO/Modifier_ChangeColor";

}  // namespace

// Maps a mode to its shader, the pass index within it and the simulation data it changes. The
// index must match the order of passes in the shader, and the target decides which buffers RunPass
// draws into and copies back.
ModifierPass ModifierPassOf(ModeType mode) {
  using T = ModifierTarget;
  switch (mode) {
    case ModeType::AddFluid: return {kAddFluid, 0, T::Fluid};
    case ModeType::AddFluidClip: return {kAddFluid, 1, T::Fluid};
    case ModeType::AddFluidClipInv: return {kAddFluid, 2, T::Fluid};
    case ModeType::AddFluidBelow: return {kAddFluid, 3, T::Fluid};
    case ModeType::RemoveFluid: return {kRemoveFluid, 0, T::DepthC};
    case ModeType::RemoveFluidClip: return {kRemoveFluid, 1, T::DepthC};
    case ModeType::RemoveFluidAbove: return {kRemoveFluid, 2, T::DepthC};
    case ModeType::RemoveFluidAboveClip: return {kRemoveFluid, 3, T::DepthC};
    case ModeType::AddForce: return {kAddForce, 0, T::OutflowB};
    case ModeType::AddForceUniform: return {kAddForce, 1, T::OutflowB};
    case ModeType::DampenForce: return {kDampenForce, 0, T::OutflowB};
    case ModeType::AddFoam: return {kAddFoam, 0, T::FoamF};
    // The trailing false turns off scaling by the multiplier, so RunPass sends the plain strength:
    // 0.5 stays 0.5 on a 0.02 s step, where AddFoam would send 0.01.
    case ModeType::AddFoamMax: return {kAddFoam, 1, T::FoamF, false};
    case ModeType::RemoveFoam: return {kRemoveFoam, 0, T::FoamF};
    case ModeType::ChangeColor: return {kChangeColor, 0, T::ColorD};
    case ModeType::RangeAddForce: return {kAddForce, 2, T::OutflowB};
    case ModeType::RangeAddForceUniform: return {kAddForce, 3, T::OutflowB};
    case ModeType::RangeDampenForce: return {kDampenForce, 1, T::OutflowB};
    case ModeType::RangeAddFoam: return {kAddFoam, 2, T::FoamF};
    case ModeType::RangeAddFoamMax: return {kAddFoam, 3, T::FoamF, false};
    case ModeType::RangeRemoveFoam: return {kRemoveFoam, 1, T::FoamF};
    case ModeType::RangeChangeColor: return {};
  }
  return {};
}

// OnDisable clears the pointer, so this removes only a modifier that is destroyed while still
// registered.
RivoModifier::~RivoModifier() {
  if (registry != nullptr) registry->Remove(*this);
}

const RivoRegistry<RivoModifier>& RivoModifier::Instances(engine::Runtime& runtime) {
  return RivoRegistry<RivoModifier>::Of(runtime);
}

const RivoRegistry<RivoModifier>& RivoModifier::Instances() {
  static const RivoRegistry<RivoModifier> kNone;
  engine::Runtime* runtime = CurrentRuntime("RivoModifier::Instances()");
  return runtime != nullptr ? Instances(*runtime) : kNone;
}

void RivoModifier::OnEnable() {
  engine::Runtime& runtime = GetRuntime();
  registry = &RivoRegistry<RivoModifier>::Of(runtime);
  registry->Add(*this);
  // Lets a modifier that applies once fire again after each enable.
  primed = true;
  AddStepHook(runtime);
}

void RivoModifier::OnDisable() {
  if (registry != nullptr) registry->Remove(*this);
  registry = nullptr;
}

void RivoModifier::OnFrame() {
  if (settings.apply == ApplyType::Once && primed) {
    // Cleared before the call, so that a listener of onApplied that disables and enables this
    // modifier can prime it again without the flag being lost. The multiplier of 1 applies the
    // full strength, as a single application has no time step.
    primed = false;
    ApplyNow(1.0f);
  }
}

void RivoModifier::UpdateAllModifiers(engine::Runtime& runtime, float delta) {
  // By handles: an onApplied listener may disable, enable or destroy modifiers.
  Instances(runtime).ForEach([delta](RivoModifier& m) {
    if (m.settings.apply != ApplyType::Continuously) return;
    engine::GuardedCall([&] { m.ApplyNow(delta); },
                        [&] { return "RivoModifier::ApplyNow() of '" + m.Object().Name() + "'"; });
  });
}

// Does nothing when there is no current runtime.
void RivoModifier::UpdateAllModifiers(float delta) {
  if (engine::Runtime* runtime = CurrentRuntime("RivoModifier::UpdateAllModifiers()")) UpdateAllModifiers(*runtime, delta);
}

RivoFluid* RivoModifier::Fluid() const { return settings.fluid.Get(); }

// Stored as a handle, so Fluid() gives null once the fluid is destroyed instead of a dangling
// pointer.
void RivoModifier::SetFluid(RivoFluid* value) {
  settings.fluid = value != nullptr ? value->HandleAs<RivoFluid>() : engine::Ref<RivoFluid>();
}

// Tests the numeric value of the mode, so the add-fluid modes must keep the values 10 to 13.
// RemovesFluid depends on 20 to 23 in the same way; renumbering the enum or placing another mode
// in these ranges changes the depth monitoring and the container adapter.
bool RivoModifier::AddsFluid() const {
  const auto v = static_cast<std::int32_t>(settings.mode);
  return v >= 10 && v <= 13;
}

bool RivoModifier::RemovesFluid() const {
  const auto v = static_cast<std::int32_t>(settings.mode);
  return v >= 20 && v <= 23;
}

bool RivoModifier::HasRange() const {
  switch (settings.mode) {
    case ModeType::RangeAddForce:
    case ModeType::RangeAddForceUniform:
    case ModeType::RangeDampenForce:
    case ModeType::RangeAddFoam:
    case ModeType::RangeAddFoamMax:
    case ModeType::RangeRemoveFoam:
    case ModeType::RangeChangeColor: return true;
    default: return false;
  }
}

// Depth is read back only for modes that change it, which spares the others two area reads per
// simulation.
bool RivoModifier::CheckMonitorFluidDepth() const { return settings.monitorFluidDepth && (AddsFluid() || RemovesFluid()); }

// Gives the footprint in local space, flat at y = 0 unless a range mode asks for height. With
// heights 1 and 3 the box is centred at y = 2 and is 2 high. A size of 4 by 2 spans x from -2 to 2
// and z from -1 to 1 when centred; otherwise it starts at the origin and reaches 4 and 2.
engine::Bounds RivoModifier::CalculateLocalBounds(bool useRange) const {
  float y = 0.0f;
  float h = 0.0f;
  if (useRange && HasRange()) {
    y = (settings.heightMin + settings.heightMax) * 0.5f;
    h = settings.heightMax - settings.heightMin;
  }
  const engine::Vec3 mid = settings.center ? engine::Vec3(0.0f, y, 0.0f) : engine::Vec3(settings.size.x * 0.5f, y, settings.size.z * 0.5f);
  return engine::Bounds{mid, engine::Vec3(settings.size.x, h, settings.size.z) * 0.5f};
}

// Maps the unit square to the footprint in world space: scale to full size, move to the low
// corner, then apply the transform. For a centred size of 4 by 2, (0, 0, 0) lands at local (-2, 0,
// -1) and (1, 0, 1) at (2, 0, 1). Modes without a range get a y scale of 0, so this matrix cannot
// simply be inverted.
engine::Mat4 RivoModifier::CalculateModifierMatrix() const {
  const engine::Bounds b = CalculateLocalBounds(true);
  const engine::Vec3 lo = b.Min();
  return Transform().LocalToWorldMatrix() * glm::translate(engine::Mat4(1.0f), engine::Vec3(lo.x, 0.0f, lo.z)) *
         glm::scale(engine::Mat4(1.0f), b.extents * 2.0f);
}

// Not the inverse of CalculateModifierMatrix: x and z stay in local units, and only the height is
// normalised so that heightMin to heightMax becomes -1 to 1. With heights 1 and 5, k is 2 and the
// middle 3, so a local y of 5 gives (5 - 3) * 0.5 = 1. An empty range flattens y to 0 instead of
// dividing by zero.
engine::Mat4 RivoModifier::CalculateModifierInverse() const {
  const float k = (settings.heightMax - settings.heightMin) * 0.5f;
  const float invK = k == 0.0f ? 0.0f : 1.0f / k;
  return glm::scale(engine::Mat4(1.0f), engine::Vec3(1.0f, invK, 1.0f)) *
         glm::translate(engine::Mat4(1.0f), engine::Vec3(0.0f, -(settings.heightMin + settings.heightMax) * 0.5f, 0.0f)) *
         Transform().WorldToLocalMatrix();
}

// Adds the object's heading to the set angle and returns radians. The heading is the signed angle
// from forward to world +z: facing +x gives -90 degrees, so a set angle of 0 yields +90, or pi /
// 2. A forward vector of almost no length counts as no turn.
float RivoModifier::CalculateUniformAngle() const {
  const engine::Vec3 from = Transform().Forward();
  const engine::Vec3 to(0.0f, 0.0f, 1.0f);
  const engine::Vec3 up(0.0f, 1.0f, 0.0f);
  float signedAngle = 0.0f;
  const double lengths = std::sqrt(static_cast<double>(glm::dot(from, from)) * static_cast<double>(glm::dot(to, to)));
  if (lengths >= 1e-15) {
    // Rounding can push the cosine slightly past 1, for which acos would return NaN.
    const double c = std::clamp(static_cast<double>(glm::dot(from, to)) / lengths, -1.0, 1.0);
    const float unsignedAngle = static_cast<float>(std::acos(c)) * engine::math::kRad2Deg;
    signedAngle = glm::dot(up, glm::cross(from, to)) < 0.0f ? -unsignedAngle : unsignedAngle;
  }
  return (settings.angle - signedAngle) * engine::math::kDeg2Rad;
}

// Applies the modifier to each active simulation it overlaps. The multiplier is the step length
// for continuous use and 1 for a single application. A multiplier of zero or less, or zero
// strength, returns before the listeners are called; negative strength goes through.
void RivoModifier::ApplyNow(float multiplier) {
  if (multiplier <= 0.0f || settings.strength == 0.0f) return;
  const engine::Bounds local = CalculateLocalBounds(true);
  const engine::Bounds world = RivoCommon::CalculateWorldBounds(Transform().LocalToWorldMatrix(), local);
  const engine::Mat4 modifierMatrix = CalculateModifierMatrix();
  const engine::Mat4 modifierInverse = CalculateModifierInverse();
  const bool monitor = CheckMonitorFluidDepth();
  const ModifierPass pass = ModifierPassOf(settings.mode);
  for (RivoSimulation* sim : RivoSimulation::Instances(GetRuntime())) {
    if (!sim->Activated()) continue;
    const engine::IntRect rect = sim->CalculatePixelRect(world);
    // The footprint misses this simulation's grid, so there is nothing to draw or sample.
    if (rect.width * rect.height < 1) continue;
    // The "before" read holds room for the "after" one, so that the pair is taken whole or not at all.
    RivoReader* request = monitor ? RivoReader::SampleFluidAreaDepth(sim, rect, this, nullptr, rect.width) : nullptr;
    if (pass.shader != nullptr) RunPass(*sim, pass, multiplier, modifierMatrix, modifierInverse);
    // Has to follow RunPass: the request then holds the depths before the draw in its first half
    // and those after it in its second, the split HandleSamples relies on.
    if (request != nullptr) RivoReader::SampleFluidAreaDepth(sim, rect, this, request);
  }
  // Fires once per application, however many simulations were touched, even none.
  if (onApplied) onApplied->Invoke(multiplier);
}

// Draws the change into temporary targets, then draws these back into the simulation's own data
// with the copy material. The detour keeps the modifier pass from writing to data it may be
// reading.
void RivoModifier::RunPass(RivoSimulation& simulation, const ModifierPass& pass, float multiplier,
                           const engine::Mat4& modifierMatrix, const engine::Mat4& modifierInverse) {
  // One material per modifier shader, named after its path, shared by the runtime's modifiers.
  engine::Runtime& runtime = GetRuntime();
  Material* m = PassMaterial(runtime, pass.shader, pass.shader);
  Material* copy = PassMaterial(runtime, "RIVO/Modifier_Copy", "RIVO/Modifier_Copy");
  engine::gfx::GraphicsDevice* device = VxHelper::Device(runtime);
  if (m == nullptr || copy == nullptr) return;

  const bool fluidTarget = pass.target == ModifierTarget::Fluid;
  // These buffers are shared between calls, so each path that has called Set must end in
  // ReleaseAll. Adding fluid changes four data sets at once, the other targets one.
  RivoBuffer& buffer = fluidTarget ? RivoBuffer::Size4 : RivoBuffer::Size1;
  switch (pass.target) {
    case ModifierTarget::Fluid:
      buffer.Set(0, simulation.CurrentRivoDataC());
      buffer.Set(1, simulation.CurrentRivoDataD());
      buffer.Set(2, simulation.CurrentRivoDataE());
      buffer.Set(3, simulation.CurrentRivoDataF());
      break;
    case ModifierTarget::DepthC: buffer.Set(0, simulation.CurrentRivoDataC()); break;
    case ModifierTarget::OutflowB: buffer.Set(0, simulation.CurrentRivoDataB()); break;
    case ModifierTarget::ColorD: buffer.Set(0, simulation.CurrentRivoDataD()); break;
    case ModifierTarget::FoamF: buffer.Set(0, simulation.CurrentRivoDataF()); break;
    case ModifierTarget::None: return;
  }
  // If one temporary is missing, the whole pass is dropped, so a fluid change never reaches only
  // some of its four data sets.
  for (const RenderTarget& t : buffer.TempTextures) {
    if (!t) {
      buffer.ReleaseAll();
      return;
    }
  }

  m->SetMatrix("_ModifierMatrix", modifierMatrix);
  m->SetMatrix("_ModifierInverse", modifierInverse);
  // For scaled modes strength is a rate: 2 with a step of 0.02 s sends 0.04. Unscaled modes send 2
  // whatever the step.
  m->SetFloat("_ModifierStrength", settings.strength * (pass.scaled ? multiplier : 1.0f));
  m->SetVector("_ModifierChannel", RivoCommon::ChannelToVector(settings.shapeChannel));
  m->SetTexture("_ModifierShape", OrWhite(device, settings.shape));
  switch (settings.mode) {
    case ModeType::AddForce:
    case ModeType::RangeAddForce: m->SetTexture("_ModifierNormal", OrWhite(device, settings.directions)); break;
    case ModeType::AddForceUniform:
    case ModeType::RangeAddForceUniform: m->SetFloat("_ModifierAngle", CalculateUniformAngle()); break;
    case ModeType::ChangeColor:
      m->SetVector("_ModifierRGBA", VxHelper::ToLinear(settings.color).ToVec4());
      m->SetVector("_ModifierChannels", settings.colorChannels);
      break;
    default:
      // Other modes also land here, but only those that add fluid write colour and material data
      // and so need the values of the fluid.
      if (const RivoFluid* f = settings.fluid.Get(); f != nullptr && fluidTarget) {
        m->SetVector("_ModifierRGBA", VxHelper::ToLinear(f->Color()).ToVec4());
        m->SetVector("_ModifierESMV", f->MaterialValues());
        m->SetVector("_ModifierF123", engine::Vec4(0.0f, f->Custom1(), f->Custom2(), f->Custom3()));
      }
      break;
  }
  simulation.SetVariables(*m);

  VxHelper::BeginActive(buffer.TempTextures, buffer.TempTextures[0]);
  RivoCommon::Draw(*m, pass.pass);
  VxHelper::EndActive();

  copy->SetMatrix("_ModifierMatrix", modifierMatrix);
  simulation.SetVariables(*copy);
  // Copies back one target per draw, with the same matrix as the modifier pass. SourceTextures and
  // TempTextures correspond slot by slot.
  for (int i = 0; i < buffer.Count(); ++i) {
    const auto slot = static_cast<std::size_t>(i);
    copy->SetTexture("_ModifierBuffer", buffer.TempTextures[slot]);
    VxHelper::BeginActive(buffer.SourceTextures[slot]);
    RivoCommon::Draw(*copy, 0);
    VxHelper::EndActive();
  }
  buffer.ReleaseAll();
}

// Receives the paired reads queued by ApplyNow, with the depth in the blue channel. Two columns
// going from 0.5 to 0.75 each give a depth delta of 0.5; at a column spacing of 0.1 by 0.1 that is
// a volume of 0.005. Positive means fluid was added. The sums use doubles because the small
// difference of two large totals would lose precision in floats.
void RivoModifier::HandleSamples(RivoSimulation& simulation, const std::vector<engine::Color>& samples) {
  const std::size_t half = samples.size() / 2;
  double before = 0.0;
  double after = 0.0;
  for (std::size_t i = 0; i < half; ++i) before += static_cast<double>(samples[i].b);
  for (std::size_t i = half; i < samples.size(); ++i) after += static_cast<double>(samples[i].b);
  const float delta = static_cast<float>(after - before);
  if (onFluidDepthDelta) onFluidDepthDelta->Invoke(&simulation, delta);
  if (onFluidVolumeDelta) {
    const engine::Vec3 sep = simulation.ColumnSeparation();
    onFluidVolumeDelta->Invoke(&simulation, delta * sep.x * sep.z);
  }
}

// The event is created on first request, here and in the two getters below. Code that fires it
// tests the pointer, so a modifier without listeners skips the work.
engine::Event<float>& RivoModifier::OnApplied() {
  if (!onApplied) onApplied = std::make_unique<engine::Event<float>>();
  return *onApplied;
}

engine::Event<RivoSimulation*, float>& RivoModifier::OnFluidDepthDelta() {
  if (!onFluidDepthDelta) onFluidDepthDelta = std::make_unique<engine::Event<RivoSimulation*, float>>();
  return *onFluidDepthDelta;
}

engine::Event<RivoSimulation*, float>& RivoModifier::OnFluidVolumeDelta() {
  if (!onFluidVolumeDelta) onFluidVolumeDelta = std::make_unique<engine::Event<RivoSimulation*, float>>();
  return *onFluidVolumeDelta;
}

RivoModifier& RivoModifier::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  // The rotation (1, 0, 0, 0) is the identity, with w first.
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoModifier& RivoModifier::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                   const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                   const engine::Vec3& localScale) {
  engine::SceneObject& object =
      VxHelper::CreateSceneObject(runtime, "Modifier", layer, parent, localPosition, localRotation, localScale);
  return object.AddComponent<RivoModifier>();
}

}  // namespace RIVO
