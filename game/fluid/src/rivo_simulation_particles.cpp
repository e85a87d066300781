// The particle half of RivoSimulation: particle textures, AddParticle and the three passes
// (contribution, forces, move). docs/fluid-modifiers.md gives the particle states.
#include <cmath>
#include <vector>

#include "engine/core/runtime.h"
#include "game/fluid/rivo_context.h"
#include "engine/physics/physics_world.h"
#include "game/fluid/rivo_common.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

using engine::gfx::RenderTarget;
using engine::gfx::TextureFormat;
using VX::Common::VxHelper;
using VX::Common::VxRenderTextureManager;

// B.w of a particle written with no life left: it pours at the next contribution.
constexpr float kLanded = -1.0f;

// Gives the particle textures the same format as the simulation's live data textures; with no
// device, or no description of the target, the caller's fallback decides.
TextureFormat FormatOf(RenderTarget target, TextureFormat fallback) {
  auto* device = VxHelper::Device();
  if (device == nullptr) return fallback;
  const auto* desc = device->Describe(target);
  return desc != nullptr ? desc->format : fallback;
}

// Draws pass 0 of material into a fresh twin of target and swaps it in.
void RunInto(RenderTarget& target, const engine::gfx::Material& material, const char* title) {
  auto* device = VxHelper::Device();
  const auto* desc = device != nullptr ? device->Describe(target) : nullptr;
  // Each early return leaves target as it was, so a failed pass keeps the previous particle state.
  if (desc == nullptr) return;
  RenderTarget temp = VxRenderTextureManager::GetTemporary(*desc, title);
  if (!temp) return;
  // The material may still have target bound as an input, so the pass reads the old texture and
  // writes this one; drawing straight into target would read and write the same texture. The old
  // one is released only once drawing has ended.
  VxHelper::BeginActive(temp);
  RivoCommon::Draw(material, 0);
  VxHelper::EndActive();
  RivoSimulation::Release(target);
  target = temp;
}

}  // namespace

void RivoSimulation::AddParticleStepHook(engine::Runtime& runtime) {
  RivoStepHooks::Of(runtime).AddIfMissing(RivoStepHook{
      .name = "particles",
      .stage = RivoStepStage::PerSimulation,
      .run = [](const RivoStepWork& work) {
        if (work.simulation != nullptr) work.simulation->UpdateParticles(work.delta);
      }});
}

void RivoSimulation::ActivateParticles() {
  // Testing particleA alone is enough, because the six textures are created together or, if one
  // fails, all released.
  if (particleA) return;
  if (settings.particleLimit < 1) return;
  const int n = settings.particleLimit;
  // Each texture is one texel high with one texel per slot, so a limit of 64 makes them 64x1. A
  // holds velocity and B holds position plus life, both in 32-bit floats; C to F take the formats
  // of the matching simulation data.
  TryCreateTemporary(particleA, n, 1, TextureFormat::RGBA32F);
  TryCreateTemporary(particleB, n, 1, TextureFormat::RGBA32F);
  TryCreateTemporary(particleC, n, 1, FormatOf(dataC, GetFormatR(settings.precisionC)));
  TryCreateTemporary(particleD, n, 1, FormatOf(dataD, GetFormatRGBA(settings.precisionD)));
  TryCreateTemporary(particleE, n, 1, FormatOf(dataE, GetFormatRGBA(settings.precisionE)));
  TryCreateTemporary(particleF, n, 1, FormatOf(dataF, GetFormatF()));
  RenderTarget* all[6] = {&particleA, &particleB, &particleC, &particleD, &particleE, &particleF};
  for (RenderTarget* t : all) {
    if (!*t) {
      for (RenderTarget* r : all) Release(*r);
      return;
    }
  }
  // A new render texture has undefined content. Zeroing B sets every life to 0, which marks all
  // slots empty.
  for (RenderTarget* t : all) RivoReplace::Replace(*t, {}, engine::Vec4(0.0f));
}

