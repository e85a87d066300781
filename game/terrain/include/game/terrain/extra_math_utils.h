#pragma once
// The game's name for the engine's clamped linear remap.

#include "engine/math/types.h"

namespace Tessarin::Miniva {

struct ExtraMathUtils {
  /// aValue mapped from [aIn1, aIn2] to [aOut1, aOut2]; beyond either end the nearest output
  /// end. An empty input range maps everything to aOut1.
  static float RemapClamped(float aValue, float aIn1, float aIn2, float aOut1, float aOut2) {
    return engine::math::RemapClamped(aValue, aIn1, aIn2, aOut1, aOut2);
  }
};

}  // namespace Tessarin::Miniva
