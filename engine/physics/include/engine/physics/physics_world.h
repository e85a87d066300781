#pragma once
// The physics world: colliders, ray and sphere queries, batched ray queries on worker
// threads and rigid bodies, on Bullet. Main thread only, except what RayBatch says.
//
// Fence: while a batch is in flight the world does not change. Every call that would
// change it (creating, changing or removing a collider, a pose that moved, a body, a step)
// first waits for the batches in flight to finish; a sync that finds nothing changed
// does not wait. See docs/physics.md.
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/system.h"
#include "engine/math/types.h"
#include "engine/physics/query.h"
#include "engine/physics/shapes.h"

namespace engine {

class Runtime;
class Collider;
class RigidBody;

namespace physics_detail {
struct WorldImpl;
struct BatchState;
}  // namespace physics_detail

struct PhysicsWorldDesc {
  /// Gravity in units per second squared.
  Vec3 gravity{0.0f, -9.81f, 0.0f};
  /// Threads that run batched queries; 0: one less than the hardware threads, at least 1;
  /// below 0: none, a batch runs inside ScheduleRays (always so in a browser build without
  /// threads), and is done when it returns.
  int workerThreads = 0;
};

/// A collider made directly on the world (not a component); it stays where it is put.
struct ColliderDesc {
  ColliderShape shape = BoxShape{};
  /// Offset of a box, sphere or capsule in the local space (scaled with it).
  Vec3 center{0.0f};
  /// 0..31.
  int layer = 0;
  bool isTrigger = false;
  bool enabled = true;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
};

/// A handle to a batch of ray queries. Poll IsDone() (never blocks); Results() only once done.
class RayBatch {
 public:
  RayBatch() = default;
  /// True when every query ran (also for an empty handle).
  bool IsDone() const;
  /// Blocks until the batch is done.
  void Wait() const;
  /// One entry per query, in query order; throws std::logic_error while not done.
  const std::vector<std::optional<RayHit>>& Results() const;
  std::size_t Size() const;
  bool Empty() const { return state_ == nullptr; }

 private:
  friend class PhysicsWorld;
  explicit RayBatch(std::shared_ptr<physics_detail::BatchState> state) : state_(std::move(state)) {}
  std::shared_ptr<physics_detail::BatchState> state_;
};

class PhysicsWorld : public FrameSystem {
 public:
  explicit PhysicsWorld(PhysicsWorldDesc desc = {});
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The runtime's world, added as a frame system on first use.
  static PhysicsWorld& Of(Runtime& runtime);

  void OnPhysicsWorldStep(Runtime& runtime, float fixedDeltaSeconds) override;

  /// Syncs poses, advances the bodies by dt seconds, then moves their nodes.
  void Step(float dt);
  /// Reads the node transforms (pose, scale) and layers of the collider components and
  /// bodies; every query and step does this first.
  void SyncPoses();

  Vec3 Gravity() const;
  void SetGravity(const Vec3& gravity);
  int WorkerCount() const;

  // Colliders made directly. Descriptors are checked: std::invalid_argument names the field.
  ColliderId CreateCollider(const ColliderDesc& desc);
  void DestroyCollider(ColliderId id);
  bool IsValid(ColliderId id) const;
  void SetColliderPose(ColliderId id, const Vec3& position, const Quat& rotation, const Vec3& scale = Vec3{1.0f});
  void SetColliderShape(ColliderId id, const ColliderShape& shape, const Vec3& center = Vec3{0.0f});
  void SetColliderLayer(ColliderId id, int layer);
  void SetColliderEnabled(ColliderId id, bool enabled);
  void SetColliderTrigger(ColliderId id, bool isTrigger);
  /// Number of enabled colliders that queries can see (triggers included).
  int ColliderCount() const;

  /// The closest hit within maxDistance on the layers of layerMask.
  std::optional<RayHit> CastRay(const Ray& ray, float maxDistance = kUnlimited, LayerMask layerMask = layers::kDefault,
                                QueryTriggers triggers = QueryTriggers::Ignore);
  /// Every collider hit (its nearest hit), nearest first.
  std::vector<RayHit> CastRayAll(const Ray& ray, float maxDistance = kUnlimited, LayerMask layerMask = layers::kDefault,
                                 QueryTriggers triggers = QueryTriggers::Ignore);
  /// Sweeps a sphere of radius along the ray; colliders it overlaps at the start are skipped.
  std::optional<RayHit> CastSphere(const Ray& ray, float radius, float maxDistance = kUnlimited,
                                   LayerMask layerMask = layers::kDefault,
                                   QueryTriggers triggers = QueryTriggers::Ignore);
  /// Syncs poses, then runs the queries on the worker threads, at least minQueriesPerJob per
  /// work item. The results equal CastRay of each query at the time of this call.
  RayBatch ScheduleRays(std::vector<RayQuery> queries, int minQueriesPerJob = 1);
  /// Blocks until no batch is in flight.
  void WaitForBatches();
  /// Batches scheduled and not finished.
  int BatchesInFlight() const;

  // Used by the components.
  void RegisterCollider(Collider& collider);
  void UnregisterCollider(Collider& collider);
  /// The component's shape or trigger flag changed.
  void ColliderChanged(Collider& collider);
  void RegisterBody(RigidBody& body);
  void UnregisterBody(RigidBody& body);
  /// The body's mass, kinematic or gravity flag changed.
  void BodyChanged(RigidBody& body);

  physics_detail::WorldImpl& Impl() { return *impl_; }

 private:
  std::unique_ptr<physics_detail::WorldImpl> impl_;
};

}  // namespace engine
