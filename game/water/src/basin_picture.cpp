/*
 * Draws a grey height picture: round basins with raised rims sunk into a flat plain, walled in by
 * a white border. The seed fixes each basin's place, size and depth first; then each inner pixel
 * runs through the basins to find its height.
 */
#include "game/water/basin_picture.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace Tessarin::Miniva {

namespace {

struct Basin {
  float cx, cy, radius, depth;
};

// std::uniform_real_distribution differs between standard libraries; the raw engine output does not.
float Uniform(std::mt19937& rng, float lo, float hi) {
  // The 24 bits kept fit a float exactly, so no rounding happens before the division.
  return lo + (hi - lo) * static_cast<float>(rng() >> 8) / static_cast<float>(1u << 24);
}

}  // namespace

std::vector<engine::Color> MakeBasinHeightPicture(int width, int height, int basinCount, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Basin> basins;
  const float size = static_cast<float>(std::min(width, height));
  for (int i = 0; i < basinCount; ++i) {
    const float radius = Uniform(rng, 0.08f, 0.22f) * size;
    // Braces evaluate left to right, which fixes the order of the draws; reordering them changes
    // the picture a seed gives.
    basins.push_back({Uniform(rng, radius + 2.0f, static_cast<float>(width) - radius - 2.0f),
                      Uniform(rng, radius + 2.0f, static_cast<float>(height) - radius - 2.0f), radius,
                      Uniform(rng, 0.25f, 0.55f)});
  }
  constexpr float kPlain = kBasinPicturePlain;
  constexpr float kRim = 0.12f;
  std::vector<engine::Color> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float h = kPlain;
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
        h = 1.0f;
      } else {
        // Order matters where basins overlap: a later bowl cuts through an earlier rim, and a
        // later rim fills an earlier bowl.
        for (const Basin& b : basins) {
          const float r = std::hypot(static_cast<float>(x) + 0.5f - b.cx, static_cast<float>(y) + 0.5f - b.cy) / b.radius;
          if (r < 1.0f) {
            // With depth 0.4 at r = 0.5 this lies 0.4 * 0.75 * 0.75 = 0.225 below the plain.
            h = std::min(h, kPlain - b.depth * (1.0f - r * r) * (1.0f - r * r));
          } else if (r < 1.25f) {
            const float t = (r - 1.0f) / 0.25f;
            h = std::max(h, kPlain + kRim * std::sin(t * 3.14159265f));
          }
        }
      }
      // Snaps to 8-bit steps: 0.5 becomes 128 / 255.
      const float grey = std::round(std::clamp(h, 0.0f, 1.0f) * 255.0f) / 255.0f;
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          engine::Color(grey, grey, grey, 1.0f);
    }
  }
  return pixels;
}

}  // namespace Tessarin::Miniva
