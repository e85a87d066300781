// The world's registry of colliders, the pose sync, the fence and the batches.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/runtime.h"
#include "internal.h"

namespace engine {


namespace physics_detail {
namespace {

std::string Where(const char* fn, const char* field) { return std::string("PhysicsWorld::") + fn + "(): " + field; }

// Callers run this before they touch a record, so a rejected shape leaves the world as it was. The
// tests read !(x >= 0) rather than x < 0 because NaN fails the first form and would slip through
// the second. Zero sizes pass.
void CheckShape(const ColliderShape& shape, const char* fn) {
  if (const auto* b = std::get_if<BoxShape>(&shape)) {
    if (!(b->size.x >= 0.0f && b->size.y >= 0.0f && b->size.z >= 0.0f))
      throw std::invalid_argument(Where(fn, "box size must not be negative"));
  } else if (const auto* s = std::get_if<SphereShape>(&shape)) {
    if (!(s->radius >= 0.0f)) throw std::invalid_argument(Where(fn, "sphere radius must not be negative"));
  } else if (const auto* c = std::get_if<CapsuleShape>(&shape)) {
    if (!(c->radius >= 0.0f)) throw std::invalid_argument(Where(fn, "capsule radius must not be negative"));
    if (!(c->height >= 0.0f)) throw std::invalid_argument(Where(fn, "capsule height must not be negative"));
    if (c->direction < 0 || c->direction > 2)
      throw std::invalid_argument(Where(fn, "capsule direction must be 0, 1 or 2, not ") + std::to_string(c->direction));
  } else if (const auto* m = std::get_if<MeshShape>(&shape)) {
    // A null mesh is accepted; UpdateQueryData then keeps the collider out of the query tree until
    // a mesh with triangles is set.
    if (m->mesh) CheckMesh(*m->mesh, fn);
  }
}

// LayerBit later turns the layer into a bit of the mask that queries test, so it has to stay
// within 0..31.
void CheckLayer(int layer, const char* fn) {
  if (layer < 0 || layer > 31) throw std::invalid_argument(Where(fn, "layer ") + std::to_string(layer) + " outside 0..31");
}

float MaxAbs(const Vec3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

}  // namespace

void CheckMesh(const ColliderMesh& mesh, const char* where) {
  const std::string fn = std::string(where) + "(): mesh ";
  if (mesh.indices.size() % 3 != 0)
    throw std::invalid_argument(fn + "index count " + std::to_string(mesh.indices.size()) + " is not a multiple of 3");
  // Bullet and the query callbacks look positions up through these indices without a bounds check,
  // so an index past the end has to be caught here.
  for (std::size_t i = 0; i < mesh.indices.size(); ++i)
    if (mesh.indices[i] >= mesh.positions.size())
      throw std::invalid_argument(fn + "index " + std::to_string(i) + " = " + std::to_string(mesh.indices[i]) +
                                  " beyond " + std::to_string(mesh.positions.size()) + " positions");
  // Texture coordinates are optional, but when present they are read with the same indices as the
  // positions, hence the equal sizes.
  if (!mesh.uv0.empty() && mesh.uv0.size() != mesh.positions.size())
    throw std::invalid_argument(fn + "uv0 holds " + std::to_string(mesh.uv0.size()) + " entries for " +
                                std::to_string(mesh.positions.size()) + " positions");
}

std::shared_ptr<MeshData> BuildMeshData(std::shared_ptr<const ColliderMesh> mesh) {
  // Null stands for "no geometry" and is not an error; UpdateQueryData tests for it.
  if (!mesh || mesh->TriangleCount() == 0) return nullptr;
  auto md = std::make_shared<MeshData>();
  // The record keeps a share of the mesh because Bullet holds raw pointers into its index and
  // position arrays. They must stay in place for as long as the BVH exists.
  md->mesh = std::move(mesh);
  const ColliderMesh& m = *md->mesh;
  btIndexedMesh part;
  part.m_numTriangles = m.TriangleCount();
  // Bullet reads the arrays in place and never writes them.
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m.indices.data());
  // Strides are bytes from one element to the next: a triangle is three 4-byte indices, so 12.
  part.m_triangleIndexStride = 3 * sizeof(std::uint32_t);
  part.m_numVertices = static_cast<int>(m.positions.size());
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(m.positions.data());
  part.m_vertexStride = sizeof(Vec3);
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  md->array = std::make_unique<btTriangleIndexVertexArray>();
  // With a single part, the triangle index Bullet reports to the callbacks is directly the
  // triangle's number in the mesh.
  md->array->addIndexedMesh(part, PHY_INTEGER);
  // The array must be filled before this line, since the constructor builds the BVH from it. The
  // first flag asks for quantized node boxes, the second for building the tree now.
  md->bvh = std::make_unique<btBvhTriangleMeshShape>(md->array.get(), true, true);
  // Bounds start from the first indexed vertex and grow over indexed vertices only, so positions
  // that no triangle uses do not widen the box.
  md->localMin = md->localMax = m.positions[m.indices[0]];
  for (std::uint32_t i : m.indices) {
    md->localMin = glm::min(md->localMin, m.positions[i]);
    md->localMax = glm::max(md->localMax, m.positions[i]);
  }
  return md;
}

btTransform ColliderRecord::ShapeFrame() const {
  // The centre is scaled first and rotated second. With centre (1,0,0), scale 2, a quarter turn
  // about z and position (5,0,0), the offset becomes (2,0,0), then (0,2,0), and the origin is
  // (5,2,0).
  const Vec3 origin = position + rotation * (scale * center);
  return btTransform(ToBt(rotation), ToBt(origin));
}

// --- Worker pool --------------------------------------------------------------------

WorkerPool::WorkerPool(int count) {
  // A count of 0 leaves the list empty, which Submit takes as the signal to run tasks inline.
  threads_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
  {
    // The flag is set under the mutex so that a worker between testing its condition and going to
    // sleep cannot miss the wake-up. Workers empty the queue before they leave, so the joins below
    // also wait for queued tasks.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::Submit(std::vector<std::function<void()>> tasks) {
  if (threads_.empty()) {
    for (auto& t : tasks) t();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    for (auto& t : tasks) queue_.push_back(std::move(t));
  }
  // Notified once, after all tasks are queued and the lock is released, so woken workers do not
  // block on it.
  cv_.notify_all();
}

void WorkerPool::Run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The wait ends on stopping_ or a non-empty queue, so an empty queue here means the pool is
      // stopping. Testing the queue rather than the flag is what lets remaining tasks finish.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Run outside the lock; otherwise the workers would take turns instead of working in parallel.
    task();
  }
}

// --- World --------------------------------------------------------------------------

WorldImpl::WorldImpl(const PhysicsWorldDesc& desc) : gravity(desc.gravity) {
  collisionConfig = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher = std::make_unique<btCollisionDispatcher>(collisionConfig.get());
  broadphase = std::make_unique<btDbvtBroadphase>();
  solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  dynamics = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                       collisionConfig.get());
  dynamics->setGravity(ToBt(gravity));
  workerCount = desc.workerThreads;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // A browser build without threads cannot start any: batches run where they are scheduled.
  workerCount = -1;
#endif
  // Negative means no threads, a positive count is used as given, and 0 picks one fewer than the
  // hardware threads but at least 1: 8 gives 7. If hardware_concurrency() does not know and
  // returns 0, the result is 1.
  if (workerCount < 0) workerCount = 0;
  else if (workerCount == 0) workerCount = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
}

