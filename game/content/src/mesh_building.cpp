/*
 * Collects vertices in parallel arrays and triangles as index triples, then hands both to an
 * engine mesh. Vertices go in first, because Triangle and Quad take the indices that Append
 * returns.
 */
#include "game/content/mesh_building.h"

namespace Tessarin::Miniva::Content {

std::uint32_t MeshBuilder::Append(const engine::Vec3& position, const engine::Vec3& normal, const engine::Vec2& uv,
                                  const engine::Color& color) {
  positions.push_back(position);
  normals.push_back(normal);
  uv0.push_back(uv);
  colors.push_back(color);
  return static_cast<std::uint32_t>(positions.size() - 1);
}

void MeshBuilder::Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  indices.insert(indices.end(), {a, b, c});
}

void MeshBuilder::Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  Triangle(a, b, c);
  // Both halves share the a-c diagonal, so corners must follow the outline in order.
  Triangle(a, c, d);
}

engine::gfx::Mesh MeshBuilder::Build(const char* name, bool recalculateNormals) const {
  engine::gfx::Mesh mesh;
  mesh.SetName(name);
  // 65535 vertices end at index 65534 and stay 16-bit; one more switches to 32-bit.
  mesh.SetIndexFormat(positions.size() > 65535 ? engine::gfx::IndexFormat::UInt32 : engine::gfx::IndexFormat::UInt16);
  mesh.SetVertices(positions);
  mesh.SetNormals(normals);
  mesh.SetUVs(0, uv0);
  mesh.SetColors(colors);
  mesh.SetTriangleIndices(indices);
  mesh.ComputeBounds();
  if (recalculateNormals) mesh.ComputeNormals();
  return mesh;
}

}  // namespace Tessarin::Miniva::Content
