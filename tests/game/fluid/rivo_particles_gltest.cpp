// Liquid particles on the GPU: slots, the fall of a particle and its single pour into the right
// column, several particles in one column, particles beyond 16,383 slots, emitters that add the
// volume they say, and the display component.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/random.h"
#include "fluid_gl_fixture.h"
#include "game/fluid/rivo_emitter.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_particles.h"

namespace RIVO::testing {
namespace {

using engine::Vec3;
using engine::Vec4;

class RivoParticlesGl : public FluidGlTest {
 protected:
  void SetUp() override {
    FluidGlTest::SetUp();
    engine::Random::ResetShared(7);
  }

  RivoSimulation& MakeParticleSimulation(int n, int limit = 1024) {
    RivoSimulation& sim = MakeSimulation(n, n, false);
    sim.SetParticles(true);
    sim.SetParticleLimit(limit);
    sim.StartUp();
    return sim;
  }

  RivoFluid& MakeFluid(const engine::Color& color) {
    RivoFluid& f = Rt().CreateObject("Fluid").AddComponent<RivoFluid>();
    f.SetColor(color);
    f.SetSmoothness(0.5f);
    return f;
  }

  engine::Color Texel(engine::gfx::RenderTarget target, int x, int y) { return Read(target).GetPixel(x, y); }

