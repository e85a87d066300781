// Floating bodies on a fixture liquid: the point samples' step work is replaced by a still (or
// flowing) lake of known height, current and normal that answers every sample in the step it
// asks, so the rigid body's motion can be checked against the buoyancy it should get.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/testkit/fixture.h"
#include "game/fluid/rivo_context.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_float.h"
#include "game/fluid_view/rivo_sample.h"

namespace RIVO {
namespace {

using engine::Color;
using engine::Vec3;

constexpr float kG = 9.81f;

/// A lake whose surface stands at `height` over ground at -2 inside |x|, |z| < halfSize, with a
/// uniform current and surface normal. It stands in for the read-back: every step it hands each
/// enabled sample the values at its position, as the reader would a few steps later.
struct FixtureLake {
  float height = 0.0f;
  float halfSize = 50.0f;
  Vec3 current{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  RivoSimulation* simulation = nullptr;

  void Install(engine::Runtime& rt) {
    RivoStepHooks::Of(rt).Set(RivoStepHook{.name = "samples",
                                           .stage = RivoStepStage::AfterStep,
                                           .run = [this](const RivoStepWork& work) { Answer(work.runtime); }});
  }
  void Answer(engine::Runtime& rt) {
    RivoSample::Instances(rt).ForEach([this](RivoSample& s) {
      const Vec3 p = s.Transform().Position();
      const bool over = std::fabs(p.x) < halfSize && std::fabs(p.z) < halfSize;
      const float ground = -2.0f;
      s.SetPendingOverlap(over ? 1.0f : 0.0f);
      s.HandleSamples(*simulation, {Color(current.x, current.z, ground, height), Color(normal.x, normal.y, normal.z, height - ground),
                                    Color(0.1f, 0.6f, 0.7f, 1.0f), Color(0, 0.9f, 0, 0), Color(0, 0, 0, 0)});
    });
  }
};

class FloatTest : public ::testing::Test {
 protected:
  FloatTest() {
    fixture_.SetFrameTime(0.02f);
    engine::PhysicsWorld::Of(fixture_.Rt()).SetGravity(Vec3(0, -kG, 0));
    lake_.simulation = &RivoSimulation::Create(fixture_.Rt());
    lake_.Install(fixture_.Rt());
  }

  struct BodyDesc {
    float mass = 1.0f;
    float buoyancy = 1.5f;
    float drag = 0.0f;
    float angularDrag = 0.0f;
    float torque = 0.0f;
    TorqueType mode = TorqueType::WorldUp;
    float radius = 0.5f;
    /// Sample points in the body's space; one at its centre by default.
    std::vector<Vec3> points{Vec3(0.0f)};
  };

  /// A ball with a rigid body, its samples and a RivoFloat, at position and rotation.
  RivoFloat& Body(const BodyDesc& d, const Vec3& position, const engine::Quat& rotation = engine::Quat(1, 0, 0, 0)) {
    engine::SceneObject& o = fixture_.Rt().CreateObject("Body");
    o.SetActive(false);
    o.Transform().SetPositionAndRotation(position, rotation);
    o.AddComponent<engine::SphereCollider>().settings.radius = 0.5f;
    auto& body = o.AddComponent<engine::RigidBody>();
    body.settings.mass = d.mass;
    body.settings.angularDrag = 0.0f;
    for (const Vec3& p : d.points) {
      RivoSample& s = RivoSample::Create(fixture_.Rt(), 0, &o.Transform(), p, engine::Quat(1, 0, 0, 0), Vec3(1));
      s.SetRadius(d.radius);
    }
    auto& f = o.AddComponent<RivoFloat>();
    f.SetBuoyancy(d.buoyancy);
    f.SetDrag(d.drag);
    f.SetAngularDrag(d.angularDrag);
    f.SetTorque(d.torque);
    f.SetTorqueMode(d.mode);
    f.ResetSamples();
    o.SetActive(true);
    return f;
  }

