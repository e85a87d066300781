#include "game/content/item_meshes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/math/euler.h"

namespace Tessarin::Miniva::Content {
namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;
constexpr float kPi = engine::math::kPi;

Vec3 Axis(int a) {
  Vec3 e(0.0f);
  e[a] = 1.0f;
  return e;
}

// Coordinates of one side of a rounded box face, from -h to h: the flat middle is one span,
// each rounded border `steps` spans whose ends map to even angles once projected.
std::vector<float> RoundedSpans(float h, float r, int steps) {
  if (r <= 0.0f) return {-h, h};
  std::vector<float> c;
  auto push = [&](float v) {
    if (c.empty() || std::fabs(v - c.back()) > 1e-6f) c.push_back(v);
  };
  for (int k = 0; k <= steps; ++k) push(-(h - r) - r * std::cos(0.5f * kPi * static_cast<float>(k) / static_cast<float>(steps)));
  for (int k = steps; k >= 0; --k) push((h - r) + r * std::cos(0.5f * kPi * static_cast<float>(k) / static_cast<float>(steps)));
  return c;
}

Vec2 SegmentNormal(const ProfilePoint& a, const ProfilePoint& b, float radialScale) {
  const float dr = (b.radius - a.radius) * radialScale, dy = b.height - a.height;
  const float len = std::sqrt(dr * dr + dy * dy);
  return len > 0.0f ? Vec2(dy / len, -dr / len) : Vec2(1.0f, 0.0f);
}

}  // namespace

engine::Mat4 Place(const Vec3& position, const Vec3& eulerDegrees, const Vec3& scale) {
  return glm::translate(engine::Mat4(1.0f), position) * glm::mat4_cast(engine::math::EulerToQuat(eulerDegrees)) *
         glm::scale(engine::Mat4(1.0f), scale);
}

void ItemMeshBuilder::SetTransform(const engine::Mat4& transform) {
  transform_ = transform;
  normalTransform_ = glm::transpose(glm::inverse(engine::Mat3(transform)));
}

void ItemMeshBuilder::SetSubMesh(int index) {
  subMesh_ = std::max(0, index);
  if (static_cast<int>(subMeshes_.size()) <= subMesh_) subMeshes_.resize(static_cast<std::size_t>(subMesh_) + 1);
}

std::uint32_t ItemMeshBuilder::Vertex(const Vec3& position, const Vec3& normal, const Color& color, ColorRegion region) {
  positions_.push_back(Vec3(transform_ * engine::Vec4(position, 1.0f)));
  const Vec3 n = normalTransform_ * normal;
  const float len = glm::length(n);
  normals_.push_back(len > 0.0f ? n / len : Vec3(0.0f, 1.0f, 0.0f));
  colors_.push_back(color);
  regions_.emplace_back(region.tint, region.base);
  return static_cast<std::uint32_t>(positions_.size() - 1);
}

void ItemMeshBuilder::Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // A mirroring transform (negative determinant) turns the winding over; undo that here so
  // shapes keep facing out.
  std::vector<std::uint32_t>& out = subMeshes_[static_cast<std::size_t>(subMesh_)];
  if (glm::determinant(engine::Mat3(transform_)) < 0.0f) std::swap(b, c);
  out.insert(out.end(), {a, b, c});
}

void ItemMeshBuilder::Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  Triangle(a, b, c);
  Triangle(a, c, d);
}

void ItemMeshBuilder::RoundedBox(const Vec3& center, const Vec3& size, float radius, const Color& color,
                                 ColorRegion region, int steps) {
  const Vec3 h = 0.5f * size;
  const float r = std::clamp(radius, 0.0f, std::min({h.x, h.y, h.z}));
  steps = std::max(1, steps);
  const Vec3 inner = h - Vec3(r);
  for (int a = 0; a < 3; ++a) {
    for (float s : {1.0f, -1.0f}) {
      // u x v points out of the face.
      const int ua = s > 0 ? (a + 1) % 3 : (a + 2) % 3;
      const int va = s > 0 ? (a + 2) % 3 : (a + 1) % 3;
      const std::vector<float> cu = RoundedSpans(h[ua], r, steps), cv = RoundedSpans(h[va], r, steps);
      const auto first = static_cast<std::uint32_t>(positions_.size());
      for (float v : cv) {
        for (float u : cu) {
          Vec3 p = s * h[a] * Axis(a) + u * Axis(ua) + v * Axis(va);
          Vec3 n = s * Axis(a);
          if (r > 0.0f) {
            const Vec3 core = glm::clamp(p, -inner, inner);
            n = glm::normalize(p - core);
            p = core + n * r;
          }
          Vertex(center + p, n, color, region);
        }
      }
      const auto nu = static_cast<std::uint32_t>(cu.size());
      for (std::uint32_t j = 0; j + 1 < cv.size(); ++j)
        for (std::uint32_t i = 0; i + 1 < nu; ++i) {
          const std::uint32_t k = first + j * nu + i;
          Quad(k, k + 1, k + 1 + nu, k + nu);
        }
    }
  }
}