WorkerPool& WorldImpl::Pool() {
  if (!pool) pool = std::make_unique<WorkerPool>(workerCount);
  return *pool;
}

WorldImpl::~WorldImpl() {
  // Order matters: first wait until no batch reads the world, then join the workers, since the one
  // that finished the last batch may still be leaving FinishBatch and its mutex. After that
  // nothing else uses the records.
  BeginMutation();
  pool.reset();
  // Bodies and static objects are taken out while both they and the Bullet world still exist,
  // because Bullet refers to them by raw pointer.
  for (auto& b : bodies)
    if (b.inWorld) dynamics->removeRigidBody(b.body.get());
  for (auto& r : records)
    if (r->staticObject) dynamics->removeCollisionObject(r->staticObject.get());
  tree.clear();
}

void WorldImpl::BeginMutation() {
  // The lock is dropped on return, so this proves the world idle only as long as nobody schedules
  // a batch before the caller's change is complete. Calling it from a batch task would wait for
  // that same batch forever.
  std::unique_lock lock(fenceMutex);
  fenceCv.wait(lock, [this] { return inFlight == 0; });
}

void WorldImpl::FinishBatch() {
  std::lock_guard lock(fenceMutex);
  --inFlight;
  // Notified under the lock: the world may be destroyed as soon as inFlight reads 0.
  fenceCv.notify_all();
}

