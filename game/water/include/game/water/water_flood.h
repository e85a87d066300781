#pragma once
// The water filler's flood on the CPU: a level image over a ground image, raised by taps and
// spread sideways, lowest ground first, a bounded number of pixels per frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/math/types.h"
#include "game/water/pixel_comparer.h"
#include "game/water/priority_queue.h"

namespace Tessarin::Miniva {

/// How fast a flood goes; the defaults are those of a new `WaterFiller`.
struct WaterFloodSettings {
  /// Most pixels taken from the queue in one frame.
  int fillRatePerFrame = 1;
  /// Level (brightness) added by one tap.
  float addVelocity = 0.1f;
  /// A second per-frame cap on pixels taken from the queue.
  int maxRecursionDepth = 500;
};

/// One pixel of the flood front and when it joined the front.
struct FloodEntry {
  engine::IVec2 pixel;
  std::uint64_t order = 0;
};

/// Orders the front lowest ground first and, on equal ground, first in first out, so that over
/// level ground the flood spreads as a front (ring by ring) rather than in strokes along one axis.
class FloodComparer {
 public:
  explicit FloodComparer(PixelComparer ground) : ground_(std::move(ground)) {}
  int Compare(const FloodEntry& a, const FloodEntry& b) const {
    const int byGround = ground_.Compare(a.pixel, b.pixel);
    if (byGround != 0) return byGround;
    return a.order < b.order ? -1 : (a.order > b.order ? 1 : 0);
  }
  const PixelComparer& Ground() const { return ground_; }

 private:
  PixelComparer ground_;
};

/// Ground and water levels of one image, row-major from the bottom row, with the flood front.
/// Levels start at the ground and only rise. Levels are greys (L, L, L, 1) once water reached them.
class WaterFlood {
 public:
  /// `ground` holds width * height pixels. Throws std::invalid_argument when it does not, or when
  /// width or height is below 1.
  WaterFlood(int width, int height, std::vector<engine::Color> ground);

  /// The pixel a tap at texture coordinate `uv` raises, or nothing when the tap falls on the border
  /// row or column or outside the image: accepted only when 1 <= x <= width - 2 and
  /// 1 <= y <= height - 2, with x = integer part of u * width, y = integer part of v * height.
  static std::optional<engine::IVec2> TapPixel(engine::Vec2 uv, int width, int height);

  /// Raises the level at `uv` by `addVelocity` and queues that pixel. False, with nothing changed,
  /// when TapPixel() rejects it.
  bool Tap(engine::Vec2 uv, float addVelocity);

  /// Takes up to `maxPixels` pixels from the queue, lowest ground first (the earliest queued among
  /// equals), and raises each interior
  /// neighbour whose level is below the taken pixel's level to that level (queueing it).
  /// Returns the number of pixels taken.
  int Flood(int maxPixels);

  /// One frame of the filler: the tap, when there is one, then the flood with
  /// min(fillRatePerFrame, maxRecursionDepth) pixels. False when the tap was rejected: then the
  /// frame ends at once, with no flooding (and the caller uploads nothing).
  bool Frame(const std::optional<engine::Vec2>& tapUv, const WaterFloodSettings& settings);

  /// The pixels whose level changed since the last call, as a bounding rectangle (empty when none
  /// changed); starts empty again.
  engine::IntRect TakeDirtyRect();
  /// The rectangle TakeDirtyRect() would return, left in place.
  engine::IntRect DirtyRect() const;

  int Width() const { return width; }
  int Height() const { return height; }
  const std::vector<engine::Color>& HeightPixels() const { return *heightPixels; }
  const std::vector<engine::Color>& WaterPixels() const { return waterPixels; }
  const engine::Color& Level(int x, int y) const { return waterPixels[Index(x, y)]; }
  const engine::Color& Ground(int x, int y) const { return (*heightPixels)[Index(x, y)]; }
  const PriorityQueue<FloodEntry, FloodComparer>& PixelsToProcess() const { return pixelsToProcess; }

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x); }
  void SetLevel(int x, int y, float level);
  void Enqueue(const engine::IVec2& pixel) { pixelsToProcess.Enqueue(FloodEntry{pixel, nextOrder++}); }

  int width;
  int height;
  std::shared_ptr<const std::vector<engine::Color>> heightPixels;
  std::vector<engine::Color> waterPixels;
  PriorityQueue<FloodEntry, FloodComparer> pixelsToProcess;
  std::uint64_t nextOrder = 0;
  int dirtyMinX, dirtyMinY, dirtyMaxX, dirtyMaxY;
};

}  // namespace Tessarin::Miniva
