/*
 * Blurs the red channel of a height texture on the CPU with a Gaussian cut to a disc. The red
 * values are copied out first and the result goes into a new texture of the same size and format,
 * so the source stays unchanged.
 */
#include "game/terrain/height_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tessarin::Miniva {

engine::gfx::CpuTexture BlurHeights(const engine::gfx::CpuTexture& source, const HeightBlurKernel& kernel) {
  const int w = source.Width(), h = source.Height();
  engine::gfx::CpuTexture out(w, h, source.Format());
  // Same arithmetic as shaders/Terrain/HeightBlur.glsl.
  const float sigma = std::max(kernel.sigma, 0.001f);
  const float radius = std::clamp(kernel.radius, 0.0f, 8.0f);
  const int r = static_cast<int>(std::ceil(radius));
  std::vector<float> red(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) red[static_cast<std::size_t>(y * w + x)] = source.GetPixel(x, y).r;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float sum = 0.0f, weights = 0.0f;
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          const float d2 = static_cast<float>(dx * dx + dy * dy);
          // With radius 1, r is 1 and the diagonal neighbours (d2 = 2) fall outside, leaving five
          // texels.
          if (d2 > radius * radius) continue;
          const float wgt = std::exp(-d2 / (2.0f * sigma * sigma));
          // Clamping repeats the edge texels beyond the border.
          const int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
          sum += red[static_cast<std::size_t>(sy * w + sx)] * wgt;
          weights += wgt;
        }
      }
      // The centre texel has weight 1, so the divisor is never zero.
      out.SetPixel(x, y, engine::Color(sum / weights, 0.0f, 0.0f, 1.0f));
    }
  }
  return out;
}

}  // namespace Tessarin::Miniva
