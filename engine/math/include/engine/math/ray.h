#pragma once
#include "engine/math/types.h"

namespace engine {

/// A half-line: origin and a unit direction (world units).
struct Ray {
  Vec3 origin{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
