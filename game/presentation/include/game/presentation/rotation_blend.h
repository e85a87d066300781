#pragma once
// Rotation blends shared by the stand and the things that fly over it.

#include "engine/math/types.h"

namespace Tessarin::Miniva {

/// The normalised linear blend from `from` to `to` by t (clamped to [0, 1]), taken the short
/// way round: `to` is negated when the two quaternions' dot product is negative (q and -q are
/// the same rotation), so a blend never turns through more than 180 degrees. t = 1 gives the
/// rotation `to` (possibly as -to).
engine::Quat BlendRotation(const engine::Quat& from, const engine::Quat& to, float t);

/// The heading of a rotation: its y Euler angle in degrees, in [0, 360).
float Heading(const engine::Quat& rotation);

}  // namespace Tessarin::Miniva
