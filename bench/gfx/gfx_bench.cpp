// GPU costs on the device at hand: a full-screen pass against a plain copy of the same
// target, and one frame of the renderer sandbox at the window's size. Each iteration ends
// with glFinish-equivalent work (a 1x1 read) so that the GPU time is counted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "engine/core/runtime.h"
#include "engine/gfx/context.h"
#include "engine/gfx/scene_render.h"
#include "sandbox/renderer_sandbox.h"

namespace {

using namespace engine;
using namespace engine::gfx;

struct Gpu {
  std::unique_ptr<GraphicsContext> context;
  std::unique_ptr<GraphicsDevice> device;
};

Gpu& Shared() {
  static Gpu gpu = [] {
    Gpu g;
    auto c = CreateHeadlessContext();
    if (!c) return g;
    g.context = std::move(c.Value());
    const char* root = std::getenv("MINIVA_RESOURCES");
    auto d = GraphicsDevice::Create({.resourceRoot = root != nullptr ? root : MINIVA_RESOURCE_ROOT, .checkErrors = false});
    if (d) g.device = std::move(d.Value());
    return g;
  }();
  return gpu;
}

void Sync(GraphicsDevice& device, RenderTarget t) {
  CpuTexture one(1, 1, TextureFormat::RGBA32F);
  device.PushActive(t);
  device.ReadPixels({0, 0, 1, 1}, one);
  device.PopActive();
}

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
  Gpu& g = Shared();
  if (!g.device) return state.SkipWithError("no GLES context");
  const int n = static_cast<int>(state.range(0));
  auto shader = g.device->CreateShader("BenchStep", kStepShader);
  Material m(shader.Value());
  const RenderTargetDesc desc{.width = n, .height = n, .format = TextureFormat::RGBA32F};
  RenderTarget current = g.device->Pool().Get(desc);
  for (auto _ : state) {
    RenderTarget next = g.device->Pool().Get(desc);
    m.SetTexture("_State", current);
    g.device->PushActive(next);
    g.device->DrawFullScreen(m);
    g.device->PopActive();
    g.device->Pool().Release(current);
    current = next;
    Sync(*g.device, current);
  }
  g.device->Pool().Release(current);
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_FullScreenPass)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CopyTarget(benchmark::State& state) {
  Gpu& g = Shared();
  if (!g.device) return state.SkipWithError("no GLES context");
  const int n = static_cast<int>(state.range(0));
  const RenderTargetDesc desc{.width = n, .height = n, .format = TextureFormat::RGBA32F};
  RenderTarget a = g.device->Pool().Get(desc), b = g.device->Pool().Get(desc);
  for (auto _ : state) {
    g.device->CopyTarget(a, b);
    Sync(*g.device, b);
  }
  g.device->Pool().Release(a);
  g.device->Pool().Release(b);
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_CopyTarget)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SandboxFrame(benchmark::State& state) {
  Gpu& g = Shared();
  if (!g.device) return state.SkipWithError("no GLES context");
  g.device->SetScreenSize(540, 960);
  Runtime runtime;
  auto& renderer = runtime.AddSystem(std::make_unique<RenderSystem>(*g.device));
  sandbox::BuildRendererSandbox(runtime, renderer);
  runtime.StepFrame(1.0f / 45.0f);
  for (auto _ : state) {
    runtime.StepFrame(1.0f / 45.0f);
    Sync(*g.device, g.device->ScreenTarget());
  }
}
BENCHMARK(BM_SandboxFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
