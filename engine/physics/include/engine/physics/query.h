#pragma once
// Types of the physics queries: rays, layer masks, hits and collider ids.
#include <cstdint>
#include <limits>

#include "engine/core/handle.h"
#include "engine/math/ray.h"
#include "engine/math/types.h"

namespace engine {

class Collider;

/// A half-line: origin and direction (any length; queries normalise it). The camera
/// builds the ray for a screen point; physics only takes it.

/// Bit i selects layer i (0..31), the layer of a collider's scene object.
using LayerMask = std::uint32_t;

namespace layers {
/// The layer that default queries skip.
inline constexpr int kIgnoreQueries = 2;
inline constexpr LayerMask kAll = 0xFFFFFFFFu;
/// Every layer but kIgnoreQueries.
inline constexpr LayerMask kDefault = kAll & ~(LayerMask{1} << kIgnoreQueries);
constexpr LayerMask Bit(int layer) { return LayerMask{1} << layer; }
}  // namespace layers

inline constexpr float kUnlimited = std::numeric_limits<float>::infinity();

/// Whether a query sees trigger colliders.
enum class QueryTriggers { Ignore, Collide };

/// A collider in a PhysicsWorld: index and generation; stale once the collider is gone.
struct ColliderId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0: no collider

  bool Valid() const { return generation != 0; }
  bool operator==(const ColliderId&) const = default;
};

/// One hit of a ray or sphere cast.
struct RayHit {
  /// World point on the collider's surface (for sphere casts: the contact, not the centre).
  Vec3 point{0.0f};
  /// Unit world normal of the surface at point, facing the query.
  Vec3 normal{0.0f};
  /// World distance along the ray (for sphere casts: how far the centre travelled).
  float distance = 0.0f;
  /// The collider component; null for colliders made with PhysicsWorld::CreateCollider.
  Ref<Collider> collider;
  ColliderId colliderId;
  /// On mesh colliders: the hit triangle (index / 3 into the index list) and the first UV
  /// set interpolated there (0, 0 when the mesh has none). -1 and (0, 0) on other kinds.
  int triangleIndex = -1;
  Vec2 textureCoord{0.0f};
};

/// One ray query of a batch; the fields mean what CastRay's arguments mean.
struct RayQuery {
  Ray ray;
  float maxDistance = kUnlimited;
  LayerMask layerMask = layers::kDefault;
  QueryTriggers triggers = QueryTriggers::Ignore;
};

}  // namespace engine
