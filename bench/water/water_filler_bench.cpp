// The water filler's costs: the heap while the flood drains, and frames of the filler with the
// level image written into its RGBA8 CPU texture and uploaded to a real GL texture (headless
// GLES context), either whole every frame or only the changed rectangle, uploaded only in frames
// that changed a level; and the component itself in a runtime, with taps through the input.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/context.h"
#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/input.h"
#include "game/water/basin_picture.h"
#include "game/water/water_filler.h"
#include "game/water/water_flood.h"

namespace Tessarin::Miniva {
namespace {

using engine::Color;
using engine::IntRect;
using engine::IVec2;
using engine::Vec2;
using engine::Vec3;
namespace gfx = engine::gfx;

// One headless context and device for the whole program, made on first use.
struct Gpu {
  std::unique_ptr<gfx::GraphicsContext> context;
  std::unique_ptr<gfx::GraphicsDevice> device;
  std::string error;
};

Gpu& SharedGpu() {
  static Gpu gpu = [] {
    Gpu g;
    auto context = gfx::CreateHeadlessContext();
    if (!context) {
      g.error = context.Error();
      return g;
    }
    g.context = std::move(context.Value());
    const char* root = std::getenv("MINIVA_RESOURCES");
    auto device = gfx::GraphicsDevice::Create(
        {.resourceRoot = root != nullptr ? root : MINIVA_RESOURCE_ROOT, .checkErrors = false, .screenWidth = 16, .screenHeight = 16});
    if (!device) {
      g.error = device.Error();
      return g;
    }
    g.device = std::move(device.Value());
    return g;
  }();
  return gpu;
}

std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void WriteRgba8(const WaterFlood& flood, const IntRect& rect, gfx::CpuTexture& texture) {
  const std::vector<Color>& levels = flood.WaterPixels();
  std::uint8_t* texels = texture.RawData().data();
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(flood.Width()) + static_cast<std::size_t>(x);
      const Color& c = levels[i];
      texels[4 * i + 0] = Byte(c.r);
      texels[4 * i + 1] = Byte(c.g);
      texels[4 * i + 2] = Byte(c.b);
      texels[4 * i + 3] = Byte(c.a);
    }
  }
}

