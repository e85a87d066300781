#pragma once
// The tray's procedural meshes: the sculptable ground surface, the walls under its rim and
// the sculpting handle. All are centred on their origin in x and z, y up.

#include "engine/gfx/mesh.h"
#include "engine/math/types.h"

namespace Tessarin::Miniva::Content {

struct TraySurfaceDesc {
  /// Edge length of the square surface in object units.
  float size = 8.0f;
  /// Grid cells per side; the surface has (cells + 1)^2 vertices.
  int cells = 56;
  /// Rings of vertices from the border inwards that never move (colour red 1).
  int pinnedRings = 1;
  /// Further rings over which the pin weight falls smoothly from 1 to 0.
  int softRings = 4;
};

/// The flat ground of the tray at y = 0: a grid over [-size/2, size/2]^2 with UV set 0 running
/// 0..1 (u along +x, v along +z), normals up, and vertex colour red as the pin weight (1 on the
/// border, easing to 0 inside). Diagonals alternate so that smooth slopes shade evenly.
engine::gfx::Mesh BuildTraySurfaceMesh(const TraySurfaceDesc& desc = {});

struct TrayWallsDesc {
  /// Edge length; matches the surface it stands under.
  float size = 8.0f;
  /// How far the walls reach below the rim (y = 0); deeper than the lowest sculpted valley.
  float depth = 1.4f;
  /// Linear colours of the horizontal bands, from the rim down.
  engine::Color topBand{0.50f, 0.34f, 0.22f, 1.0f};
  engine::Color middleBand{0.66f, 0.47f, 0.32f, 1.0f};
  engine::Color bottomBand{0.80f, 0.63f, 0.47f, 1.0f};
};

/// The four outer walls of the tray block and its bottom, open at the top, with flat normals
/// and banded vertex colours (earth layers). Drawn with a lit material that multiplies the
/// vertex colour.
engine::gfx::Mesh BuildTrayWallsMesh(const TrayWallsDesc& desc = {});

struct HandleMeshDesc {
  /// Radius of the ball and the height of its centre above the handle's origin. The origin is
  /// the tile's height and a drag moves it to the pointer, so the ball stays close to it.
  float ballRadius = 0.26f;
  float ballHeight = 0.1f;
  int segments = 14;
  int rings = 9;
};

/// A smooth ball just above the origin, the grip of a sculpting handle.
engine::gfx::Mesh BuildHandleMesh(const HandleMeshDesc& desc = {});

}  // namespace Tessarin::Miniva::Content
