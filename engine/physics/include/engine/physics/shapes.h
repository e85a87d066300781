#pragma once
// Collider shapes in their node's local space, before the node's scale.
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "engine/math/types.h"

namespace engine {

/// The mesh data a mesh collider keeps: positions, triangle indices (three per triangle)
/// and optionally the first UV set (empty, or one per position).
struct ColliderMesh {
  std::vector<Vec3> positions;
  std::vector<std::uint32_t> indices;
  std::vector<Vec2> uv0;

  int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
};

struct BoxShape {
  /// Full edge lengths.
  Vec3 size{1.0f};
};
struct SphereShape {
  float radius = 0.5f;
};
struct CapsuleShape {
  float radius = 0.5f;
  /// End to end, caps included; below 2 * radius the capsule is a sphere.
  float height = 2.0f;
  /// Axis of the capsule: 0 x, 1 y, 2 z.
  int direction = 1;
};
/// Immutable shared mesh; null means an empty collider that nothing hits.
struct MeshShape {
  std::shared_ptr<const ColliderMesh> mesh;
};

using ColliderShape = std::variant<BoxShape, SphereShape, CapsuleShape, MeshShape>;

}  // namespace engine
