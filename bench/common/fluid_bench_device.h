#pragma once
// The benchmark device for programs that run the liquid.

#include <benchmark/benchmark.h>

#include "engine/gfx/device.h"

namespace bench {

/// BenchDevice(state), handed to VX::Common::VxHelper on the first call (later calls leave the
/// helper's caches alone); nullptr, with state skipped, without a context.
engine::gfx::GraphicsDevice* FluidBenchDevice(benchmark::State& state);

}  // namespace bench
