#include "fluid_bench_device.h"

#include "game/fluid/vx_helper.h"
#include "gl_bench_context.h"

namespace bench {

engine::gfx::GraphicsDevice* FluidBenchDevice(benchmark::State& state) {
  static const bool handed = [] {
    VX::Common::VxHelper::SetDevice(BenchDevice());
    return true;
  }();
  (void)handed;
  return BenchDevice(state);
}

}  // namespace bench
