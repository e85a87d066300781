/*
 * Generates three meshes: a flat grid at y = 0 whose red vertex colour carries a pin weight, an
 * outer shell of four walls and a bottom hanging from y = 0 to -depth, and a latitude-longitude
 * ball. Each function fills its own local builder and passes false to Build, so the normals
 * appended here are kept. Grid and shell both span -size/2 to size/2, so equal sizes make their
 * edges meet.
 */
#include "game/content/terrain_meshes.h"

#include <algorithm>
#include <cmath>

#include "game/content/mesh_building.h"

namespace Tessarin::Miniva::Content {
namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

float SmoothStep01(float t) {
  // Inner grid rings pass t above 1. Unclamped, the cubic would turn back down: t = 2 would give
  // -4 instead of 1.
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

engine::gfx::Mesh BuildTraySurfaceMesh(const TraySurfaceDesc& desc) {
  // At least one cell, since cells is a divisor below.
  const int cells = std::max(1, desc.cells);
  const int row = cells + 1;
  MeshBuilder b;
  b.positions.reserve(static_cast<std::size_t>(row * row));
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(cells);
      const float v = static_cast<float>(j) / static_cast<float>(cells);
      // Distance in cells to the nearest border: 0 on the edge, 2 at the centre of a 4-cell grid.
      const int ring = std::min(std::min(i, j), std::min(cells - i, cells - j));
      float pin = 0.0f;
      if (ring < desc.pinnedRings) {
        pin = 1.0f;
      } else if (desc.softRings > 0) {
        // Ring pinnedRings is the first that may move; the weight eases out over softRings.
        const float t = static_cast<float>(ring - desc.pinnedRings + 1) / static_cast<float>(desc.softRings + 1);
        // With pinnedRings 2 and softRings 3, ring 2 has t = 0.25 and pin 0.84, ring 4 has pin
        // 0.16, and ring 5 onwards 0. Without soft rings the weight drops straight from 1 to 0.
        pin = 1.0f - SmoothStep01(t);
      }
      // i * size / cells first: grid lines that fall on tile borders land on them exactly.
      const float x = static_cast<float>(i) * desc.size / static_cast<float>(cells) - desc.size * 0.5f;
      const float z = static_cast<float>(j) * desc.size / static_cast<float>(cells) - desc.size * 0.5f;
      b.Append(Vec3(x, 0.0f, z), Vec3(0, 1, 0), Vec2(u, v),
               Color(pin, 0.0f, 0.0f, 1.0f));
    }
  }
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      // Vertices were appended row by row: with 4 cells, i = 1 and j = 2 give corners 11, 12, 16
      // and 17.
      const auto v00 = static_cast<std::uint32_t>(j * row + i);
      const auto v10 = v00 + 1;
      const auto v01 = v00 + static_cast<std::uint32_t>(row);
      const auto v11 = v01 + 1;
      // Counter-clockwise seen from above (+y): v00 -> v01 -> v11 -> v10.
      if ((i + j) % 2 == 0) {
        b.Triangle(v00, v01, v11);
        b.Triangle(v00, v11, v10);
      } else {
        // Odd cells split along the other diagonal, so the diagonals alternate like a checkerboard
        // instead of all running one way.
        b.Triangle(v00, v01, v10);
        b.Triangle(v10, v01, v11);
      }
    }
  }
  return b.Build("TraySurface", false);
}