void ItemMeshBuilder::Lathe(std::span<const ProfilePoint> profile, int sides, bool smoothAround, float startDegrees) {
  if (profile.size() < 2 || sides < 3) return;
  const float step = 2.0f * kPi / static_cast<float>(sides);
  const float start = startDegrees * engine::math::kDeg2Rad;
  // Flat facets are chords: their plane sits closer to the axis by cos(step / 2).
  const float radialScale = smoothAround ? 1.0f : std::cos(0.5f * step);
  const std::size_t m = profile.size();
  std::vector<Vec2> segment(m - 1);
  for (std::size_t i = 0; i + 1 < m; ++i) segment[i] = SegmentNormal(profile[i], profile[i + 1], radialScale);
  auto pointNormal = [&](std::size_t point, std::size_t seg) {
    // The normal at a profile point as seen by segment seg: averaged with the neighbouring
    // segment unless the point is a crease or an end.
    const std::size_t other = point == seg ? seg - 1 : seg + 1;
    if (profile[point].crease || point == 0 || point == m - 1 || other >= segment.size()) return segment[seg];
    const Vec2 sum = segment[seg] + segment[other];
    return glm::length(sum) > 1e-6f ? glm::normalize(sum) : segment[seg];
  };
  auto onRing = [](const ProfilePoint& p, const Vec2& n2, float angle, Vec3& pos, Vec3& normal) {
    const float c = std::cos(angle), s = std::sin(angle);
    pos = Vec3(p.radius * c, p.height, p.radius * s);
    normal = Vec3(n2.x * c, n2.y, n2.x * s);
  };
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const ProfilePoint& a = profile[i];
    const ProfilePoint& b = profile[i + 1];
    if (std::fabs(a.radius - b.radius) < 1e-7f && std::fabs(a.height - b.height) < 1e-7f) continue;
    const Vec2 na = pointNormal(i, i), nb = pointNormal(i + 1, i);
    // Quads (j, start), (j, end), (j + 1, end), (j + 1, start) face out for a climbing profile;
    // a quad whose ring lies on the axis is the triangle that remains.
    auto emit = [&](std::uint32_t a0, std::uint32_t b0, std::uint32_t b1, std::uint32_t a1) {
      if (b.radius > 1e-7f) Triangle(a0, b0, b1);
      if (a.radius > 1e-7f) Triangle(a0, b1, a1);
    };
    if (smoothAround) {
      const auto first = static_cast<std::uint32_t>(positions_.size());
      for (int j = 0; j <= sides; ++j) {
        const float angle = start + step * static_cast<float>(j);
        Vec3 p, n;
        onRing(a, na, angle, p, n);
        Vertex(p, n, a.color, a.region);
        onRing(b, nb, angle, p, n);
        Vertex(p, n, a.color, a.region);
      }
      for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(sides); ++j) {
        const std::uint32_t k = first + 2 * j;
        emit(k, k + 1, k + 3, k + 2);
      }
    } else {
      for (int j = 0; j < sides; ++j) {
        const float a0 = start + step * static_cast<float>(j), a1 = a0 + step, mid = a0 + 0.5f * step;
        Vec3 p, n, unused;
        Vec3 nA, nB;
        onRing(a, na, mid, unused, nA);
        onRing(b, nb, mid, unused, nB);
        onRing(a, na, a0, p, n);
        const std::uint32_t v0 = Vertex(p, nA, a.color, a.region);
        onRing(b, nb, a0, p, n);
        const std::uint32_t v1 = Vertex(p, nB, a.color, a.region);
        onRing(b, nb, a1, p, n);
        const std::uint32_t v2 = Vertex(p, nB, a.color, a.region);
        onRing(a, na, a1, p, n);
        const std::uint32_t v3 = Vertex(p, nA, a.color, a.region);
        emit(v0, v1, v2, v3);
      }
    }
  }
}

