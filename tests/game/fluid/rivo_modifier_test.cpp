// The CPU side of modifiers, their adapters, containers and emitters: footprint geometry, when
// an application happens, the registry walk under callbacks that change it, speed and
// container coupling, container accounting and emitter timing. No GPU: without an activated
// simulation an application edits nothing but still raises its event.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "engine/platform/random.h"
#include "game/fluid/rivo_container.h"
#include "game/fluid/rivo_emitter.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/rivo_modifier_adapters.h"
#include "game/fluid/rivo_simulation.h"

namespace RIVO {
namespace {

using engine::Vec3;
using engine::Vec4;

class RivoModifierCpu : public ::testing::Test {
 protected:
  RivoModifier& MakeModifier(const char* name = "Modifier") {
    return rt_.CreateObject(name).AddComponent<RivoModifier>();
  }
  void Step(int frames = 1) {
    for (int k = 0; k < frames; ++k) rt_.StepFrame(0.02f);
  }
  engine::Runtime rt_;
};

Vec3 Apply(const engine::Mat4& m, const Vec3& p) { return Vec3(m * Vec4(p, 1.0f)); }

void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(RivoModifierCpu, FootprintBoundsMatricesAndHeightRange) {
  struct Case {
    const char* name;
    bool center;
    ModeType mode;
    float heightMin, heightMax;
    Vec3 boxMin, boxMax;
  };
  const Case kCases[] = {
      {"centred", true, ModeType::AddFluid, 2, 6, {-1, 0, -2}, {1, 0, 2}},
      {"from the node", false, ModeType::AddFluid, 2, 6, {0, 0, 0}, {2, 0, 4}},
      {"range mode", true, ModeType::RangeAddFoam, 2, 6, {-1, 2, -2}, {1, 6, 2}},
  };
  RivoModifier& mod = MakeModifier();
  mod.SetSize(Vec3(2, 0, 4));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    mod.SetCenter(c.center);
    mod.SetMode(c.mode);
    mod.SetHeightMin(c.heightMin);
    mod.SetHeightMax(c.heightMax);
    const engine::Bounds b = mod.CalculateLocalBounds(true);
    ExpectNear(b.Min(), c.boxMin);
    ExpectNear(b.Max(), c.boxMax);
    EXPECT_FLOAT_EQ(mod.CalculateLocalBounds(false).extents.y, 0.0f);
  }

  // Placed and turned: the unit square lands on the footprint's corners in world space.
  mod.SetCenter(true);
  mod.SetMode(ModeType::AddFluid);
  mod.Transform().SetPosition(Vec3(10, 1, 5));
  mod.Transform().SetRotation(engine::math::EulerToQuat(Vec3(0, 90, 0)));
  const engine::Mat4 square = mod.CalculateModifierMatrix();
  ExpectNear(Apply(square, Vec3(0, 0, 0)), mod.Transform().PointToWorld(Vec3(-1, 0, -2)));
  ExpectNear(Apply(square, Vec3(1, 0, 1)), mod.Transform().PointToWorld(Vec3(1, 0, 2)));

