/*
 * Checks ray and sphere casts against a physics world. The first test runs a table of shape cases,
 * each in a scene of its own, and compares the hit record field by field with the expected values.
 * Later tests cover the distance limit, layer masks with triggers, and colliders that are
 * switched, reshaped or moved. They query straight after a change, without stepping the runtime,
 * so a world that refreshed its colliders only in a frame step would fail them. The last test
 * works on a bare PhysicsWorld with collider ids instead of components.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "physics_fixtures.h"

using namespace engine;
using physics_test::Quad;
using physics_test::NameOf;
using physics_test::PhysicsScene;

namespace {

void ExpectNear(const Vec3& a, const Vec3& b, float tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

// One collider of each kind, with a pose that exercises rotation, scale and centre offsets.
struct ShapeCase {
  const char* name;
  std::function<void(SceneObject&)> build;
  Vec3 origin, direction;
  float radius;  // 0: ray cast
  bool hit;
  Vec3 point, normal;
  // For a sphere cast this is the travel of the centre: from y = 5 with radius 0.25 down to a face
  // at 0.5 it is 5 - 0.25 - 0.5 = 4.25.
  float distance;
  int triangle;
  Vec2 uv;
};

const Quat kYaw90 = glm::angleAxis(glm::radians(90.0f), Vec3{0, 1, 0});

std::vector<ShapeCase> Cases() {
  auto box = [](Vec3 size, Vec3 center = Vec3{0.0f}) {
    // Captures by copy because size and center are parameters of the outer lambda and are gone by
    // the time the test calls the builder.
    return [=](SceneObject& o) { o.AddComponent<BoxCollider>(size, center); };
  };
  auto turnedBox = [](SceneObject& o) {
    o.Transform().SetRotation(kYaw90);
    o.Transform().SetLocalScale({2, 1, 1});  // local x (2 units) now runs along world z
    o.AddComponent<BoxCollider>();
  };
  auto sphere = [](SceneObject& o) {
    o.Transform().SetLocalScale({2, 1, 0.5f});  // the radius follows the largest axis
    // Radius 0.5 times the largest scale 2 gives a world sphere of radius 1, so the ray at x = 0.6
    // meets it at y = sqrt(1 - 0.36) = 0.8.
    o.AddComponent<SphereCollider>(0.5f);
  };
  // Height 3 includes both caps: with radius 0.5 the straight part runs from -1 to 1 and the tips
  // lie at 1.5. The ray down at x = 0.8 onto the capsule along x therefore still meets the
  // straight side, at y = 0.5.
  auto capsule = [](int dir) { return [=](SceneObject& o) { o.AddComponent<CapsuleCollider>(0.5f, 3.0f, dir); }; };
  auto quad = [](SceneObject& o) {
    o.Transform().SetPosition({0, 1, 0});
    // Stretches the quad to [-2, 2] in x and z. World (1, -0.5) is then local (0.5, -0.25), which
    // gives uv (0.75, 0.375) in triangle 1.
    o.Transform().SetLocalScale({2, 1, 2});
    o.AddComponent<MeshCollider>().SetMesh(Quad());
  };
  // The sphere's centre passes 0.1 outside the edge with radius 0.25, so at contact it is
  // sqrt(0.0625 - 0.01) = 0.229 above the edge, and the normal points from the edge to the centre.
  // The box edge at x = 1 and the quad edge at x = 2 share this offset.
  const float edgeRise = std::sqrt(0.25f * 0.25f - 0.1f * 0.1f);  // centre height over an edge 0.1 aside
  const Vec3 edgeNormal = glm::normalize(Vec3{0.1f, edgeRise, 0});
  const Vec3 down{0, -1, 0};
  // A ray that starts inside a box reports nothing, and a sphere of radius 0.25 passing 0.3 beside
  // the box does not touch it. A mesh is hit from both sides, with the normal turned against the
  // ray.
  return {
      {"box top", box({2, 1, 2}), {0.3f, 5, 0.2f}, down, 0, true, {0.3f, 0.5f, 0.2f}, {0, 1, 0}, 4.5f, -1, {0, 0}},
      {"box centre offset", box({1, 1, 1}, {0, 1, 0}), {0, 5, 0}, down, 0, true, {0, 1.5f, 0}, {0, 1, 0}, 3.5f, -1, {0, 0}},
      {"turned scaled box side", turnedBox, {-5, 0, 0.8f}, {1, 0, 0}, 0, true, {-0.5f, 0, 0.8f}, {-1, 0, 0}, 4.5f, -1, {0, 0}},
      {"turned scaled box passes beside", turnedBox, {-5, 0, 1.2f}, {1, 0, 0}, 0, false, {}, {}, 0, -1, {0, 0}},
      {"ray from inside a box", box({2, 2, 2}), {0, 0, 0}, down, 0, false, {}, {}, 0, -1, {0, 0}},
      {"sphere scaled", sphere, {0, 0, -5}, {0, 0, 1}, 0, true, {0, 0, -1}, {0, 0, -1}, 4.0f, -1, {0, 0}},
      {"sphere off axis", sphere, {0.6f, 5, 0}, down, 0, true, {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, 4.2f, -1, {0, 0}},
      {"capsule side", capsule(1), {5, 0.5f, 0}, {-1, 0, 0}, 0, true, {0.5f, 0.5f, 0}, {1, 0, 0}, 4.5f, -1, {0, 0}},
      {"capsule cap", capsule(1), {0, 5, 0}, down, 0, true, {0, 1.5f, 0}, {0, 1, 0}, 3.5f, -1, {0, 0}},
      {"capsule along x", capsule(0), {0.8f, 5, 0}, down, 0, true, {0.8f, 0.5f, 0}, {0, 1, 0}, 4.5f, -1, {0, 0}},
      {"mesh from above", quad, {1, 5, -0.5f}, down, 0, true, {1, 1, -0.5f}, {0, 1, 0}, 4.0f, 1, {0.75f, 0.375f}},
      {"mesh from below", quad, {0, -5, 0.5f}, {0, 1, 0}, 0, true, {0, 1, 0.5f}, {0, -1, 0}, 6.0f, 0, {0.5f, 0.625f}},
      {"mesh missed", quad, {2.1f, 5, 0}, down, 0, false, {}, {}, 0, -1, {0, 0}},
      {"sphere cast box face", box({2, 1, 2}), {0.3f, 5, 0.2f}, down, 0.25f, true, {0.3f, 0.5f, 0.2f}, {0, 1, 0}, 4.25f, -1, {0, 0}},
      {"sphere cast box edge", box({2, 1, 2}), {1.1f, 5, 0}, down, 0.25f, true, {1, 0.5f, 0}, edgeNormal, 4.5f - edgeRise, -1, {0, 0}},
      {"sphere cast sphere", sphere, {0, 5, 0}, down, 0.25f, true, {0, 1, 0}, {0, 1, 0}, 3.75f, -1, {0, 0}},
      {"sphere cast capsule", capsule(1), {5, 0, 0}, {-1, 0, 0}, 0.25f, true, {0.5f, 0, 0}, {1, 0, 0}, 4.25f, -1, {0, 0}},
      {"sphere cast mesh face", quad, {1, 5, -0.5f}, down, 0.25f, true, {1, 1, -0.5f}, {0, 1, 0}, 3.75f, 1, {0.75f, 0.375f}},
      {"sphere cast mesh edge", quad, {2.1f, 5, -0.5f}, down, 0.25f, true, {2, 1, -0.5f}, edgeNormal, 4.0f - edgeRise, 1, {1.0f, 0.375f}},
      {"sphere cast passes beside", box({2, 1, 2}), {1.3f, 5, 0}, down, 0.25f, false, {}, {}, 0, -1, {0, 0}},
  };
}

TEST(PhysicsQueries, HitsOnEveryColliderKind) {
  for (const ShapeCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    PhysicsScene s;
    c.build(s.Object("shape"));
    const Ray ray{c.origin, c.direction};
    const std::optional<RayHit> hit =
        c.radius > 0 ? s.world.CastSphere(ray, c.radius) : s.world.CastRay(ray);
    ASSERT_EQ(hit.has_value(), c.hit);
    if (!hit) continue;
    ExpectNear(hit->point, c.point, 1e-4f, "point");
    ExpectNear(hit->normal, c.normal, 1e-4f, "normal");
    EXPECT_NEAR(hit->distance, c.distance, 1e-4f);
    EXPECT_EQ(hit->triangleIndex, c.triangle);
    EXPECT_NEAR(hit->textureCoord.x, c.uv.x, 1e-4f);
    EXPECT_NEAR(hit->textureCoord.y, c.uv.y, 1e-4f);
    EXPECT_EQ(NameOf(*hit), "shape");
    const Collider* collider = hit->collider.Get();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(hit->colliderId, collider->Id());
  }
}

TEST(PhysicsQueries, MaxDistanceBoundsTheHit) {
  PhysicsScene s;
  s.Object("box").AddComponent<BoxCollider>(Vec3{2, 1, 2});
  const Ray down{{0, 5, 0}, {0, -1, 0}};
  // The box top is at 0.5, so the ray from y = 5 travels 4.5; the limits sit 0.01 on either side.
  EXPECT_FALSE(s.world.CastRay(down, 4.49f));
  EXPECT_TRUE(s.world.CastRay(down, 4.51f));
  // A sphere of radius 0.5 stops with its centre at y = 1, after 4 units: the limit bounds the
  // centre's travel.
  EXPECT_FALSE(s.world.CastSphere(down, 0.5f, 3.99f));
  EXPECT_TRUE(s.world.CastSphere(down, 0.5f, 4.01f));
  EXPECT_FALSE(s.world.CastRay({{0, 5, 0}, {0, 0, 0}})) << "a ray without direction hits nothing";
}

// Boxes at heights 1 (layer 0), 2 (layer 4), 3 (layer 6), 4 (layer 2, skipped by default
// masks) and a trigger at 5 (layer 6); a ray from above meets them top first.
TEST(PhysicsQueries, LayerMasksAndTriggers) {
  PhysicsScene s;
  struct Box {
    const char* name;
    float y;
    int layer;
    bool trigger;
  };
  for (const Box& b : {Box{"l0", 1, 0, false}, Box{"l4", 2, 4, false}, Box{"l6", 3, 6, false},
                       Box{"ignored", 4, layers::kIgnoreQueries, false}, Box{"trigger", 5, 6, true}}) {
    auto& c = s.Object(b.name, {0, b.y, 0}, b.layer).AddComponent<BoxCollider>(Vec3{1, 0.5f, 1});
    c.SetTrigger(b.trigger);
  }
  struct Case {
    LayerMask mask;
    QueryTriggers triggers;
    const char* first;  // nullptr: no hit
    std::vector<std::string> all;
  };
  // The ignored box is the highest solid one, so it comes first under kAll but is missing under
  // kDefault. No box is in layer 7 and mask 0 selects no layer, so both give no hit even with
  // triggers on.
  const Case cases[] = {
      {layers::kDefault, QueryTriggers::Ignore, "l6", {"l6", "l4", "l0"}},
      {layers::kDefault, QueryTriggers::Collide, "trigger", {"trigger", "l6", "l4", "l0"}},
      {layers::kAll, QueryTriggers::Ignore, "ignored", {"ignored", "l6", "l4", "l0"}},
      {layers::Bit(4) | layers::Bit(0), QueryTriggers::Collide, "l4", {"l4", "l0"}},
      {layers::Bit(0), QueryTriggers::Ignore, "l0", {"l0"}},
      {layers::Bit(7), QueryTriggers::Collide, nullptr, {}},
      {0, QueryTriggers::Collide, nullptr, {}},
  };
  const Ray down{{0, 10, 0}, {0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " triggers " << static_cast<int>(c.triggers));
    const auto hit = s.world.CastRay(down, kUnlimited, c.mask, c.triggers);
    ASSERT_EQ(hit.has_value(), c.first != nullptr);
    if (hit) {
      EXPECT_EQ(NameOf(*hit), c.first);
    }
    std::vector<std::string> names;
    float last = 0.0f;
    // CastRayAll must start with the hit that CastRay gives and add the rest by distance; the top
    // faces at 3.25, 2.25 and 1.25 lie 6.75, 7.75 and 8.75 from the origin.
    for (const RayHit& h : s.world.CastRayAll(down, kUnlimited, c.mask, c.triggers)) {
      names.push_back(NameOf(h));
      EXPECT_GE(h.distance, last) << "nearest first";
      last = h.distance;
    }
    EXPECT_EQ(names, c.all);
  }
  // A layer change is seen by the next query.
  s.rt.FindObjectByName("l6")->SetLayer(5);
  // l6 has left the mask. The trigger is still in layer 6 and nearer than l4, so this also pins
  // that queries skip triggers by default.
  EXPECT_EQ(NameOf(s.world.CastRay(down, kUnlimited, layers::Bit(6) | layers::Bit(4))), "l4");
}

TEST(PhysicsQueries, MeshColliderSetQueriedAndClearedInOneFrame) {
  PhysicsScene s;
  SceneObject& terrain = s.Object("terrain", {0, 0, 0}, 6);
  auto& mc = terrain.AddComponent<MeshCollider>();
  mc.SetEnabled(false);
  s.fixture.StepFrames(2);
  const Ray down{{0.5f, 5, 0.5f}, {0, -1, 0}};
  EXPECT_FALSE(s.world.CastRay(down));

  // As the stage change does it: take the mesh as it is now, enable, query at once.
  ColliderMesh source = Quad();
  mc.SetMesh(source);
  mc.SetEnabled(true);
  for (auto& p : source.positions) p.y = 3.0f;  // later edits of the source do not reach it
  auto hit = s.world.CastRay(down, kUnlimited, layers::Bit(6));
  ASSERT_TRUE(hit);
  // 0 and not 3: SetMesh took its own copy before the loop above raised the source.
  EXPECT_NEAR(hit->point.y, 0.0f, 1e-5f);
  EXPECT_NEAR(hit->textureCoord.x, 0.75f, 1e-5f);

  // Clearing leaves the component enabled, so the next SetMesh is enough to make it hit again.
  mc.ClearMesh();
  EXPECT_FALSE(s.world.CastRay(down));
  mc.SetMesh(source);
  hit = s.world.CastRay(down);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 3.0f, 1e-5f) << "setting again takes the mesh as it is then";

  mc.SetEnabled(false);
  EXPECT_FALSE(s.world.CastRay(down));
  // Enabled again first, so that the miss below can only come from the inactive object.
  mc.SetEnabled(true);
  terrain.SetActive(false);
  EXPECT_FALSE(s.world.CastRay(down)) << "an inactive object's collider is out of the world";
}

TEST(PhysicsQueries, CollidersFollowTheirNodesWithoutAStep) {
  PhysicsScene s;
  SceneObject& parent = s.Object("parent");
  SceneObject& child = s.rt.CreateObject("child", &parent.Transform());
  child.Transform().SetLocalPosition({0, 0, 0});
  child.AddComponent<BoxCollider>(Vec3{1, 1, 1});
  const auto hitY = [&](Vec3 origin) {
    const auto h = s.world.CastRay({origin, {0, -1, 0}});
    return h ? h->point.y : -100.0f;
  };
  EXPECT_FLOAT_EQ(hitY({0, 5, 0}), 0.5f);

  child.Transform().SetPosition({3, 0, 0});
  EXPECT_FLOAT_EQ(hitY({0, 5, 0}), -100.0f) << "the old pose is gone";
  EXPECT_FLOAT_EQ(hitY({3, 5, 0}), 0.5f);

  parent.Transform().SetPosition({0, 2, 0});  // moves the child with it
  EXPECT_FLOAT_EQ(hitY({3, 5, 0}), 2.5f);

  parent.Transform().SetLocalScale({1, 4, 1});  // the child's lossy scale, and its offset, grow
  // Half the height grows from 0.5 to 2 around the centre at y = 2, so the top is at 4.
  EXPECT_NEAR(hitY({3, 5, 0}), 4.0f, 1e-5f);
  EXPECT_NEAR(s.world.CastSphere({{3, 10, 0}, {0, -1, 0}}, 0.5f)->point.y, 4.0f, 1e-5f);
}

TEST(PhysicsQueries, DescriptorsAreChecked) {
  PhysicsWorld world({.workerThreads = 1});
  struct Case {
    ColliderDesc desc;
    const char* message;
  };
  auto badMesh = std::make_shared<ColliderMesh>(Quad());
  // Four positions allow indices 0 to 3; the message must give both the slot, 4, and the value, 9.
  badMesh->indices[4] = 9;
  auto shortUv = std::make_shared<ColliderMesh>(Quad());
  shortUv->uv0.pop_back();
  const Case cases[] = {
      {{.layer = 32}, "layer 32 outside 0..31"},
      {{.shape = SphereShape{-1.0f}}, "sphere radius must not be negative"},
      {{.shape = CapsuleShape{0.5f, 2.0f, 3}}, "capsule direction must be 0, 1 or 2"},
      {{.shape = MeshShape{badMesh}}, "index 4 = 9 beyond 4 positions"},
      {{.shape = MeshShape{shortUv}}, "uv0 holds 3 entries for 4 positions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      world.CreateCollider(c.desc);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("CreateCollider"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(world.ColliderCount(), 0);

  const ColliderId id = world.CreateCollider({.shape = SphereShape{1.0f}, .position = {0, 0, 5}});
  EXPECT_TRUE(world.CastRay({{0, 0, 0}, {0, 0, 1}}));
  // The collider was made straight in the world, so the hit has no component to refer to and its
  // handle is empty.
  EXPECT_FALSE(world.CastRay({{0, 0, 0}, {0, 0, 1}})->collider) << "not a component";
  world.DestroyCollider(id);
  EXPECT_FALSE(world.IsValid(id));
  EXPECT_FALSE(world.CastRay({{0, 0, 0}, {0, 0, 1}}));
  // After destruction a query just misses, but a change through the old id throws.
  EXPECT_THROW(world.SetColliderLayer(id, 3), std::invalid_argument) << "stale id";
}

}  // namespace
