#pragma once
// How a tile height travels from a handle to the mesh: the handle's local height (nominally
// -1..1), the stored step (a multiple of 1 / steps in 0..1, rounded down), the 8-bit red value
// in the height texture, and back from a blurred sample to a vertical mesh offset. Also the
// height texture's size for a tile count.

#include <cstdint>

namespace Tessarin::Miniva::TerrainHeights {

/// Quantisation steps of a tile height over 0..1.
inline constexpr int kSnappingSteps = 32;

/// floor(RemapClamped(handleHeight, -1, 1, 0, 1) * steps) / steps.
float StoredHeight(float handleHeight, int snappingSteps = kSnappingSteps);
/// value clamped to 0..1, times 255, to the nearest integer with halves to even (127.5 -> 128).
std::uint8_t ChannelByte(float value);
/// The vertical offset of a blurred height sample r (0..1): RemapClamped(r, 0, 1, -1, 1) * multiplier.
float SampleToOffset(float sample, float heightMultiplier);

struct TextureSize {
  /// Edge of the square height textures in pixels.
  int texsize = 32;
  /// Pixels per tile edge: texsize / tiles, integer division.
  int tilePixelSize = 32;
};
/// The size table: 2 -> 8, 3 -> 30, 4 -> 32, 5 -> 50, 6 -> 64, anything else 32.
TextureSize TextureSizeForTiles(int tilesX);

}  // namespace Tessarin::Miniva::TerrainHeights