  // The inverse maps local heights 2 and 6 onto -1 and +1, and flattens an empty range to 0.
  const engine::Mat4 inverse = mod.CalculateModifierInverse();
  EXPECT_NEAR(Apply(inverse, mod.Transform().PointToWorld(Vec3(0.3f, 2, 0))).y, -1.0f, 1e-5f);
  EXPECT_NEAR(Apply(inverse, mod.Transform().PointToWorld(Vec3(0.3f, 6, 0))).y, 1.0f, 1e-5f);
  ExpectNear(Apply(inverse, mod.Transform().PointToWorld(Vec3(0.5f, 4, -1.5f))), Vec3(0.5f, 0, -1.5f));
  mod.SetHeightMin(3);
  mod.SetHeightMax(3);
  const engine::Mat4 flat = mod.CalculateModifierInverse();
  for (float h : {-50.0f, 3.0f, 80.0f}) EXPECT_EQ(Apply(flat, Vec3(1, h, 2)).y, 0.0f);
}

TEST_F(RivoModifierCpu, UniformAngleAddsTheNodeHeading) {
  RivoModifier& mod = MakeModifier();
  mod.SetAngle(30.0f);
  for (float turn : {0.0f, 90.0f, -45.0f, 170.0f}) {
    SCOPED_TRACE(turn);
    mod.Transform().SetRotation(engine::math::EulerToQuat(Vec3(0, turn, 0)));
    EXPECT_NEAR(std::remainder(mod.CalculateUniformAngle() - (30.0f + turn) * engine::math::kDeg2Rad,
                               2.0f * engine::math::kPi),
                0.0f, 1e-5f);
  }
}

TEST_F(RivoModifierCpu, ApplyNowRaisesItsEventOnlyWhenItCanAct) {
  RivoModifier& mod = MakeModifier();
  mod.SetApply(ApplyType::Manually);
  std::vector<float> applied;
  mod.OnApplied().AddListener([&](float u) { applied.push_back(u); });
  mod.SetMode(ModeType::RangeChangeColor);  // runs no pass, still reports
  mod.ApplyNow(0.5f);
  mod.SetMode(static_cast<ModeType>(0));
  mod.ApplyNow();
  mod.ApplyNow(0.0f);
  mod.ApplyNow(-1.0f);
  mod.SetStrength(0.0f);
  mod.ApplyNow();
  EXPECT_EQ(applied, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_FALSE(mod.CheckMonitorFluidDepth());
  mod.SetMonitorFluidDepth(true);
  for (ModeType m : {ModeType::AddFluidBelow, ModeType::RemoveFluidAboveClip}) {
    mod.SetMode(m);
    EXPECT_TRUE(mod.CheckMonitorFluidDepth());
  }
  mod.SetMode(ModeType::AddFoam);
  EXPECT_FALSE(mod.CheckMonitorFluidDepth());
}

TEST_F(RivoModifierCpu, OnceAppliesInTheFirstFrameAfterEachEnable) {
  RivoModifier& mod = MakeModifier();
  mod.SetApply(ApplyType::Once);
  int applied = 0;
  mod.OnApplied().AddListener([&](float u) {
    EXPECT_EQ(u, 1.0f);
    ++applied;
  });
  Step(3);
  EXPECT_EQ(applied, 1);
  EXPECT_FALSE(mod.Primed());
  mod.SetEnabled(false);
  mod.SetEnabled(true);
  EXPECT_TRUE(mod.Primed());
  Step(3);
  EXPECT_EQ(applied, 2);
}

// Continuous modifiers are walked in enable order; a callback that disables a later one, turns
// itself off, or enables others must not break the walk: disabled ones are skipped, ones
// enabled during the walk start with the next step.
TEST_F(RivoModifierCpu, RegistryWalkSurvivesCallbacksThatChangeIt) {
  RivoModifier& a = MakeModifier("a");
  RivoModifier& b = MakeModifier("b");
  RivoModifier& c = MakeModifier("c");
  RivoModifier& d = MakeModifier("d");
  d.SetEnabled(false);
  std::string order;
  for (RivoModifier* m : {&a, &b, &c, &d}) {
    m->OnApplied().AddListener([&order, m](float) { order += m->Object().Name(); });
  }
  // d is destroyed further down while this listener stays: reach it through its handle.
  a.OnApplied().AddListener([&b, dh = d.HandleAs<RivoModifier>()](float) {
    b.SetEnabled(false);
    if (RivoModifier* dm = dh.Get()) dm->SetEnabled(true);
  });
  c.OnApplied().AddListener([&](float) {
    c.SetEnabled(false);
    a.SetEnabled(false);
    a.SetEnabled(true);  // re-enabled: now after d in the registry
  });
  RivoModifier::UpdateAllModifiers(0.02f);
  EXPECT_EQ(order, "ac");
  order.clear();
  RivoModifier::UpdateAllModifiers(0.02f);
  EXPECT_EQ(order, "da");
  EXPECT_EQ(RivoModifier::Instances().size(), 2u);

  // A modifier destroyed by a callback is skipped once its destruction has run.
  a.OnApplied().AddListener([&, gone = d.HandleAs<RivoModifier>()](float) {
    if (RivoModifier* m = gone.Get()) rt_.Destroy(m->Object());
  });
  order.clear();
  RivoModifier::UpdateAllModifiers(0.02f);
  Step();  // ends the frame: d is gone; the step in it applied what was registered
  order.clear();
  RivoModifier::UpdateAllModifiers(0.02f);
  EXPECT_EQ(order, "a");
}

TEST_F(RivoModifierCpu, SpeedDrivesStrengthAndHeading) {
  engine::SceneObject& object = rt_.CreateObject("Pourer");
  RivoModifier& mod = object.AddComponent<RivoModifier>();
  mod.SetMode(ModeType::AddForceUniform);
  mod.SetApply(ApplyType::Manually);
  RivoModifierSpeed& speed = object.AddComponent<RivoModifierSpeed>();
  speed.SetStrength(3.0f);
  speed.SetRotation(RotationType::WorldDelta);
  ASSERT_EQ(speed.CachedModifier(), &mod);

  struct Move {
    const char* name;
    Vec3 step;    // world motion in one 0.02 s step
    float speed;  // expected units per second
    float strength;
    float heading;  // degrees from +z towards +x
  };
  const Move kMoves[] = {
      {"fast along +x", {0.4f, 0, 0}, 20.0f, 3.0f, 90.0f},
      {"half speed along -z", {0, 0, -0.1f}, 5.0f, 1.5f, 180.0f},
      {"standing", {0, 0, 0}, 0.0f, 0.0f, 180.0f},
  };
  for (const Move& m : kMoves) {
    SCOPED_TRACE(m.name);
    object.Transform().SetPosition(object.Transform().Position() + m.step);
    Step();
    EXPECT_NEAR(speed.Speed(), m.speed, 1e-3f);
    EXPECT_NEAR(mod.Strength(), m.strength, 1e-4f);
    EXPECT_NEAR(std::remainder(mod.Angle() - m.heading, 360.0f), 0.0f, 1e-3f);
  }
  speed.SetClamp(false);
  object.Transform().SetPosition(object.Transform().Position() + Vec3(0.4f, 0, 0));
  Step();
  EXPECT_NEAR(mod.Strength(), 6.0f, 1e-3f);

  // Relative to the node: a node facing +x moving along +x heads at 0.
  speed.SetRotation(RotationType::LocalDelta);
  object.Transform().SetRotation(engine::math::EulerToQuat(Vec3(0, 90, 0)));
  object.Transform().SetPosition(object.Transform().Position() + Vec3(0.2f, 0, 0));
  Step();
  EXPECT_NEAR(std::remainder(mod.Angle(), 360.0f), 0.0f, 1e-3f);
}

TEST_F(RivoModifierCpu, ContainerCouplingSwitchesAndAccounts) {
  engine::SceneObject& object = rt_.CreateObject("Tap");
  RivoModifier& mod = object.AddComponent<RivoModifier>();
  RivoModifierContainer& coupling = object.AddComponent<RivoModifierContainer>();
  RivoContainer& tank = rt_.CreateObject("Tank").AddComponent<RivoContainer>();
  struct Case {
    const char* name;
    ModeType mode;
    RivoContainer* container;
    float volume;
    bool enabled;
  };
  const Case kCases[] = {
      {"adding from an empty tank", ModeType::AddFluid, &tank, 0, false},
      {"adding from a tank with liquid", ModeType::AddFluidClip, &tank, 5, true},
      {"adding without a tank", ModeType::AddFluid, nullptr, 5, false},
      {"draining into a full tank", ModeType::RemoveFluid, &tank, 100, false},
      {"draining into a tank with room", ModeType::RemoveFluidAbove, &tank, 99, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    mod.SetEnabled(!c.enabled);
    mod.SetMode(c.mode);
    coupling.SetContainer(c.container);
    tank.StoreVolume(c.volume);
    Step();
    EXPECT_EQ(mod.Enabled(), c.enabled);
  }
  // Other modes keep whatever state they have.
  mod.SetMode(ModeType::AddFoam);
  mod.SetEnabled(false);
  Step();
  EXPECT_FALSE(mod.Enabled());

  // The modifier's measured volume reaches the tank; removed liquid enters it.
  mod.SetEnabled(true);
  coupling.SetContainer(&tank);
  tank.StoreVolume(5);
  mod.OnFluidVolumeDelta().Invoke(nullptr, 2.0f);
  EXPECT_FLOAT_EQ(tank.Volume(), 3.0f);
  mod.OnFluidVolumeDelta().Invoke(nullptr, -4.0f);
  EXPECT_FLOAT_EQ(tank.Volume(), 7.0f);
  coupling.SetEnabled(false);
  mod.OnFluidVolumeDelta().Invoke(nullptr, 1.0f);
  EXPECT_FLOAT_EQ(tank.Volume(), 7.0f);
}

TEST(RivoContainer, SetVolumeClampsAndReportsChangesOnly) {
  engine::Runtime rt;
  RivoContainer& tank = rt.CreateObject("Tank").AddComponent<RivoContainer>();
  std::vector<float> volumes, fractions;
  tank.OnVolume().AddListener([&](float v) { volumes.push_back(v); });
  tank.OnVolume01().AddListener([&](float f) { fractions.push_back(f); });
  tank.SetClamp(true);
  tank.StoreVolume(95);
  tank.AddVolume(10);
  tank.AddVolume(10);
  tank.SetVolume(100);
  EXPECT_EQ(volumes, (std::vector<float>{100}));
  EXPECT_EQ(fractions, (std::vector<float>{1}));
  tank.RemoveVolume(nullptr, 25);
  EXPECT_FLOAT_EQ(tank.Volume(), 75);
  EXPECT_FLOAT_EQ(fractions.back(), 0.75f);

  tank.StoreVolume(-5);  // stored clamped, silently
  EXPECT_EQ(tank.Volume(), 0.0f);
  EXPECT_EQ(volumes.size(), 2u);
  tank.SetClamp(false);
  tank.SetVolume(150);
  EXPECT_EQ(tank.Volume(), 150.0f);
  EXPECT_EQ(tank.Volume01(), 1.0f);
  tank.SetClamp(true);
  EXPECT_EQ(tank.Volume(), 100.0f);
  tank.SetCapacity(0);
  EXPECT_EQ(tank.Volume01(), 0.0f);
}

TEST(RivoEmitter, KeepsTheRemainderOfTheIntervalAndDrawsNothingWithoutASimulation) {
  engine::Runtime rt;
  engine::Random rng(11);
  RivoEmitter::SetRandom(&rng);
  RivoEmitter& emitter = RivoEmitter::Create(rt);
  // A long frame emits once and keeps only the remainder of the interval.
  rt.StepFrame(0.25f);
  EXPECT_NEAR(emitter.Age(), 0.05f, 1e-6f);
  rt.StepFrame(0.04f);
  EXPECT_NEAR(emitter.Age(), 0.09f, 1e-6f);
  rt.StepFrame(0.02f);
  EXPECT_NEAR(emitter.Age(), 0.01f, 1e-6f);
  engine::Random fresh(11);
  EXPECT_EQ(rng.NextUInt32(), fresh.NextUInt32());
  RivoEmitter::SetRandom(nullptr);
}

TEST(RivoSimulationParticles, DragFactorPerStep) {
  engine::Runtime rt;
  RivoSimulation& sim = RivoSimulation::Create(rt);
  const struct {
    float drag, want;
  } kCases[] = {{0.9f, std::exp(-0.1f * 0.02f)}, {1.0f, 1.0f}, {1.5f, 0.0f}, {0.0f, std::exp(-0.02f)}};
  for (const auto& c : kCases) {
    sim.SetParticleDrag(c.drag);
    EXPECT_NEAR(sim.ParticleDragFactor(0.02f), c.want, 1e-7f) << c.drag;
  }
}

}  // namespace
}  // namespace RIVO
