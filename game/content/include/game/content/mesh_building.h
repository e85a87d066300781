#pragma once
// Small helpers shared by the procedural mesh builders: a growing vertex/index list that
// turns into an engine mesh in one call.

#include <cstdint>
#include <vector>

#include "engine/gfx/mesh.h"
#include "engine/math/types.h"

namespace Tessarin::Miniva::Content {

/// Vertex streams and triangles under construction. Every vertex has a position, a normal,
/// a first UV set and a colour; Append returns the index of the new vertex.
struct MeshBuilder {
  std::vector<engine::Vec3> positions;
  std::vector<engine::Vec3> normals;
  std::vector<engine::Vec2> uv0;
  std::vector<engine::Color> colors;
  std::vector<std::uint32_t> indices;

  std::uint32_t Append(const engine::Vec3& position, const engine::Vec3& normal, const engine::Vec2& uv,
                       const engine::Color& color);
  /// A triangle a, b, c, counter-clockwise when seen from the side it faces.
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
  /// Two triangles a, b, c and a, c, d of a quad given counter-clockwise.
  void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

  /// The mesh, with 32-bit indices when there are more than 65535 vertices, and bounds.
  /// With recalculateNormals the given normals are replaced by smooth ones.
  engine::gfx::Mesh Build(const char* name, bool recalculateNormals) const;
};

}  // namespace Tessarin::Miniva::Content
