#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "physics_fixtures.h"

using namespace engine;
using physics_test::Grid;
using physics_test::NameOf;
using physics_test::PhysicsScene;

namespace {

void ExpectSameHits(const std::optional<RayHit>& a, const std::optional<RayHit>& b) {
  ASSERT_EQ(a.has_value(), b.has_value());
  if (!a) return;
  // Exactly equal: the same code ran on the same world.
  EXPECT_EQ(a->point, b->point);
  EXPECT_EQ(a->normal, b->normal);
  EXPECT_EQ(a->distance, b->distance);
  EXPECT_EQ(a->colliderId, b->colliderId);
  EXPECT_TRUE(a->collider == b->collider);
  EXPECT_EQ(a->triangleIndex, b->triangleIndex);
  EXPECT_EQ(a->textureCoord, b->textureCoord);
}

// Hills with boxes and spheres on a few layers; rays rain down with random masks.
struct RainScene : PhysicsScene {
  RainScene() {
    Object("terrain", {0, 0, 0}, 6).AddComponent<MeshCollider>().SetMesh(
        Grid(16, 0.5f, [](float x, float z) { return 0.3f * std::sin(x) * std::cos(z); }));
    for (int i = 0; i < 6; ++i) {
      Object("box", {i - 2.5f, 0.5f, 0.5f * i - 1.0f}, 10).AddComponent<BoxCollider>(Vec3{0.6f});
      Object("ball", {2.5f - i, 0.4f, 1.5f - 0.5f * i}, 4).AddComponent<SphereCollider>(0.3f);
    }
  }
  std::vector<RayQuery> Rays(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> xz(-4.5f, 4.5f);
    const LayerMask masks[] = {layers::kDefault, layers::Bit(6), layers::Bit(6) | layers::Bit(10), layers::Bit(4)};
    std::vector<RayQuery> q;
    for (int i = 0; i < n; ++i)
      q.push_back({{{xz(rng), 5.0f, xz(rng)}, {0.05f * (i % 3), -1, 0}}, i % 7 == 0 ? 4.5f : kUnlimited, masks[i % 4]});
    return q;
  }
};

TEST(RayBatches, ResultsEqualTheSameRaysOneByOne) {
  RainScene s;
  for (const int perJob : {1, 7, 1000}) {
    SCOPED_TRACE(perJob);
    const std::vector<RayQuery> rays = s.Rays(600, 11u + static_cast<unsigned>(perJob));
    RayBatch batch = s.world.ScheduleRays(rays, perJob);
    while (!batch.IsDone()) std::this_thread::yield();  // the main thread polls
    ASSERT_EQ(batch.Results().size(), rays.size());
    int hits = 0;
    for (std::size_t i = 0; i < rays.size(); ++i) {
      const auto serial = s.world.CastRay(rays[i].ray, rays[i].maxDistance, rays[i].layerMask, rays[i].triggers);
      ExpectSameHits(batch.Results()[i], serial);
      hits += serial.has_value();
    }
    EXPECT_GT(hits, 300) << "the scene is hit by most rays";
    EXPECT_LT(hits, 600) << "and missed by some";
  }
}

TEST(RayBatches, SeeTheWorldAsItWasWhenScheduled) {
  RainScene s;
  SceneObject& wall = s.Object("wall", {0, 3, 0}, 6);
  wall.AddComponent<BoxCollider>(Vec3{20, 0.2f, 20});
  const std::vector<RayQuery> rays = s.Rays(2000, 5);
  RayBatch batch = s.world.ScheduleRays(rays, 16);
  // Moving a collider while the batch may still run waits at the fence; the batch answers
  // for the wall where it was.
  wall.Transform().SetPosition({0, 100, 0});
  const auto moved = s.world.CastRay({{0, 5, 0}, {0, -1, 0}}, kUnlimited, layers::Bit(6));
  ASSERT_TRUE(moved);
  EXPECT_NE(NameOf(*moved), "wall");
  EXPECT_EQ(s.world.BatchesInFlight(), 0) << "the move waited for the batch";
  ASSERT_TRUE(batch.IsDone());
  for (std::size_t i = 0; i < rays.size(); ++i) {
    const auto& r = batch.Results()[i];
    if (rays[i].layerMask & layers::Bit(6)) {
      ASSERT_TRUE(r);
      EXPECT_EQ(NameOf(*r), "wall");
    }
  }
}

TEST(RayBatches, HandlesOutliveTheWorldAndEmptyBatchesAreDone) {
  RayBatch batch;
  EXPECT_TRUE(batch.IsDone());
  EXPECT_TRUE(batch.Results().empty());
  {
    PhysicsWorld world({.workerThreads = 2});
    world.CreateCollider({.shape = SphereShape{1}, .position = {0, 0, 0}});
    EXPECT_EQ(world.WorkerCount(), 2);
    EXPECT_TRUE(world.ScheduleRays({}).IsDone());
    std::vector<RayQuery> rays(100, RayQuery{.ray = {{0, 5, 0}, {0, -1, 0}}});
    batch = world.ScheduleRays(rays, 3);
  }  // the world waits for its batches before it goes
  ASSERT_TRUE(batch.IsDone());
  ASSERT_EQ(batch.Results().size(), 100u);
  for (const auto& r : batch.Results()) {
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->point.y, 1.0f);
  }
}

