#pragma once
// One headless GLES 3.2 context and device for a whole benchmark program, made on first use.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/gfx/device.h"

namespace bench {

/// The program's device, its context current, with GL error checks off; nullptr when no context
/// or device could be made (BenchDeviceError() says why). Resources come from $MINIVA_RESOURCES,
/// else the source tree. Lives until the program exits; call from the benchmark thread only.
engine::gfx::GraphicsDevice* BenchDevice();
/// BenchDevice() as the runtime service the liquid draws with (null when there is none).
std::shared_ptr<engine::gfx::GraphicsDevice> BenchDeviceShared();
/// BenchDevice(), or nullptr after marking state skipped with the reason.
engine::gfx::GraphicsDevice* BenchDevice(benchmark::State& state);
/// Why BenchDevice() returned nullptr; empty when it did not.
const std::string& BenchDeviceError();
/// Waits until the GPU has done the draws into target by reading one texel back, so that a timed
/// iteration holds its GPU work.
void FinishGpu(engine::gfx::GraphicsDevice& device, engine::gfx::RenderTarget target);

}  // namespace bench