void RivoSimulation::AddParticle(const RivoFluid* fluid, float depth, const engine::Vec3& position,
                                 const engine::Vec3& velocity, float life, float foam) {
  if (!Activated() || !ParticlesActivated() || fluid == nullptr || settings.particleLimit < 1) return;
  // Slots are used as a ring: with a limit of 4, slot 3 is followed by slot 0. Whatever the next
  // slot holds is overwritten, even if its life has not run out.
  particleIndex = (particleIndex + 1) % settings.particleLimit;
  const engine::IntRect slot{particleIndex, 0, 1, 1};
  // Life 0 would read as an empty slot and lose the particle's liquid: it lands at once instead,
  // on its column's centre as the move pass lands particles.
  engine::Vec3 at = position;
  if (life <= 0.0f) {
    const engine::Vec4 pixel = worldToPixelMatrix * engine::Vec4(position, 1.0f);
    // Rounds x and y to the nearest whole pixel, so 12.4 becomes 12 and 12.6 becomes 13, while z
    // is left alone so the height in pixel space is kept.
    at = engine::Vec3(pixelToWorldMatrix *
                      engine::Vec4(std::floor(pixel.x + 0.5f), std::floor(pixel.y + 0.5f), pixel.z, 1.0f));
  }
  RivoReplace::Replace(particleA, slot, {}, engine::Vec4(velocity, 0.0f));
  // Any life of zero or below is stored as kLanded, so 0 and -3 both become -1 and B.w is never
  // written here as 0.
  RivoReplace::Replace(particleB, slot, {}, engine::Vec4(at, life > 0.0f ? life : kLanded));
  RivoReplace::Replace(particleC, slot, {}, engine::Vec4(depth, 0, 0, 0));
  RivoReplace::Replace(particleD, slot, {}, VxHelper::ToLinear(fluid->Color()).ToVec4());
  RivoReplace::Replace(particleE, slot, {}, fluid->MaterialValues());
  RivoReplace::Replace(particleF, slot, {}, engine::Vec4(foam, 0, 0, 0));
}

// RunInto replaces the handle it is given, so each pass must call this again before drawing; a
// binding made earlier could still name a released texture.
void RivoSimulation::SetParticleVariables(engine::gfx::PropertySheet& properties) const {
  properties.SetTexture("_PartDataA", particleA);
  properties.SetTexture("_PartDataB", particleB);
  properties.SetTexture("_PartDataC", particleC);
  properties.SetTexture("_PartDataD", particleD);
  properties.SetTexture("_PartDataE", particleE);
  properties.SetTexture("_PartDataF", particleF);
  const float n = static_cast<float>(settings.particleLimit);
  // x is the width of one slot in texture coordinates: 0.25 for a limit of 4. The limit must be
  // above zero here.
  properties.SetVector("_PartCoordUV", engine::Vec4(1.0f / n, 1.0f / n, 0, 0));
  properties.SetVector("_PartCountXY", engine::Vec4(n, n, 0, 0));
}

const engine::gfx::Mesh& RivoSimulation::ParticlesMesh() {
  // The mesh depends only on the particle limit, so it is rebuilt only when that changes. A
  // rebuild destroys the old mesh, so don't hold the returned reference across a change of limit.
  if (particlesMesh && particlesMeshLimit == settings.particleLimit) return *particlesMesh;
  // A negative limit would turn into a huge count when cast to an unsigned type; clamping gives an
  // empty mesh instead.
  const int n = settings.particleLimit > 0 ? settings.particleLimit : 0;
  const auto count = static_cast<std::size_t>(n);
  // All positions stay at the origin. Vertices differ only in their UVs: x is the slot, z and w
  // pick the corner of the quad.
  std::vector<engine::Vec3> vertices(count * 4, engine::Vec3(0.0f));
  std::vector<engine::Vec4> uvs(count * 4);
  std::vector<std::uint32_t> indices(count * 6);
  for (std::size_t k = 0; k < count; ++k) {
    const float slot = static_cast<float>(k);
    uvs[4 * k + 0] = {slot, 0, 0, 0};
    uvs[4 * k + 1] = {slot, 0, 1, 0};
    uvs[4 * k + 2] = {slot, 0, 0, 1};
    uvs[4 * k + 3] = {slot, 0, 1, 1};
    const auto v = static_cast<std::uint32_t>(4 * k);
    // Two triangles share the diagonal from v to v + 3. For slot 1, v is 4 and the indices are 4,
    // 7, 5 and 7, 4, 6.
    const std::uint32_t quad[6] = {v, v + 3, v + 1, v + 3, v, v + 2};
    std::copy(std::begin(quad), std::end(quad), indices.begin() + static_cast<std::ptrdiff_t>(6 * k));
  }
  auto mesh = std::make_unique<engine::gfx::Mesh>();
  mesh->SetName("RivoSimulation particles");
  // 32-bit indices: four vertices per slot would cap 16-bit meshes at 16,383 slots.
  mesh->SetIndexFormat(engine::gfx::IndexFormat::UInt32);
  mesh->SetVertices(vertices);
  mesh->SetUVs(0, uvs);
  mesh->SetTriangleIndices(indices);
  // Bounds are set by hand, since bounds taken from the positions would shrink to a single point.
  mesh->SetBounds(engine::Bounds{engine::Vec3(0.0f), engine::Vec3(500.0f)});
  particlesMesh = std::move(mesh);
  particlesMeshLimit = settings.particleLimit;
  return *particlesMesh;
}

