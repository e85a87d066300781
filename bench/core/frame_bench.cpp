// Per-frame engine overhead: 10,000 components with a per-frame callback, and 10,000
// routines that wait one frame; both also report heap allocations per steady-state frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/runtime.h"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// Replaces the program-wide operator new, so allocations inside the engine count as well.
// malloc(0) may return null, which would look like running out of memory, so at least one byte is
// requested.
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace engine;

class Spinner : public ComponentBase<Spinner> {
 public:
  float angle = 0.0f;
  void OnFrame() override { angle += Time().DeltaTime(); }
};

class Waiter : public ComponentBase<Waiter> {
 public:
  int resumes = 0;
  Routine Loop() {
    // Never finishes, so every timed frame resumes the same n routines.
    for (;;) {
      ++resumes;
      co_await NextFrame();
    }
  }
};

void BM_FrameWithComponents(benchmark::State& state) {
  Runtime rt;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) rt.CreateObject("o").AddComponent<Spinner>();
  // Untimed frames take the first-frame work and container growth before the allocation count is
  // read.
  for (int i = 0; i < 3; ++i) rt.StepFrame(1.0f / 60.0f);
  const std::uint64_t before = g_allocations.load();
  std::int64_t frames = 0;
  for (auto _ : state) {
    rt.StepFrame(1.0f / 60.0f);
    ++frames;
  }
  state.counters["allocs/frame"] = static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames);
  // The flags give time / (n * iterations): 100 us frames with 10,000 components come to 1e-8 s,
  // or 10 ns each. With n = 0 there is nothing to divide by.
  if (n > 0)
    state.counters["ns/component"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Arg(0) times an empty frame, the baseline to subtract from the 10,000-component run.
BENCHMARK(BM_FrameWithComponents)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FrameWithRoutines(benchmark::State& state) {
  Runtime rt;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    auto& w = rt.CreateObject("o").AddComponent<Waiter>();
    // Started during setup, so creating the coroutines stays out of the per-frame count.
    w.StartRoutine("_Loop", w.Loop());
  }
  for (int i = 0; i < 3; ++i) rt.StepFrame(1.0f / 60.0f);
  const std::uint64_t before = g_allocations.load();
  std::int64_t frames = 0;
  for (auto _ : state) {
    rt.StepFrame(1.0f / 60.0f);
    ++frames;
  }
  state.counters["allocs/frame"] = static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_FrameWithRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
