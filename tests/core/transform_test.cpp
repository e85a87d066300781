/*
 * Checks the rotation maths and the scene hierarchy built on it against poses worked out by hand.
 * The Euler test fixes the order of the axes, on which the expected positions in the later tests
 * depend. The transform tests build small parent and child pairs in a fresh fixture, change one
 * side and read the other back in world or local space. The last ones reparent objects and check
 * which pose is kept, that a cycle is refused and that an inactive parent disables its new child.
 */
#include <gtest/gtest.h>

#include "engine/math/euler.h"
#include "engine/testkit/fixture.h"

using namespace engine;

namespace {

// Compares component by component, so a failure names the axis. It is reported at the line in
// here, not at the caller's.
void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Euler, RoundTripAndOrderZThenXThenY) {
  constexpr Vec3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {80, 170, 300}, {350, 5, 190}};
  for (const Vec3& e : cases) {
    SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
    const Quat q = math::EulerToQuat(e);
    const Vec3 back = math::QuatToEuler(q);
    const Quat q2 = math::EulerToQuat(back);
    // Different angles can describe one rotation, so the quaternions are compared instead. q and
    // -q are the same rotation too, hence the absolute value of the dot product.
    EXPECT_NEAR(std::fabs(glm::dot(q, q2)), 1.0f, 1e-5f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
  }
  // z first, then x, then y: +x of a (x=90, y=90, z=0) rotation... check one composed case by hand:
  // rotating (0,0,1) by x=90 gives (0,-1,0); y=90 then leaves it at (0,-1,0).
  ExpectNear(math::EulerToQuat({90, 90, 0}) * Vec3(0, 0, 1), {0, -1, 0});
  // z=90 turns +x to +y; x=90 then turns +y to +z; y=90 turns +z to +x.
  ExpectNear(math::EulerToQuat({90, 90, 90}) * Vec3(1, 0, 0), {1, 0, 0});
  ExpectNear(math::EulerToQuat({0, 0, 90}) * Vec3(1, 0, 0), {0, 1, 0});
}

TEST(Transform, WorldAndLocalAgreeThroughAHierarchy) {
  testkit::EngineFixture f;
  SceneObject& a = f.Rt().CreateObject("a");
  a.Transform().SetLocalPosition({1, 2, 3});
  a.Transform().SetLocalEulerAngles({0, 90, 0});
  a.Transform().SetLocalScale({2, 2, 2});
  SceneObject& b = f.Rt().CreateObject("b", &a.Transform());
  b.Transform().SetLocalPosition({1, 0, 0});
  // +x of a is world -z after y=90; scaled by 2.
  ExpectNear(b.Transform().Position(), {1, 2, 1});
  // Scale, then rotate, then move: (1,0,0) becomes (2,0,0), then (0,0,-2), and adding (1,2,3)
  // gives (1,2,1).
  ExpectNear(a.Transform().PointToWorld({1, 0, 0}), {1, 2, 1});
  ExpectNear(a.Transform().PointToLocal({1, 2, 1}), {1, 0, 0});
  // A vector takes scale and rotation but no position; a direction, on the next line, takes the
  // rotation alone and keeps its length.
  ExpectNear(a.Transform().VectorToWorld({1, 0, 0}), {0, 0, -2});
  ExpectNear(a.Transform().DirectionToWorld({1, 0, 0}), {0, 0, -1});
  ExpectNear(a.Transform().DirectionToLocal({0, 0, -1}), {1, 0, 0});
  ExpectNear(b.Transform().WorldScale(), {2, 2, 2});
  const Mat4 m = a.Transform().LocalToWorldMatrix() * a.Transform().WorldToLocalMatrix();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
  // Moving the parent moves the cached child.
  a.Transform().SetPosition({0, 0, 0});
  ExpectNear(b.Transform().Position(), {0, 0, -2});
  // Setting a world position on a child has to be undone through the parent's turn and scale: here
  // the local position becomes (-2.5, 2.5, 2.5).
  b.Transform().SetPosition({5, 5, 5});
  ExpectNear(b.Transform().Position(), {5, 5, 5});
}

TEST(Transform, ReparentKeepsOrResetsWorldPose) {
  testkit::EngineFixture f;
  SceneObject& p = f.Rt().CreateObject("p");
  p.Transform().SetPosition({10, 0, 0});
  p.Transform().SetEulerAngles({0, 90, 0});
  SceneObject& c = f.Rt().CreateObject("c");
  c.Transform().SetPosition({1, 1, 1});

  c.Transform().SetParent(&p.Transform(), true);
  ExpectNear(c.Transform().Position(), {1, 1, 1});
  EXPECT_NEAR(c.Transform().EulerAngles().y, 0.0f, 1e-3f);
  EXPECT_EQ(p.Transform().Find("c"), &c.Transform());

  c.Transform().SetParent(nullptr, true);
  c.Transform().SetLocalPosition({1, 0, 0});
  // With false the local position is kept: p's turn takes (1,0,0) to (0,0,-1), and p's position
  // moves that to (10,0,-1).
  c.Transform().SetParent(&p.Transform(), false);
  ExpectNear(c.Transform().LocalPosition(), {1, 0, 0});
  ExpectNear(c.Transform().Position(), {10, 0, -1});

  LogCapture capture;
  // c is a child of p here, so this would close a loop. The call is refused and p stays a root.
  p.Transform().SetParent(&c.Transform());
  EXPECT_EQ(p.Transform().Parent(), nullptr);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "own descendant"));
}

TEST(Transform, ReparentUnderInactiveParentDisables) {
  testkit::EngineFixture f;
  SceneObject& off = f.Rt().CreateObject("off");
  off.SetActive(false);
  SceneObject& c = f.RecordedObject("c");
  // Drops the calls recorded while c was created, leaving only what the reparenting causes.
  f.Log()->clear();
  c.Transform().SetParent(&off.Transform());
  EXPECT_EQ(*f.Log(), (testkit::CallLog{"c:OnDisable"}));
  EXPECT_FALSE(c.ActiveInTree());
}

}  // namespace