  double TotalDepth(const RivoSimulation& sim) { return ReadState(sim).TotalDepth(); }
};

struct Landing {
  int step;  // the step whose move pass lands the particle
  engine::IVec2 column;
};

// The particle passes' arithmetic on the CPU over a flat surface at height surface.
Landing PredictLanding(Vec3 p, Vec3 v, float life, float surface, float drag, Vec3 g, float dt) {
  for (int step = 1; step < 1000; ++step) {
    v = v * drag + g * dt;
    p += v * dt;
    life -= dt;
    if (p.y <= surface || life <= 0.0f) {
      return {step, engine::IVec2(static_cast<int>(std::floor(p.x + 0.5f)), static_cast<int>(std::floor(p.z + 0.5f)))};
    }
  }
  return {-1, {}};
}

TEST_F(RivoParticlesGl, SlotsAreReusedCyclically) {
  RivoSimulation& sim = MakeParticleSimulation(8, 4);
  ASSERT_TRUE(sim.ParticlesActivated());
  RivoFluid& fluid = MakeFluid(engine::Color::White());
  std::vector<int> slots;
  for (int k = 1; k <= 5; ++k) {
    sim.AddParticle(&fluid, 0.1f, Vec3(static_cast<float>(k), 3, 1), Vec3(0.0f), 2.0f);
    slots.push_back(sim.ParticleIndex());
  }
  EXPECT_EQ(slots, (std::vector<int>{1, 2, 3, 0, 1}));
  const auto b = Read(sim.CurrentParticleDataB());
  EXPECT_FLOAT_EQ(b.GetPixel(1, 0).r, 5.0f);  // the fifth overwrote the first
  EXPECT_FLOAT_EQ(b.GetPixel(2, 0).r, 2.0f);
  EXPECT_FLOAT_EQ(b.GetPixel(0, 0).r, 4.0f);
  EXPECT_FLOAT_EQ(b.GetPixel(1, 0).a, 2.0f);
  EXPECT_EQ(sim.ParticlesMesh().GetIndexFormat(), engine::gfx::IndexFormat::UInt32);
  EXPECT_EQ(sim.ParticlesMesh().VertexCount(), 16);
}

// A particle falls under gravity and drag, lands where the CPU integration says, pours its depth
// once into that column in the next step, and the total then stays what it poured.
TEST_F(RivoParticlesGl, ParticleFallsAndPoursOnceIntoItsColumn) {
  RivoSimulation& sim = MakeParticleSimulation(8);
  RivoFluid& fluid = MakeFluid(engine::Color(0.2f, 0.6f, 1.0f, 1.0f));
  const Vec3 start(3.2f, 2.0f, 4.1f), velocity(0.8f, 0.0f, -0.5f);
  sim.AddParticle(&fluid, 0.5f, start, velocity, 5.0f);
  const Vec3 g = engine::PhysicsWorld::Of(Rt()).Gravity();
  const Landing land = PredictLanding(start, velocity, 5.0f, 0.0f, sim.ParticleDragFactor(0.02f), g, 0.02f);
  ASSERT_GT(land.step, 5);

  int poured = -1;
  for (int step = 1; step <= land.step + 60; ++step) {
    fixture_->StepFrames(1);  // one physics step per frame of 0.02 s
    const RivoCpuModel state = ReadState(sim);
    const double total = state.TotalDepth();
    if (poured < 0 && total > 0.0) {
      poured = step;
      SCOPED_TRACE("pour step");
      EXPECT_NEAR(state.Depth(land.column.x, land.column.y), 0.5f, 1e-6f);
      EXPECT_NEAR(total, 0.5, 1e-6);
      const engine::Color linear = fluid.Color().ToLinear();
      EXPECT_NEAR(state.Color(land.column.x, land.column.y)[2], linear.b, 1e-5f);
      EXPECT_EQ(Texel(sim.CurrentParticleDataB(), 1, 0).a, 0.0f);  // the slot is empty again
    }
    if (poured > 0) {
      SCOPED_TRACE("step " + std::to_string(step));
      ASSERT_NEAR(total, 0.5, 1e-5);
    }
  }
  EXPECT_EQ(poured, land.step + 1);
}

// Three particles that land in one column in the same step all pour, into the liquid already
// there, mixing their colours by volume; a particle whose life ends in the air pours where it is.
TEST_F(RivoParticlesGl, ParticlesSharingAColumnAllPourAndMixByVolume) {
  RivoSimulation& sim = MakeParticleSimulation(8);
  RivoCpuModel lake(8, 8);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      lake.Depth(i, j) = 0.2f;
      lake.Color(i, j) = {1, 0, 0, 1};
    }
  WriteState(sim, lake);
  const engine::Color colors[3] = {{0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  const float depths[3] = {0.1f, 0.2f, 0.3f};
  for (int k = 0; k < 3; ++k) sim.AddParticle(&MakeFluid(colors[k]), depths[k], Vec3(4, 1, 3), Vec3(0.0f), 5.0f);
  RivoFluid& late = MakeFluid(engine::Color::White());
  sim.AddParticle(&late, 0.25f, Vec3(1.9f, 5.0f, 6.2f), Vec3(0.0f), 0.05f);

  for (int k = 0; k < 30; ++k) sim.UpdateParticles(0.02f);
  const RivoCpuModel after = ReadState(sim);
  EXPECT_NEAR(after.Depth(4, 3), 0.8f, 1e-6f);
  EXPECT_NEAR(after.Depth(2, 6), 0.45f, 1e-6f);
  EXPECT_NEAR(after.TotalDepth(), 64 * 0.2 + 0.6 + 0.25, 1e-5);
  const float green = (0.1f * 1.0f + 0.3f * 1.0f) / 0.8f;
  const float red = (0.2f + 0.3f) / 0.8f;
  EXPECT_NEAR(after.Color(4, 3)[0], red, 1e-5f);
  EXPECT_NEAR(after.Color(4, 3)[1], green, 1e-5f);
  EXPECT_NEAR(after.Color(4, 3)[2], (0.2f + 0.3f) / 0.8f, 1e-5f);
}

// The last slot of the widest particle texture the device allows (16,384 slots here) pours: the
// contribution mesh has 32-bit indices, so it is the texture width that bounds the slots.
TEST_F(RivoParticlesGl, TheLastSlotOfAWideParticleTexturePours) {
  const int limit = std::min(16384, device_->Caps().maxTextureSize);
  RivoSimulation& sim = MakeParticleSimulation(8, limit);
  ASSERT_TRUE(sim.ParticlesActivated());
  EXPECT_EQ(sim.ParticlesMesh().GetIndexFormat(), engine::gfx::IndexFormat::UInt32);
  const int last = limit - 1;
  const engine::IntRect slot{last, 0, 1, 1};
  RivoReplace::Replace(sim.CurrentParticleDataB(), slot, {}, Vec4(5, 0.5f, 2, -1));  // landed
  RivoReplace::Replace(sim.CurrentParticleDataC(), slot, {}, Vec4(0.25f, 0, 0, 0));
  RivoReplace::Replace(sim.CurrentParticleDataD(), slot, {}, Vec4(1.0f));
  sim.UpdateParticles(0.02f);
  EXPECT_NEAR(ReadState(sim).Depth(5, 2), 0.25f, 1e-6f);
  EXPECT_EQ(Texel(sim.CurrentParticleDataB(), last, 0).a, 0.0f);
  sim.UpdateParticles(0.02f);
  EXPECT_NEAR(ReadState(sim).TotalDepth(), 0.25, 1e-6);
}

TEST_F(RivoParticlesGl, WithoutParticlesNothingIsAddedAndTheEventStillFires) {
  RivoSimulation& sim = MakeSimulation(8, 8);
  RivoFluid& fluid = MakeFluid(engine::Color::White());
  sim.AddParticle(&fluid, 1.0f, Vec3(2, 1, 2), Vec3(0.0f), 1.0f);
  EXPECT_FALSE(sim.ParticlesActivated());
  EXPECT_EQ(sim.ParticleIndex(), 0);
  int fired = 0;
  sim.OnUpdatedParticles.AddListener([&] { ++fired; });
  sim.UpdateParticles(0.02f);
  sim.SetSimulating(false);
  sim.UpdateParticles(0.02f);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(TotalDepth(sim), 0.0);

  RivoSimulation& withParticles = MakeParticleSimulation(8);
  withParticles.AddParticle(nullptr, 1.0f, Vec3(2, 1, 2), Vec3(0.0f), 1.0f);
  EXPECT_EQ(withParticles.ParticleIndex(), 0);
}

// An emitter's particles, once landed, add exactly the volume drawn for them.
TEST_F(RivoParticlesGl, EmitterAddsTheVolumeItEmits) {
  RivoSimulation& sim = MakeSimulation(13, 13, false);
  sim.SetSize(Vec3(6, 0, 6));
  sim.SetResolution(4.0f);  // spacing 0.5: one particle of volume 0.25 is depth 1 in a column
  sim.SetParticles(true);
  sim.StartUp();
  ASSERT_FLOAT_EQ(sim.VolumePerColumn(), 0.25f);
  RivoFluid& fluid = MakeFluid(engine::Color::White());
  RivoEmitter& emitter = RivoEmitter::Create(Rt());
  emitter.Transform().SetPosition(Vec3(3, 2, 3));
  emitter.SetFluid(&fluid);
  emitter.SetDirection(Vec3(0, 1, 0));
  emitter.SetVolumeMin(0.25f);
  emitter.SetVolumeMax(0.25f);
  // However long a frame, it emits once.
  Rt().StepFrame(0.3f);
  EXPECT_EQ(sim.ParticleIndex(), 1);
  Rt().StepFrame(0.05f);
  EXPECT_EQ(sim.ParticleIndex(), 1);
  Rt().StepFrame(0.06f);
  EXPECT_EQ(sim.ParticleIndex(), 2);
  fixture_->StepFrames(50);
  emitter.SetEnabled(false);
  const int emitted = sim.ParticleIndex();
  EXPECT_GE(emitted, 8);
  fixture_->StepFrames(100);
  EXPECT_NEAR(TotalDepth(sim) * sim.VolumePerColumn(), 0.25 * emitted, 1e-5);
}

// Without spread a particle leaves exactly along the emitter's direction turned by its node,
// with a speed, volume and life drawn from their ranges.
TEST_F(RivoParticlesGl, EmitterLaunchesAlongItsDirection) {
  RivoSimulation& sim = MakeParticleSimulation(8);
  RivoFluid& fluid = MakeFluid(engine::Color::White());
  RivoEmitter& emitter = RivoEmitter::Create(Rt());
  emitter.Transform().SetPosition(Vec3(2, 3, 5));
  emitter.Transform().SetRotation(engine::math::EulerToQuat(Vec3(0, 90, 0)));
  emitter.SetFluid(&fluid);
  emitter.SetSpread(0.0f);
  emitter.SetDirection(Vec3(0, 0, 4));
  emitter.SetSpeedMin(2.0f);
  emitter.SetSpeedMax(2.0f);
  emitter.SetVolumeMin(0.5f);
  emitter.SetVolumeMax(0.7f);
  emitter.EmitNow();
  ASSERT_EQ(sim.ParticleIndex(), 1);
  const engine::Color v = Texel(sim.CurrentParticleDataA(), 1, 0);
  EXPECT_NEAR(v.r, 2.0f, 1e-5f);  // local +z is world +x for a node turned by 90 degrees
  EXPECT_NEAR(v.g, 0.0f, 1e-5f);
  EXPECT_NEAR(v.b, 0.0f, 1e-5f);
  const engine::Color b = Texel(sim.CurrentParticleDataB(), 1, 0);
  EXPECT_EQ(Vec3(b.r, b.g, b.b), Vec3(2, 3, 5));
  EXPECT_GE(b.a, 4.0f);
  EXPECT_LE(b.a, 5.0f);
  const float depth = Texel(sim.CurrentParticleDataC(), 1, 0).r;
  EXPECT_GE(depth, 0.5f * sim.Resolution());
  EXPECT_LE(depth, 0.7f * sim.Resolution());
}

TEST_F(RivoParticlesGl, DisplayFollowsTheSimulationAndDrawsFlyingParticles) {
  RivoSimulation& sim = MakeParticleSimulation(8, 16);
  engine::SceneObject& object = Rt().CreateObject("Drops");
  auto& renderer = object.AddComponent<engine::gfx::MeshRenderer>();
  RivoParticles& particles = object.AddComponent<RivoParticles>();

  fixture_->StepFrames(1);
  EXPECT_EQ(renderer.settings.mesh, nullptr);
  EXPECT_EQ(renderer.Properties().Values().size(), 1u);
  EXPECT_TRUE(renderer.Properties().Has("_RivoDelta"));

  particles.SetSimulation(&sim);
  fixture_->StepFrames(1);
  ASSERT_NE(renderer.settings.mesh, nullptr);
  EXPECT_EQ(renderer.settings.mesh->VertexCount(), 64);
  EXPECT_EQ(renderer.settings.mesh->GetIndexFormat(), engine::gfx::IndexFormat::UInt32);
  EXPECT_EQ(renderer.settings.mesh->UVComponents(1), 4);
  EXPECT_FLOAT_EQ(renderer.settings.mesh->UVs(1)[4 * 9].x, 9.0f);
  EXPECT_EQ(renderer.Properties().GetTexture("_PartDataB").target, sim.CurrentParticleDataB());

  sim.SetParticleLimit(4);
  fixture_->StepFrames(1);
  EXPECT_EQ(renderer.settings.mesh->VertexCount(), 16);
  particles.SetEnabled(false);
  EXPECT_EQ(renderer.settings.mesh, nullptr);
  sim.SetParticleLimit(16);
  particles.SetEnabled(true);
  fixture_->StepFrames(1);
  ASSERT_NE(renderer.settings.mesh, nullptr);

  // One flying particle in front of an orthographic camera looking down -z at it.
  RivoFluid& fluid = MakeFluid(engine::Color(1, 1, 0, 1));
  sim.AddParticle(&fluid, 1.0f, Vec3(4, 3, 4), Vec3(0.0f), 3.0f);
  particles.HandleUpdated();
  auto shader = device_->LoadShader("RIVO/Particles_Display");
  ASSERT_TRUE(shader.Ok()) << shader.Error();
  engine::gfx::Material material(shader.Value(), "drops");
  auto target = device_->CreateRenderTarget(engine::gfx::RenderTargetDesc{
      .width = 32, .height = 32, .format = engine::gfx::TextureFormat::RGBA8, .depth = engine::gfx::DepthFormat::Depth24});
  ASSERT_TRUE(target.Ok()) << target.Error();
  const engine::Mat4 view = glm::lookAt(Vec3(4, 3, 10), Vec3(4, 3, 4), Vec3(0, 1, 0));
  const engine::Mat4 projection = glm::ortho(-2.0f, 2.0f, -2.0f, 2.0f, 0.1f, 20.0f);
  device_->SetViewProjection(view, projection, Vec3(4, 3, 10));
  device_->PushActive(target.Value());
  device_->Clear(true, true, engine::Color(0, 0, 0, 1));
  EXPECT_TRUE(device_->DrawMeshImmediate(*renderer.settings.mesh, engine::Mat4(1.0f), material, 0, -1, &renderer.Properties()));
  device_->PopActive();
  const auto image = Read(target.Value());
  const engine::Color centre = image.GetPixel(16, 16);
  EXPECT_GT(centre.r, 0.3f);
  EXPECT_GT(centre.g, 0.3f);
  EXPECT_LT(centre.b, 0.2f);
  EXPECT_EQ(image.GetPixel(1, 1), engine::Color(0, 0, 0, 1));
  device_->DestroyRenderTarget(target.Value());
}

}  // namespace
}  // namespace RIVO::testing