void ItemMeshBuilder::Sphere(const Vec3& center, float radius, const Color& color, ColorRegion region, int sides,
                             int rings) {
  std::vector<ProfilePoint> profile;
  rings = std::max(2, rings);
  for (int i = 0; i <= rings; ++i) {
    const float t = -0.5f * kPi + kPi * static_cast<float>(i) / static_cast<float>(rings);
    profile.push_back({.radius = i == 0 || i == rings ? 0.0f : radius * std::cos(t),
                       .height = radius * std::sin(t), .color = color, .region = region});
  }
  const engine::Mat4 saved = transform_;
  SetTransform(saved * glm::translate(engine::Mat4(1.0f), center));
  Lathe(profile, sides, true);
  SetTransform(saved);
}

void ItemMeshBuilder::Torus(float y, float radius, float tube, const Color& color, ColorRegion region, int sides,
                            int tubeSides) {
  std::vector<ProfilePoint> profile;
  tubeSides = std::max(3, tubeSides);
  // Counter-clockwise in the (radius, height) plane, from the bottom: the outside climbs.
  for (int i = 0; i <= tubeSides; ++i) {
    const float t = -0.5f * kPi + 2.0f * kPi * static_cast<float>(i) / static_cast<float>(tubeSides);
    profile.push_back({.radius = radius + tube * std::cos(t), .height = y + tube * std::sin(t), .color = color,
                       .region = region});
  }
  Lathe(profile, sides, true);
}

void ItemMeshBuilder::Prism(std::span<const Vec2> polygon, float depth, const Color& color, ColorRegion region) {
  const std::size_t n = polygon.size();
  if (n < 3) return;
  const float hz = 0.5f * depth;
  // Caps: a fan, counter-clockwise from +z on the front, reversed on the back.
  const auto front = static_cast<std::uint32_t>(positions_.size());
  for (const Vec2& p : polygon) Vertex(Vec3(p, hz), Vec3(0, 0, 1), color, region);
  for (std::uint32_t i = 1; i + 1 < n; ++i) Triangle(front, front + i, front + i + 1);
  const auto back = static_cast<std::uint32_t>(positions_.size());
  for (const Vec2& p : polygon) Vertex(Vec3(p, -hz), Vec3(0, 0, -1), color, region);
  for (std::uint32_t i = 1; i + 1 < n; ++i) Triangle(back, back + i + 1, back + i);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = polygon[i], b = polygon[(i + 1) % n];
    const Vec2 d = b - a;
    const Vec3 normal = glm::normalize(Vec3(d.y, -d.x, 0.0f));
    const std::uint32_t v0 = Vertex(Vec3(a, -hz), normal, color, region);
    const std::uint32_t v1 = Vertex(Vec3(b, -hz), normal, color, region);
    const std::uint32_t v2 = Vertex(Vec3(b, hz), normal, color, region);
    const std::uint32_t v3 = Vertex(Vec3(a, hz), normal, color, region);
    Quad(v0, v1, v2, v3);
  }
}

void ItemMeshBuilder::SmoothNormals(std::uint32_t firstVertex) {
  // Vertices at the same place share one normal: the area-weighted sum of their triangles'.
  using Key = std::tuple<long, long, long>;
  auto key = [&](std::uint32_t i) {
    const Vec3 q = positions_[i] * 1e5f;
    return Key(std::lround(q.x), std::lround(q.y), std::lround(q.z));
  };
  std::map<Key, Vec3> sums;
  for (const auto& indices : subMeshes_)
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
      if (a < firstVertex || b < firstVertex || c < firstVertex) continue;
      const Vec3 n = glm::cross(positions_[b] - positions_[a], positions_[c] - positions_[a]);
      for (std::uint32_t v : {a, b, c}) sums[key(v)] += n;
    }
  for (std::uint32_t i = firstVertex; i < positions_.size(); ++i) {
    const Vec3 s = sums[key(i)];
    if (glm::length(s) > 0.0f) normals_[i] = glm::normalize(s);
  }
}

engine::gfx::Mesh ItemMeshBuilder::Build(std::string name) const {
  engine::gfx::Mesh mesh;
  mesh.SetName(std::move(name));
  mesh.SetIndexFormat(positions_.size() > 65535 ? engine::gfx::IndexFormat::UInt32 : engine::gfx::IndexFormat::UInt16);
  mesh.SetVertices(positions_);
  mesh.SetNormals(normals_);
  mesh.SetColors(colors_);
  mesh.SetUVs(1, regions_);
  mesh.SetSubMeshCount(static_cast<int>(subMeshes_.size()));
  for (std::size_t s = 0; s < subMeshes_.size(); ++s)
    mesh.SetTriangleIndices(subMeshes_[s], static_cast<int>(s));
  mesh.ComputeBounds();
  return mesh;
}

// --- the face ---------------------------------------------------------------------------

