#pragma once
// Meshes: vertex streams, index lists per sub-mesh, bounds and blend shapes, kept on the
// CPU and uploaded to the GPU on the next draw after a change.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/math/types.h"

namespace engine::gfx {

enum class IndexFormat : std::uint8_t { UInt16, UInt32 };
enum class Topology : std::uint8_t { Triangles, Lines, Points };

/// A blend shape: per-vertex offsets added with weight / 100 (weights run 0..100).
struct BlendShape {
  std::string name;
  std::vector<Vec3> deltaVertices;
  std::vector<Vec3> deltaNormals;   ///< empty or one per vertex
  std::vector<Vec3> deltaTangents;  ///< empty or one per vertex
};

namespace detail {
struct GpuMesh;
}

/// Vertex attributes reach shaders at fixed locations: 0 position, 1 normal, 2 tangent,
/// 3 colour, 4..7 texture coordinate sets 0..3 (vec4; unused components read 0, w reads 1).
class Mesh {
 public:
  static constexpr int kMaxUvSets = 4;

  Mesh();
  ~Mesh();
  Mesh(const Mesh& other);
  Mesh& operator=(const Mesh& other);
  Mesh(Mesh&&) noexcept;
  Mesh& operator=(Mesh&&) noexcept;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  /// Removes all vertices, indices and blend shapes.
  void Clear();
  int VertexCount() const { return static_cast<int>(vertices_.size()); }
  void SetVertices(std::span<const Vec3> v);
  const std::vector<Vec3>& Vertices() const { return vertices_; }
  void SetNormals(std::span<const Vec3> n);
  const std::vector<Vec3>& Normals() const { return normals_; }
  void SetTangents(std::span<const Vec4> t);
  const std::vector<Vec4>& Tangents() const { return tangents_; }
  void SetColors(std::span<const Color> c);
  const std::vector<Color>& Colors() const { return colors_; }
  /// A UV set of 2 or 4 components; stored as Vec4 either way.
  void SetUVs(int set, std::span<const Vec2> uv);
  void SetUVs(int set, std::span<const Vec4> uv);
  const std::vector<Vec4>& UVs(int set) const;
  /// 0 (absent), 2 or 4.
  int UVComponents(int set) const;
  /// UV set as 2-vectors (x, y).
  std::vector<Vec2> UV2(int set) const;

  void SetIndexFormat(IndexFormat f) { indexFormat_ = f; MarkDirty(); }
  IndexFormat GetIndexFormat() const { return indexFormat_; }
  void SetSubMeshCount(int count);
  int SubMeshCount() const { return static_cast<int>(subMeshes_.size()); }
  /// Indices of one sub-mesh. With 16-bit indices every index must be below 65536
  /// (false and nothing changes otherwise); out-of-range vertex indices also fail.
  bool SetIndices(std::span<const std::uint32_t> indices, int subMesh = 0, Topology topology = Topology::Triangles,
                  bool recalculateBounds = true);
  bool SetTriangleIndices(std::span<const std::uint32_t> triangles, int subMesh = 0) {
    return SetIndices(triangles, subMesh, Topology::Triangles);
  }
  const std::vector<std::uint32_t>& Indices(int subMesh = 0) const;
  Topology SubMeshTopology(int subMesh) const;
  /// All sub-meshes' indices, concatenated.
  std::vector<std::uint32_t> AllIndices() const;

  const Bounds& GetBounds() const { return bounds_; }
  void SetBounds(const Bounds& b) { bounds_ = b; }
  void ComputeBounds();
  /// Area-weighted smooth normals from the triangles of every sub-mesh.
  void ComputeNormals();
  /// Tangents from UV set 0 (w = handedness); needs normals and UVs.
  void ComputeTangents();

  int BlendShapeCount() const { return static_cast<int>(blendShapes_.size()); }
  /// Adds a shape; deltas must have one entry per vertex (normals and tangents may be empty).
  bool AddBlendShape(BlendShape shape);
  const BlendShape& GetBlendShape(int index) const { return blendShapes_.at(static_cast<std::size_t>(index)); }
  int FindBlendShape(std::string_view name) const;
  void ClearBlendShapes() { blendShapes_.clear(); MarkDirty(); }
  /// Positions and normals with the shapes applied at weights (0..100, missing weights 0).
  void Morph(std::span<const float> weights, std::vector<Vec3>& outVertices, std::vector<Vec3>& outNormals) const;

  /// Increases with every change; the GPU copy compares against it.
  std::uint64_t Version() const { return version_; }

  /// The built-in quad: a unit square centred on the origin in the XY plane, UV 0..1,
  /// normal +z. Full-screen passes draw it too.
  static Mesh Quad();
  /// A unit cube centred on the origin with per-face normals.
  static Mesh Cube();
  /// A UV sphere of radius 0.5.
  static Mesh Sphere(int segments = 24, int rings = 16);
  /// A plane of size x size in XZ, facing +y.
  static Mesh Plane(float size = 10.0f, int divisions = 1);

  /// GPU copy, made and refreshed by the device; not for callers.
  std::shared_ptr<detail::GpuMesh>& GpuData() const { return gpu_; }

 private:
  struct SubMesh {
    std::vector<std::uint32_t> indices;
    Topology topology = Topology::Triangles;
  };
  void MarkDirty() { ++version_; }

  std::string name_;
  std::vector<Vec3> vertices_;
  std::vector<Vec3> normals_;
  std::vector<Vec4> tangents_;
  std::vector<Color> colors_;
  std::vector<Vec4> uvs_[kMaxUvSets];
  int uvComponents_[kMaxUvSets] = {0, 0, 0, 0};
  std::vector<SubMesh> subMeshes_;
  IndexFormat indexFormat_ = IndexFormat::UInt16;
  Bounds bounds_;
  std::vector<BlendShape> blendShapes_;
  std::uint64_t version_ = 1;
  mutable std::shared_ptr<detail::GpuMesh> gpu_;
};

}  // namespace engine::gfx
