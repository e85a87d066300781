// The liquid's step on the GPU beside a plain copy pass over the same textures (the memory
// floor of the device) and beside the CPU model; and a full ground capture of a 101 x 101 grid,
// one ray at a time and batched on the physics workers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/fluid/rivo_common.h"
#include "game/fluid/rivo_cpu_model.h"
#include "game/fluid/rivo_simulation.h"

#include "fluid_bench_device.h"
#include "gl_bench_context.h"

namespace {

using engine::gfx::RenderTarget;
using bench::FinishGpu;
using bench::FluidBenchDevice;

// A pond on bumpy ground with the default settings (byte colour, material and foam).
RIVO::RivoSimulation& MakePond(engine::Runtime& rt, int n) {
  RIVO::RivoSimulation& sim = RIVO::RivoSimulation::Create(rt);
  sim.SetSize(engine::Vec3(static_cast<float>(n - 1), 0, static_cast<float>(n - 1)));
  sim.SetHeightLayers(0);
  sim.SetWetness(true);
  sim.StartUp();
  RIVO::RivoReplace::Replace(sim.CurrentRivoDataC(), engine::IntRect{n / 4, n / 4, n / 2, n / 2}, {},
                             engine::Vec4(2.0f, 0, 0, 0));
  return sim;
}

void BM_GpuStep(benchmark::State& state) {
  engine::Runtime rt;
  auto* device = FluidBenchDevice(state, rt);
  if (device == nullptr) return;
  const int n = static_cast<int>(state.range(0));
  RIVO::RivoSimulation& sim = MakePond(rt, n);
  for (int k = 0; k < 3; ++k) {
    sim.UpdateFluidForces();
    sim.UpdateFluidTransport(0.02f);
    sim.UpdateFluidWetness(0.02f);
  }
  FinishGpu(*device, sim.CurrentRivoDataC());
  for (auto _ : state) {
    sim.UpdateFluidForces();
    sim.UpdateFluidTransport(0.02f);
    sim.UpdateFluidWetness(0.02f);
    FinishGpu(*device, sim.CurrentRivoDataC());
  }
  state.counters["columns/s"] = benchmark::Counter(static_cast<double>(n) * n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GpuStep)->Arg(101)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same three draws into the same targets, each output a plain copy of one input texel per
// source texture: what moving the step's data through the device costs at least.
constexpr const char* kCopySource = R"(
uniform highp sampler2D _S0;
uniform highp sampler2D _S1;
uniform highp sampler2D _S2;
uniform highp sampler2D _S3;
uniform highp sampler2D _S4;
#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
void main() { gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }
#pragma stage fragment
layout(location = 0) out vec4 o0;
layout(location = 1) out vec4 o1;
layout(location = 2) out vec4 o2;
layout(location = 3) out vec4 o3;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  o0 = texelFetch(_S0, p, 0);
  o1 = texelFetch(_S1, p, 0);
  o2 = texelFetch(_S2, p, 0);
  o3 = texelFetch(_S3, p, 0) + texelFetch(_S4, p, 0);
}
)";

void BM_GpuCopyFloor(benchmark::State& state) {
  engine::Runtime rt;
  auto* device = FluidBenchDevice(state, rt);
  if (device == nullptr) return;
  const int n = static_cast<int>(state.range(0));
  RIVO::RivoSimulation& sim = MakePond(rt, n);
  auto shader = device->CreateShader("FluidCopyFloor", kCopySource);
  if (!shader) {
    state.SkipWithError(shader.Error().c_str());
    return;
  }
  engine::gfx::Material copy(shader.Value(), "FluidCopyFloor");
  auto pass = [&](std::initializer_list<RenderTarget> inputs, std::initializer_list<RenderTarget> outputs) {
    int k = 0;
    for (RenderTarget t : inputs) copy.SetTexture("_S" + std::to_string(k++), t);
    std::vector<RenderTarget> temps;
    for (RenderTarget o : outputs) temps.push_back(device->Pool().Get(*device->Describe(o), "copy"));
    device->PushActive(temps, temps[0]);
    device->DrawFullScreen(copy, 0);
    device->PopActive();
    for (RenderTarget t : temps) device->Pool().Release(t);
  };
  const RenderTarget a = sim.CurrentRivoDataA(), b = sim.CurrentRivoDataB(), c = sim.CurrentRivoDataC(),
                     d = sim.CurrentRivoDataD(), e = sim.CurrentRivoDataE(), f = sim.CurrentRivoDataF();
  for (auto _ : state) {
    pass({a, b, c, e, e}, {b});           // forces reads A, B, C, E and writes B
    pass({b, c, d, e, f}, {c, d, e, f});  // transport reads B to F and writes C, D, E, F
    pass({a, c, c, c, c}, {a});           // wetness reads A, C and writes A
    FinishGpu(*device, c);
  }
  state.counters["columns/s"] = benchmark::Counter(static_cast<double>(n) * n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GpuCopyFloor)->Arg(101)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpuModelStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RIVO::RivoCpuModel m(n, n);
  for (int j = n / 4; j < 3 * n / 4; ++j)
    for (int i = n / 4; i < 3 * n / 4; ++i) m.Depth(i, j) = 2.0f;
  const RIVO::RivoForceParams p;
  for (auto _ : state) {
    m.Forces(p);
    m.Transport(0.0f, false);
    m.Wetness(1.0f, 1.0f, 0.02f);
    benchmark::DoNotOptimize(m.Depth(0, 0));
  }
  state.counters["columns/s"] = benchmark::Counter(static_cast<double>(n) * n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CpuModelStep)->Arg(101)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// A full capture of a 101 x 101 grid (four chunks, 16,384 casts) over a bumpy mesh collider.
void BM_GroundCapture101(benchmark::State& state) {
  engine::Runtime rt;
  auto* device = FluidBenchDevice(state, rt);
  if (device == nullptr) return;
  const bool batched = state.range(0) != 0;
  engine::ColliderMesh mesh;
  constexpr int kCells = 50;
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      const float x = 2.0f * static_cast<float>(i), z = 2.0f * static_cast<float>(j);
      mesh.positions.push_back({x, std::sin(x * 0.2f) * std::cos(z * 0.15f) * 3.0f, z});
    }
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const auto v = static_cast<std::uint32_t>(j * (kCells + 1) + i);
      const auto w = static_cast<std::uint32_t>(kCells + 1);
      mesh.indices.insert(mesh.indices.end(), {v, v + w, v + 1, v + 1, v + w, v + w + 1});
    }
  engine::SceneObject& ground = rt.CreateObject("Ground");
  ground.AddComponent<engine::MeshCollider>().SetMesh(mesh);
  RIVO::RivoSimulation::SetBatchedGroundCapture(batched);
  RIVO::RivoSimulation& sim = RIVO::RivoSimulation::Create(rt);
  sim.SetHeightLayers(1u);
  sim.StartUp();
  for (auto _ : state) {
    sim.UpdateGround();
    FinishGpu(*device, sim.CurrentRivoDataA());
  }
  state.counters["casts/s"] = benchmark::Counter(16384.0, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(batched ? "batched" : "one by one");
}
BENCHMARK(BM_GroundCapture101)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