namespace {

constexpr Color kInk{0.20f, 0.15f, 0.17f, 1.0f};
constexpr Color kEyeShine{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kMouth{0.52f, 0.22f, 0.25f, 1.0f};
constexpr Color kBlush{1.0f, 0.70f, 0.70f, 1.0f};

// A point of the face plane (x, y) laid on the front of the head at `lift` times its radius,
// with the head's normal there.
struct FaceFrame {
  float radius;
  Vec3 At(Vec2 p, float lift, Vec3* normal) const {
    const float r = radius * lift;
    const float z = -std::sqrt(std::max(0.0f, r * r - p.x * p.x - p.y * p.y));
    const Vec3 pos(p.x, p.y, z);
    if (normal != nullptr) *normal = glm::normalize(pos);
    return pos;
  }
};

// A filled outline: a fan around its centre. The outline runs counter-clockwise as the viewer
// sees the face (who looks along +z, so clockwise in x, y).
void Fan(ItemMeshBuilder& b, const FaceFrame& f, Vec2 centre, std::span<const Vec2> outline, float lift,
         const Color& color) {
  Vec3 n;
  const std::uint32_t c = b.Vertex(f.At(centre, lift + 0.004f, &n), n, color, kFixedRegion);
  const auto first = b.VertexCount();
  for (const Vec2& p : outline) {
    const Vec3 pos = f.At(p, lift, &n);
    b.Vertex(pos, n, color, kFixedRegion);
  }
  const auto count = static_cast<std::uint32_t>(outline.size());
  for (std::uint32_t i = 0; i < count; ++i) b.Triangle(c, first + (i + 1) % count, first + i);
}

std::vector<Vec2> Ellipse(Vec2 centre, Vec2 radii, int segments) {
  std::vector<Vec2> out;
  for (int i = 0; i < segments; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
    out.push_back(centre + Vec2(std::cos(a) * radii.x, std::sin(a) * radii.y));
  }
  return out;
}

// A strip between two curves given as matching point lists, lower and upper.
void Strip(ItemMeshBuilder& b, const FaceFrame& f, std::span<const Vec2> lower, std::span<const Vec2> upper, float lift,
           const Color& color) {
  const auto first = b.VertexCount();
  Vec3 n;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    b.Vertex(f.At(lower[i], lift, &n), n, color, kFixedRegion);
    b.Vertex(f.At(upper[i], lift, &n), n, color, kFixedRegion);
  }
  for (std::uint32_t i = 0; i + 1 < lower.size(); ++i) {
    const std::uint32_t l0 = first + 2 * i, u0 = l0 + 1, l1 = l0 + 2, u1 = l0 + 3;
    // Increasing x runs to the viewer's left: (l1, l0, u0) is counter-clockwise for the viewer.
    b.Triangle(l1, l0, u0);
    b.Triangle(l1, u0, u1);
  }
}

ItemMeshBuilder FaceBuilder(float R, const FacePose& pose) {
  ItemMeshBuilder b;
  const FaceFrame f{R};
  const float squint = 1.0f - 0.7f * pose.squint / 100.0f;
  // Cheeks first, lowest, so that nothing else hides under them.
  for (float side : {-1.0f, 1.0f}) {
    const Vec2 c(side * 0.55f * R, -0.27f * R);
    const auto outline = Ellipse(c, Vec2(0.14f * R, 0.09f * R), 12);
    Fan(b, f, c, outline, 1.012f, kBlush);
  }
  for (float side : {-1.0f, 1.0f}) {
    const Vec2 c(side * 0.33f * R, -0.04f * R);
    const Vec2 radii(0.12f * R, 0.17f * R);
    std::vector<Vec2> outline = Ellipse(Vec2(0.0f), radii, 14);
    for (Vec2& p : outline) p = c + Vec2(p.x, p.y * squint);
    Fan(b, f, c, outline, 1.03f, kInk);
    const Vec2 shine = c + Vec2(-side * 0.035f * R, 0.065f * R * squint);
    std::vector<Vec2> dot = Ellipse(Vec2(0.0f), Vec2(0.04f * R), 8);
    for (Vec2& p : dot) p = shine + Vec2(p.x, p.y * squint);
    // Shut eyes keep no highlight: it sinks below the eye's ink (drawn at 1.03).
    Fan(b, f, shine, dot, pose.eyesClosed ? 1.02f : 1.036f, kEyeShine);
  }
  // Brows: the person's left brow is on -x; +100 drops it by a fifth of the radius at its
  // inner end (nearer the nose) and by less at its outer end.
  for (float side : {-1.0f, 1.0f}) {
    const float weight = (side < 0.0f ? pose.browLeft : pose.browRight) / 100.0f;
    std::vector<Vec2> lower, upper;
    for (int i = 0; i <= 4; ++i) {
      const float t = static_cast<float>(i) / 4.0f;                 // 0 outer end, 1 inner end
      const float x = side * (0.48f - 0.26f * t) * R;
      const float arch = 0.035f * R * std::sin(kPi * t);
      const float y = 0.24f * R + arch - weight * (0.05f + 0.12f * t) * R;
      const float thick = (0.022f + 0.014f * std::sin(kPi * t)) * R;
      lower.emplace_back(x, y - thick);
      upper.emplace_back(x, y + thick);
    }
    // Strips run towards increasing x.
    if (side < 0.0f) {
      Strip(b, f, lower, upper, 1.03f, kInk);
    } else {
      std::reverse(lower.begin(), lower.end());
      std::reverse(upper.begin(), upper.end());
      Strip(b, f, lower, upper, 1.03f, kInk);
    }
  }
  {
    // Each mouth: half width, corner curl (+ up), height of its middle, how far the lower lip
    // hangs, a lift of the upper lip's middle (an O) and a tilt, all in head radii.
    struct MouthShape {
      float halfWidth, curl, middle, lip, upperLift, tilt;
    };
    static constexpr MouthShape kMouths[] = {
        {0.18f, 0.07f, -0.40f, 0.045f, 0.0f, 0.0f},    // Happy: the smile the face is built with
        {0.22f, 0.10f, -0.41f, 0.11f, 0.0f, 0.0f},     // Joyful: a wide open grin
        {0.16f, -0.07f, -0.36f, 0.10f, 0.0f, 0.0f},    // Horrified: open, corners down
        {0.15f, 0.0f, -0.41f, 0.012f, 0.0f, 0.0f},     // Unimpressed: a flat line
        {0.075f, 0.0f, -0.39f, 0.07f, 0.03f, 0.0f},    // Gasping: a small O
        {0.19f, 0.05f, -0.40f, 0.05f, 0.0f, 0.045f},   // Silly: lopsided
    };
    const MouthShape& m = kMouths[static_cast<int>(pose.mouth)];
    const float open = pose.mouthOpen / 100.0f;
    std::vector<Vec2> lower, upper;
    for (int i = 0; i <= 8; ++i) {
      const float t = -1.0f + 2.0f * static_cast<float>(i) / 8.0f;
      const float x = t * m.halfWidth * R;
      const float middle = 1.0f - t * t;
      const float lip = (m.middle + m.curl * t * t + m.tilt * t) * R;
      upper.emplace_back(x, lip + m.upperLift * R * middle);
      lower.emplace_back(x, lip - 0.008f * R - (m.lip + 0.1f * open) * R * middle);
    }
    Strip(b, f, lower, upper, 1.025f, kMouth);
  }
  return b;
}

}  // namespace

