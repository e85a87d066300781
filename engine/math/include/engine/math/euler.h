#pragma once
// The engine's Euler convention: angles in degrees, applied about z first, then x,
// then y (rotation = Ry * Rx * Rz). Angles read back lie in [0, 360).
#include "engine/math/types.h"

namespace engine::math {

/// The rotation for Euler angles in degrees (x, y, z), applied z, then x, then y.
Quat EulerToQuat(const Vec3& eulerDegrees);
/// Euler angles in degrees, each in [0, 360), that give back q (up to sign of q).
Vec3 QuatToEuler(const Quat& q);
/// The rotation that looks along forward (+z of the rotated frame) with up as near as possible to up.
Quat FacingRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
/// The rotation of angleDegrees about axis.
Quat RotationAbout(float angleDegrees, const Vec3& axis);
/// The shortest rotation that turns from onto to.
Quat RotationBetween(const Vec3& from, const Vec3& to);

}  // namespace engine::math
