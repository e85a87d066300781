/*
 * Holds mesh geometry on the CPU, derives bounds, normals and tangents from it, blends morph
 * shapes and builds a few basic solids. Vertices come first: index lists and blend shapes are
 * checked against the vertex count at the time they are added. Tangents in turn need normals and
 * UV set 0 in place. Setters that change the data end in MarkDirty, while calls rejected for a bad
 * argument return before it. The builders go through the same setters as any caller, with
 * triangles wound counter-clockwise seen from outside or from the side the normal points to.
 */
#include "engine/gfx/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine::gfx {

Mesh::Mesh() = default;
Mesh::~Mesh() = default;
Mesh::Mesh(Mesh&&) noexcept = default;
Mesh& Mesh::operator=(Mesh&&) noexcept = default;

// The members are listed by hand, so a new member of Mesh has to be added here too or copies will
// lack it.
Mesh::Mesh(const Mesh& o)
    : name_(o.name_), vertices_(o.vertices_), normals_(o.normals_), tangents_(o.tangents_), colors_(o.colors_),
      subMeshes_(o.subMeshes_), indexFormat_(o.indexFormat_), bounds_(o.bounds_), blendShapes_(o.blendShapes_),
      version_(o.version_) {
  for (int i = 0; i < kMaxUvSets; ++i) {
    uvs_[i] = o.uvs_[i];
    uvComponents_[i] = o.uvComponents_[i];
  }
}

Mesh& Mesh::operator=(const Mesh& o) {
  if (this != &o) {
    // The copy is built before anything here changes: if an allocation throws, this mesh keeps its
    // old contents.
    Mesh copy(o);
    *this = std::move(copy);
    ++version_;
  }
  return *this;
}

void Mesh::Clear() {
  vertices_.clear();
  normals_.clear();
  tangents_.clear();
  colors_.clear();
  for (int i = 0; i < kMaxUvSets; ++i) {
    uvs_[i].clear();
    uvComponents_[i] = 0;
  }
  subMeshes_.clear();
  blendShapes_.clear();
  bounds_ = {};
  MarkDirty();
}

void Mesh::SetVertices(std::span<const Vec3> v) {
  vertices_.assign(v.begin(), v.end());
  MarkDirty();
}
void Mesh::SetNormals(std::span<const Vec3> n) {
  normals_.assign(n.begin(), n.end());
  MarkDirty();
}
void Mesh::SetTangents(std::span<const Vec4> t) {
  tangents_.assign(t.begin(), t.end());
  MarkDirty();
}
void Mesh::SetColors(std::span<const Color> c) {
  colors_.assign(c.begin(), c.end());
  MarkDirty();
}

void Mesh::SetUVs(int set, std::span<const Vec2> uv) {
  if (set < 0 || set >= kMaxUvSets) return;
  uvs_[set].clear();
  // Both overloads store Vec4, so two-component UVs are padded with z = 0 and w = 1; uvComponents_
  // remembers that just two were given.
  for (const Vec2& p : uv) uvs_[set].emplace_back(p.x, p.y, 0.0f, 1.0f);
  uvComponents_[set] = uv.empty() ? 0 : 2;
  MarkDirty();
}

void Mesh::SetUVs(int set, std::span<const Vec4> uv) {
  if (set < 0 || set >= kMaxUvSets) return;
  uvs_[set].assign(uv.begin(), uv.end());
  uvComponents_[set] = uv.empty() ? 0 : 4;
  MarkDirty();
}

const std::vector<Vec4>& Mesh::UVs(int set) const {
  // The method returns a reference, so an invalid set needs an empty vector that outlives the
  // call.
  static const std::vector<Vec4> kNone;
  return (set < 0 || set >= kMaxUvSets) ? kNone : uvs_[set];
}

int Mesh::UVComponents(int set) const { return (set < 0 || set >= kMaxUvSets) ? 0 : uvComponents_[set]; }

std::vector<Vec2> Mesh::UV2(int set) const {
  std::vector<Vec2> out;
  for (const Vec4& p : UVs(set)) out.emplace_back(p.x, p.y);
  return out;
}

void Mesh::SetSubMeshCount(int count) {
  // Shrinking drops the last submeshes with their indices; a negative count acts as 0.
  subMeshes_.resize(static_cast<std::size_t>(std::max(0, count)));
  MarkDirty();
}

