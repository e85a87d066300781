#pragma once
// The record of one terrain tile.

#include <vector>

#include "engine/math/bounds.h"

namespace Tessarin::Miniva {

struct WorldChunk {
  /// Indices of the terrain vertices inside the tile's box at set-up.
  std::vector<int> VertexIndexes;
  /// World-space box of the tile: the tile edge horizontally, 900 units high.
  engine::Bounds ChunkBounds;
  /// The last handle height sent for the tile.
  float HeightWorldSpace = 0.0f;
  /// That height as stored: 0..1 in steps of 1 / 32.
  float HeightChunkSpace = 0.0f;
};

/// Tile records indexed [column][row].
using WorldChunkGrid = std::vector<std::vector<WorldChunk>>;

}  // namespace Tessarin::Miniva
