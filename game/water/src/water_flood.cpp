/*
 * Spreads water over a grid of ground brightness values. A tap raises one pixel and queues it; a
 * pixel taken from the queue passes its level to lower neighbours whose ground is no higher than
 * that level, and they are queued in turn. Frame limits how many pixels are taken, so a large
 * flood spreads over several frames. Level changes go through SetLevel, which also widens the
 * dirty rectangle that the caller collects.
 */
#include "game/water/water_flood.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

namespace Tessarin::Miniva {

namespace {

// Called from the initializer list, so a bad size throws before the pixels are copied or indexed.
// The casts come before the product to keep it from overflowing int.
std::vector<engine::Color> CheckedGround(int width, int height, std::vector<engine::Color> ground) {
  if (width < 1 || height < 1)
    throw std::invalid_argument("WaterFlood: image size " + std::to_string(width) + "x" + std::to_string(height) +
                                " is empty");
  if (ground.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw std::invalid_argument("WaterFlood: ground has " + std::to_string(ground.size()) + " pixels, " +
                                std::to_string(width) + "x" + std::to_string(height) + " needs " +
                                std::to_string(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
  return ground;
}

}  // namespace

// waterPixels and the comparer both read heightPixels, so the class must declare it ahead of them.
// Water starts equal to the ground, which means dry, and the reversed minimum and maximum mean
// that nothing is dirty.
WaterFlood::WaterFlood(int imageWidth, int imageHeight, std::vector<engine::Color> ground)
    : width(imageWidth),
      height(imageHeight),
      heightPixels(std::make_shared<const std::vector<engine::Color>>(CheckedGround(imageWidth, imageHeight, std::move(ground)))),
      waterPixels(*heightPixels),
      pixelsToProcess(FloodComparer(PixelComparer(heightPixels, imageWidth))),
      dirtyMinX(INT_MAX),
      dirtyMinY(INT_MAX),
      dirtyMaxX(INT_MIN),
      dirtyMaxY(INT_MIN) {}

std::optional<engine::IVec2> WaterFlood::TapPixel(engine::Vec2 uv, int width, int height) {
  // Decide on the scaled floats first: they may be far outside int range, or NaN, and the integer
  // part of anything in [1, n - 1) lies in 1..n-2.
  const float fx = uv.x * static_cast<float>(width);
  const float fy = uv.y * static_cast<float>(height);
  // The negated test also rejects NaN, for which both comparisons are false. At width 100, u = 0.5
  // gives column 50, while u = 0.995 gives 99.5 and is refused.
  if (!(fx >= 1.0f && fx < static_cast<float>(width - 1))) return std::nullopt;
  if (!(fy >= 1.0f && fy < static_cast<float>(height - 1))) return std::nullopt;
  return engine::IVec2(static_cast<int>(fx), static_cast<int>(fy));
}

void WaterFlood::SetLevel(int x, int y, float level) {
  waterPixels[Index(x, y)] = engine::Color(level, level, level, 1.0f);
  dirtyMinX = std::min(dirtyMinX, x);
  dirtyMinY = std::min(dirtyMinY, y);
  dirtyMaxX = std::max(dirtyMaxX, x);
  dirtyMaxY = std::max(dirtyMaxY, y);
}

bool WaterFlood::Tap(engine::Vec2 uv, float addVelocity) {
  const std::optional<engine::IVec2> pixel = TapPixel(uv, width, height);
  if (!pixel) return false;
  SetLevel(pixel->x, pixel->y, Brightness(Level(pixel->x, pixel->y)) + addVelocity);
  Enqueue(*pixel);
  return true;
}

int WaterFlood::Flood(int maxPixels) {
  static constexpr engine::IVec2 kNeighbours[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  int taken = 0;
  while (taken < maxPixels && pixelsToProcess.Count() > 0) {
    const engine::IVec2 p = pixelsToProcess.Dequeue().pixel;
    ++taken;
    // The level is read when the pixel is taken, so one raised again while waiting passes on its
    // newer level.
    const float e = Brightness(Level(p.x, p.y));
    for (const engine::IVec2& d : kNeighbours) {
      const engine::IVec2 n = p + d;
      // The outermost ring of pixels is never flooded, matching the range TapPixel accepts.
      if (n.x < 1 || n.x > width - 2 || n.y < 1 || n.y > height - 2) continue;
      // The strict comparison lets the flood end: a neighbour already at this level is not queued
      // again. At level 0.5, a dry neighbour at 0.3 rises to 0.5, and one at 0.6 stays dry.
      if (Brightness(Level(n.x, n.y)) < e && Brightness(Ground(n.x, n.y)) <= e) {
        SetLevel(n.x, n.y, e);
        Enqueue(n);
      }
    }
  }
  return taken;
}

bool WaterFlood::Frame(const std::optional<engine::Vec2>& tapUv, const WaterFloodSettings& settings) {
  if (tapUv && !Tap(*tapUv, settings.addVelocity)) return false;
  Flood(std::min(settings.fillRatePerFrame, settings.maxRecursionDepth));
  return true;
}

engine::IntRect WaterFlood::DirtyRect() const {
  if (dirtyMaxX < dirtyMinX) return {};
  // Both ends are inclusive, hence the + 1: columns 3 to 5 are 3 wide.
  return {dirtyMinX, dirtyMinY, dirtyMaxX - dirtyMinX + 1, dirtyMaxY - dirtyMinY + 1};
}

engine::IntRect WaterFlood::TakeDirtyRect() {
  const engine::IntRect rect = DirtyRect();
  dirtyMinX = dirtyMinY = INT_MAX;
  dirtyMaxX = dirtyMaxY = INT_MIN;
  return rect;
}

}  // namespace Tessarin::Miniva
