/*
 * Simulates fluid on a grid of columns whose state lives in GPU render targets with one texel per
 * column: ground height and wet depth in dataA, outflow in dataB, fluid depth in dataC, colour in
 * dataD, surface values in dataE, and foam in dataF. StartUp runs once, lays out the grid, creates
 * the six targets and fills them, taking the ground from casts into the physics world. Each step
 * then draws from the current targets into temporary ones and swaps those in: forces replace B,
 * transport replaces C to F, wetness replaces A. Forces and transport must alternate, which
 * partiallyUpdated enforces. Frame callbacks keep the world-to-grid matrices current and
 * re-capture one dirty ground chunk at a time.
 */
#include "game/fluid/rivo_simulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/guarded_call.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/physics_world.h"
#include "game/fluid/rivo_common.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

using engine::gfx::RenderTarget;
using engine::gfx::TextureFormat;
using VX::Common::VxHelper;
using VX::Common::VxRenderTextureManager;

// Height is left out, so points straight above one another are at distance 0: (0, 5, 0) and (3, 9,
// 4) give 5.
float DistanceXZ(const engine::Vec3& a, const engine::Vec3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

RivoSimulation::RivoSimulation() = default;

RivoSimulation::~RivoSimulation() {
  // The registry is a service of the runtime, which outlives every component of it.
  if (registry != nullptr) registry->Remove(*this);
  // OnDestroy may already have released everything; ReleaseAll skips empty handles.
  ReleaseAll();
}

const RivoRegistry<RivoSimulation>& RivoSimulation::Instances(engine::Runtime& runtime) {
  return RivoRegistry<RivoSimulation>::Of(runtime);
}

const RivoRegistry<RivoSimulation>& RivoSimulation::Instances() {
  // An empty registry stands in when there is no runtime, so callers can loop over the result
  // without a check. It is static because a reference to it is returned.
  static const RivoRegistry<RivoSimulation> kNone;
  engine::Runtime* runtime = CurrentRuntime("RivoSimulation::Instances()");
  return runtime != nullptr ? Instances(*runtime) : kNone;
}

void RivoSimulation::OnEnable() {
  engine::Runtime& runtime = GetRuntime();
  // The pointer is kept so that OnDisable and the destructor can leave the registry without
  // looking it up again.
  registry = &RivoRegistry<RivoSimulation>::Of(runtime);
  registry->Add(*this);
  AddParticleStepHook(runtime);
  RivoManager::EnsureThisComponentExists(runtime);
}

void RivoSimulation::OnDisable() {
  if (registry != nullptr) registry->Remove(*this);
  // Cleared so that the destructor does not remove this simulation a second time.
  registry = nullptr;
}

void RivoSimulation::OnFirstFrame() { StartUp(); }

// At most one dirty chunk is captured per frame, which spreads the cost: each capture makes 64 x
// 64 = 4096 casts. Chunks are taken from the front, in the order they were marked.
void RivoSimulation::OnFrame() {
  if (!Activated()) return;
  UpdateMatrices();
  if (!dirtyChunks.empty()) {
    const engine::IVec2 chunk = dirtyChunks.front();
    dirtyChunks.erase(dirtyChunks.begin());
    UpdateGround(chunk.x, chunk.y);
  }
}

// The stand the grid sits on may have turned in this frame's updates: what is drawn, and the
// next physics step, see the grid where it is now.
void RivoSimulation::OnAfterUpdate() {
  if (Activated()) UpdateMatrices();
}

void RivoSimulation::OnDestroy() { ReleaseAll(); }

// Called from OnDestroy, from the destructor and from a StartUp that could not get all its
// targets, so it has to cope with any mix of filled and empty handles.
void RivoSimulation::ReleaseAll() {
  for (RenderTarget* t : {&dataA, &dataB, &dataC, &dataD, &dataE, &dataF, &particleA, &particleB, &particleC,
                          &particleD, &particleE, &particleF}) {
    Release(*t);
  }
  if (writeTexture) {
    // Only the device can destroy the texture; when there is none, the handle is just dropped.
    if (auto* device = VxHelper::Device(GetRuntime())) device->DestroyTexture(writeTexture);
    writeTexture = {};
  }
}

// --- grid ------------------------------------------------------------------------------

engine::IVec3 RivoSimulation::EstimatedColumnCount() const {
  // Resolution counts columns per area, so its square root scales each axis. The + 1 turns cells
  // into columns, since n cells have n + 1 edges. With size 10, separation 0.5 and resolution 4,
  // the root is 2, which gives 2 * 10 / 0.5 = 40 cells and 41 columns.
  const double root = std::sqrt(static_cast<double>(settings.resolution));
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  const double nx = std::nearbyint(root * static_cast<double>(settings.size.x) / static_cast<double>(settings.separation)) + 1.0;
  const double nz = std::nearbyint(root * static_cast<double>(settings.size.z) / static_cast<double>(settings.separation)) + 1.0;
  // One column is one texel, so the device's largest texture bounds the grid. The constant applies
  // only while there is no device to ask.
  double limit = 16384.0;
  if (const auto* device = VxHelper::Device(GetRuntime())) limit = static_cast<double>(device->Caps().maxTextureSize);
  auto clampCount = [limit](double n) {
    // A zero separation or a negative resolution ends up here as infinity or NaN. The result 0
    // makes StartUp refuse the grid, and the clamp below keeps the cast to int within range.
    if (!std::isfinite(n)) return 0;
    return static_cast<int>(std::clamp(n, -1.0, limit));
  };
  return {clampCount(nx), 0, clampCount(nz)};
}

engine::Bounds RivoSimulation::CalculateLocalBounds() const {
  float w = settings.size.x;
  float d = settings.size.z;
  // Without stretch the extent is adjusted to a whole number of cells. With size 10.2, separation
  // 0.5 and resolution 1, 20.4 cells round to 20 and the width becomes 10. With stretch the width
  // stays 10.2, and StartUp widens the spacing to 0.51 instead.
  if (!settings.stretch) {
    const float s = settings.separation / std::sqrt(settings.resolution);
    const engine::IVec3 n = EstimatedColumnCount();
    w = s * static_cast<float>(n.x - 1);
    d = s * static_cast<float>(n.z - 1);
  }
  const float c = (settings.heightMin + settings.heightMax) * 0.5f;
  // A centred grid has the node at its middle in x and z; otherwise the node is at the corner with
  // the smallest x and z. The height range comes from the settings in both cases.
  const engine::Vec3 mid = settings.center ? engine::Vec3(0, c, 0) : engine::Vec3(w * 0.5f, c, d * 0.5f);
  return engine::Bounds{mid, engine::Vec3(w, settings.heightMax - settings.heightMin, d) * 0.5f};
}

engine::Mat4 RivoSimulation::LocalToPixelMatrix(bool coordinates) const {
  const engine::Mat4 t = glm::translate(engine::Mat4(1.0f), -columnMin);
  // Rotation by -90 degrees about x, written exactly: (x, y, z) -> (x, z, -y).
  engine::Mat4 r(1.0f);
  r[1] = engine::Vec4(0, 0, -1, 0);
  r[2] = engine::Vec4(0, 1, 0, 0);
  // The y step is a fixed 1 because columnSeparation.y is 0 and would divide by zero below.
  const engine::Vec3 step = coordinates ? engine::Vec3(static_cast<float>(columnCount.x - 1) * columnSeparation.x, 1.0f,
                                                       static_cast<float>(columnCount.z - 1) * columnSeparation.z)
                                        : engine::Vec3(columnSeparation.x, 1.0f, columnSeparation.z);
  // Applied from right to left: move the first column to the origin, divide by the step, then turn
  // z into y. Scaling has to come before the turn, since step is laid out along the local axes.
  return r * glm::scale(engine::Mat4(1.0f), 1.0f / step) * t;
}

void RivoSimulation::UpdateMatrices() {
  // With fewer than two columns on an axis, the coordinate step (count - 1) * separation is no
  // usable divisor, so the matrices stay as they were.
  if (columnCount.x < 2 || columnCount.z < 2) return;
  const engine::Mat4 w = Transform().WorldToLocalMatrix();
  worldToPixelMatrix = LocalToPixelMatrix(false) * w;
  worldToCoordMatrix = LocalToPixelMatrix(true) * w;
  pixelToWorldMatrix = glm::inverse(worldToPixelMatrix);
  coordToWorldMatrix = glm::inverse(worldToCoordMatrix);
}

void RivoSimulation::StartUp() {
  if (started) return;
  // Set before the checks below, so an attempt that fails for want of columns, a device or a
  // target is not repeated by a later call.
  started = true;
  const engine::IVec3 n = EstimatedColumnCount();
  if (n.x < 2 || n.z < 2) return;
  const engine::Bounds b = CalculateLocalBounds();
  columnMin = {b.Min().x, 0, b.Min().z};
  columnMax = {b.Max().x, 0, b.Max().z};
  columnCount = {n.x, 0, n.z};
  // The spacing is derived from the final bounds, not from settings.separation, so the last column
  // lands on columnMax whether or not the grid is stretched.
  columnSeparation = {(columnMax.x - columnMin.x) / static_cast<float>(n.x - 1), 0,
                      (columnMax.z - columnMin.z) / static_cast<float>(n.z - 1)};
  UpdateMatrices();

  // The grid is laid out either way; without a device it stays inactive, and says so.
  if (VxHelper::RequireDevice(GetRuntime(), "RivoSimulation::StartUp() of '" + Object().Name() + "'") == nullptr) {
    return;
  }
  TryCreateTemporary(dataA, n.x, n.z, GetFormatRG(settings.precisionA));
  TryCreateTemporary(dataB, n.x, n.z, GetFormatRGBA(settings.precisionB));
  TryCreateTemporary(dataC, n.x, n.z, GetFormatR(settings.precisionC));
  TryCreateTemporary(dataD, n.x, n.z, GetFormatRGBA(settings.precisionD));
  TryCreateTemporary(dataE, n.x, n.z, GetFormatRGBA(settings.precisionE));
  TryCreateTemporary(dataF, n.x, n.z, GetFormatF());
  if (!dataA || !dataB || !dataC || !dataD || !dataE || !dataF) {
    // No device or a format the device cannot render: the simulation stays inactive.
    ReleaseAll();
    return;
  }
  // Every target gets defined contents before the first step: A takes its ground from the capture,
  // while C to F and then B are set to zero.
  UpdateGround();
  ReplaceFluids(0, engine::Color(0, 0, 0, 0), 0, 0, 0, 0, 0);
  ReplaceOutflow();
  if (settings.particles) ActivateParticles();
}

// --- formats ---------------------------------------------------------------------------

TextureFormat RivoSimulation::GetFormatR(FloatPrecision p) {
  switch (p) {
    case FloatPrecision::Half: return TextureFormat::R16F;
    case FloatPrecision::Full: return TextureFormat::R32F;
  }
  // Any precision other than Half and Full means 8 bits per channel.
  return TextureFormat::R8;
}
TextureFormat RivoSimulation::GetFormatRG(FloatPrecision p) {
  switch (p) {
    case FloatPrecision::Half: return TextureFormat::RG16F;
    case FloatPrecision::Full: return TextureFormat::RG32F;
  }
  // Here the 8-bit choice has four channels, although callers need only two.
  return TextureFormat::RGBA8;
}
TextureFormat RivoSimulation::GetFormatRGBA(FloatPrecision p) {
  switch (p) {
    case FloatPrecision::Half: return TextureFormat::RGBA16F;
    case FloatPrecision::Full: return TextureFormat::RGBA32F;
  }
  return TextureFormat::RGBA8;
}
TextureFormat RivoSimulation::GetFormatR(Precision01 p) {
  switch (p) {
    case Precision01::Byte: return TextureFormat::R8;
    case Precision01::Half: return TextureFormat::R16F;
    case Precision01::Full: return TextureFormat::R32F;
  }
  // Byte has its own case in the Precision01 overloads, so this return serves only values outside
  // the three cases.
  return TextureFormat::R8;
}
TextureFormat RivoSimulation::GetFormatRG(Precision01 p) {
  switch (p) {
    case Precision01::Byte: return TextureFormat::RG8;
    case Precision01::Half: return TextureFormat::RG16F;
    case Precision01::Full: return TextureFormat::RG32F;
  }
  return TextureFormat::RGBA8;
}
TextureFormat RivoSimulation::GetFormatRGBA(Precision01 p) {
  switch (p) {
    case Precision01::Byte: return TextureFormat::RGBA8;
    case Precision01::Half: return TextureFormat::RGBA16F;
    case Precision01::Full: return TextureFormat::RGBA32F;
  }
  return TextureFormat::RGBA8;
}
// The first channel holds foam and the others hold custom data: none needs one channel, One needs
// two, and the remaining setting gets all four.
TextureFormat RivoSimulation::GetFormatF() const {
  switch (settings.customData) {
    case CustomDataType::None: return GetFormatR(settings.precisionF);
    case CustomDataType::One: return GetFormatRG(settings.precisionF);
    default: return GetFormatRGBA(settings.precisionF);
  }
}

// --- textures --------------------------------------------------------------------------

void RivoSimulation::TryCreateTemporary(RenderTarget& target, int width, int height, TextureFormat format) {
  // An existing target is kept as it is; its size and format are not compared with the ones asked
  // for.
  if (target) return;
  target = VxRenderTextureManager::GetTemporary(
      engine::gfx::RenderTargetDesc{.width = width, .height = height, .format = format,
                                    .depth = engine::gfx::DepthFormat::None, .mipmaps = false},
      "RivoSimulation");
}

void RivoSimulation::Release(RenderTarget& target) {
  if (!target) return;
  target = VxRenderTextureManager::ReleaseTemporary(target);
}

// --- step ------------------------------------------------------------------------------

void RivoSimulation::UpdateFluidForces() {
  // A second call before the transport has run does nothing, so the outflow is computed once per
  // full step. If simulating is switched off between the two halves, the flag keeps its value and
  // the step resumes with the transport.
  if (settings.simulating && !partiallyUpdated) {
    DoFluidForces();
    partiallyUpdated = true;
  }
}

void RivoSimulation::UpdateFluidTransport(float delta) {
  // Runs only after forces, because it moves fluid by the outflow they left in dataB. Clearing the
  // flag lets the next forces pass in.
  if (settings.simulating && partiallyUpdated) {
    DoFluidTransport(delta);
    partiallyUpdated = false;
  }
}

void RivoSimulation::UpdateFluidWetness(float delta) {
  // Wetness takes no part in the alternation of forces and transport, so it runs on each call
  // while simulating.
  if (settings.simulating) DoFluidWetness(delta);
}

void RivoSimulation::UpdateParticles(float delta) {
  if (!settings.simulating) return;
  DoParticleContribute();
  DoParticleForces(delta);
  DoParticleMove(delta);
  // Listeners are called after all three particle passes, so they see the finished step. An
  // exception from one of them is caught here and does not break off the caller's step.
  engine::GuardedCall([this] { OnUpdatedParticles.Invoke(); },
                      [this] { return "RivoSimulation::OnUpdatedParticles of '" + Object().Name() + "'"; });
}

void RivoSimulation::NotifyUpdated() {
  engine::GuardedCall([this] { OnUpdated.Invoke(); },
                      [this] { return "RivoSimulation::OnUpdated of '" + Object().Name() + "'"; });
}

// Draws the new outflow into a temporary target and makes that the new dataB. Each early return
// comes before the swap, so a step that cannot be drawn leaves the old outflow in place.
void RivoSimulation::DoFluidForces() {
  if (!Activated()) return;
  engine::gfx::Material* m = PassMaterial(GetRuntime(), "RIVO/Simulation_FluidForces", "Simulation_FluidForces");
  auto* device = VxHelper::Device(GetRuntime());
  if (m == nullptr || device == nullptr) return;
  // Bound afresh for each pass, since every swap changes the target behind a texture name.
  SetVariables(*m);
  // The material may still carry the keyword of an earlier step. After a change of physicsModel,
  // two models would otherwise be enabled together.
  for (const char* k : {"PHYSICS_STANDARD", "PHYSICS_ALIVE", "PHYSICS_INVERSEPEAKS", "PHYSICS_SIMPLE"}) {
    m->DisableKeyword(k);
  }
  m->SetFloat("_PhysicsInstability", settings.physicsInstability);
  m->SetFloat("_PhysicsDamping", settings.physicsDamping);
  m->SetFloat("_PhysicsSpread", settings.physicsSpread);
  m->SetFloat("_PhysicsSpeed", settings.physicsSpeed);
  switch (settings.physicsModel) {
    case PhysicsType::Standard: m->EnableKeyword("PHYSICS_STANDARD"); break;
    case PhysicsType::Alive: m->EnableKeyword("PHYSICS_ALIVE"); break;
    case PhysicsType::InversePeaks: m->EnableKeyword("PHYSICS_INVERSEPEAKS"); break;
    case PhysicsType::Simple: m->EnableKeyword("PHYSICS_SIMPLE"); break;
  }
  m->SetKeyword("PHYSICS_OVERFLOW", settings.physicsOverflow);
  const auto* desc = device->Describe(dataB);
  if (desc == nullptr) return;
  RenderTarget temp = VxRenderTextureManager::GetTemporary(*desc, "RivoSimulation tempBuffer");
  if (!temp) return;
  VxHelper::BeginActive(temp);
  RivoCommon::Draw(*m, 0);
  VxHelper::EndActive();
  // The pass reads the old dataB while it writes the new one, so the old target can be given back
  // only after the draw.
  Release(dataB);
  dataB = temp;
}

// Moves depth, colour, surface values and foam in one draw with four outputs, so dataC to dataF
// always belong to the same step.
void RivoSimulation::DoFluidTransport(float delta) {
  if (!Activated()) return;
  engine::gfx::Material* m = PassMaterial(GetRuntime(), "RIVO/Simulation_FluidTransport", "Simulation_FluidTransport");
  auto* device = VxHelper::Device(GetRuntime());
  if (m == nullptr || device == nullptr) return;
  SetVariables(*m);
  // Foam is removed in whole steps of 1/255, and the fraction is carried over so that slow rates
  // still take effect. With a clear rate of 0.1 and a delta of 0.02, 0.51 is added per call: the
  // first call removes nothing, the second reaches 1.02, removes 1/255 and keeps 0.02.
  foamClearCounter += settings.foamClearRate * 255.0f * delta;
  const float n = std::trunc(foamClearCounter);
  if (n > 0.0f) {
    foamClearCounter -= n;
    m->SetFloat("_RivoFoamClearRate", n / 255.0f);
  } else {
    m->SetFloat("_RivoFoamClearRate", 0.0f);
  }
  m->SetKeyword("PHYSICS_OVERFLOW", settings.physicsOverflow);
  static constexpr const char* kTitles[4] = {"RivoSimulation tempBufferC", "RivoSimulation tempBufferD",
                                             "RivoSimulation tempBufferE", "RivoSimulation tempBufferF"};
  RenderTarget* sources[4] = {&dataC, &dataD, &dataE, &dataF};
  for (int i = 0; i < 4; ++i) {
    const auto* desc = device->Describe(*sources[i]);
    transportBuffers[static_cast<std::size_t>(i)] =
        desc != nullptr ? VxRenderTextureManager::GetTemporary(*desc, kTitles[i]) : RenderTarget{};
  }
  // All four or none: if one buffer is missing, the others are given back and the old state stays,
  // because swapping only some would mix two steps.
  if (std::any_of(transportBuffers.begin(), transportBuffers.end(), [](RenderTarget t) { return !t; })) {
    for (RenderTarget& t : transportBuffers) Release(t);
    return;
  }
  VxHelper::BeginActive(transportBuffers, transportBuffers[0]);
  RivoCommon::Draw(*m, 0);
  VxHelper::EndActive();
  for (int i = 0; i < 4; ++i) {
    Release(*sources[i]);
    *sources[i] = transportBuffers[static_cast<std::size_t>(i)];
    // Ownership has passed to the data member; the emptied slot keeps the same target from being
    // held, and later released, twice.
    transportBuffers[static_cast<std::size_t>(i)] = {};
  }
}

// Computes the wet depth from the fluid and the time passed. It writes a whole new dataA, ground
// height included, because both values share that target. With wetness switched off, dataA is left
// untouched.
void RivoSimulation::DoFluidWetness(float delta) {
  if (!settings.wetness || !Activated()) return;
  engine::gfx::Material* m = PassMaterial(GetRuntime(), "RIVO/Simulation_FluidWetness", "Simulation_FluidWetness");
  auto* device = VxHelper::Device(GetRuntime());
  if (m == nullptr || device == nullptr) return;
  SetVariables(*m);
  m->SetFloat("_RivoTableDepth", settings.tableDepth);
  m->SetFloat("_RivoDryRate", settings.dryRate);
  m->SetFloat("_RivoDelta", delta);
  const auto* desc = device->Describe(dataA);
  if (desc == nullptr) return;
  RenderTarget temp = VxRenderTextureManager::GetTemporary(*desc, "RivoSimulation tempBuffer2");
  if (!temp) return;
  VxHelper::BeginActive(temp);
  RivoCommon::Draw(*m, 0);
  VxHelper::EndActive();
  Release(dataA);
  dataA = temp;
}

// --- replacement -----------------------------------------------------------------------

void RivoSimulation::ReplaceHeights(float groundHeight, float wetDepth) {
  // Same layout as the texels UpdateGround uploads: ground height in x, wet depth in y. It covers
  // the entire grid, so captured ground is lost until its chunks are captured again.
  RivoReplace::Replace(dataA, {}, engine::Vec4(groundHeight, wetDepth, 0, 0));
}

void RivoSimulation::ReplaceFluids(float depth, const engine::Color& color, float emission, float smoothness,
                                   float metallic, float foam, float viscosity) {
  RivoReplace::Replace(dataC, {}, engine::Vec4(depth, 0, 0, 0));
  RivoReplace::Replace(dataD, {}, color.ToVec4());
  // Viscosity is the last argument but shares this target with the surface values, in its fourth
  // channel.
  RivoReplace::Replace(dataE, {}, engine::Vec4(emission, smoothness, metallic, viscosity));
  // The zeros also wipe the custom data, which sits in the channels after foam.
  RivoReplace::Replace(dataF, {}, engine::Vec4(foam, 0, 0, 0));
}

void RivoSimulation::ReplaceOutflow() { RivoReplace::Replace(dataB, {}, engine::Vec4(0.0f)); }

// --- shader variables ------------------------------------------------------------------

void RivoSimulation::SetVariables(engine::gfx::PropertySheet& material) const {
  SetRendererVariables(material);
  // SetRendererVariables has just set this one; simulation passes go without it, and only
  // renderers keep it.
  material.Remove("_RivoSimulationHeight");
  // The size of one texel in texture coordinates on both axes, so a shader can step to a
  // neighbouring column: with 41 columns, 1/41.
  material.SetVector("_RivoCoordUV00", engine::Vec4(1.0f / static_cast<float>(columnCount.x),
                                                    1.0f / static_cast<float>(columnCount.z), 0, 0));
}

void RivoSimulation::SetRendererVariables(engine::gfx::PropertySheet& properties) const {
  properties.SetFloat("_RivoResolution", settings.resolution);
  properties.SetFloat("_RivoSpeed", settings.speed);
  properties.SetTexture("_RivoDataA", dataA);
  properties.SetTexture("_RivoDataB", dataB);
  properties.SetTexture("_RivoDataC", dataC);
  properties.SetTexture("_RivoDataD", dataD);
  properties.SetTexture("_RivoDataE", dataE);
  properties.SetTexture("_RivoDataF", dataF);
  properties.SetMatrix("_RivoMatrix", worldToPixelMatrix);
  properties.SetVector("_RivoSeparationXZ", engine::Vec4(columnSeparation.x, columnSeparation.z, 0, 0));
  // The same one-column step split by axis: this one moves along x only, the next along z only.
  properties.SetVector("_RivoCoordU000", engine::Vec4(1.0f / static_cast<float>(columnCount.x), 0, 0, 0));
  properties.SetVector("_RivoCoord0V00", engine::Vec4(0, 1.0f / static_cast<float>(columnCount.z), 0, 0));
  properties.SetVector("_RivoCountXZ",
                       engine::Vec4(static_cast<float>(columnCount.x), static_cast<float>(columnCount.z), 0, 0));
  properties.SetFloat("_RivoSimulationHeight", Transform().Position().y);
}

void RivoSimulation::SetWetnessVariables(engine::gfx::PropertySheet& properties) const {
  properties.SetTexture("_RivoDataA", dataA);
  properties.SetVector("_RivoCountXZ",
                       engine::Vec4(static_cast<float>(columnCount.x), static_cast<float>(columnCount.z), 0, 0));
  properties.SetMatrix("_RivoMatrix", worldToPixelMatrix);
}

// --- queries ---------------------------------------------------------------------------

RivoSimulation* RivoSimulation::FindSimulation(const engine::Vec3& worldPoint, RivoSimulation* current) {
  // An active current simulation is kept however far away the point is. It is tested before the
  // runtime lookup, so this case works without a current runtime.
  if (current != nullptr && current->Activated()) return current;
  engine::Runtime* runtime = CurrentRuntime("RivoSimulation::FindSimulation()");
  return runtime != nullptr ? FindSimulation(*runtime, worldPoint, current) : current;
}

// Picks the active simulation whose grid is nearest to the point in the horizontal plane, unless
// current is active, in which case it is returned at once.
RivoSimulation* RivoSimulation::FindSimulation(engine::Runtime& runtime, const engine::Vec3& worldPoint,
                                               RivoSimulation* current) {
  if (current != nullptr && current->Activated()) return current;
  RivoSimulation* best = nullptr;
  float bestScore = std::numeric_limits<float>::infinity();
  for (RivoSimulation* sim : Instances(runtime)) {
    if (!sim->Activated()) continue;
    const engine::NodeTransform& t = sim->Transform();
    const engine::Vec3 c = (sim->columnMin + sim->columnMax) * 0.5f;
    const engine::Vec3 cw = t.PointToWorld(c);
    const engine::Vec3 p = t.PointToLocal(worldPoint);
    const float a = DistanceXZ(c, p);
    const float e = CalculateDistanceXZ(sim->columnMin, sim->columnMax, p);
    // e is the distance to the grid's edge in local units, which grids of different scale do not
    // share. The ratio of world to local distance from the centre converts it. For a grid from -5
    // to 5 scaled by 2 and a point at world x = 20, local x is 10, e is 5 and the score is 5 * 20
    // / 10 = 10, the true world distance to the edge at 10. At the centre itself a is 0, and so is
    // e.
    const float score = a > 0.0f ? e * DistanceXZ(cw, worldPoint) / a : e;
    // A point inside several grids scores 0 in each of them; the strict comparison then keeps the
    // first in registry order.
    if (score < bestScore) {
      bestScore = score;
      best = sim;
    }
  }
  // With no active simulation the caller gets its own argument back, which may be inactive or
  // null.
  return best != nullptr ? best : current;
}

// Takes the whole part out of an accumulating counter once it reaches the threshold, and returns
// it in 1/255 units. With 3.7 and a threshold of 2 it returns 3/255 and leaves 0.7; with a
// threshold of 5 it returns 0 and leaves 3.7 to grow.
float RivoSimulation::SnapPixel255(float& counter, float threshold) {
  const float n = std::trunc(counter);
  if (n < threshold) return 0.0f;
  counter -= n;
  return n / 255.0f;
}

// Gives the texels a world box covers, clipped to the grid. A box well outside clamps to the same
// limit at both ends and yields an empty rectangle, which the area requests of RivoReader refuse.
engine::IntRect RivoSimulation::CalculatePixelRect(const engine::Bounds& worldBounds) const {
  if (!Activated()) return {};
  // Every corner of the box, so that a grid turned against the world axes still gets the
  // whole box (two opposite corners alone can give an empty or negative rectangle there).
  const engine::Vec3 lo = worldBounds.Min();
  const engine::Vec3 hi = worldBounds.Max();
  engine::Vec2 pmin(std::numeric_limits<float>::infinity());
  engine::Vec2 pmax(-std::numeric_limits<float>::infinity());
  for (int k = 0; k < 8; ++k) {
    // The three low bits of k choose the low or high side on x, y and z, so 0 to 7 visit each
    // corner once.
    const engine::Vec3 corner((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
    const engine::Vec4 p = worldToPixelMatrix * engine::Vec4(corner, 1.0f);
    pmin = glm::min(pmin, engine::Vec2(p.x, p.y));
    pmax = glm::max(pmax, engine::Vec2(p.x, p.y));
  }
  const int width = columnCount.x;
  const int height = columnCount.z;
  auto clampTo = [](float v, int hiLimit) {
    // Written as a negated comparison so that NaN also gives 0. The upper limit is compared as a
    // float before the cast, since casting a value too large for int is undefined.
    if (!(v > 0.0f)) return 0;
    return v >= static_cast<float>(hiLimit) ? hiLimit : static_cast<int>(v);
  };
  const int x0 = clampTo(std::floor(pmin.x), width);
  const int y0 = clampTo(std::floor(pmin.y), height);
  // The upper end is exclusive, and the 0.5 takes in the column nearest to it. Bounds of 1.7 and
  // 3.6 give x0 = 1 and x1 = ceil(4.1) = 5, so texels 1 to 4 are covered.
  const int x1 = clampTo(std::ceil(pmax.x + 0.5f), width);
  const int y1 = clampTo(std::ceil(pmax.y + 0.5f), height);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool RivoSimulation::GetOverlapXZ(const engine::Vec3& worldPoint) const {
  if (!Activated()) return false;
  // Tested in local space, so a turned or scaled grid works too. Height is ignored and the edges
  // count as inside.
  const engine::Vec3 p = Transform().PointToLocal(worldPoint);
  return columnMin.x <= p.x && p.x <= columnMax.x && columnMin.z <= p.z && p.z <= columnMax.z;
}

float RivoSimulation::GetOverlapXZ(const engine::Vec3& worldPoint, float /*radius*/) const {
  return GetOverlapXZ(worldPoint) ? 1.0f : 0.0f;
}

float RivoSimulation::CalculateDistanceXZ(const engine::Vec3& a, const engine::Vec3& b) { return DistanceXZ(a, b); }

// Distance from a point to a rectangle, 0 inside it. For a rectangle from 0 to 10 on both axes and
// a point at x = 13, z = -4, dx is 3, dz is 4 and the result is 5.
float RivoSimulation::CalculateDistanceXZ(const engine::Vec3& min, const engine::Vec3& max,
                                          const engine::Vec3& point) {
  const float dx = std::max({min.x - point.x, point.x - max.x, 0.0f});
  const float dz = std::max({min.z - point.z, point.z - max.z, 0.0f});
  return std::sqrt(dx * dx + dz * dz);
}

// --- ground ----------------------------------------------------------------------------

void RivoSimulation::SetGroundQuery(std::shared_ptr<RivoGroundQuery> query) {
  // The query is stored in the runtime's settings, so it serves the ground capture of every
  // simulation there.
  if (engine::Runtime* runtime = CurrentRuntime("RivoSimulation::SetGroundQuery()"))
    RivoSettings::Of(*runtime).groundQuery = std::move(query);
}

// The returned pointer does not own the query: it stays valid only while the settings or someone
// else hold it.
RivoGroundQuery* RivoSimulation::GroundQuery() {
  engine::Runtime* runtime = engine::Runtime::Current();
  return runtime != nullptr ? RivoSettings::Of(*runtime).groundQuery.get() : nullptr;
}

void RivoSimulation::UpdateGround() {
  if (!Activated()) return;
  // The <= takes in the last, partly filled chunk: 100 columns give 100 / 64 = 1, so chunks 0 and
  // 1 are captured.
  for (int cz = 0; cz <= columnCount.z / CHUNK_SIZE; ++cz) {
    for (int cx = 0; cx <= columnCount.x / CHUNK_SIZE; ++cx) UpdateGround(cx, cz);
  }
  // Every queued chunk has just been captured, so nothing is left to do for the queue.
  dirtyChunks.clear();
}

// Casts down at each column of one chunk, collects the heights in a CPU buffer, uploads them to a
// small texture and draws that over the chunk's rectangle in dataA. If the staging texture or the
// upload fails, dataA keeps its previous ground.
void RivoSimulation::UpdateGround(int chunkX, int chunkZ) {
  if (!Activated()) return;
  auto* device = VxHelper::Device(GetRuntime());
  if (device == nullptr) return;
  // The staging buffer and texture are made on first use and shared by all chunks. Each capture
  // overwrites every texel, so nothing of the previous chunk shows through.
  if (!writeBuffer) writeBuffer.emplace(CHUNK_SIZE, CHUNK_SIZE, TextureFormat::RG32F);
  if (!writeTexture) {
    auto texture = device->CreateTexture(engine::gfx::TextureDesc{.width = CHUNK_SIZE, .height = CHUNK_SIZE,
                                                                  .format = TextureFormat::RG32F,
                                                                  .filter = engine::gfx::FilterMode::Point});
    if (!texture) {
      engine::Log::Error(engine::Str("RivoSimulation::UpdateGround: staging texture: ", texture.Error()));
      return;
    }
    writeTexture = texture.Value();
  }

  const engine::NodeTransform& t = Transform();
  engine::Vec3 origin = t.PointToWorld(engine::Vec3(columnMin.x, 0, columnMin.z));
  // The casts start at heightMax as a world height, whatever the node's own y, and the stored
  // heights are world heights as well.
  origin.y = settings.heightMax;
  const engine::Vec3 nodePosition = t.Position();
  // World-space step from one column to the next. Subtracting the node's position removes the
  // translation and leaves rotation and scale.
  const engine::Vec3 sx = t.PointToWorld(engine::Vec3(columnSeparation.x, 0, 0)) - nodePosition;
  const engine::Vec3 sz = t.PointToWorld(engine::Vec3(0, 0, columnSeparation.z)) - nodePosition;
  // heightRadius is a fraction of a column's world width: with a separation of 0.5, a scale of 2
  // and heightRadius 0.5, the radius is 0.5.
  const float radius = glm::length(sx) * settings.heightRadius;
  const float length = settings.heightMax - settings.heightMin;
  // Rim casts are pulled in by 0.01 of a column, since a ray exactly on the border of ground that
  // ends with the grid could miss it. With 41 columns the last cast is at 39.99 instead of 40, and
  // the first at 0.01. Columns of the last chunk beyond the grid repeat the last position.
  const float lastU = static_cast<float>(columnCount.x) - 1.01f;
  const float lastV = static_cast<float>(columnCount.z) - 1.01f;

  // Start points of the 64 x 64 casts, row by row from the chunk's first row.
  constexpr std::size_t kTexels = static_cast<std::size_t>(CHUNK_SIZE) * CHUNK_SIZE;
  std::vector<engine::Vec3> starts(kTexels);
  for (int i = 0; i < CHUNK_SIZE; ++i) {
    const int row = CHUNK_SIZE * chunkZ + i;
    const float v = row <= 0 ? 0.01f : std::min(static_cast<float>(row), lastV);
    for (int j = 0; j < CHUNK_SIZE; ++j) {
      const int column = CHUNK_SIZE * chunkX + j;
      const float u = column <= 0 ? 0.01f : std::min(static_cast<float>(column), lastU);
      starts[static_cast<std::size_t>(i) * CHUNK_SIZE + static_cast<std::size_t>(j)] = origin + sx * u + sz * v;
    }
  }
  // CastGround writes only where it hits, so a column without ground keeps heightMin. With no
  // layers selected the whole chunk is flat at that height.
  std::vector<float> heights(kTexels, settings.heightMin);
  if (settings.heightLayers != 0) CastGround(starts, length, radius, heights);

  std::span<std::uint8_t> raw = writeBuffer->RawData();
  for (std::size_t k = 0; k < kTexels; ++k) {
    // The second value is the wet depth, so capturing a chunk again also resets its wetness. A
    // texel is two floats, 8 bytes: texel 65, at row 1 and column 1, starts at byte 520.
    const float texel[2] = {heights[k], -settings.tableDepth};
    std::memcpy(raw.data() + k * sizeof(texel), texel, sizeof(texel));
  }
  if (auto status = device->UploadTexture(writeTexture, *writeBuffer); !status) {
    engine::Log::Error(engine::Str("RivoSimulation::UpdateGround: upload: ", status.Error()));
    return;
  }
  RivoReplace::Replace(dataA, engine::IntRect{CHUNK_SIZE * chunkX, CHUNK_SIZE * chunkZ, CHUNK_SIZE, CHUNK_SIZE},
                       engine::gfx::TextureBinding{.texture = writeTexture}, engine::Vec4(1.0f));
}

void RivoSimulation::CastGround(const std::vector<engine::Vec3>& starts, float length, float radius,
                                std::vector<float>& ioHeights) {
  const RivoSettings& switches = RivoSettings::Of(GetRuntime());
  // A custom query takes precedence over the physics world and gets the radius as well, so neither
  // the sphere casts nor the batching switch matter then.
  if (RivoGroundQuery* query = switches.groundQuery.get()) {
    for (std::size_t k = 0; k < starts.size(); ++k) {
      if (auto hit = query->CastDown(starts[k], length, radius, settings.heightLayers)) ioHeights[k] = *hit;
    }
    return;
  }
  engine::PhysicsWorld& world = engine::PhysicsWorld::Of(GetRuntime());
  const engine::Vec3 down(0, -1, 0);
  // Sphere casts always run one by one; the batching switch concerns only plain rays. The stored
  // height is that of the contact point, not of the sphere's centre.
  if (radius != 0.0f) {
    for (std::size_t k = 0; k < starts.size(); ++k) {
      if (auto hit = world.CastSphere(engine::Ray{starts[k], down}, radius, length, settings.heightLayers)) {
        ioHeights[k] = hit->point.y;
      }
    }
    return;
  }
  if (!switches.batchedGroundCapture) {
    for (std::size_t k = 0; k < starts.size(); ++k) {
      if (auto hit = world.CastRay(engine::Ray{starts[k], down}, length, settings.heightLayers)) ioHeights[k] = hit->point.y;
    }
    return;
  }
  // The casts of a chunk are independent: run them on the physics workers and wait, since the
  // capture must finish inside this call.
  std::vector<engine::RayQuery> queries(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    queries[k] = engine::RayQuery{.ray = engine::Ray{starts[k], down}, .maxDistance = length, .layerMask = settings.heightLayers};
  }
  engine::RayBatch batch = world.ScheduleRays(std::move(queries), 256);
  batch.Wait();
  const auto& results = batch.Results();
  // Results are matched to columns by index, so the queries must keep the order of starts.
  for (std::size_t k = 0; k < results.size(); ++k) {
    if (results[k]) ioHeights[k] = results[k]->point.y;
  }
}

void RivoSimulation::SetBatchedGroundCapture(bool batched) {
  if (engine::Runtime* runtime = CurrentRuntime("RivoSimulation::SetBatchedGroundCapture()"))
    RivoSettings::Of(*runtime).batchedGroundCapture = batched;
}

bool RivoSimulation::BatchedGroundCapture() {
  engine::Runtime* runtime = engine::Runtime::Current();
  // Without a runtime the capture is reported as batched.
  return runtime == nullptr || RivoSettings::Of(*runtime).batchedGroundCapture;
}

// Marks each chunk touched by a square around the centre, with sides along the grid's own axes and
// a half-width of worldRadius. Nothing is cast here: OnFrame works through the queue.
void RivoSimulation::DirtyGround(const engine::Vec3& worldCenter, float worldRadius) {
  const engine::NodeTransform& t = Transform();
  // From the grid's pose now, not the frame's matrices: it may have turned since they were made.
  const bool laidOut = columnCount.x >= 2 && columnCount.z >= 2;
  const engine::Mat4 toPixel = laidOut ? LocalToPixelMatrix(false) * t.WorldToLocalMatrix() : worldToPixelMatrix;
  const engine::Vec3 o = (t.Right() + t.Forward()) * worldRadius;
  const engine::Vec4 a = toPixel * engine::Vec4(worldCenter - o, 1.0f);
  const engine::Vec4 b = toPixel * engine::Vec4(worldCenter + o, 1.0f);
  // floor rather than a plain cast, because a cast rounds towards zero and would put pixel -3 into
  // chunk 0 instead of -1. A square from pixel 10 to 70 touches chunks 0 and 1.
  const int cz0 = static_cast<int>(std::floor(a.y / CHUNK_SIZE));
  const int cz1 = static_cast<int>(std::floor(b.y / CHUNK_SIZE));
  const int cx0 = static_cast<int>(std::floor(a.x / CHUNK_SIZE));
  const int cx1 = static_cast<int>(std::floor(b.x / CHUNK_SIZE));
  for (int cz = cz0; cz <= cz1; ++cz) {
    for (int cx = cx0; cx <= cx1; ++cx) DirtyGround(engine::IVec2(cx, cz));
  }
}

void RivoSimulation::DirtyGround(const engine::IVec2& chunk) {
  // A chunk is captured as a whole, so marking it again while it waits would only repeat the work.
  if (std::find(dirtyChunks.begin(), dirtyChunks.end(), chunk) == dirtyChunks.end()) dirtyChunks.push_back(chunk);
}

void RivoSimulation::DirtyGroundAll(engine::Runtime& runtime, const engine::Vec3& worldCenter, float worldRadius) {
  for (RivoSimulation* sim : Instances(runtime)) {
    // Inactive simulations need no marking: StartUp captures the entire ground when it lays out a
    // grid.
    if (sim->Activated()) sim->DirtyGround(worldCenter, worldRadius);
  }
}

// --- factory ---------------------------------------------------------------------------

RivoSimulation& RivoSimulation::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  // Identity placement; the quaternion takes w first, so (1, 0, 0, 0) means no rotation.
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoSimulation& RivoSimulation::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                       const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                       const engine::Vec3& localScale) {
  engine::SceneObject& object =
      VxHelper::CreateSceneObject(runtime, "Simulation", layer, parent, localPosition, localRotation, localScale);
  // The grid is laid out only in StartUp, which OnFirstFrame calls, so settings the caller changes
  // before then still count.
  return object.AddComponent<RivoSimulation>();
}

}  // namespace RIVO