engine::gfx::Mesh BuildTrayWallsMesh(const TrayWallsDesc& desc) {
  MeshBuilder b;
  const float h = desc.size * 0.5f;
  // Band boundaries from the rim down, as fractions of the depth.
  const float cuts[] = {0.0f, 0.18f, 0.55f, 1.0f};
  const Color bands[] = {desc.topBand, desc.middleBand, desc.bottomBand};
  struct Side {
    Vec3 a, b, normal;  // a -> b runs along the wall, counter-clockwise seen from outside
  };
  const Side sides[] = {
      {Vec3(-h, 0, h), Vec3(h, 0, h), Vec3(0, 0, 1)},
      {Vec3(h, 0, h), Vec3(h, 0, -h), Vec3(1, 0, 0)},
      {Vec3(h, 0, -h), Vec3(-h, 0, -h), Vec3(0, 0, -1)},
      {Vec3(-h, 0, -h), Vec3(-h, 0, h), Vec3(-1, 0, 0)},
  };
  for (const Side& s : sides) {
    for (int band = 0; band < 3; ++band) {
      const float top = -cuts[band] * desc.depth;
      // With depth 2, the middle band runs from -0.36 down to -1.1.
      const float bottom = -cuts[band + 1] * desc.depth;
      const Vec3 up(0, top, 0), down(0, bottom, 0);
      // Bands and sides share no vertices, which keeps colour steps sharp and corners hard.
      const std::uint32_t i0 = b.Append(s.a + down, s.normal, Vec2(0, 0), bands[band]);
      const std::uint32_t i1 = b.Append(s.b + down, s.normal, Vec2(1, 0), bands[band]);
      const std::uint32_t i2 = b.Append(s.b + up, s.normal, Vec2(1, 1), bands[band]);
      const std::uint32_t i3 = b.Append(s.a + up, s.normal, Vec2(0, 1), bands[band]);
      b.Quad(i0, i1, i2, i3);
    }
  }
  const float y = -desc.depth;
  // Going along +x and then +z winds this quad to face down.
  const std::uint32_t c0 = b.Append(Vec3(-h, y, -h), Vec3(0, -1, 0), Vec2(0, 0), desc.bottomBand);
  const std::uint32_t c1 = b.Append(Vec3(h, y, -h), Vec3(0, -1, 0), Vec2(1, 0), desc.bottomBand);
  const std::uint32_t c2 = b.Append(Vec3(h, y, h), Vec3(0, -1, 0), Vec2(1, 1), desc.bottomBand);
  const std::uint32_t c3 = b.Append(Vec3(-h, y, h), Vec3(0, -1, 0), Vec2(0, 1), desc.bottomBand);
  b.Quad(c0, c1, c2, c3);
  return b.Build("TrayWalls", false);
}

engine::gfx::Mesh BuildHandleMesh(const HandleMeshDesc& desc) {
  MeshBuilder b;
  const int seg = std::max(3, desc.segments);
  const int rings = std::max(2, desc.rings);
  const Color white = Color::White();
  const float pi = engine::math::kPi;
  // Ball: rings of latitude from the top pole to the bottom pole.
  const Vec3 centre(0.0f, desc.ballHeight, 0.0f);
  const auto ballStart = static_cast<std::uint32_t>(b.positions.size());
  for (int r = 0; r <= rings; ++r) {
    const float theta = pi * static_cast<float>(r) / static_cast<float>(rings);
    // The last column repeats the first position so that u can reach 1 at the seam; each ring
    // therefore holds seg + 1 vertices.
    for (int s = 0; s <= seg; ++s) {
      const float phi = 2.0f * pi * static_cast<float>(s) / static_cast<float>(seg);
      const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      b.Append(centre + n * desc.ballRadius, n, Vec2(static_cast<float>(s) / static_cast<float>(seg),
                                                    1.0f - static_cast<float>(r) / static_cast<float>(rings)),
               white);
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < seg; ++s) {
      const std::uint32_t a = ballStart + static_cast<std::uint32_t>(r * (seg + 1) + s);
      const std::uint32_t c = a + static_cast<std::uint32_t>(seg + 1);
      // Phi turns from +x towards +z and theta runs downwards: this order faces outwards.
      b.Triangle(a, a + 1, c + 1);
      // At the bottom pole c and c + 1 coincide, so this triangle collapses there; the one before
      // it collapses at the top pole, where a and a + 1 coincide.
      b.Triangle(a, c + 1, c);
    }
  }
  return b.Build("SculptHandle", false);
}

}  // namespace Tessarin::Miniva::Content
