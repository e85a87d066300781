#pragma once
// Enumerations shared by the liquid's simulation, its passes and its CPU model.
#include <cstdint>

namespace RIVO {

enum class FloatPrecision : std::int32_t { Half = 0, Full = 1 };
enum class Precision01 : std::int32_t { Byte = 0, Half = 1, Full = 2 };
enum class CustomDataType : std::int32_t { None = 0, One = 1, Three = 3 };
enum class PhysicsType : std::int32_t { Standard = 0, Alive = 1, InversePeaks = 2, Simple = 3 };

/// Selects one channel of a shape texture; shaders take the dot product with ChannelToVector.
enum class RivoChannel : std::int32_t { Red = 0, Green = 1, Blue = 2, Alpha = 3 };

/// The settings of the forces pass (see docs/liquid-model.md).
struct RivoForceParams {
  PhysicsType model = PhysicsType::Standard;
  bool overflow = false;
  float instability = 0.0f;
  float spread = 2.0f;
  float damping = 0.15f;
  float physicsSpeed = 1.0f;
  float rivoSpeed = 10.0f;
};

/// The per-step gain of the forces pass, clamped to the stability bound 1/4.
inline float RivoForceGain(const RivoForceParams& p) {
  const float k = 0.01f * p.spread * p.physicsSpeed * p.rivoSpeed;
  return k < 0.0f ? 0.0f : (k > 0.25f ? 0.25f : k);
}

}  // namespace RIVO
