/*
 * Converts between handle heights, stored height samples from 0 to 1, their bytes and vertex
 * offsets, and picks the texture size for a tile count.
 */
#include "game/terrain/terrain_heights.h"

#include <algorithm>
#include <cmath>

#include "game/terrain/extra_math_utils.h"

namespace Tessarin::Miniva::TerrainHeights {

float StoredHeight(float handleHeight, int snappingSteps) {
  const float steps = static_cast<float>(snappingSteps);
  // Snapping rounds down: 0.25 with 4 steps maps to 0.625, times 4 is 2.5, and is stored as 2 / 4
  // = 0.5.
  return std::floor(ExtraMathUtils::RemapClamped(handleHeight, -1.0f, 1.0f, 0.0f, 1.0f) * steps) / steps;
}

std::uint8_t ChannelByte(float value) {
  const float v = std::clamp(value, 0.0f, 1.0f) * 255.0f;
  float r = std::floor(v + 0.5f);
  // A tie rounds to the even neighbour.
  if (r - v == 0.5f && std::fmod(r, 2.0f) != 0.0f) r -= 1.0f;
  return static_cast<std::uint8_t>(r);
}

float SampleToOffset(float sample, float heightMultiplier) {
  return ExtraMathUtils::RemapClamped(sample, 0.0f, 1.0f, -1.0f, 1.0f) * heightMultiplier;
}

TextureSize TextureSizeForTiles(int tilesX) {
  int texsize = 32;
  // The sizes for 2 to 5 tiles divide evenly; 5 tiles on 50 texels get 10 each.
  switch (tilesX) {
    case 2: texsize = 8; break;
    case 3: texsize = 30; break;
    case 4: texsize = 32; break;
    case 5: texsize = 50; break;
    case 6: texsize = 64; break;
    default: break;
  }
  return {texsize, tilesX > 0 ? texsize / tilesX : texsize};
}

}  // namespace Tessarin::Miniva::TerrainHeights
