/*
 * Checks the arithmetic that turns a sampled colour into a vertex height, first on single colours
 * and then over a vertex array with a stub sampler in place of a texture. No engine runtime or
 * graphics device is needed.
 */
#include "game/water/water_deform.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Tessarin::Miniva {
namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

TEST(WaterDeform, MapsBrightnessOntoTheHeightRange) {
  struct Case {
    Color sample;
    float minHeight, maxHeight, expected;
  };
  // The height is the minimum plus brightness times the range: grey 0.5 over 0.5..2.5 gives 0.5 +
  // 0.5 * 2 = 1.5, whatever its alpha. The last case has an inverted range, where white still
  // lands on maxHeight.
  const Case kCases[] = {
      {Color::White(), -1.0f, 1.0f, 1.0f},
      {Color::Black(), -1.0f, 1.0f, -1.0f},
      {Color(0.5f, 0.5f, 0.5f, 0.0f), 0.5f, 2.5f, 1.5f},
      {Color(1.0f, 0.0f, 0.0f), -1.0f, 1.0f, -1.0f + 2.0f * 0.299f},
      {Color::White(), 2.0f, -2.0f, -2.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("range " + std::to_string(c.minHeight) + ".." + std::to_string(c.maxHeight));
    EXPECT_FLOAT_EQ(DeformedHeight(c.sample, c.minHeight, c.maxHeight), c.expected);
  }
}

// Left half of the picture white, right half black: the sampler sees each vertex's own UV.
TEST(WaterDeform, MovesOnlyTheHeightOfEachVertexByItsOwnSample) {
  // The starting heights 7, -9 and 0 differ, so a deform that added to the old height instead of
  // replacing it would fail.
  std::vector<Vec3> vertices = {{-3, 7, 2}, {4, -9, -5}, {0.5f, 0, 8}};
  const std::vector<Vec2> uvs = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.1f, 0.9f}};
  auto sample = [](Vec2 uv) { return uv.x < 0.5f ? Color::White() : Color::Black(); };
  DeformVertices(std::span<Vec3>(vertices), std::span<const Vec2>(uvs), sample, -1.0f, 1.0f);
  EXPECT_EQ(vertices[0], Vec3(-3, 1, 2));
  EXPECT_EQ(vertices[1], Vec3(4, -1, -5));
  EXPECT_EQ(vertices[2], Vec3(0.5f, 1, 8));

  // One UV for three vertices must be refused with an exception.
  const std::vector<Vec2> tooFew = {{0, 0}};
  EXPECT_THROW(DeformVertices(std::span<Vec3>(vertices), std::span<const Vec2>(tooFew), sample, -1.0f, 1.0f),
               std::invalid_argument);
}

}  // namespace
}  // namespace Tessarin::Miniva
