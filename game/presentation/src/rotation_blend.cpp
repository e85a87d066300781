#include "game/presentation/rotation_blend.h"

#include "engine/math/euler.h"

namespace Tessarin::Miniva {

engine::Quat BlendRotation(const engine::Quat& from, const engine::Quat& to, float t) {
  const float k = engine::math::Clamp01(t);
  const engine::Quat target = glm::dot(from, to) < 0.0f ? -to : to;
  const engine::Quat mixed = from * (1.0f - k) + target * k;
  const float length = glm::length(mixed);
  // Only opposite quaternions blended halfway can cancel, and the short-way rule rules that out.
  return length > 0.0f ? mixed / length : target;
}

float Heading(const engine::Quat& rotation) { return engine::math::QuatToEuler(rotation).y; }

}  // namespace Tessarin::Miniva
