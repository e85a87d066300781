#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/check.h"

#include "physics_fixtures.h"

using namespace engine;
using physics_test::Grid;
using physics_test::NameOf;
using physics_test::PhysicsScene;

namespace {

constexpr float kStep = 0.02f;

// A flat 8 x 8 grid (the body meets triangles, not a plane) as a static collider, or as the
// terrain is built: a mesh collider with a kinematic body that ignores gravity.
TEST(RigidBodies, FallUnderGravityAndLandOnAMeshCollider) {
  for (const bool kinematicGround : {false, true}) {
    SCOPED_TRACE(kinematicGround ? "ground with kinematic body" : "static ground");
    PhysicsScene s;
    SceneObject& ground = s.Object("ground", {0, 0, 0}, 6);
    ground.AddComponent<MeshCollider>().SetMesh(Grid(8, 1.0f, [](float, float) { return 0.0f; }));
    if (kinematicGround) {
      auto& rb = ground.AddComponent<RigidBody>();
      rb.SetKinematic(true);
      rb.SetUseGravity(false);
    }
    SceneObject& crate = s.Object("crate", {0.3f, 3.0f, -0.2f});
    crate.AddComponent<BoxCollider>(Vec3{1, 1, 1});
    auto& body = crate.AddComponent<RigidBody>();

    // Free fall first: after 0.3 s, y = 3 - g t^2 / 2 (semi-implicit Euler is a step ahead).
    for (int i = 0; i < 15; ++i) s.world.Step(kStep);
    const float t = 15 * kStep;
    EXPECT_NEAR(crate.Transform().Position().y, 3.0f - 0.5f * 9.81f * t * (t + kStep), 1e-3f);
    EXPECT_NEAR(body.Velocity().y, -9.81f * t, 1e-3f);

    s.fixture.StepFrames(150);  // 3 s through the runtime's fixed steps
    EXPECT_NEAR(crate.Transform().Position().y, 0.5f, 0.03f) << "resting on the grid";
    EXPECT_NEAR(glm::length(body.Velocity()), 0.0f, 0.05f);
    EXPECT_NEAR(ground.Transform().Position().y, 0.0f, 1e-6f) << "the ground did not move";
    // Its collider came along: a query finds the crate where it now lies.
    const auto hit = s.world.CastRay({{0.3f, 5, -0.2f}, {0, -1, 0}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(NameOf(*hit), "crate");
    EXPECT_NEAR(hit->point.y, crate.Transform().Position().y + 0.5f, 1e-4f);
  }
}

TEST(RigidBodies, GravityFlagAndVector) {
  PhysicsScene s;
  auto& a = s.Object("a", {0, 10, 0}).AddComponent<RigidBody>();
  auto& b = s.Object("b", {5, 10, 0}).AddComponent<RigidBody>();
  b.SetUseGravity(false);
  EXPECT_EQ(s.world.Gravity(), Vec3(0, -9.81f, 0));
  s.world.SetGravity({0, 0, -2});
  s.world.Step(kStep);
  EXPECT_NEAR(a.Velocity().z, -2 * kStep, 1e-6f);
  EXPECT_NEAR(a.Velocity().y, 0.0f, 1e-6f);
  EXPECT_EQ(b.Velocity(), Vec3(0.0f));
  EXPECT_EQ(b.Transform().Position(), Vec3(5, 10, 0));
}

// A template's body carries its settings into each copy; settings written past the setters'
// checks are checked when the copy registers (a mass not above 0 is refused for 1).
TEST(RigidBodies, CopiesOfATemplateTakeItsSettingsAndBadOnesAreRefusedAtRegistration) {
  PhysicsScene s;
  std::vector<std::string> failures;
  ScopedCheckHandler record([&](const CheckFailure& f) { failures.push_back(f.message); });
  SceneObject& proto = s.rt.CreateTemplate("crate");
  proto.AddComponent<BoxCollider>(Vec3{1, 1, 1});
  RigidBody& protoBody = proto.AddComponent<RigidBody>();
  protoBody.settings.mass = 3.0f;
  protoBody.settings.useGravity = false;
  protoBody.settings.drag = 2.0f;
  RigidBody* copyPtr = s.rt.Copy(proto, Vec3{0, 5, 0}, Quat{1, 0, 0, 0}).GetComponent<RigidBody>();
  ASSERT_NE(copyPtr, nullptr);
  RigidBody& copy = *copyPtr;
  EXPECT_EQ(copy.World(), &s.world);
  EXPECT_EQ(copy.Mass(), 3.0f);
  EXPECT_FALSE(copy.UseGravity());
  EXPECT_EQ(copy.Drag(), 2.0f);
  copy.AddForce({0, 6, 0}, ForceMode::Impulse);
  EXPECT_NEAR(copy.Velocity().y, 2.0f, 1e-5f) << "impulse / mass of the template";
  EXPECT_TRUE(failures.empty());

  protoBody.settings.mass = 0.0f;
  protoBody.settings.angularDrag = -1.0f;
  RigidBody* badPtr = s.rt.Copy(proto, Vec3{3, 5, 0}, Quat{1, 0, 0, 0}).GetComponent<RigidBody>();
  ASSERT_NE(badPtr, nullptr);
  RigidBody& bad = *badPtr;
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("RigidBody::OnEnable(): mass 0 of 'crate"), std::string::npos) << failures[0];
  EXPECT_EQ(bad.Mass(), 1.0f);
  EXPECT_EQ(bad.AngularDrag(), 0.0f);
}

// A unit cube of mass 2 (inertia m/6 = 1/3 about every axis) pushed along +z at the
// point 0.5 to its +x side: the push turns it about -y (torque (0, -0.5 F, 0)).
TEST(RigidBodies, ForceAtAnOffCentrePointTurnsTheBody) {
  struct Case {
    const char* name;
    ForceMode mode;
    bool stepFirst;  // Force and Acceleration act over the next step
    float dv;        // expected velocity along z
    float dw;        // expected angular velocity about y
  };
  const Case cases[] = {
      {"force", ForceMode::Force, true, 1.0f / 2 * kStep, -0.5f * 3 * kStep},
      {"acceleration", ForceMode::Acceleration, true, 1.0f * kStep, -0.5f * 2 * 3 * kStep},
      {"impulse", ForceMode::Impulse, false, 0.5f, -0.5f * 3},
      {"velocity change", ForceMode::VelocityChange, false, 1.0f, -0.5f * 2 * 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsScene s;
    SceneObject& cube = s.Object("cube", {0, 0, 0});
    cube.AddComponent<BoxCollider>(Vec3{1, 1, 1});
    auto& body = cube.AddComponent<RigidBody>();
    body.SetMass(2);
    body.SetUseGravity(false);
    body.SetAngularDrag(0);
    body.AddForceAt({0, 0, 1}, {0.5f, 0, 0}, c.mode);
    if (c.stepFirst) s.world.Step(kStep);
    EXPECT_NEAR(body.Velocity().z, c.dv, 1e-5f);
    EXPECT_NEAR(body.AngularVelocity().y, c.dw, 1e-5f);
    EXPECT_NEAR(body.AngularVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(body.AngularVelocity().z, 0.0f, 1e-6f);
    // The material at the pushed side moves fastest.
    EXPECT_NEAR(body.GetPointVelocity({0.5f, 0, 0}).z, c.dv - 0.5f * c.dw, 1e-5f);

    // The node turns with the body: after ten more steps the yaw has gone the expected way.
    const float w = body.AngularVelocity().y;
    const float yaw0 = glm::eulerAngles(cube.Transform().Rotation()).y;
    for (int i = 0; i < 10; ++i) s.world.Step(kStep);
    EXPECT_NEAR(glm::eulerAngles(cube.Transform().Rotation()).y - yaw0, w * 10 * kStep, 1e-4f);
  }
}

TEST(RigidBodies, TorqueModesAndDrag) {
  PhysicsScene s;
  SceneObject& cube = s.Object("cube");
  cube.AddComponent<BoxCollider>(Vec3{1, 1, 1});
  auto& body = cube.AddComponent<RigidBody>();
  body.SetMass(4);  // inertia 2/3
  body.SetUseGravity(false);
  body.SetAngularDrag(0);
  body.AddTorque({0, 1, 0}, ForceMode::Acceleration);
  s.world.Step(kStep);
  EXPECT_NEAR(body.AngularVelocity().y, kStep, 1e-5f) << "acceleration ignores the inertia";
  body.AddTorque({0, 1, 0}, ForceMode::Impulse);
  EXPECT_NEAR(body.AngularVelocity().y, kStep + 1.5f, 1e-5f);

  body.SetAngularVelocity({0, 0, 0});
  body.SetVelocity({2, 0, 0});
  body.SetDrag(5);
  s.world.Step(kStep);
  EXPECT_NEAR(body.Velocity().x, 2.0f / (1 + kStep * 5), 1e-5f);
}

TEST(RigidBodies, NodeMovedByCodeTeleportsTheBody) {
  PhysicsScene s;
  SceneObject& ball = s.Object("ball", {0, 5, 0});
  ball.AddComponent<SphereCollider>(0.5f);
  auto& body = ball.AddComponent<RigidBody>();
  body.SetUseGravity(false);
  body.SetVelocity({1, 0, 0});
  s.world.Step(kStep);
  EXPECT_NEAR(ball.Transform().Position().x, kStep, 1e-6f);
  ball.Transform().SetPosition({10, 5, 0});
  s.world.Step(kStep);
  EXPECT_NEAR(ball.Transform().Position().x, 10 + kStep, 1e-5f) << "moved from where the code put it";
  EXPECT_NEAR(body.Velocity().x, 1.0f, 1e-6f);
}

}  // namespace
