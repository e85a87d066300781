#pragma once
// Vector, quaternion and matrix types of the engine: glm with the engine's names.
// Right-handed, y up; matrices are column-major (glm's default).


#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using IVec2 = glm::ivec2;
using IVec3 = glm::ivec3;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

/// An RGBA colour; channels are floats, 0..1 for displayable colours.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  constexpr Color() = default;
  constexpr Color(float red, float green, float blue, float alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}
  explicit constexpr Color(const Vec4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
  constexpr Vec4 ToVec4() const { return {r, g, b, a}; }
  constexpr bool operator==(const Color&) const = default;

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }

  /// sRGB-encoded colour to linear, per channel; alpha is kept.
  Color ToLinear() const;
  /// Linear colour to sRGB encoding, per channel; alpha is kept.
  Color ToGamma() const;
  static Color Lerp(const Color& a, const Color& b, float t);
};

namespace math {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

inline float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
inline int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
/// Linear interpolation with t clamped to 0..1.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpExtended(float a, float b, float t) { return a + (b - a) * t; }
/// Where v lies between a and b, clamped to 0..1; 0 when a == b.
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
inline float StepTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}
/// Remaps v from [in1, in2] to [out1, out2], clamped to the output range's ends.
inline float RemapClamped(float v, float in1, float in2, float out1, float out2) {
  return LerpExtended(out1, out2, InverseLerp(in1, in2, v));
}
/// An angle in degrees wrapped into [0, 360).
float WrapDegrees(float degrees);
/// The shortest signed difference b - a of two angles in degrees, in (-180, 180].
float SignedAngleDelta(float a, float b);

}  // namespace math
}  // namespace engine