ColliderRecord& WorldImpl::NewRecord() {
  // Freed slots are reused last in, first out. Release has already reset such a record and raised
  // its generation, so marking it alive is enough.
  if (!freeRecords.empty()) {
    ColliderRecord& r = *records[freeRecords.back()];
    freeRecords.pop_back();
    r.alive = true;
    return r;
  }
  // Records live on the heap one by one, so growing the vector does not move them; the tree leaves
  // store their addresses.
  records.push_back(std::make_unique<ColliderRecord>());
  ColliderRecord& r = *records.back();
  r.index = static_cast<std::uint32_t>(records.size() - 1);
  r.alive = true;
  return r;
}

ColliderRecord* WorldImpl::Find(ColliderId id) {
  // An id is good while its slot is alive and the generation matches, so an id kept after Release
  // yields null even when the slot has a new collider.
  if (id.index >= records.size()) return nullptr;
  ColliderRecord& r = *records[id.index];
  return (r.alive && r.generation == id.generation) ? &r : nullptr;
}
const ColliderRecord* WorldImpl::Find(ColliderId id) const {
  // The cast is harmless because the other overload changes nothing.
  return const_cast<WorldImpl*>(this)->Find(id);
}

void WorldImpl::Release(ColliderRecord& r) {
  // Everything that points at this record or its objects has to be detached before the reset below
  // destroys them: first the tree leaf, then Bullet's static object.
  if (r.leaf) {
    tree.remove(r.leaf);
    r.leaf = nullptr;
    --enabledCount;
  }
  if (r.staticObject) dynamics->removeCollisionObject(r.staticObject.get());
  // Must be read before the reset, which clears both fields.
  if (r.body >= 0 || r.staticObject) simDirty = true;
  const std::uint32_t index = r.index;
  // Raising the generation makes old ids stale: after {3, 5} is released, slot 3 is next handed
  // out as {3, 6}. On overflow the value 0 is skipped.
  const std::uint32_t generation = r.generation + 1;
  r = ColliderRecord{};
  r.index = index;
  r.generation = generation == 0 ? 1 : generation;
  freeRecords.push_back(index);
}

