#pragma once
// The benchmark device for programs that run the liquid.

#include <benchmark/benchmark.h>

#include "engine/gfx/device.h"

namespace engine {
class Runtime;
}

namespace bench {

/// BenchDevice(state), put into runtime's services as the device the liquid draws with;
/// nullptr, with state skipped, without a context.
engine::gfx::GraphicsDevice* FluidBenchDevice(benchmark::State& state, engine::Runtime& runtime);

}  // namespace bench