bool Mesh::SetIndices(std::span<const std::uint32_t> indices, int subMesh, Topology topology, bool recalculateBounds) {
  if (subMesh < 0) return false;
  // The whole list is checked before anything is stored, so a rejected call leaves the old indices
  // in place. With no vertices set, any non-empty list fails.
  const std::uint32_t limit = static_cast<std::uint32_t>(vertices_.size());
  for (std::uint32_t i : indices) {
    if (i >= limit) return false;
    // Matters for meshes with more than 65536 vertices: index 65535 still fits 16 bits, 65536 does
    // not.
    if (indexFormat_ == IndexFormat::UInt16 && i > 0xffffu) return false;
  }
  // Gaps are filled: setting submesh 2 on a mesh that has one also creates an empty submesh 1.
  if (static_cast<std::size_t>(subMesh) >= subMeshes_.size()) subMeshes_.resize(static_cast<std::size_t>(subMesh) + 1);
  subMeshes_[static_cast<std::size_t>(subMesh)].indices.assign(indices.begin(), indices.end());
  subMeshes_[static_cast<std::size_t>(subMesh)].topology = topology;
  if (recalculateBounds) ComputeBounds();
  MarkDirty();
  return true;
}

const std::vector<std::uint32_t>& Mesh::Indices(int subMesh) const {
  static const std::vector<std::uint32_t> kNone;
  return (subMesh < 0 || static_cast<std::size_t>(subMesh) >= subMeshes_.size())
             ? kNone
             : subMeshes_[static_cast<std::size_t>(subMesh)].indices;
}

Topology Mesh::SubMeshTopology(int subMesh) const {
  return (subMesh < 0 || static_cast<std::size_t>(subMesh) >= subMeshes_.size())
             ? Topology::Triangles
             : subMeshes_[static_cast<std::size_t>(subMesh)].topology;
}

std::vector<std::uint32_t> Mesh::AllIndices() const {
  std::vector<std::uint32_t> all;
  // Indices are joined in submesh order without regard to topology, so lines and triangles end up
  // in one list.
  for (const auto& s : subMeshes_) all.insert(all.end(), s.indices.begin(), s.indices.end());
  return all;
}

void Mesh::ComputeBounds() {
  if (vertices_.empty()) {
    bounds_ = {};
    return;
  }
  // Starting from the first vertex rather than zero keeps the origin out of the box of a mesh that
  // lies away from it.
  Vec3 lo = vertices_[0], hi = vertices_[0];
  for (const Vec3& v : vertices_) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  bounds_ = Bounds::FromMinMax(lo, hi);
}

void Mesh::ComputeNormals() {
  std::vector<Vec3> n(vertices_.size(), Vec3(0.0f));
  for (const auto& s : subMeshes_) {
    if (s.topology != Topology::Triangles) continue;
    // The i + 2 test ignores an incomplete triangle at the end: 7 indices give two triangles.
    for (std::size_t i = 0; i + 2 < s.indices.size(); i += 3) {
      const std::uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
      // The cross product's length is twice the triangle's area: larger faces weigh more.
      const Vec3 face = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
      n[a] += face;
      n[b] += face;
      n[c] += face;
    }
  }
  for (Vec3& v : n) {
    const float len = glm::length(v);
    // Vertices without a usable face, or whose faces cancel out, have a sum near zero; they get +y
    // instead of a division by zero.
    v = len > 1e-20f ? v / len : Vec3(0.0f, 1.0f, 0.0f);
  }
  normals_ = std::move(n);
  MarkDirty();
}

