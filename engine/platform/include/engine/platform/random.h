#pragma once
// A seeded random generator (PCG32, XSH-RR output over a 64-bit LCG). The same seed gives
// the same sequence on every platform and standard library: the float and integer
// mappings are ours, not <random>'s distributions, whose results are implementation-defined.
// One instance is not thread-safe; give each thread its own.

#include <cstdint>

#include "engine/math/types.h"

namespace engine {

class Runtime;

class Random {
 public:
  explicit Random(std::uint64_t seed = 0) { Seed(seed); }

  /// Restarts the sequence of seed on the default stream.
  void Seed(std::uint64_t seed);
  /// Restarts the sequence of seed on another stream (sequences of different streams do
  /// not overlap); for generators that must stay independent under one seed.
  void Seed(std::uint64_t seed, std::uint64_t stream);

  /// 32 uniformly distributed bits.
  std::uint32_t NextUInt32();
  /// A float in [0, 1], both ends included (a multiple of 1 / (2^24 - 1)).
  float Value();
  /// A float in [min, max], both ends included; arguments in either order.
  float Range(float min, float max);
  /// An integer in [min, max): max excluded, uniform without modulo bias; min when max <= min.
  int Range(int min, int max);
  /// A point inside or on the unit circle, uniform over its area.
  Vec2 InsideUnitCircle();
  /// A point inside or on the unit sphere, uniform over its volume.
  Vec3 InsideUnitSphere();
  /// A unit-length direction, uniform over the sphere's surface.
  Vec3 OnUnitSphere();

  /// The default generator of Runtime::Current() (a service of the runtime), for code with
  /// nothing injected. Each runtime's starts from seed 0 when first used; the program seeds it
  /// once at start (from --seed or the clock), tests with ResetShared. Main thread only.
  static Random& Shared();
  static Random& Shared(Runtime& runtime);
  /// Re-seeds the shared generator of the current runtime (or of runtime).
  static void ResetShared(std::uint64_t seed = 0);
  static void ResetShared(Runtime& runtime, std::uint64_t seed);

 private:
  std::uint64_t state_ = 0;
  std::uint64_t increment_ = 0;
};

}  // namespace engine
