// Heap allocations per steady-state frame of a runtime stepping a fountain of 1,000 and
// 10,000 live particles (gravity, colour over life, no collisions), and of the system's step
// alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/runtime.h"
#include "particle_scenes.h"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void BM_ParticleFrameAllocations(benchmark::State& state) {
  engine::Runtime rt;
  engine::ParticleSystem& system = bench::BuildFountain(rt, static_cast<int>(state.range(0)), false);
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) rt.StepFrame(bench::kFrameSeconds);
  state.counters["allocs/frame"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["live"] = system.ParticleCount();
}
BENCHMARK(BM_ParticleFrameAllocations)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The system's own step, without the runtime's frame around it.
void BM_ParticleSimulateAllocations(benchmark::State& state) {
  engine::Runtime rt;
  engine::ParticleSystem& system = bench::BuildFountain(rt, static_cast<int>(state.range(0)), false);
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) system.Simulate(bench::kFrameSeconds);
  state.counters["allocs/frame"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParticleSimulateAllocations)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