void WorldImpl::UpdateQueryData(ColliderRecord& r) {
  const Vec3 s = r.scale;
  r.basis = glm::mat3_cast(r.rotation);
  r.worldCenter = r.position + r.rotation * (s * r.center);
  bool geometry = true;
  Vec3 lo{0.0f}, hi{0.0f};
  if (const auto* b = std::get_if<BoxShape>(&r.shape)) {
    r.kind = Kind::Box;
    // The absolute value keeps the half extents positive under a mirroring scale.
    r.halfExtents = glm::abs(b->size * s) * 0.5f;
    // The world box of a rotated box: each world axis sums the absolute share of the three half
    // extents. Size (2,1,1) turned 45 degrees about z gives 0.707 * 1 + 0.707 * 0.5, about 1.06,
    // along x.
    const Mat3 absBasis(glm::abs(r.basis[0]), glm::abs(r.basis[1]), glm::abs(r.basis[2]));
    const Vec3 ext = absBasis * r.halfExtents;
    lo = r.worldCenter - ext;
    hi = r.worldCenter + ext;
  } else if (const auto* sp = std::get_if<SphereShape>(&r.shape)) {
    r.kind = Kind::Sphere;
    // A sphere stays a sphere under uneven scale by taking the largest axis: radius 0.5 with scale
    // (1,3,2) becomes 1.5.
    r.radius = sp->radius * MaxAbs(s);
    lo = r.worldCenter - Vec3(r.radius);
    hi = r.worldCenter + Vec3(r.radius);
  } else if (const auto* c = std::get_if<CapsuleShape>(&r.shape)) {
    r.kind = Kind::Capsule;
    const int ax = c->direction;
    // The radius follows the larger scale of the two axes across the capsule; for direction 1
    // those are z and x.
    const float radiusScale = std::max(std::fabs(s[(ax + 1) % 3]), std::fabs(s[(ax + 2) % 3]));
    r.radius = c->radius * radiusScale;
    // Height includes the round ends, so the inner segment is shorter. Height 2 and radius 0.5
    // give half = 1 - 0.5 = 0.5. When the height is below the diameter this clamps to 0 and the
    // capsule becomes a sphere.
    const float half = std::max(0.0f, c->height * std::fabs(s[ax]) * 0.5f - r.radius);
    const Vec3 axis = r.basis[ax];
    r.segA = r.worldCenter - axis * half;
    r.segB = r.worldCenter + axis * half;
    lo = glm::min(r.segA, r.segB) - Vec3(r.radius);
    hi = glm::max(r.segA, r.segB) + Vec3(r.radius);
  } else {
    const auto& m = std::get<MeshShape>(r.shape);
    r.kind = Kind::Mesh;
    // The BVH lives in unscaled local space, so moving or scaling the collider reuses it. It is
    // rebuilt when the shape points at a different mesh object; the comparison is by pointer, not
    // by content.
    if (!r.mesh || r.mesh->mesh != m.mesh) r.mesh = BuildMeshData(m.mesh);
    geometry = r.mesh != nullptr;
    if (!geometry) r.worldPositions.clear();
    if (geometry) {
      r.toWorld = glm::translate(Mat4(1.0f), r.position) * glm::mat4_cast(r.rotation) * glm::scale(Mat4(1.0f), s);
      r.toLocal = glm::inverse(r.toWorld);
      // Inverse transpose, so that normals stay perpendicular to their surface under uneven scale.
      r.normalMatrix = glm::transpose(Mat3(r.toLocal));
      const auto& positions = r.mesh->mesh->positions;
      r.worldPositions.resize(positions.size());
      // Recomputed on each pose change, at a cost that grows with the vertex count; sphere casts
      // read these instead of transforming triangles per query.
      for (std::size_t i = 0; i < positions.size(); ++i) r.worldPositions[i] = Vec3(r.toWorld * Vec4(positions[i], 1.0f));
      const Vec3 lc = (r.mesh->localMin + r.mesh->localMax) * 0.5f;
      const Vec3 le = (r.mesh->localMax - r.mesh->localMin) * 0.5f;
      const Mat3 m3(r.toWorld);
      const Mat3 absM(glm::abs(m3[0]), glm::abs(m3[1]), glm::abs(m3[2]));
      const Vec3 wc = Vec3(r.toWorld * Vec4(lc, 1.0f));
      const Vec3 we = absM * le;
      lo = wc - we;
      hi = wc + we;
    }
  }
  r.aabbMin = lo;
  r.aabbMax = hi;
  // The leaf exists exactly while the collider is enabled and has geometry, and enabledCount
  // counts the leaves. Insert and remove must therefore stay paired with the counter.
  const bool inTree = r.enabled && geometry;
  if (inTree) {
    const btDbvtVolume volume = btDbvtVolume::FromMM(ToBt(lo), ToBt(hi));
    if (r.leaf) {
      tree.update(r.leaf, const_cast<btDbvtVolume&>(volume));
    } else {
      r.leaf = tree.insert(volume, &r);
      ++enabledCount;
    }
  } else if (r.leaf) {
    tree.remove(r.leaf);
    r.leaf = nullptr;
    --enabledCount;
  }
}

void WorldImpl::SyncComponent(ColliderRecord& r, Collider& c) {
  const NodeTransform& t = c.Transform();
  const Mat4& m = t.LocalToWorldMatrix();
  const int layer = c.Object().Layer();
  // Leaving before BeginMutation means colliders that did not move never make a query wait for
  // batches in flight.
  if (m == r.nodeMatrix && layer == r.layer) return;
  BeginMutation();
  const Vec3 oldScale = r.scale;
  r.nodeMatrix = m;
  r.layer = layer;
  r.position = Vec3(m[3]);
  r.rotation = t.Rotation();
  r.scale = t.WorldScale();
  UpdateQueryData(r);
  // A changed scale marks the simulation dirty, while a plain move just shifts the static object
  // and refreshes its broadphase box, without which Bullet would go on looking for it at the old
  // place.
  if (r.scale != oldScale && (r.staticObject || r.body >= 0)) {
    simDirty = true;
  } else if (r.staticObject) {
    r.staticObject->setWorldTransform(r.ShapeFrame());
    dynamics->updateSingleAabb(r.staticObject.get());
  }
}

