/*
 * Makes the context and device once, on the first call that asks for the device or its error, and
 * keeps the outcome for the rest of the program. A failed attempt is kept too, so later benchmarks
 * are skipped with the same reason instead of trying again.
 */
#include "gl_bench_context.h"

#include <cstdlib>
#include <memory>

#include "engine/gfx/context.h"

namespace bench {

namespace {

struct Gpu {
  // Declared before device because members are destroyed in reverse order: the device is let go
  // while its context still exists.
  std::unique_ptr<engine::gfx::GraphicsContext> context;
  std::shared_ptr<engine::gfx::GraphicsDevice> device;
  std::string error;
};

Gpu Make() {
  auto context = engine::gfx::CreateHeadlessContext();
  if (!context) return Gpu{.error = context.Error()};
  const char* root = std::getenv("MINIVA_RESOURCES");
  auto device = engine::gfx::GraphicsDevice::Create(
      {.resourceRoot = root != nullptr ? root : MINIVA_RESOURCE_ROOT, .checkErrors = false});
  // Returning here destroys the local context, so a failed Gpu holds only its error.
  if (!device) return Gpu{.error = device.Error()};
  return Gpu{.context = std::move(context.Value()), .device = std::move(device.Value())};
}

// Made on first use, so that a program whose benchmarks are all filtered out makes no context.
Gpu& Shared() {
  static Gpu gpu = Make();
  return gpu;
}

}  // namespace

engine::gfx::GraphicsDevice* BenchDevice() { return Shared().device.get(); }

std::shared_ptr<engine::gfx::GraphicsDevice> BenchDeviceShared() { return Shared().device; }

engine::gfx::GraphicsDevice* BenchDevice(benchmark::State& state) {
  engine::gfx::GraphicsDevice* device = BenchDevice();
  if (device == nullptr) state.SkipWithError(("no GLES context: " + BenchDeviceError()).c_str());
  return device;
}

const std::string& BenchDeviceError() { return Shared().error; }

void FinishGpu(engine::gfx::GraphicsDevice& device, engine::gfx::RenderTarget target) {
  engine::gfx::CpuTexture texel(1, 1, engine::gfx::TextureFormat::RGBA32F);
  // ReadPixels is given no target and reads the active one.
  device.PushActive(target);
  (void)device.ReadPixels(engine::IntRect{0, 0, 1, 1}, texel);
  device.PopActive();
}

}  // namespace bench
