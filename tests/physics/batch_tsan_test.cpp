// Built with ThreadSanitizer: batches run on the workers while the main thread queries,
// moves colliders and steps bodies, all through the world's fence.
#include <gtest/gtest.h>

#include "physics_fixtures.h"

using namespace engine;
using physics_test::Grid;
using physics_test::PhysicsScene;

namespace {

TEST(RayBatchesTsan, MainThreadWorksWhileBatchesRun) {
  PhysicsScene s;
  s.Object("terrain", {0, 0, 0}, 6).AddComponent<MeshCollider>().SetMesh(
      Grid(32, 0.25f, [](float x, float z) { return 0.2f * std::sin(2 * x + z); }));
  SceneObject& mover = s.Object("mover", {0, 1, 0}, 6);
  mover.AddComponent<BoxCollider>(Vec3{0.5f});
  SceneObject& faller = s.Object("faller", {1, 3, 1});
  faller.AddComponent<SphereCollider>(0.2f);
  faller.AddComponent<RigidBody>();

  std::vector<RayQuery> rays;
  for (int i = 0; i < 512; ++i)
    rays.push_back({{{-3.5f + (i % 32) * 0.22f, 4.0f, -3.5f + (i / 32) * 0.44f}, {0, -1, 0}}, kUnlimited, layers::Bit(6)});

  for (int round = 0; round < 20; ++round) {
    RayBatch batch = s.world.ScheduleRays(rays, 8);
    // The main thread queries the same world while the workers read it.
    std::vector<std::optional<RayHit>> serial;
    for (const RayQuery& q : rays) serial.push_back(s.world.CastRay(q.ray, q.maxDistance, q.layerMask));
    if (!batch.IsDone()) batch.Wait();
    ASSERT_EQ(batch.Results().size(), rays.size());
    for (std::size_t i = 0; i < rays.size(); ++i) {
      ASSERT_EQ(batch.Results()[i].has_value(), serial[i].has_value());
      if (serial[i]) {
        EXPECT_EQ(batch.Results()[i]->point, serial[i]->point);
      }
    }
    // Mutations with the next batch in flight: they wait at the fence.
    RayBatch next = s.world.ScheduleRays(rays, 4);
    mover.Transform().SetPosition({0.1f * round - 1.0f, 1, 0});
    s.fixture.StepFrames(1);
    next.Wait();
    EXPECT_TRUE(next.IsDone());
  }
  EXPECT_LT(faller.Transform().Position().y, 3.0f) << "the body stepped meanwhile";
}

}  // namespace