// Dequeues of a queue holding n pixels of a basin picture, in random order of entry.
void BM_HeapDrain(benchmark::State& state) {
  const int size = 1024;
  const int n = static_cast<int>(state.range(0));
  auto ground = std::make_shared<const std::vector<Color>>(MakeBasinHeightPicture(size, size, 12, 5));
  std::mt19937 rng(9);
  std::vector<IVec2> items(static_cast<std::size_t>(n));
  for (IVec2& p : items) p = IVec2(static_cast<int>(rng() % size), static_cast<int>(rng() % size));
  std::int64_t dequeues = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PriorityQueue<IVec2, PixelComparer> queue{PixelComparer(ground, size)};
    for (const IVec2& p : items) queue.Enqueue(p);
    state.ResumeTiming();
    while (queue.Count() > 0) benchmark::DoNotOptimize(queue.Dequeue());
    dequeues += n;
  }
  state.SetItemsProcessed(dequeues);
}
BENCHMARK(BM_HeapDrain)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The flood as it runs in play: a whole picture drained through Frame() at 500 pixels a frame,
// counting pixels taken from the queue (each one dequeue and up to four enqueues).
void BM_FloodDrain(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<Color> ground = MakeBasinHeightPicture(size, size, 12, 5);
  std::int64_t taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WaterFlood flood(size, size, ground);
    // A level above the plain: the tap floods everything inside the border.
    for (int i = 0; i < 9; ++i) flood.Tap(Vec2(0.5f, 0.5f), 0.1f);
    state.ResumeTiming();
    while (flood.PixelsToProcess().Count() > 0) taken += flood.Flood(500);
  }
  state.SetItemsProcessed(taken);
}
BENCHMARK(BM_FloodDrain)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// The whole level image going to the GPU once: what every frame paid before, and what a frame
// that changes anything pays while the device has no sub-rectangle upload.
void BM_UploadWhole(benchmark::State& state) {
  Gpu& gpu = SharedGpu();
  if (!gpu.device) {
    state.SkipWithError(gpu.error.c_str());
    return;
  }
  const int size = static_cast<int>(state.range(0));
  gfx::CpuTexture texels(size, size);
  texels.Fill(Color(0.5f, 0.5f, 0.5f, 1.0f));
  auto texture = gpu.device->CreateTexture(texels, gfx::FilterMode::Bilinear);
  if (!texture) {
    state.SkipWithError(texture.Error().c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(gpu.device->UploadTexture(texture.Value(), texels).Ok());
  gpu.device->DestroyTexture(texture.Value());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size * size * 4);
}
BENCHMARK(BM_UploadWhole)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// Frames of a filler in play: from a fresh image, a tap into a basin every 120 frames, the flood
// at fillRatePerFrame pixels, then the texture write and the real upload; 240 frames per
// iteration. range(0): image size; range(1): fillRatePerFrame; range(2): 1 writes and uploads
// the whole image every frame, 0 writes the changed rectangle and uploads only in frames that
// changed a level. frame_time is per frame.
void BM_Frame(benchmark::State& state) {
  Gpu& gpu = SharedGpu();
  if (!gpu.device) {
    state.SkipWithError(gpu.error.c_str());
    return;
  }
  constexpr int kFrames = 240;
  const int size = static_cast<int>(state.range(0));
  const WaterFloodSettings settings{.fillRatePerFrame = static_cast<int>(state.range(1))};
  const bool whole = state.range(2) != 0;
  const WaterFlood initial(size, size, MakeBasinHeightPicture(size, size, 12, 5));
  gfx::CpuTexture texels(size, size);
  WriteRgba8(initial, {0, 0, size, size}, texels);
  auto texture = gpu.device->CreateTexture(texels, gfx::FilterMode::Bilinear);
  if (!texture) {
    state.SkipWithError(texture.Error().c_str());
    return;
  }
  const Vec2 taps[2] = {{0.31f, 0.42f}, {0.66f, 0.58f}};
  std::int64_t frames = 0;
  std::int64_t uploads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WaterFlood flood = initial;
    WriteRgba8(flood, {0, 0, size, size}, texels);
    state.ResumeTiming();
    for (int frame = 0; frame < kFrames; ++frame) {
      std::optional<Vec2> tap;
      if (frame % 120 == 0) tap = taps[frame / 120];
      if (flood.Frame(tap, settings)) {
        const IntRect dirty = flood.TakeDirtyRect();
        if (whole || !dirty.Empty()) {
          WriteRgba8(flood, whole ? IntRect{0, 0, size, size} : dirty, texels);
          gpu.device->UploadTexture(texture.Value(), texels);
          ++uploads;
        }
      }
    }
    frames += kFrames;
  }
  gpu.device->DestroyTexture(texture.Value());
  state.counters["frame_time"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["uploads_per_frame"] = static_cast<double>(uploads) / static_cast<double>(std::max<std::int64_t>(frames, 1));
}
BENCHMARK(BM_Frame)
    ->ArgNames({"size", "fill", "whole"})
    ->ArgsProduct({{256, 1024}, {1, 500}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The WaterFiller component in a runtime with a RenderSystem (its camera draws nothing: empty
// culling mask, 16 x 16 screen), tapped through Input, the main camera's ray and a mesh collider
// with UVs, on the same schedule as BM_Frame. frame_time is one StepFrame. range(0): image size;
// range(1): fillRatePerFrame.
void BM_FillerComponentFrame(benchmark::State& state) {
  Gpu& gpu = SharedGpu();
  if (!gpu.device) {
    state.SkipWithError(gpu.error.c_str());
    return;
  }
  constexpr int kFrames = 240;
  const int size = static_cast<int>(state.range(0));
  auto picture = std::make_shared<gfx::CpuTexture>(size, size);
  picture->SetPixels(MakeBasinHeightPicture(size, size, 12, 5));
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto runtime = std::make_unique<engine::Runtime>();
    runtime->AddSystem(std::make_unique<gfx::RenderSystem>(*gpu.device));
    engine::Input& input = engine::Input::Install(*runtime);
    engine::SceneObject& ground = runtime->CreateObject("Ground");
    ground.AddComponent<engine::MeshCollider>().SetMesh(engine::ColliderMesh{
        .positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, .indices = {0, 1, 2, 0, 2, 3},
        .uv0 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    engine::SceneObject& cam = runtime->CreateObject("Camera");
    cam.SetTag(kWaterFillerCameraTag);
    cam.Transform().SetLocalPosition(Vec3(0.5f, 5.0f, 0.5f));
    cam.Transform().SetLocalRotation(engine::math::FacingRotation(Vec3(0, -1, 0), Vec3(0, 0, -1)));
    auto& camera = cam.AddComponent<gfx::Camera>();
    camera.settings.orthographic = true;
    camera.settings.orthographicSize = 1.0f;
    camera.settings.cullingMask = 0;
    engine::SceneObject& water = runtime->CreateObject("Water");
    water.SetActive(false);
    auto& filler = water.AddComponent<WaterFiller>();
    filler.settings.heightMap = picture;
    filler.settings.fillRatePerFrame = static_cast<int>(state.range(1));
    water.SetActive(true);
    runtime->StepFrame(1.0f / 60.0f);  // the camera learns its target size
    const Vec2 taps[2] = {{0.31f, 0.42f}, {0.66f, 0.58f}};
    state.ResumeTiming();
    for (int frame = 0; frame < kFrames; ++frame) {
      if (frame % 120 == 0) {
        const Vec3 s = camera.WorldToScreen(Vec3(taps[frame / 120].x, 0.0f, taps[frame / 120].y));
        input.Enqueue(engine::InputEvent::Down(Vec2(s.x, s.y)));
      } else if (frame % 120 == 1) {
        input.Enqueue(engine::InputEvent::Up(Vec2(0.0f)));
      }
      runtime->StepFrame(1.0f / 60.0f);
    }
    frames += kFrames;
    state.PauseTiming();
    runtime.reset();
    state.ResumeTiming();
  }
  state.counters["frame_time"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillerComponentFrame)
    ->ArgNames({"size", "fill"})
    ->ArgsProduct({{256, 1024}, {1, 500}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessarin::Miniva

BENCHMARK_MAIN();