  engine::testkit::EngineFixture fixture_;
  FixtureLake lake_;
};

TEST_F(FloatTest, ResetSamplesCollectsTheBodysPointsInTheirOrder) {
  BodyDesc d;
  d.points = {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1)};
  RivoFloat& f = Body(d, Vec3(0, 5, 0));
  ASSERT_EQ(f.Samples().size(), 3u);
  EXPECT_EQ(f.Samples()[1].Get()->Transform().LocalPosition(), Vec3(-1, 0, 0));
  EXPECT_NE(f.CachedRigidbody(), nullptr);
}

// The rest depth follows from the buoyancy alone: the push is an acceleration, so the body's
// weight (its gravity) and its lift scale together. With one sample of radius r the body rests
// where its submersion is 1 / buoyancy, at H + r - 2 r / buoyancy.
struct RestCase {
  float buoyancy, mass, radius;
};
constexpr RestCase kRests[] = {
    {1.5f, 1.0f, 0.5f}, {1.5f, 6.0f, 0.5f}, {2.0f, 0.3f, 0.5f}, {4.0f, 2.0f, 0.25f}, {1.1f, 1.0f, 1.0f},
};

TEST_F(FloatTest, ABodyComesToRestAtTheDepthItsBuoyancyGivesAndStaysThere) {
  lake_.height = 0.75f;
  for (const RestCase& c : kRests) {
    SCOPED_TRACE(::testing::Message() << "buoyancy " << c.buoyancy << " mass " << c.mass << " radius " << c.radius);
    BodyDesc d;
    d.buoyancy = c.buoyancy;
    d.mass = c.mass;
    d.radius = c.radius;
    d.drag = 8.0f;
    RivoFloat& f = Body(d, Vec3(0.0f, 2.0f, 0.0f));
    fixture_.StepSeconds(12.0f);
    engine::RigidBody& body = *f.CachedRigidbody();
    const float expected = lake_.height + c.radius - 2.0f * c.radius / c.buoyancy;
    EXPECT_NEAR(f.Transform().Position().y, expected, 0.01f);
    EXPECT_LT(glm::length(body.Velocity()), 0.01f);
    EXPECT_NEAR(f.Samples()[0].Get()->Submersion(), 1.0f / c.buoyancy, 0.01f);

    // On still liquid it stays put: no drift, no bobbing, no turning.
    const Vec3 at = f.Transform().Position();
    fixture_.StepSeconds(4.0f);
    EXPECT_LT(glm::length(f.Transform().Position() - at), 1e-3f);
    EXPECT_LT(glm::length(body.AngularVelocity()), 1e-3f);
    fixture_.Rt().DestroyImmediate(f.Object());
  }
}

TEST_F(FloatTest, TheLiftAtOnePointDependsOnHowDeepAndWhetherItIsOverTheLiquid) {
  struct Case {
    const char* what;
    float y;          // the body's height; the lake stands at 0, radius 0.5
    float halfSize;   // the lake's extent (negative: the point is over no grid)
    float lift;       // expected upward acceleration from the liquid, in g
  };
  const Case cases[] = {
      {"fully under", -3.0f, 50.0f, 1.5f},
      {"half under", 0.0f, 50.0f, 0.75f},
      {"above the surface", 0.6f, 50.0f, 0.0f},
      {"deep but outside the grid", -3.0f, -1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lake_.halfSize = c.halfSize;
    RivoFloat& f = Body(BodyDesc{}, Vec3(0, c.y, 0));
    engine::RigidBody& body = *f.CachedRigidbody();
    body.settings.useGravity = false;
    fixture_.StepFrames(2);  // the first step asks, the sample has its result from then on
    // Back to the start at rest: one step from there shows the push at that depth.
    f.Transform().SetPosition(Vec3(0, c.y, 0));
    body.SetVelocity(Vec3(0.0f));
    fixture_.StepFrames(1);
    const float a = body.Velocity().y / 0.02f;
    EXPECT_NEAR(a, c.lift * kG, 0.05f);
    fixture_.Rt().DestroyImmediate(f.Object());
  }
}

TEST_F(FloatTest, WithDragTheBodyDriftsWithTheCurrent) {
  lake_.current = Vec3(0.6f, 0.0f, -0.3f);
  BodyDesc d;
  d.drag = 4.0f;
  RivoFloat& f = Body(d, Vec3(0.0f, 0.2f, 0.0f));
  fixture_.StepSeconds(6.0f);
  const Vec3 v = f.CachedRigidbody()->Velocity();
  EXPECT_NEAR(v.x, 0.6f, 0.02f);
  EXPECT_NEAR(v.z, -0.3f, 0.02f);
  EXPECT_NEAR(v.y, 0.0f, 0.02f);

  // FluidDrag scales the velocity it is dragged towards.
  f.SetFluidDrag(0.5f);
  fixture_.StepSeconds(4.0f);
  EXPECT_NEAR(f.CachedRigidbody()->Velocity().x, 0.3f, 0.02f);
}

TEST_F(FloatTest, AngularDragDampsTheSpinByTheSubmersion) {
  BodyDesc d;
  d.angularDrag = 2.0f;
  d.buoyancy = 0.0f;  // no lift: the body is held where it is
  RivoFloat& f = Body(d, Vec3(0.0f, 0.0f, 0.0f));  // half under: mean submersion 0.5
  engine::RigidBody& body = *f.CachedRigidbody();
  body.settings.useGravity = false;
  fixture_.StepFrames(2);
  body.SetAngularVelocity(Vec3(0, 3, 0));
  fixture_.StepFrames(1);
  EXPECT_NEAR(body.AngularVelocity().y, 3.0f * std::exp(-0.02f * 0.5f * 4.0f), 1e-3f);
}

// Torque modes righting a tipped body: where it ends, from where it started.
struct TorqueCase {
  const char* what;
  TorqueType mode;
  float tilt;      // degrees about z from upright
  Vec3 normal;     // the liquid's surface normal
  Vec3 expected;   // the body's up at the end
};

const TorqueCase kTorques[] = {
    {"world up rights a body on its side", TorqueType::WorldUp, 90.0f, Vec3(0, 1, 0), Vec3(0, 1, 0)},
    {"world up rights a body nearly upside down", TorqueType::WorldUp, 160.0f, Vec3(0, 1, 0), Vec3(0, 1, 0)},
    {"bidirectional turns a mostly upside-down body to world down", TorqueType::WorldUpBidirectional, 140.0f,
     Vec3(0, 1, 0), Vec3(0, -1, 0)},
    {"bidirectional rights a mostly upright body", TorqueType::WorldUpBidirectional, 50.0f, Vec3(0, 1, 0),
     Vec3(0, 1, 0)},
    {"normal up lines the body up with a sloping surface", TorqueType::NormalUp, 70.0f,
     glm::normalize(Vec3(0.4f, 1.0f, 0.0f)), glm::normalize(Vec3(0.4f, 1.0f, 0.0f))},
    {"normal up bidirectional turns against the normal when nearer", TorqueType::NormalUpBidirectional, 150.0f,
     glm::normalize(Vec3(0.0f, 1.0f, 0.3f)), -glm::normalize(Vec3(0.0f, 1.0f, 0.3f))},
};

class TorqueModes : public FloatTest, public ::testing::WithParamInterface<TorqueCase> {};

TEST_P(TorqueModes, ATippedBodyEndsAlongItsTarget) {
  const TorqueCase& c = GetParam();
  lake_.normal = c.normal;
  BodyDesc d;
  d.drag = 3.0f;
  d.angularDrag = 3.0f;
  d.torque = 8.0f;
  d.mode = c.mode;
  const engine::Quat tipped = glm::angleAxis(c.tilt * engine::math::kDeg2Rad, Vec3(0, 0, 1));
  RivoFloat& f = Body(d, Vec3(0.0f, 0.2f, 0.0f), tipped);
  fixture_.StepSeconds(10.0f);
  const Vec3 up = f.Transform().Up();
  EXPECT_GT(glm::dot(up, c.expected), 0.995f) << "up " << up.x << " " << up.y << " " << up.z;
  EXPECT_LT(glm::length(f.CachedRigidbody()->AngularVelocity()), 0.02f);
}

TEST_F(FloatTest, WithoutTorqueATippedBodyStaysTipped) {
  BodyDesc d;
  d.drag = 3.0f;
  d.angularDrag = 3.0f;
  const engine::Quat tipped = glm::angleAxis(90.0f * engine::math::kDeg2Rad, Vec3(0, 0, 1));
  RivoFloat& f = Body(d, Vec3(0.0f, 0.2f, 0.0f), tipped);
  fixture_.StepSeconds(5.0f);
  EXPECT_LT(std::fabs(f.Transform().Up().y), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Modes, TorqueModes, ::testing::ValuesIn(kTorques),
                         [](const ::testing::TestParamInfo<TorqueCase>& p) { return "Case" + std::to_string(p.index); });

TEST_F(FloatTest, FourCornerSamplesRightABoatByBuoyancyAlone) {
  // A flat hull with a sample at each corner: the deeper side lifts more, so it comes level.
  BodyDesc d;
  d.drag = 3.0f;
  d.angularDrag = 2.0f;
  d.radius = 0.3f;
  d.points = {Vec3(-0.8f, -0.1f, -0.5f), Vec3(0.8f, -0.1f, -0.5f), Vec3(-0.8f, -0.1f, 0.5f), Vec3(0.8f, -0.1f, 0.5f)};
  const engine::Quat tipped = glm::angleAxis(25.0f * engine::math::kDeg2Rad, glm::normalize(Vec3(1, 0, 0.3f)));
  RivoFloat& f = Body(d, Vec3(0.0f, 0.5f, 0.0f), tipped);
  fixture_.StepSeconds(12.0f);
  EXPECT_GT(f.Transform().Up().y, 0.998f);
  // Every corner at submersion 1 / 1.5.
  for (const auto& s : f.Samples()) EXPECT_NEAR(s.Get()->Submersion(), 1.0f / 1.5f, 0.02f);
}

}  // namespace
}  // namespace RIVO
