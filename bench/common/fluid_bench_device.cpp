/*
 * Hands the shared benchmark device to a runtime's services, leaving them untouched when no device
 * could be made.
 */
#include "fluid_bench_device.h"

#include "engine/core/runtime.h"
#include "gl_bench_context.h"

namespace bench {

engine::gfx::GraphicsDevice* FluidBenchDevice(benchmark::State& state, engine::Runtime& runtime) {
  engine::gfx::GraphicsDevice* device = BenchDevice(state);
  if (device != nullptr) runtime.Services().Set(BenchDeviceShared());
  return device;
}

}  // namespace bench
