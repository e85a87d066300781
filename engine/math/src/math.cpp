/*
 * Converts colours between gamma and linear encoding, builds and takes apart rotations, and grows,
 * tests and transforms axis-aligned boxes held as a centre and half extents. Angle parameters and
 * results are in degrees and become radians only around the glm and trigonometry calls. The two
 * Euler functions depend on one shared turn order: QuatToEuler reads matrix elements that fit only
 * the product EulerToQuat builds, so neither can change alone.
 */
#include "engine/math/bounds.h"
#include "engine/math/euler.h"
#include "engine/math/types.h"

namespace engine {
namespace {
float ToLinearChannel(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float ToGammaChannel(float c) {
  if (c <= 0.0f) return 0.0f;
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
}  // namespace

Color Color::ToLinear() const { return {ToLinearChannel(r), ToLinearChannel(g), ToLinearChannel(b), a}; }
Color Color::ToGamma() const { return {ToGammaChannel(r), ToGammaChannel(g), ToGammaChannel(b), a}; }
Color Color::Lerp(const Color& x, const Color& y, float t) {
  t = math::Clamp01(t);
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

namespace math {

// Maps a finite angle into [0, 360): -30 stays -30 after fmod and becomes 330.
float WrapDegrees(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // fmod of a tiny negative value can round up to exactly 360.
  if (r >= 360.0f) r = 0.0f;
  return r;
}

float SignedAngleDelta(float a, float b) {
  // The wrapped difference is in [0, 360), so anything above 180 is taken the shorter way round:
  // from 350 to 10 gives 20, from 10 to 350 gives 340 and then -20. Exactly 180 stays positive.
  float d = WrapDegrees(b - a);
  return d > 180.0f ? d - 360.0f : d;
}

Quat RotationAbout(float angleDegrees, const Vec3& axis) { return glm::angleAxis(angleDegrees * kDeg2Rad, glm::normalize(axis)); }

Quat EulerToQuat(const Vec3& e) {
  const Quat qx = glm::angleAxis(e.x * kDeg2Rad, Vec3(1, 0, 0));
  const Quat qy = glm::angleAxis(e.y * kDeg2Rad, Vec3(0, 1, 0));
  const Quat qz = glm::angleAxis(e.z * kDeg2Rad, Vec3(0, 0, 1));
  return qy * qx * qz;
}

Vec3 QuatToEuler(const Quat& qIn) {
  const Quat q = glm::normalize(qIn);
  // R = Ry * Rx * Rz. Its element m[2][1] (column 1, row 2 in glm's column-major
  // terms m[1][2]) is -sin(x).
  const Mat3 m = glm::mat3_cast(q);
  const float sx = -m[2][1];
  float x, y, z;
  // Past 0.9999 (x beyond about 89.2 degrees) the cosine of x, which scales both atan2 arguments,
  // is too small to tell y from z.
  if (std::fabs(sx) < 0.9999f) {
    x = std::asin(math::Clamp(sx, -1.0f, 1.0f));
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: x is +-90 degrees; put the whole remaining turn into y.
    x = sx > 0 ? kPi / 2 : -kPi / 2;
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {WrapDegrees(x * kRad2Deg), WrapDegrees(y * kRad2Deg), WrapDegrees(z * kRad2Deg)};
}

Quat FacingRotation(const Vec3& forward, const Vec3& up) {
  const float len = glm::length(forward);
  if (len < 1e-6f) return Quat(1, 0, 0, 0);
  const Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  // An up vector parallel to forward gives a zero cross product, which cannot be normalized, so
  // another axis stands in for it.
  if (glm::length(r) < 1e-6f) r = glm::cross(std::fabs(f.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), f);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  Mat3 m;
  m[0] = r;
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

Quat RotationBetween(const Vec3& from, const Vec3& to) {
  const Vec3 a = glm::normalize(from), b = glm::normalize(to);
  const float d = glm::dot(a, b);
  if (d > 0.999999f) return Quat(1, 0, 0, 0);
  if (d < -0.999999f) {
    // Opposite vectors have no unique turning axis; any perpendicular one serves, and y replaces x
    // when a lies along x.
    Vec3 axis = glm::cross(Vec3(1, 0, 0), a);
    if (glm::length(axis) < 1e-6f) axis = glm::cross(Vec3(0, 1, 0), a);
    return glm::angleAxis(kPi, glm::normalize(axis));
  }
  const Vec3 axis = glm::cross(a, b);
  // Normalizing (1 + cos, cross) yields the half-angle quaternion without trigonometry: at 90
  // degrees w is 1 / sqrt(2), the cosine of 45.
  return glm::normalize(Quat(1.0f + d, axis.x, axis.y, axis.z));
}

}  // namespace math

void Bounds::Encapsulate(const Vec3& p) {
  const Vec3 mn = glm::min(Min(), p), mx = glm::max(Max(), p);
  *this = FromMinMax(mn, mx);
}
void Bounds::Encapsulate(const Bounds& b) {
  const Vec3 mn = glm::min(Min(), b.Min()), mx = glm::max(Max(), b.Max());
  *this = FromMinMax(mn, mx);
}
bool Bounds::Contains(const Vec3& p) const {
  const Vec3 d = glm::abs(p - center);
  return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}
bool Bounds::Intersects(const Bounds& b) const {
  const Vec3 d = glm::abs(center - b.center), s = extents + b.extents;
  return d.x <= s.x && d.y <= s.y && d.z <= s.z;
}
Bounds Bounds::Transformed(const Mat4& m) const {
  const Vec3 c = Vec3(m * Vec4(center, 1.0f));
  const Mat3 a = Mat3(m);
  Vec3 e{0.0f};
  // Summing absolute matrix entries gives the box around the turned box: extents (2, 1, 1) turned
  // 90 degrees about z become (1, 2, 1).
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) e[i] += std::fabs(a[j][i]) * extents[j];
  return {c, e};
}

}  // namespace engine
