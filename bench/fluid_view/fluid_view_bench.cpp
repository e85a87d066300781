// Read-back cost per physics step: a 101 x 101 lake read by 20 point samplers and one area
// sampler 40 columns wide (asking every frame), against the same scene without samplers.
// The liquid passes are frozen (simulating off) so that the difference is the read-back's:
// requests (one draw each), the batch copy, the asynchronous read-back and the delivery.
// llvmpipe spends most of it synchronising its threads whenever queued work is flushed (a
// change of target or of program), so compare with LP_NUM_THREADS=0 and =2 as well.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/device.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_reader.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/fluid_view/rivo_sample_area.h"
#include "fluid_bench_device.h"

namespace {

void Run(benchmark::State& state, bool samplers) {
  int delivered = 0;
  {
    engine::Runtime rt(engine::RuntimeDesc{});
    if (bench::FluidBenchDevice(state, rt) == nullptr) return;
    RIVO::RivoSimulation& sim = RIVO::RivoSimulation::Create(rt);
    sim.SetSize(engine::Vec3(100, 0, 100));
    sim.SetHeightLayers(0);
    sim.StartUp();
    sim.ReplaceFluids(1.0f, engine::Color(0.1f, 0.6f, 0.7f, 1), 0, 0.9f, 0, 0, 0);
    sim.SetSimulating(false);
    if (samplers) {
      for (int k = 0; k < 20; ++k) {
        auto& s = RIVO::RivoSample::Create(rt, 0, nullptr, engine::Vec3(10.0f + 4.0f * k, 0, 50),
                                           engine::Quat(1, 0, 0, 0), engine::Vec3(1));
        s.OnSampled().AddListener([&](RIVO::RivoSample&) { ++delivered; });
      }
      auto& area = RIVO::RivoSampleArea::Create(rt, 0, nullptr, engine::Vec3(50, 0, 50), engine::Quat(1, 0, 0, 0),
                                                engine::Vec3(1));
      area.SetSize(engine::Vec3(39, 0, 6));  // 40 columns, 7 rows each
      area.SetCheckInterval(0.0f);
      area.OnSampled().AddListener([&](RIVO::RivoSampleArea&) { ++delivered; });
    }
    for (int k = 0; k < 10; ++k) rt.StepFrame(0.02f);  // warm-up: shaders, pool, buffers
    delivered = 0;                                      // count the timed steps only
    for (auto _ : state) rt.StepFrame(0.02f);          // 0.02 s: exactly one physics step
    state.counters["deliveries/step"] =
        benchmark::Counter(double(delivered), benchmark::Counter::kAvgIterations);
  }
}

void BM_StepWith20PointsAnd40ColumnArea(benchmark::State& state) { Run(state, true); }
void BM_StepWithoutSamplers(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_StepWith20PointsAnd40ColumnArea)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepWithoutSamplers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