void WorldImpl::Sync() {
  for (auto& rp : records) {
    ColliderRecord& r = *rp;
    // Colliders made through CreateCollider have no owner component; their pose changes through
    // SetColliderPose instead.
    if (!r.alive || !r.owner.Slot()) continue;
    if (Collider* c = r.owner.Get()) SyncComponent(r, *c);
  }
}

}  // namespace physics_detail

using physics_detail::ColliderRecord;
using physics_detail::WorldImpl;

// --- RayBatch -------------------------------------------------------------------

bool RayBatch::IsDone() const { return state_ == nullptr || state_->done.load(std::memory_order_acquire); }

void RayBatch::Wait() const {
  if (state_ == nullptr) return;
  // The last task sets done under this same mutex, so the change cannot fall between the test and
  // the sleep.
  std::unique_lock lock(state_->mutex);
  state_->cv.wait(lock, [this] { return state_->done.load(std::memory_order_acquire); });
}

// An empty batch handle yields a shared empty list. Otherwise the reference points into the batch
// state and lasts as long as some handle keeps that state alive. Seeing done as true also makes
// the workers' result writes visible here.
const std::vector<std::optional<RayHit>>& RayBatch::Results() const {
  static const std::vector<std::optional<RayHit>> kNone;
  if (state_ == nullptr) return kNone;
  if (!IsDone()) throw std::logic_error("RayBatch::Results(): the batch is still running; poll IsDone() or Wait()");
  return state_->results;
}

std::size_t RayBatch::Size() const { return state_ ? state_->queries.size() : 0; }

// --- PhysicsWorld -------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(PhysicsWorldDesc desc) : impl_(std::make_unique<WorldImpl>(desc)) {}

PhysicsWorld::~PhysicsWorld() {
  // Batches must end first, since the workers read these records. The WorldImpl destructor waits
  // again later and then finds nothing in flight.
  impl_->BeginMutation();
  // Components outliving their world (a world removed early) must not call into it.
  for (auto& r : impl_->records)
    if (r->alive)
      if (Collider* c = r->owner.Get()) {
        c->world_ = nullptr;
        c->id_ = {};
      }
  for (auto& b : impl_->bodies)
    if (b.alive)
      if (RigidBody* rb = b.owner.Get()) {
        rb->world_ = nullptr;
        rb->bodyIndex_ = -1;
      }
}

PhysicsWorld& PhysicsWorld::Of(Runtime& runtime) {
  if (auto* w = runtime.FindSystem<PhysicsWorld>()) return *w;
  return runtime.AddSystem(std::make_unique<PhysicsWorld>());
}

void PhysicsWorld::OnPhysicsWorldStep(Runtime&, float fixedDeltaSeconds) { Step(fixedDeltaSeconds); }

void PhysicsWorld::SyncPoses() { impl_->Sync(); }

Vec3 PhysicsWorld::Gravity() const { return impl_->gravity; }
void PhysicsWorld::SetGravity(const Vec3& gravity) {
  impl_->BeginMutation();
  impl_->gravity = gravity;
  impl_->dynamics->setGravity(physics_detail::ToBt(gravity));
  impl_->simDirty = true;  // bodies that use gravity take the new vector
}
int PhysicsWorld::WorkerCount() const { return impl_->workerCount; }
int PhysicsWorld::ColliderCount() const { return impl_->enabledCount; }

ColliderId PhysicsWorld::CreateCollider(const ColliderDesc& desc) {
  physics_detail::CheckShape(desc.shape, "CreateCollider");
  physics_detail::CheckLayer(desc.layer, "CreateCollider");
  impl_->BeginMutation();
  ColliderRecord& r = impl_->NewRecord();
  r.shape = desc.shape;
  r.center = desc.center;
  r.layer = desc.layer;
  r.trigger = desc.isTrigger;
  r.enabled = desc.enabled;
  r.position = desc.position;
  // Normalised because the queries use the transposed basis as its inverse, which holds for a pure
  // rotation only.
  r.rotation = glm::normalize(desc.rotation);
  r.scale = desc.scale;
  impl_->UpdateQueryData(r);
  impl_->simDirty = true;
  return r.Id();
}

void PhysicsWorld::DestroyCollider(ColliderId id) {
  ColliderRecord* r = impl_->Find(id);
  // Stale ids are ignored, and so are colliders owned by a component, which leave through
  // UnregisterCollider.
  if (r == nullptr || r->owner.Slot()) return;
  impl_->BeginMutation();
  impl_->Release(*r);
}

