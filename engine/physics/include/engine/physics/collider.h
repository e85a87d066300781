#pragma once
// Collider components. A collider is in the physics world while it is enabled and its
// object is active; it sits on its scene object's layer and follows its node transform
// (pose and scale) before every query and step. Changes answer queries at once.
#include <memory>

#include "engine/core/component.h"
#include "engine/physics/query.h"
#include "engine/physics/shapes.h"

namespace engine {

class PhysicsWorld;
namespace physics_detail {
struct WorldImpl;
}  // namespace physics_detail
class RigidBody;

class Collider : public Component {
 public:
  ~Collider() override;

  void OnEnable() override;
  void OnDisable() override;

  bool IsTrigger() const { return isTrigger_; }
  /// Triggers are skipped by queries unless asked for and take no part in the simulation.
  void SetTrigger(bool isTrigger);
  /// The shape in the node's local space, as the world uses it.
  virtual ColliderShape Shape() const = 0;
  virtual Vec3 Center() const { return Vec3{0.0f}; }

  /// The id in the world while registered, else an invalid id.
  ColliderId Id() const { return id_; }
  /// The world it is registered in, or null.
  PhysicsWorld* World() const { return world_; }
  /// The enabled body on this object or the nearest ancestor, or null.
  RigidBody* AttachedBody() const;

 protected:
  Collider() = default;
  Collider(const Collider& other) : Component(other), isTrigger_(other.isTrigger_) {}
  /// Tells the world that Shape() or Center() changed.
  void NotifyChanged();

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::WorldImpl;
  bool isTrigger_ = false;
  PhysicsWorld* world_ = nullptr;
  ColliderId id_;
};

class BoxCollider : public ComponentBase<BoxCollider, Collider> {
 public:
  BoxCollider() = default;
  explicit BoxCollider(const Vec3& size, const Vec3& center = Vec3{0.0f}) : size_(size), center_(center) {}
  ColliderShape Shape() const override { return BoxShape{size_}; }
  Vec3 Center() const override { return center_; }
  Vec3 Size() const { return size_; }
  /// Full edge lengths in local units; each above 0.
  void SetSize(const Vec3& size);
  void SetCenter(const Vec3& center);

 private:
  Vec3 size_{1.0f};
  Vec3 center_{0.0f};
};

class SphereCollider : public ComponentBase<SphereCollider, Collider> {
 public:
  SphereCollider() = default;
  explicit SphereCollider(float radius, const Vec3& center = Vec3{0.0f}) : radius_(radius), center_(center) {}
  ColliderShape Shape() const override { return SphereShape{radius_}; }
  Vec3 Center() const override { return center_; }
  float Radius() const { return radius_; }
  /// Local radius above 0; scaled by the largest axis of the node's scale.
  void SetRadius(float radius);
  void SetCenter(const Vec3& center);

 private:
  float radius_ = 0.5f;
  Vec3 center_{0.0f};
};

class CapsuleCollider : public ComponentBase<CapsuleCollider, Collider> {
 public:
  CapsuleCollider() = default;
  CapsuleCollider(float radius, float height, int direction = 1) : shape_{radius, height, direction} {}
  ColliderShape Shape() const override { return shape_; }
  Vec3 Center() const override { return center_; }
  float Radius() const { return shape_.radius; }
  float Height() const { return shape_.height; }
  int Direction() const { return shape_.direction; }
  void SetRadius(float radius);
  /// End to end, caps included.
  void SetHeight(float height);
  /// 0 x, 1 y, 2 z.
  void SetDirection(int axis);
  void SetCenter(const Vec3& center);

 private:
  CapsuleShape shape_;
  Vec3 center_{0.0f};
};

/// A triangle mesh collider. The mesh is copied when set; later changes to the source do
/// not reach the collider until it is set again. Without a mesh nothing hits it.
class MeshCollider : public ComponentBase<MeshCollider, Collider> {
 public:
  MeshCollider() = default;
  ColliderShape Shape() const override { return MeshShape{mesh_}; }
  /// Copies the mesh (checked: indices in range, a multiple of three, uv0 empty or one per
  /// position; std::invalid_argument otherwise) and answers queries with it at once.
  void SetMesh(const ColliderMesh& mesh);
  /// Shares an immutable mesh (checked like SetMesh).
  void SetMesh(std::shared_ptr<const ColliderMesh> mesh);
  void ClearMesh();
  bool HasMesh() const { return mesh_ != nullptr; }
  const std::shared_ptr<const ColliderMesh>& Mesh() const { return mesh_; }

 private:
  std::shared_ptr<const ColliderMesh> mesh_;
};

}  // namespace engine
