#pragma once
// A procedural ground picture for the water filler's demo and benchmarks.

#include <cstdint>
#include <vector>

#include "engine/math/types.h"

namespace Tessarin::Miniva {

/// The brightness of the picture's plain; every basin lies below it.
inline constexpr float kBasinPicturePlain = 0.6f;

/// A grey height picture, row-major from the bottom row: a raised plain with `basinCount` round
/// basins, each ringed by a rim a little above the plain, and a white border. Values are 8-bit
/// greys (k / 255), as a picture file would give. The same arguments give the same picture.
std::vector<engine::Color> MakeBasinHeightPicture(int width, int height, int basinCount, std::uint32_t seed);

}  // namespace Tessarin::Miniva