bool PhysicsWorld::IsValid(ColliderId id) const { return impl_->Find(id) != nullptr; }

namespace {
// Gate for the setters: it throws on a stale id and on component colliders, whose values Sync or
// ColliderChanged would overwrite. The setters call it before BeginMutation, so a bad call neither
// waits nor changes anything.
ColliderRecord& Direct(WorldImpl& w, ColliderId id, const char* fn) {
  ColliderRecord* r = w.Find(id);
  if (r == nullptr) throw std::invalid_argument(std::string("PhysicsWorld::") + fn + "(): stale or unknown collider id");
  if (r->owner.Slot())
    throw std::invalid_argument(std::string("PhysicsWorld::") + fn + "(): the collider is a component; change it there");
  return *r;
}
}  // namespace

void PhysicsWorld::SetColliderPose(ColliderId id, const Vec3& position, const Quat& rotation, const Vec3& scale) {
  ColliderRecord& r = Direct(*impl_, id, "SetColliderPose");
  impl_->BeginMutation();
  const bool scaled = scale != r.scale;
  r.position = position;
  r.rotation = glm::normalize(rotation);
  r.scale = scale;
  impl_->UpdateQueryData(r);
  if (scaled) {
    impl_->simDirty = true;
  } else if (r.staticObject) {
    r.staticObject->setWorldTransform(r.ShapeFrame());
    impl_->dynamics->updateSingleAabb(r.staticObject.get());
  }
}

void PhysicsWorld::SetColliderShape(ColliderId id, const ColliderShape& shape, const Vec3& center) {
  physics_detail::CheckShape(shape, "SetColliderShape");
  ColliderRecord& r = Direct(*impl_, id, "SetColliderShape");
  impl_->BeginMutation();
  r.shape = shape;
  r.center = center;
  impl_->UpdateQueryData(r);
  impl_->simDirty = true;
}

void PhysicsWorld::SetColliderLayer(ColliderId id, int layer) {
  physics_detail::CheckLayer(layer, "SetColliderLayer");
  ColliderRecord& r = Direct(*impl_, id, "SetColliderLayer");
  impl_->BeginMutation();
  r.layer = layer;
  // No UpdateQueryData here: the tree boxes do not depend on the layer, and queries read it from
  // the record at each visit.
  impl_->simDirty = true;
}

void PhysicsWorld::SetColliderEnabled(ColliderId id, bool enabled) {
  ColliderRecord& r = Direct(*impl_, id, "SetColliderEnabled");
  if (r.enabled == enabled) return;
  impl_->BeginMutation();
  r.enabled = enabled;
  // Inserts or removes the tree leaf to match the new flag.
  impl_->UpdateQueryData(r);
  impl_->simDirty = true;
}

void PhysicsWorld::SetColliderTrigger(ColliderId id, bool isTrigger) {
  ColliderRecord& r = Direct(*impl_, id, "SetColliderTrigger");
  if (r.trigger == isTrigger) return;
  impl_->BeginMutation();
  r.trigger = isTrigger;
  impl_->simDirty = true;
}

std::optional<RayHit> PhysicsWorld::CastRay(const Ray& ray, float maxDistance, LayerMask layerMask,
                                            QueryTriggers triggers) {
  impl_->Sync();
  return impl_->QueryRay(RayQuery{ray, maxDistance, layerMask, triggers});
}

std::vector<RayHit> PhysicsWorld::CastRayAll(const Ray& ray, float maxDistance, LayerMask layerMask,
                                             QueryTriggers triggers) {
  impl_->Sync();
  return impl_->QueryRayAll(RayQuery{ray, maxDistance, layerMask, triggers});
}

std::optional<RayHit> PhysicsWorld::CastSphere(const Ray& ray, float radius, float maxDistance, LayerMask layerMask,
                                               QueryTriggers triggers) {
  // NaN is rejected too. A radius of 0 is allowed and gives the same result as a ray cast.
  if (!(radius >= 0.0f)) throw std::invalid_argument("PhysicsWorld::CastSphere(): radius must not be negative");
  impl_->Sync();
  return impl_->QuerySphere(RayQuery{ray, maxDistance, layerMask, triggers}, radius);
}