std::vector<Vec3> FacePositions(float headRadius, const FacePose& pose) {
  const engine::gfx::Mesh mesh = FaceBuilder(headRadius, pose).Build("Face");
  return mesh.Vertices();
}

engine::gfx::Mesh BuildFaceMesh(float headRadius) {
  engine::gfx::Mesh mesh = FaceBuilder(headRadius, {}).Build("Face");
  const std::vector<Vec3>& base = mesh.Vertices();
  const std::pair<const char*, FacePose> shapes[] = {{"BrowLeft", {.browLeft = 100.0f}},
                                                     {"BrowRight", {.browRight = 100.0f}},
                                                     {"MouthOpen", {.mouthOpen = 100.0f}},
                                                     {"Squint", {.squint = 100.0f}},
                                                     {"MouthJoyful", {.mouth = FaceMouth::Joyful}},
                                                     {"MouthHorrified", {.mouth = FaceMouth::Horrified}},
                                                     {"MouthUnimpressed", {.mouth = FaceMouth::Unimpressed}},
                                                     {"MouthGasping", {.mouth = FaceMouth::Gasping}},
                                                     {"MouthSilly", {.mouth = FaceMouth::Silly}},
                                                     {"EyesClosed", {.eyesClosed = true}}};
  for (const auto& [name, pose] : shapes) {
    engine::gfx::BlendShape shape{.name = name, .deltaVertices = FacePositions(headRadius, pose), .deltaNormals = {},
                                  .deltaTangents = {}};
    for (std::size_t i = 0; i < base.size(); ++i) shape.deltaVertices[i] -= base[i];
    mesh.AddBlendShape(std::move(shape));
  }
  return mesh;
}

}  // namespace Tessarin::Miniva::Content
