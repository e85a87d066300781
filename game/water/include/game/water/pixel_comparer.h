#pragma once
// Brightness of a colour, and the ordering of pixel coordinates by the brightness of their ground.

#include <memory>
#include <vector>

#include "engine/math/types.h"

namespace Tessarin::Miniva {

/// 0.299 red + 0.587 green + 0.114 blue, alpha ignored.
/// Written so that a grey (v, v, v) gives exactly v: flood levels are stored as greys and compared
/// with `<` against the level they were written from, so a grey must read back unchanged.
inline float Brightness(const engine::Color& c) {
  return c.r + 0.587f * (c.g - c.r) + 0.114f * (c.b - c.r);
}

/// Orders pixel coordinates by the brightness of `pixels` at y * width + x, lowest first.
/// Holds the pixels shared, so that copies of a comparer (and of a queue) stay valid.
class PixelComparer {
 public:
  /// `groundPixels` must hold at least width * (largest y + 1) pixels for the coordinates compared.
  PixelComparer(std::shared_ptr<const std::vector<engine::Color>> groundPixels, int imageWidth)
      : pixels(std::move(groundPixels)), width(imageWidth) {}

  /// Negative when a's ground is lower than b's, positive when higher, zero when equal (or NaN).
  int Compare(const engine::IVec2& a, const engine::IVec2& b) const {
    const float la = Brightness((*pixels)[static_cast<std::size_t>(a.y * width + a.x)]);
    const float lb = Brightness((*pixels)[static_cast<std::size_t>(b.y * width + b.x)]);
    return la < lb ? -1 : (la > lb ? 1 : 0);
  }

  const std::vector<engine::Color>& Pixels() const { return *pixels; }
  int Width() const { return width; }

 private:
  std::shared_ptr<const std::vector<engine::Color>> pixels;
  int width;
};

}  // namespace Tessarin::Miniva