RayBatch PhysicsWorld::ScheduleRays(std::vector<RayQuery> queries, int minQueriesPerJob) {
  // Poses are taken once, here. If a component has moved, this first waits for earlier batches.
  impl_->Sync();
  auto state = std::make_shared<physics_detail::BatchState>();
  state->queries = std::move(queries);
  state->results.resize(state->queries.size());
  const int count = static_cast<int>(state->queries.size());
  if (count == 0) {
    state->done.store(true, std::memory_order_release);
    return RayBatch(std::move(state));
  }
  const int per = std::max(1, minQueriesPerJob);
  // Rounds up: 10 queries at 4 per job make (10 + 3) / 4 = 3 jobs, covering 0..3, 4..7 and 8..9.
  const int items = (count + per - 1) / per;
  state->remaining.store(items, std::memory_order_relaxed);
  {
    std::lock_guard lock(impl_->fenceMutex);
    // Counted before the tasks are submitted, since with no workers Submit runs them, FinishBatch
    // included, before it returns. The lock must be released by then as well.
    ++impl_->inFlight;
  }
  std::vector<std::function<void()>> tasks;
  tasks.reserve(static_cast<std::size_t>(items));
  WorldImpl* world = impl_.get();
  for (int begin = 0; begin < count; begin += per) {
    const int end = std::min(count, begin + per);
    // The state is shared, so dropping the RayBatch early does no harm. The world is a raw
    // pointer, which holds because its destructor waits for inFlight to reach 0.
    tasks.emplace_back([world, state, begin, end] {
      // Jobs cover separate index ranges of a vector that is already sized, so they write results
      // without a lock.
      for (int i = begin; i < end; ++i) state->results[static_cast<std::size_t>(i)] = world->QueryRay(state->queries[static_cast<std::size_t>(i)]);
      // fetch_sub returns the old value, so exactly one job sees 1: the last. Its acquire side
      // makes the other jobs' results visible before done is published.
      if (state->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        {
          std::lock_guard lock(state->mutex);
          state->done.store(true, std::memory_order_release);
        }
        state->cv.notify_all();
        // Must come last, because the world may be gone as soon as the count drops.
        world->FinishBatch();
      }
    });
  }
  impl_->Pool().Submit(std::move(tasks));
  return RayBatch(std::move(state));
}

void PhysicsWorld::WaitForBatches() { impl_->BeginMutation(); }

int PhysicsWorld::BatchesInFlight() const {
  std::lock_guard lock(impl_->fenceMutex);
  return impl_->inFlight;
}

// --- Component registration ---------------------------------------------------------

void PhysicsWorld::RegisterCollider(Collider& c) {
  if (c.world_ == this) return;
  physics_detail::CheckShape(c.Shape(), "RegisterCollider");
  impl_->BeginMutation();
  ColliderRecord& r = impl_->NewRecord();
  r.owner = c.HandleAs<Collider>();
  r.shape = c.Shape();
  r.center = c.Center();
  r.trigger = c.IsTrigger();
  r.enabled = true;
  const NodeTransform& t = c.Transform();
  // Stored so that the next Sync finds an unchanged matrix and skips this collider until its node
  // moves.
  r.nodeMatrix = t.LocalToWorldMatrix();
  r.layer = c.Object().Layer();
  r.position = Vec3(r.nodeMatrix[3]);
  r.rotation = t.Rotation();
  r.scale = t.WorldScale();
  impl_->UpdateQueryData(r);
  impl_->simDirty = true;
  c.world_ = this;
  c.id_ = r.Id();
}

void PhysicsWorld::UnregisterCollider(Collider& c) {
  if (c.world_ != this) return;
  if (ColliderRecord* r = impl_->Find(c.id_)) {
    impl_->BeginMutation();
    impl_->Release(*r);
  }
  c.world_ = nullptr;
  c.id_ = {};
}

void PhysicsWorld::ColliderChanged(Collider& c) {
  // Pose and layer are not read here; SyncComponent picks those up before the next query.
  ColliderRecord* r = c.world_ == this ? impl_->Find(c.id_) : nullptr;
  if (r == nullptr) return;
  physics_detail::CheckShape(c.Shape(), "ColliderChanged");
  impl_->BeginMutation();
  r->shape = c.Shape();
  r->center = c.Center();
  r->trigger = c.IsTrigger();
  impl_->UpdateQueryData(*r);
  impl_->simDirty = true;
}

}  // namespace engine
