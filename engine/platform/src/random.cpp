#include "engine/platform/random.h"

#include <algorithm>
#include <cmath>

#include "engine/core/check.h"
#include "engine/core/runtime.h"

namespace engine {
namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
// Any odd increment selects a stream; this is the reference implementation's default one.
constexpr std::uint64_t kStream = 0xda3e39cb94b95bdbULL;

}  // namespace

void Random::Seed(std::uint64_t seed) { Seed(seed, kStream); }

void Random::Seed(std::uint64_t seed, std::uint64_t stream) {
  state_ = 0;
  increment_ = (stream << 1U) | 1U;
  NextUInt32();
  state_ += seed;
  NextUInt32();
}

std::uint32_t Random::NextUInt32() {
  const std::uint64_t old = state_;
  state_ = old * kMultiplier + increment_;
  const auto xorShifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
  const auto rotation = static_cast<std::uint32_t>(old >> 59U);
  return (xorShifted >> rotation) | (xorShifted << ((32U - rotation) & 31U));
}

float Random::Value() {
  // 24 bits fill a float's mantissa exactly, so the quotient is exact at both ends.
  return static_cast<float>(NextUInt32() >> 8U) / 16777215.0f;
}

float Random::Range(float min, float max) {
  const float t = Value();
  if (t == 1.0f) return max;
  // In double so that spans near the float limits do not overflow to infinity.
  const double value = static_cast<double>(min) + (static_cast<double>(max) - min) * t;
  return std::clamp(static_cast<float>(value), std::min(min, max), std::max(min, max));
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
  // Lemire's multiply-and-reject: the high word of x * span is uniform once the few low
  // words below (2^32 mod span) are rejected.
  std::uint64_t product = static_cast<std::uint64_t>(NextUInt32()) * span;
  auto low = static_cast<std::uint32_t>(product);
  if (low < span) {
    const std::uint32_t threshold = (0U - span) % span;
    while (low < threshold) {
      product = static_cast<std::uint64_t>(NextUInt32()) * span;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(product >> 32U));
}

Vec2 Random::InsideUnitCircle() {
  for (;;) {
    const Vec2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

Vec3 Random::InsideUnitSphere() {
  for (;;) {
    const Vec3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

Vec3 Random::OnUnitSphere() {
  for (;;) {
    const Vec3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    const float lengthSquared = glm::dot(p, p);
    // Points near the centre would give a badly rounded direction.
    if (lengthSquared <= 1.0f && lengthSquared > 1e-6f) return p / std::sqrt(lengthSquared);
  }
}

Random& Random::Shared() {
  if (Runtime* rt = Runtime::Current()) return Shared(*rt);
  ENGINE_CHECK(false, "Random::Shared(): called with no runtime alive; drawing from a process-wide generator");
  static Random orphan{0};
  return orphan;
}

Random& Random::Shared(Runtime& runtime) { return runtime.Services().GetOrAdd<Random>(); }

void Random::ResetShared(std::uint64_t seed) { Shared().Seed(seed); }

void Random::ResetShared(Runtime& runtime, std::uint64_t seed) { Shared(runtime).Seed(seed); }

}  // namespace engine