// Adds particles to the fluid in two draws of the same mesh: pass 0 writes to temporary textures,
// then pass 1 reads those and writes to the simulation's data textures.
void RivoSimulation::DoParticleContribute() {
  if (!Activated() || !ParticlesActivated()) return;
  engine::gfx::Material* m = PassMaterial(GetRuntime(), "RIVO/Simulation_ParticleContribute", "Simulation_ParticleContribute");
  auto* device = VxHelper::Device(GetRuntime());
  if (m == nullptr || device == nullptr) return;
  SetVariables(*m);
  SetParticleVariables(*m);
  RivoBuffer& buffer = RivoBuffer::Size4;
  // This order fixes the buffer indices: 0 is C, 1 is D, 2 is E and 3 is F, and the texture
  // bindings for pass 1 rely on it.
  RenderTarget sources[4] = {dataC, dataD, dataE, dataF};
  for (int i = 0; i < 4; ++i) buffer.Set(i, sources[i]);
  for (const RenderTarget& t : buffer.TempTextures) {
    if (!t) {
      // RivoBuffer::Size4 is shared, so every exit after it is filled must release it.
      buffer.ReleaseAll();
      return;
    }
  }
  const engine::gfx::Mesh& mesh = ParticlesMesh();
  VxHelper::BeginActive(buffer.TempTextures, buffer.TempTextures[0]);
  const bool drew = device->DrawMeshImmediate(mesh, engine::Mat4(1.0f), *m, 0);
  VxHelper::EndActive();
  // If pass 0 did not draw, the temporaries hold no usable result, and pass 1 would carry that
  // into the simulation data.
  if (drew) {
    // Pass 1 renders into the source textures, so its inputs must be the temporaries.
    m->SetTexture("_RivoDataC", buffer.TempTextures[0]);
    m->SetTexture("_RivoDataD", buffer.TempTextures[1]);
    m->SetTexture("_RivoDataE", buffer.TempTextures[2]);
    m->SetTexture("_RivoDataF", buffer.TempTextures[3]);
    VxHelper::BeginActive(buffer.SourceTextures, buffer.SourceTextures[0]);
    device->DrawMeshImmediate(mesh, engine::Mat4(1.0f), *m, 1);
    VxHelper::EndActive();
  }
  buffer.ReleaseAll();
}

float RivoSimulation::ParticleDragFactor(float delta) const {
  return 1.0f - VxHelper::DampenFactor(1.0f - settings.particleDrag, delta);
}

// Updates velocities only: particleA is replaced, while positions and life in particleB wait for
// the move pass.
void RivoSimulation::DoParticleForces(float delta) {
  if (!Activated() || !ParticlesActivated()) return;
  engine::gfx::Material* m = PassMaterial(GetRuntime(), "RIVO/Simulation_ParticleForces", "Simulation_ParticleForces");
  if (m == nullptr) return;
  SetVariables(*m);
  SetParticleVariables(*m);
  const engine::Vec3 g = engine::PhysicsWorld::Of(GetRuntime()).Gravity();
  m->SetFloat("_RivoDelta", delta);
  // Gravity is already scaled to this step's change in velocity: -9.81 with a delta of 0.02 gives
  // about -0.196. The drag below also has delta worked in.
  m->SetVector("_PartGravity", engine::Vec4(g * delta, 0.0f));
  m->SetFloat("_PartDrag", ParticleDragFactor(delta));
  RunInto(particleA, *m, "RivoSimulation tempBuffer3");
}

// Replaces particleB only, reading whichever particleA is current, so velocities changed by an
// earlier forces pass take effect here.
void RivoSimulation::DoParticleMove(float delta) {
  if (!Activated() || !ParticlesActivated()) return;
  engine::gfx::Material* m = PassMaterial(GetRuntime(), "RIVO/Simulation_ParticleMove", "Simulation_ParticleMove");
  if (m == nullptr) return;
  SetVariables(*m);
  SetParticleVariables(*m);
  m->SetFloat("_RivoDelta", delta);
  m->SetMatrix("_PartPixelToWorld", pixelToWorldMatrix);
  RunInto(particleB, *m, "RivoSimulation tempBuffer4");
}

}  // namespace RIVO