void Mesh::ComputeTangents() {
  const std::vector<Vec4>& uv = uvs_[0];
  // Without one UV and one normal per vertex nothing is computed, and existing tangents stay as
  // they are.
  if (uv.size() != vertices_.size() || normals_.size() != vertices_.size()) return;
  std::vector<Vec3> tan(vertices_.size(), Vec3(0.0f)), bit(vertices_.size(), Vec3(0.0f));
  for (const auto& s : subMeshes_) {
    if (s.topology != Topology::Triangles) continue;
    for (std::size_t i = 0; i + 2 < s.indices.size(); i += 3) {
      const std::uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
      const Vec3 e1 = vertices_[b] - vertices_[a], e2 = vertices_[c] - vertices_[a];
      const Vec2 d1 = Vec2(uv[b]) - Vec2(uv[a]), d2 = Vec2(uv[c]) - Vec2(uv[a]);
      const float det = d1.x * d2.y - d2.x * d1.y;
      // A triangle whose UVs have no area gives no direction for u or v, and dividing by its det
      // would blow up.
      if (std::fabs(det) < 1e-20f) continue;
      const float r = 1.0f / det;
      // Solves the two edges for the directions in which u and v grow. With e1 = (1,0,0), e2 =
      // (0,1,0), d1 = (1,0) and d2 = (0,1), det is 1, t is (1,0,0) and bt is (0,1,0).
      const Vec3 t = (e1 * d2.y - e2 * d1.y) * r;
      const Vec3 bt = (e2 * d1.x - e1 * d2.x) * r;
      for (std::uint32_t k : {a, b, c}) {
        tan[k] += t;
        bit[k] += bt;
      }
    }
  }
  tangents_.resize(vertices_.size());
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    const Vec3& n = normals_[i];
    // Takes out the part along the normal, so that the tangent lies in the surface even where
    // neighbouring faces were averaged.
    Vec3 t = tan[i] - n * glm::dot(n, tan[i]);
    const float len = glm::length(t);
    t = len > 1e-20f ? t / len : Vec3(1.0f, 0.0f, 0.0f);
    // w records whether the UVs are mirrored, so that a shader can rebuild the bitangent as
    // cross(n, t) * w. For n = (0,0,1) and bit = (0,1,0), t = (1,0,0) gives +1 and the mirrored t
    // = (-1,0,0) gives -1.
    const float w = glm::dot(glm::cross(n, t), bit[i]) < 0.0f ? -1.0f : 1.0f;
    tangents_[i] = Vec4(t, w);
  }
  MarkDirty();
}

bool Mesh::AddBlendShape(BlendShape shape) {
  const std::size_t n = vertices_.size();
  // Position deltas are required, one per vertex; normal and tangent deltas may be left empty.
  // Morph relies on these sizes when it indexes the deltas.
  if (shape.deltaVertices.size() != n) return false;
  if (!shape.deltaNormals.empty() && shape.deltaNormals.size() != n) return false;
  if (!shape.deltaTangents.empty() && shape.deltaTangents.size() != n) return false;
  blendShapes_.push_back(std::move(shape));
  MarkDirty();
  return true;
}

int Mesh::FindBlendShape(std::string_view name) const {
  for (std::size_t i = 0; i < blendShapes_.size(); ++i)
    if (blendShapes_[i].name == name) return static_cast<int>(i);
  return -1;
}

void Mesh::Morph(std::span<const float> weights, std::vector<Vec3>& outVertices, std::vector<Vec3>& outNormals) const {
  outVertices = vertices_;
  outNormals = normals_;
  // When the counts differ, the normals are passed through without blending or rescaling.
  const bool hasNormals = normals_.size() == vertices_.size();
  // Shapes without a weight count as 0, and weights beyond the last shape are ignored.
  for (std::size_t s = 0; s < blendShapes_.size() && s < weights.size(); ++s) {
    // Weights are percentages: 50 adds half of each delta. They are not clamped, so 150 or -20
    // overshoots the shape.
    const float w = weights[s] / 100.0f;
    if (w == 0.0f) continue;
    const BlendShape& shape = blendShapes_[s];
    for (std::size_t i = 0; i < outVertices.size(); ++i) outVertices[i] += shape.deltaVertices[i] * w;
    if (hasNormals && !shape.deltaNormals.empty())
      for (std::size_t i = 0; i < outNormals.size(); ++i) outNormals[i] += shape.deltaNormals[i] * w;
  }
  if (hasNormals)
    for (Vec3& n : outNormals) {
      // Adding deltas changes the length, so normals are rescaled once after all shapes; one that
      // cancelled out to nearly zero is left as it is.
      const float len = glm::length(n);
      if (len > 1e-20f) n /= len;
    }
}