// Every kind of change the game makes while a footprint batch may be in flight: a physics step,
// a placed item's collider added, an edited item's collider switched off, an item erased, the
// terrain's mesh set, a layer changed, a chest drop's body added, a direct collider. Each waits
// at the fence: when it returns no batch is in flight, and the batch answered for the world as
// it was when scheduled.
TEST(RayBatches, EveryChangeWaitsForTheBatchesInFlight) {
  struct Change {
    const char* name;
    std::function<void(RainScene&, SceneObject& target)> apply;
  };
  const Change changes[] = {
      {"a step", [](RainScene& s, SceneObject&) { s.world.Step(0.02f); }},
      {"a collider added",
       [](RainScene& s, SceneObject&) { s.Object("placed", {0, 1.5f, 0}, 6).AddComponent<BoxCollider>(Vec3{3.0f}); }},
      {"a collider switched off", [](RainScene&, SceneObject& t) { t.GetComponent<BoxCollider>()->SetEnabled(false); }},
      {"a collider destroyed", [](RainScene& s, SceneObject& t) { s.rt.DestroyImmediate(t); }},
      {"a moved collider synced", [](RainScene& s, SceneObject& t) {
         t.Transform().SetPosition({0, 40, 0});
         s.world.SyncPoses();
       }},
      {"a layer change synced", [](RainScene& s, SceneObject& t) {
         t.SetLayer(10);
         s.world.SyncPoses();
       }},
      {"a mesh set", [](RainScene& s, SceneObject&) {
         s.rt.FindObjectByName("terrain")->GetComponent<MeshCollider>()->SetMesh(
             Grid(8, 1.0f, [](float, float) { return 0.9f; }));
       }},
      {"a body added", [](RainScene& s, SceneObject&) {
         SceneObject& drop = s.Object("drop", {0.5f, 2.0f, 0.5f});
         drop.AddComponent<SphereCollider>(0.4f);
         drop.AddComponent<RigidBody>();
       }},
      {"a direct collider created",
       [](RainScene& s, SceneObject&) { s.world.CreateCollider({.shape = BoxShape{Vec3{5.0f}}, .layer = 6, .position = {0, 1, 0}}); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    RainScene s;
    SceneObject& target = s.Object("target", {0, 1.0f, 0}, 6);
    target.AddComponent<BoxCollider>(Vec3{2.0f, 0.2f, 2.0f});
    const std::vector<RayQuery> rays = s.Rays(3000, 17);
    std::vector<std::optional<RayHit>> before;
    for (const RayQuery& q : rays) before.push_back(s.world.CastRay(q.ray, q.maxDistance, q.layerMask, q.triggers));
    RayBatch batch = s.world.ScheduleRays(rays, 4);
    c.apply(s, target);
    EXPECT_EQ(s.world.BatchesInFlight(), 0) << "the change waited for the batch";
    ASSERT_TRUE(batch.IsDone());
    int changed = 0;
    for (std::size_t i = 0; i < rays.size(); ++i) {
      ExpectSameHits(batch.Results()[i], before[i]);
      const auto now = s.world.CastRay(rays[i].ray, rays[i].maxDistance, rays[i].layerMask, rays[i].triggers);
      changed += now.has_value() != before[i].has_value() || (now && before[i] && now->point != before[i]->point);
    }
    if (std::string(c.name) != "a step") {
      EXPECT_GT(changed, 0) << "the change is one the queries see";
    }
  }
}

// Without worker threads (the browser build without threads) a batch is answered inside
// ScheduleRays: done when it returns, with the answers of the serial queries.
TEST(RayBatches, WithoutWorkersRunWhereScheduled) {
  PhysicsWorld world({.workerThreads = -1});
  EXPECT_EQ(world.WorkerCount(), 0);
  world.CreateCollider({.shape = SphereShape{1}, .position = {0, 0, 0}});
  world.CreateCollider({.shape = BoxShape{{0.5f, 0.5f, 0.5f}}, .position = {3, 0, 0}});
  std::vector<RayQuery> rays;
  for (int i = 0; i < 40; ++i) rays.push_back(RayQuery{.ray = {{-1.0f + 0.12f * i, 5, 0}, {0, -1, 0}}});
  RayBatch batch = world.ScheduleRays(rays, 3);
  ASSERT_TRUE(batch.IsDone()) << "no thread could still be answering it";
  EXPECT_EQ(world.BatchesInFlight(), 0);
  ASSERT_EQ(batch.Results().size(), rays.size());
  int hits = 0;
  for (std::size_t i = 0; i < rays.size(); ++i) {
    ExpectSameHits(batch.Results()[i], world.CastRay(rays[i].ray, rays[i].maxDistance));
    hits += batch.Results()[i].has_value();
  }
  EXPECT_GT(hits, 10);
  EXPECT_LT(hits, 40);
}

}  // namespace
