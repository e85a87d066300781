#pragma once
// The low-poly shapes the catalogue's items are made of, and the builder that collects them
// into one mesh. Every vertex carries, besides its position and normal:
//   colour    the albedo as authored (sRGB, 0..1); alpha is an occlusion factor (1 = open);
//   UV set 1  the colour regions: x = how much the item's tint shows there, y = how much its
//             base colour shows there (0 = the authored colour is kept).
// The item shader multiplies the albedo by the tint and the base colour inside their regions
// only, so a part outside both keeps its look whatever colours the item is given.
// Shapes are placed through the builder's current transform (non-uniform scale allowed).
// Front of an item is -z (towards the default camera), up is +y, the origin is where it rests.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/gfx/mesh.h"
#include "engine/math/types.h"

namespace Tessarin::Miniva::Content {

/// How much the tint (x) and the base colour (y) act on a vertex, each 0..1.
struct ColorRegion {
  float tint = 0.0f;
  float base = 0.0f;
};
inline constexpr ColorRegion kFixedRegion{0.0f, 0.0f};
inline constexpr ColorRegion kTintRegion{1.0f, 0.0f};
inline constexpr ColorRegion kBaseRegion{0.0f, 1.0f};

/// One point of a lathe profile in the (radius, height) plane. The segment that starts at a
/// point takes its colour and region; a crease point gives its two segments their own
/// normals (a hard edge) instead of an averaged one.
struct ProfilePoint {
  float radius = 0.0f;
  float height = 0.0f;
  engine::Color color = engine::Color::White();
  ColorRegion region{};
  bool crease = false;
};

/// Vertex streams and per-sub-mesh triangles of one item mesh under construction.
class ItemMeshBuilder {
 public:
  /// The transform applied to everything appended from now on (identity at first).
  void SetTransform(const engine::Mat4& transform);
  const engine::Mat4& Transform() const { return transform_; }
  /// Triangles appended from now on go to sub-mesh index (0 at first); one material each.
  void SetSubMesh(int index);

  /// A vertex given in the current transform's space; returns its index.
  std::uint32_t Vertex(const engine::Vec3& position, const engine::Vec3& normal, const engine::Color& color,
                       ColorRegion region);
  /// A triangle a, b, c, counter-clockwise seen from the side it faces.
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
  void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

  /// A box of full size `size` centred on `center` whose edges are rounded with `radius`
  /// (clamped to half the smallest side; 0 gives sharp edges) over `steps` facets.
  void RoundedBox(const engine::Vec3& center, const engine::Vec3& size, float radius, const engine::Color& color,
                  ColorRegion region, int steps = 2);
  /// The surface swept by turning profile (at least two points) about the y axis in `sides`
  /// steps, starting at startDegrees from +x towards +z. The surface faces to the right of the
  /// direction of travel in the (radius, height) plane: a profile that climbs on the outside
  /// faces outwards. smoothAround gives round shading, else every side is a flat facet.
  void Lathe(std::span<const ProfilePoint> profile, int sides, bool smoothAround, float startDegrees = 0.0f);
  /// A sphere of radius r (a lathe of `rings` bands and `sides` sides).
  void Sphere(const engine::Vec3& center, float radius, const engine::Color& color, ColorRegion region,
              int sides = 14, int rings = 8);
  /// A ring of tube radius `tube` around the y axis at `radius`, at height y.
  void Torus(float y, float radius, float tube, const engine::Color& color, ColorRegion region, int sides = 16,
             int tubeSides = 8);
  /// A prism: the convex polygon (x, y, counter-clockwise) extruded along z over `depth`,
  /// centred on z = 0, with flat faces.
  void Prism(std::span<const engine::Vec2> polygon, float depth, const engine::Color& color, ColorRegion region);

  /// Moves every vertex appended since firstVertex through bend (positions in the builder's
  /// output space) and gives those vertices smooth normals from their triangles, shared by
  /// vertices at the same position (so the seams of a lathe stay smooth).
  template <class Fn>
  void Deform(std::uint32_t firstVertex, Fn&& bend) {
    for (std::size_t i = firstVertex; i < positions_.size(); ++i) positions_[i] = bend(positions_[i]);
    SmoothNormals(firstVertex);
  }
  std::uint32_t VertexCount() const { return static_cast<std::uint32_t>(positions_.size()); }

  /// The mesh: 16-bit indices when they fit, the sub-meshes in index order, bounds.
  engine::gfx::Mesh Build(std::string name) const;

 private:
  void SmoothNormals(std::uint32_t firstVertex);

  engine::Mat4 transform_{1.0f};
  engine::Mat3 normalTransform_{1.0f};
  int subMesh_ = 0;
  std::vector<engine::Vec3> positions_;
  std::vector<engine::Vec3> normals_;
  std::vector<engine::Color> colors_;
  std::vector<engine::Vec2> regions_;
  std::vector<std::vector<std::uint32_t>> subMeshes_{1};
};

/// A translation, then rotation by Euler degrees (z, x, y), then scale: the transform that
/// places a shape.
engine::Mat4 Place(const engine::Vec3& position, const engine::Vec3& eulerDegrees = engine::Vec3(0.0f),
                   const engine::Vec3& scale = engine::Vec3(1.0f));

/// The mouth shapes of a face besides the smile it is built with; each is a blend shape.
enum class FaceMouth : std::uint8_t { Happy, Joyful, Horrified, Unimpressed, Gasping, Silly };

/// The expression of a face: blend shape weights (0..100, negative allowed), the mouth's
/// shape and whether the eyes are shut.
struct FacePose {
  float browLeft = 0.0f;
  float browRight = 0.0f;
  float mouthOpen = 0.0f;
  float squint = 0.0f;
  FaceMouth mouth = FaceMouth::Happy;
  /// The eyes' highlights sink under the eyes (what shut eyes need beside a full squint).
  bool eyesClosed = false;
};

/// The Squint weight at which the eyes read as shut: a thin line.
inline constexpr float kFaceClosedSquint = 125.0f;

/// The face of a capsule person, drawn on the front (-z) of a head of radius headRadius
/// centred on the origin: eyes, brows, a smiling mouth and cheeks, just off the head's
/// surface. Blend shapes, in this order: 0 "BrowLeft" (the person's own left brow, on the -x
/// side; +100 lowers it and slants it towards the nose, negative weights raise it),
/// 1 "BrowRight" (+x side), 2 "MouthOpen" (+100 drops the lower lip, -40 nearly closes the
/// mouth), 3 "Squint" (+100 narrows both eyes, kFaceClosedSquint shuts them to a line); then
/// the mouth shapes, each the change from the smile to that mouth at 100: 4 "MouthJoyful" (a
/// wide open grin), 5 "MouthHorrified" (open, corners down), 6 "MouthUnimpressed" (a flat
/// line), 7 "MouthGasping" (a small round O), 8 "MouthSilly" (a lopsided grin); 9
/// "EyesClosed" (the highlights sink under the eyes). No colour regions.
engine::gfx::Mesh BuildFaceMesh(float headRadius);
/// The index of the first mouth shape ("MouthJoyful"); FaceMouth::Joyful maps to it, Silly to +4.
inline constexpr int kFaceFirstMouthShape = 4;
inline constexpr int kFaceEyesClosedShape = 9;
/// The face's vertex positions at a pose (what the blend shapes add up to), for tests.
std::vector<engine::Vec3> FacePositions(float headRadius, const FacePose& pose);

}  // namespace Tessarin::Miniva::Content