Mesh Mesh::Quad() {
  Mesh m;
  m.SetName("Quad");
  // A square of side 1 centred on the origin in the xy plane and facing +z, with UV (0,0) at its
  // lower left corner.
  const Vec3 v[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
  const Vec3 n[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  m.SetVertices(v);
  m.SetNormals(n);
  m.SetUVs(0, uv);
  m.SetTriangleIndices(idx);
  return m;
}

Mesh Mesh::Cube() {
  Mesh m;
  m.SetName("Cube");
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<std::uint32_t> idx;
  const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& f : axes) {
    // The y faces need another up vector: a cross product with one parallel to f would be zero.
    const Vec3 up = std::fabs(f.y) > 0.5f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    const Vec3 right = glm::cross(up, f);
    // Each face has four vertices of its own, 24 in all, because shared corners could not hold
    // three different normals.
    const auto base = static_cast<std::uint32_t>(v.size());
    const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Vec2& c : corners) {
      // f, right and up have length 1, so the half scale gives a cube of side 1.
      v.push_back((f + right * c.x + up * c.y) * 0.5f);
      n.push_back(f);
      uv.emplace_back(c.x * 0.5f + 0.5f, c.y * 0.5f + 0.5f);
    }
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
  }
  m.SetVertices(v);
  m.SetNormals(n);
  m.SetUVs(0, uv);
  m.SetTriangleIndices(idx);
  return m;
}

Mesh Mesh::Sphere(int segments, int rings) {
  // Fewer than 3 segments or 2 rings would enclose no volume.
  segments = std::max(3, segments);
  rings = std::max(2, rings);
  Mesh m;
  m.SetName("Sphere");
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<std::uint32_t> idx;
  for (int r = 0; r <= rings; ++r) {
    const float phi = math::kPi * static_cast<float>(r) / static_cast<float>(rings);
    // The last column repeats the first one's positions with u = 1 instead of 0; without it the
    // texture would run backwards across the last segment. 16 segments and 8 rings make 17 * 9 =
    // 153 vertices.
    for (int s = 0; s <= segments; ++s) {
      const float theta = 2.0f * math::kPi * static_cast<float>(s) / static_cast<float>(segments);
      // Ring 0 is the bottom pole, since -cos(0) = -1, so v grows upwards. p has length 1 and
      // serves as the normal; half of it gives a radius of 0.5.
      const Vec3 p(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
      v.push_back(p * 0.5f);
      n.push_back(p);
      uv.emplace_back(static_cast<float>(s) / static_cast<float>(segments), static_cast<float>(r) / static_cast<float>(rings));
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rings); ++r)
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      // b lies one ring above a. With 4 segments a row has 5 vertices, so r = 1, s = 2 gives a = 7
      // and b = 12. At the poles one triangle of each pair has no area.
      const std::uint32_t a = r * row + s, b = a + row;
      for (std::uint32_t k : {a, b, a + 1, a + 1, b, b + 1}) idx.push_back(k);
    }
  m.SetVertices(v);
  m.SetNormals(n);
  m.SetUVs(0, uv);
  m.SetTriangleIndices(idx);
  return m;
}

Mesh Mesh::Plane(float size, int divisions) {
  divisions = std::max(1, divisions);
  Mesh m;
  m.SetName("Plane");
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<std::uint32_t> idx;
  for (int z = 0; z <= divisions; ++z)
    for (int x = 0; x <= divisions; ++x) {
      const float u = static_cast<float>(x) / static_cast<float>(divisions);
      const float w = static_cast<float>(z) / static_cast<float>(divisions);
      // Centres the plane on the origin, so that size is the full edge length.
      v.emplace_back((u - 0.5f) * size, 0.0f, (w - 0.5f) * size);
      n.emplace_back(0.0f, 1.0f, 0.0f);
      uv.emplace_back(u, w);
    }
  const auto row = static_cast<std::uint32_t>(divisions + 1);
  for (std::uint32_t z = 0; z < static_cast<std::uint32_t>(divisions); ++z)
    for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(divisions); ++x) {
      const std::uint32_t a = z * row + x, b = a + row;
      // Counter-clockwise seen from +y.
      for (std::uint32_t k : {a, b, a + 1, a + 1, b, b + 1}) idx.push_back(k);
    }
  // This must come before the indices, which SetIndices checks against the format. 255 divisions
  // make 256 * 256 = 65536 vertices and switch to 32 bits; 254 make 65025 and do not.
  if (v.size() > 0xffff) m.SetIndexFormat(IndexFormat::UInt32);
  m.SetVertices(v);
  m.SetNormals(n);
  m.SetUVs(0, uv);
  m.SetTriangleIndices(idx);
  return m;
}

}  // namespace engine::gfx
