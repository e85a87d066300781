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

/// Each collider's `settings` extends Collider::Settings; code that holds a Collider reaches
/// that part with ColliderSettings(). Builders set the settings before the collider is
/// enabled; on a registered collider the setters check the values and tell the world.
class Collider : public Component {
 public:
  struct Settings {
    /// Triggers are skipped by queries unless asked for and take no part in the simulation.
    bool isTrigger = false;
  };
  virtual Settings& ColliderSettings() = 0;
  virtual const Settings& ColliderSettings() const = 0;

  ~Collider() override;

  void OnEnable() override;
  void OnDisable() override;

  bool IsTrigger() const { return ColliderSettings().isTrigger; }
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
  /// The registration is runtime state: a copy registers itself when enabled.
  Collider(const Collider& other) : Component(other) {}
  /// Tells the world that Shape() or Center() changed.
  void NotifyChanged();

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::WorldImpl;
  PhysicsWorld* world_ = nullptr;
  ColliderId id_;
};

class BoxCollider : public ComponentBase<BoxCollider, Collider> {
 public:
  struct Settings : Collider::Settings {
    /// Full edge lengths in local units; each above 0.
    Vec3 size{1.0f};
    Vec3 center{0.0f};
  };
  Settings settings;

  BoxCollider() = default;
  explicit BoxCollider(const Vec3& size, const Vec3& center = Vec3{0.0f}) { settings.size = size, settings.center = center; }
  BoxCollider(const BoxCollider& other) = default;
  Collider::Settings& ColliderSettings() override { return settings; }
  const Collider::Settings& ColliderSettings() const override { return settings; }
  ColliderShape Shape() const override { return BoxShape{settings.size}; }
  Vec3 Center() const override { return settings.center; }
  Vec3 Size() const { return settings.size; }
  /// Full edge lengths in local units; each above 0.
  void SetSize(const Vec3& size);
  void SetCenter(const Vec3& center);
};

class SphereCollider : public ComponentBase<SphereCollider, Collider> {
 public:
  struct Settings : Collider::Settings {
    /// Local radius above 0; scaled by the largest axis of the node's scale.
    float radius = 0.5f;
    Vec3 center{0.0f};
  };
  Settings settings;

  SphereCollider() = default;
  explicit SphereCollider(float radius, const Vec3& center = Vec3{0.0f}) { settings.radius = radius, settings.center = center; }
  SphereCollider(const SphereCollider& other) = default;
  Collider::Settings& ColliderSettings() override { return settings; }
  const Collider::Settings& ColliderSettings() const override { return settings; }
  ColliderShape Shape() const override { return SphereShape{settings.radius}; }
  Vec3 Center() const override { return settings.center; }
  float Radius() const { return settings.radius; }
  /// Local radius above 0; scaled by the largest axis of the node's scale.
  void SetRadius(float radius);
  void SetCenter(const Vec3& center);
};

class CapsuleCollider : public ComponentBase<CapsuleCollider, Collider> {
 public:
  struct Settings : Collider::Settings {
    /// Radius, end-to-end height (caps included) and axis (0 x, 1 y, 2 z).
    CapsuleShape shape;
    Vec3 center{0.0f};
  };
  Settings settings;

  CapsuleCollider() = default;
  CapsuleCollider(float radius, float height, int direction = 1) { settings.shape = {radius, height, direction}; }
  CapsuleCollider(const CapsuleCollider& other) = default;
  Collider::Settings& ColliderSettings() override { return settings; }
  const Collider::Settings& ColliderSettings() const override { return settings; }
  ColliderShape Shape() const override { return settings.shape; }
  Vec3 Center() const override { return settings.center; }
  float Radius() const { return settings.shape.radius; }
  float Height() const { return settings.shape.height; }
  int Direction() const { return settings.shape.direction; }
  void SetRadius(float radius);
  /// End to end, caps included.
  void SetHeight(float height);
  /// 0 x, 1 y, 2 z.
  void SetDirection(int axis);
  void SetCenter(const Vec3& center);
};

/// A triangle mesh collider. The mesh is copied when set; later changes to the source do
/// not reach the collider until it is set again. Without a mesh nothing hits it.
class MeshCollider : public ComponentBase<MeshCollider, Collider> {
 public:
  struct Settings : Collider::Settings {
    /// Set through SetMesh, which checks it.
    std::shared_ptr<const ColliderMesh> mesh;
  };
  Settings settings;

  MeshCollider() = default;
  MeshCollider(const MeshCollider& other) = default;
  Collider::Settings& ColliderSettings() override { return settings; }
  const Collider::Settings& ColliderSettings() const override { return settings; }
  ColliderShape Shape() const override { return MeshShape{settings.mesh}; }
  /// Copies the mesh (checked: indices in range, a multiple of three, uv0 empty or one per
  /// position; std::invalid_argument otherwise) and answers queries with it at once.
  void SetMesh(const ColliderMesh& mesh);
  /// Shares an immutable mesh (checked like SetMesh).
  void SetMesh(std::shared_ptr<const ColliderMesh> mesh);
  void ClearMesh();
  bool HasMesh() const { return settings.mesh != nullptr; }
  const std::shared_ptr<const ColliderMesh>& Mesh() const { return settings.mesh; }
};

}  // namespace engine
