#pragma once
// The world's private state. The only place besides the .cpp files that sees Bullet.
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"

namespace engine::physics_detail {

inline btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

/// A mesh as the queries and the simulation use it: the copied data and its Bullet BVH
/// (built once, read-only afterwards, so worker threads may traverse it).
struct MeshData {
  std::shared_ptr<const ColliderMesh> mesh;
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> bvh;
  Vec3 localMin{0.0f}, localMax{0.0f};
};

enum class Kind { Box, Sphere, Capsule, Mesh };

struct ColliderRecord {
  std::uint32_t index = 0;
  std::uint32_t generation = 1;
  bool alive = false;
  Ref<Collider> owner;

  // Configuration.
  ColliderShape shape;
  Vec3 center{0.0f};
  int layer = 0;
  bool trigger = false;
  bool enabled = true;

  // Pose (the node's world pose for components).
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
  Mat4 nodeMatrix{0.0f};  // last node matrix read by the sync

  // What the queries read, in world space.
  Kind kind = Kind::Box;
  Vec3 worldCenter{0.0f};
  Mat3 basis{1.0f};
  Vec3 halfExtents{0.5f};
  float radius = 0.5f;
  Vec3 segA{0.0f}, segB{0.0f};
  Mat4 toWorld{1.0f}, toLocal{1.0f};
  Mat3 normalMatrix{1.0f};
  std::shared_ptr<MeshData> mesh;
  /// The mesh positions in world space, for sphere casts.
  std::vector<Vec3> worldPositions;
  Vec3 aabbMin{0.0f}, aabbMax{0.0f};
  btDbvtNode* leaf = nullptr;

  // Simulation.
  std::unique_ptr<btCollisionShape> simShape;
  std::unique_ptr<btCollisionObject> staticObject;
  int body = -1;
  btTransform childTransform = btTransform::getIdentity();

  ColliderId Id() const { return {index, generation}; }
  LayerMask LayerBit() const { return layers::Bit(layer); }
  /// The collider's own frame: node pose moved by the scaled centre offset.
  btTransform ShapeFrame() const;
};

struct BodyRecord {
  bool alive = false;
  Ref<RigidBody> owner;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btEmptyShape> empty;
  Vec3 lastPosition{0.0f};
  Quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool inWorld = false;
};

struct BatchState {
  std::vector<RayQuery> queries;
  std::vector<std::optional<RayHit>> results;
  std::atomic<int> remaining{0};
  std::atomic<bool> done{false};
  mutable std::mutex mutex;
  mutable std::condition_variable cv;
};

/// A fixed set of worker threads taking tasks from one queue; with none, Submit runs the
/// tasks itself before it returns.
class WorkerPool {
 public:
  explicit WorkerPool(int count);
  ~WorkerPool();
  void Submit(std::vector<std::function<void()>> tasks);
  int Count() const { return static_cast<int>(threads_.size()); }

 private:
  void Run();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

struct WorldImpl {
  explicit WorldImpl(const PhysicsWorldDesc& desc);
  ~WorldImpl();

  // Fence.
  /// Waits for batches in flight; call before any change to what queries read.
  void BeginMutation();
  void FinishBatch();
  std::mutex fenceMutex;
  std::condition_variable fenceCv;
  int inFlight = 0;

  // Colliders.
  ColliderRecord& NewRecord();
  ColliderRecord* Find(ColliderId id);
  const ColliderRecord* Find(ColliderId id) const;
  void Release(ColliderRecord& r);
  /// Recomputes the query data and the tree leaf from configuration and pose.
  void UpdateQueryData(ColliderRecord& r);
  void Sync();
  void SyncComponent(ColliderRecord& r, Collider& c);

  // Queries (read-only; worker threads call them).
  std::optional<RayHit> QueryRay(const RayQuery& q) const;
  std::vector<RayHit> QueryRayAll(const RayQuery& q) const;
  std::optional<RayHit> QuerySphere(const RayQuery& q, float radius) const;

  // Simulation.
  void EnsureSimulation();
  void RebuildSimulation();
  void ApplyBodySettings(BodyRecord& b, RigidBody& rb);
  int FindBodyFor(const Collider& c) const;
  void Step(float dt);
  BodyRecord* BodyOf(const RigidBody& rb);

  std::vector<std::unique_ptr<ColliderRecord>> records;
  std::vector<std::uint32_t> freeRecords;
  btDbvt tree;
  int enabledCount = 0;

  std::vector<BodyRecord> bodies;
  std::vector<int> freeBodies;
  bool simDirty = true;

  Vec3 gravity;
  std::unique_ptr<btDefaultCollisionConfiguration> collisionConfig;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> dynamics;

  /// The workers start with the first batch, so worlds that never batch own no threads.
  WorkerPool& Pool();
  int workerCount = 1;
  std::unique_ptr<WorkerPool> pool;
};

/// Builds the BVH of a checked mesh; null for a mesh without triangles.
std::shared_ptr<MeshData> BuildMeshData(std::shared_ptr<const ColliderMesh> mesh);
/// Throws std::invalid_argument naming `where` when the mesh is malformed.
void CheckMesh(const ColliderMesh& mesh, const char* where);

}  // namespace engine::physics_detail
