// The water filler's costs: the heap while the flood drains, and one frame of flood plus the
// write of the level image into its 8-bit texture, either whole (every frame) or only the
// rectangle that changed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "game/water/basin_picture.h"
#include "game/water/water_flood.h"

namespace Tessarin::Miniva {
namespace {

using engine::Color;
using engine::IntRect;
using engine::IVec2;
using engine::Vec2;

std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The CPU half of handing the level image to the GPU: the texels of rect as RGBA8.
void WriteRgba8(const WaterFlood& flood, const IntRect& rect, std::vector<std::uint8_t>& texels) {
  const std::vector<Color>& levels = flood.WaterPixels();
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

// Frames of a filler in play: from a fresh image, a tap into a basin every 120 frames, the flood
// at fillRatePerFrame pixels, then the texture write; 240 frames per iteration, so that both write
// modes do the same flood work. range(0): image size; range(1): fillRatePerFrame; range(2): 1
// writes the whole image every frame, 0 only the rectangle that changed. frame_time is per frame.
void BM_Frame(benchmark::State& state) {
  constexpr int kFrames = 240;
  const int size = static_cast<int>(state.range(0));
  const WaterFloodSettings settings{.fillRatePerFrame = static_cast<int>(state.range(1))};
  const bool whole = state.range(2) != 0;
  const WaterFlood initial(size, size, MakeBasinHeightPicture(size, size, 12, 5));
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  const Vec2 taps[2] = {{0.31f, 0.42f}, {0.66f, 0.58f}};
  std::int64_t frames = 0;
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
        if (whole)
          WriteRgba8(flood, {0, 0, size, size}, texels);
        else if (!dirty.Empty())
          WriteRgba8(flood, dirty, texels);
      }
      benchmark::DoNotOptimize(texels.data());
    }
    frames += kFrames;
  }
  state.counters["frame_time"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Frame)
    ->ArgNames({"size", "fill", "whole"})
    ->ArgsProduct({{256, 1024}, {1, 500}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessarin::Miniva

BENCHMARK_MAIN();
