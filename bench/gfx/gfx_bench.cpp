// GPU costs on the device at hand: a full-screen pass against a plain copy of the same
// target, and one frame of the renderer sandbox at the window's size. Each iteration ends
// with glFinish-equivalent work (a 1x1 read) so that the GPU time is counted.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "gl_bench_context.h"
#include "sandbox/renderer_sandbox.h"

namespace {

using namespace engine;
using namespace engine::gfx;

// The vertex stage builds clip-space positions from the uvs alone, so uv 0..1 becomes -1..1 and
// the pass covers the whole target. The fragment stage blends each texel with its left and right
// neighbours: a texel of 1 between two zeros becomes 1 + 0.1 * (0 + 0 - 2) = 0.8. The clamp makes
// an edge texel use itself as the missing neighbour, because texelFetch outside the texture is not
// defined.
const char* kStepShader = R"(
#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
void main() { gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }
#pragma stage fragment
uniform highp sampler2D _State;
out vec4 o_color;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 s = textureSize(_State, 0) - 1;
  vec4 c = texelFetch(_State, p, 0);
  vec4 l = texelFetch(_State, clamp(p - ivec2(1, 0), ivec2(0), s), 0);
  vec4 r = texelFetch(_State, clamp(p + ivec2(1, 0), ivec2(0), s), 0);
  o_color = c + 0.1 * (l + r - 2.0 * c);
}
)";

void BM_FullScreenPass(benchmark::State& state) {
  GraphicsDevice* device = bench::BenchDevice(state);
  if (device == nullptr) return;
  const int n = static_cast<int>(state.range(0));
  auto shader = device->CreateShader("BenchStep", kStepShader);
  Material m(shader.Value());
  const RenderTargetDesc desc{.width = n, .height = n, .format = TextureFormat::RGBA32F};
  RenderTarget current = device->Pool().Get(desc);
  for (auto _ : state) {
    // A pass must not sample the target it draws into, so the result goes to a second target while
    // _State reads the current one.
    RenderTarget next = device->Pool().Get(desc);
    m.SetTexture("_State", current);
    device->PushActive(next);
    device->DrawFullScreen(m);
    device->PopActive();
    // The old state goes back to the pool only once the pass reading it has been issued and
    // popped. One target is therefore held between iterations, and the Release after the loop
    // returns the last one.
    device->Pool().Release(current);
    current = next;
    bench::FinishGpu(*device, current);
  }
  device->Pool().Release(current);
  // Items are texels: at 256 one iteration counts 65,536, the same as in BM_CopyTarget, so the two
  // rates compare directly.
  state.SetItemsProcessed(state.iterations() * n * n);
}
// Wall time is used because time spent waiting for the GPU need not show up as CPU time.
BENCHMARK(BM_FullScreenPass)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CopyTarget(benchmark::State& state) {
  GraphicsDevice* device = bench::BenchDevice(state);
  if (device == nullptr) return;
  const int n = static_cast<int>(state.range(0));
  const RenderTargetDesc desc{.width = n, .height = n, .format = TextureFormat::RGBA32F};
  RenderTarget a = device->Pool().Get(desc), b = device->Pool().Get(desc);
  for (auto _ : state) {
    device->CopyTarget(a, b);
    // Reads from the destination, so the copy has to be finished before the iteration ends.
    bench::FinishGpu(*device, b);
  }
  device->Pool().Release(a);
  device->Pool().Release(b);
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_CopyTarget)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SandboxFrame(benchmark::State& state) {
  GraphicsDevice* device = bench::BenchDevice(state);
  if (device == nullptr) return;
  device->SetScreenSize(540, 960);
  Runtime runtime;
  auto& renderer = runtime.AddSystem(std::make_unique<RenderSystem>(*device));
  sandbox::BuildRendererSandbox(runtime, renderer);
  // One untimed frame, so that work done only on the first frame stays out of the measurement.
  runtime.StepFrame(1.0f / 45.0f);
  for (auto _ : state) {
    runtime.StepFrame(1.0f / 45.0f);
    bench::FinishGpu(*device, device->ScreenTarget());
  }
}
BENCHMARK(BM_SandboxFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
