// What the liquid's edits cost per physics step: one continuous pour modifier (its pass and
// copy-back passes, with and without the before/after depth measurement through the reader),
// and the three particle passes with 1,024 live particles, flying or all pouring at once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/physics_world.h"
#include "game/fluid/rivo_common.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/rivo_reader.h"
#include "game/fluid/rivo_simulation.h"

#include "fluid_bench_device.h"
#include "gl_bench_context.h"

namespace {

using bench::FinishGpu;
using bench::FluidBenchDevice;

RIVO::RivoSimulation& MakeSimulation(engine::Runtime& rt, int n, bool particles) {
  RIVO::RivoSimulation& sim = RIVO::RivoSimulation::Create(rt);
  sim.SetSize(engine::Vec3(static_cast<float>(n - 1), 0, static_cast<float>(n - 1)));
  sim.SetHeightLayers(0);
  sim.SetHeightMin(0.0f);
  sim.SetParticles(particles);
  sim.StartUp();
  return sim;
}

// Args: grid columns per side, 1 to measure the liquid moved.
void BM_ContinuousPourModifier(benchmark::State& state) {
  engine::Runtime rt;
  auto* device = FluidBenchDevice(state, rt);
  if (device == nullptr) return;
  const int n = static_cast<int>(state.range(0));
  const bool monitor = state.range(1) != 0;
  RIVO::RivoSimulation& sim = MakeSimulation(rt, n, false);
  RIVO::RivoFluid& fluid = rt.CreateObject("Fluid").AddComponent<RIVO::RivoFluid>();
  RIVO::RivoModifier& pour = RIVO::RivoModifier::Create(rt);
  pour.Transform().SetPosition(engine::Vec3(static_cast<float>(n) * 0.5f, 0, static_cast<float>(n) * 0.5f));
  pour.SetSize(engine::Vec3(8, 0, 8));
  pour.SetMode(RIVO::ModeType::AddFluid);
  pour.SetFluid(&fluid);
  pour.SetMonitorFluidDepth(monitor);
  for (int k = 0; k < 3; ++k) {
    pour.ApplyNow(0.02f);
    RIVO::RivoReader::Update();
  }
  FinishGpu(*device, sim.CurrentRivoDataC());
  for (auto _ : state) {
    pour.ApplyNow(0.02f);
    RIVO::RivoReader::Update();  // the manager's per-step read-back work
    FinishGpu(*device, sim.CurrentRivoDataC());
  }
}
BENCHMARK(BM_ContinuousPourModifier)
    ->Args({101, 0})
    ->Args({101, 1})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Args: grid columns per side, 1 to make every particle pour in each step (the contribution's
// worst case: 1,024 landed particles, each covered column summing all slots).
void BM_Particles1024(benchmark::State& state) {
  engine::Runtime rt;
  auto* device = FluidBenchDevice(state, rt);
  if (device == nullptr) return;
  const int n = static_cast<int>(state.range(0));
  const bool pouring = state.range(1) != 0;
  constexpr int kParticles = 1024;
  engine::PhysicsWorld::Of(rt).SetGravity(engine::Vec3(0.0f));  // flying ones stay up
  RIVO::RivoSimulation& sim = MakeSimulation(rt, n, true);
  RIVO::RivoFluid& fluid = rt.CreateObject("Fluid").AddComponent<RIVO::RivoFluid>();
  const float span = static_cast<float>(n - 1);
  for (int k = 0; k < kParticles; ++k) {
    const float x = span * static_cast<float>(k % 32) / 31.0f;
    const float z = span * static_cast<float>(k / 32) / 31.0f;
    sim.AddParticle(&fluid, 0.01f, engine::Vec3(x, 50.0f, z), engine::Vec3(0.1f, 0.0f, 0.0f), 1e6f);
  }
  // All slots as landed particles spread over the grid, restored before every pouring step.
  engine::gfx::CpuTexture landed(kParticles, 1, engine::gfx::TextureFormat::RGBA32F);
  for (int k = 0; k < kParticles; ++k) {
    const float x = std::floor(span * static_cast<float>(k % 32) / 31.0f);
    const float z = std::floor(span * static_cast<float>(k / 32) / 31.0f);
    landed.SetPixel(k, 0, engine::Color(x, 0.0f, z, -1.0f));
  }
  auto landedTexture = device->CreateTexture(landed, engine::gfx::FilterMode::Point);
  if (!landedTexture) {
    state.SkipWithError("texture");
    return;
  }
  auto step = [&] {
    if (pouring) {
      RIVO::RivoReplace::Replace(sim.CurrentParticleDataB(),
                                 engine::gfx::TextureBinding{.texture = landedTexture.Value()}, engine::Vec4(1.0f));
    }
    sim.UpdateParticles(0.02f);
  };
  for (int k = 0; k < 3; ++k) step();
  FinishGpu(*device, sim.CurrentRivoDataC());
  for (auto _ : state) {
    step();
    FinishGpu(*device, sim.CurrentRivoDataC());
  }
  device->DestroyTexture(landedTexture.Value());
  state.counters["particles"] = kParticles;
}
BENCHMARK(BM_Particles1024)
    ->Args({101, 0})
    ->Args({101, 1})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
