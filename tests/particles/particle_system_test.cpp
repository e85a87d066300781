/*
 * Runs particle systems frame by frame inside an engine fixture and checks what comes out: counts,
 * ages, positions, hits, colours and the renderer's mesh. The usual path is a description from
 * Still(), adjusted by the test, handed to Make() and advanced by Frames(), after which the
 * system's state is read back. Particles come from rate and bursts while frames run, from Emit()
 * at the moment of the call, or from SetParticles(). Tests that loop over cases share one runtime,
 * so they destroy each system before building the next. Order matters throughout: the emitter is
 * placed before particles are born, and lifetimes, collisions and the mesh are brought up to date
 * by running a frame.
 */
#include "engine/particles/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/particles/particle_renderer.h"
#include "engine/core/runtime.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/testkit/fixture.h"

namespace engine {
namespace {

// A system on a fresh object with long-lived, motionless particles unless a case says otherwise.
ParticleSystemDesc Still() {
  ParticleSystemDesc d;
  // Longer than any run here that keeps this value, so a changed count comes from emission or a
  // hit, not from ageing.
  d.main.startLifetime = FloatRange::Constant(100.0f);
  d.main.startSpeed = FloatRange::Constant(0.0f);
  // The fixed seed is in force only with automatic seeding off; random directions and ranges then
  // repeat from run to run.
  d.main.autoRandomSeed = false;
  d.main.randomSeed = 7;
  // With no radius a particle is born exactly at the emitter, which lets tests compare positions
  // with the node's own.
  d.shape.radius = 0.0f;
  return d;
}

class ParticleTest : public ::testing::Test {
 protected:
  // The description is taken by value, so a test can go on editing its own copy for the next
  // system without touching this one. The returned reference is good until the object is
  // destroyed.
  ParticleSystem& Make(ParticleSystemDesc desc, const std::string& name = "Particles") {
    SceneObject& o = fx_.Rt().CreateObject(name);
    return o.AddComponent<ParticleSystem>(std::move(desc));
  }
  void Frames(float dt, int n) {
    fx_.SetFrameTime(dt);
    fx_.StepFrames(n);
  }
  // GoogleTest builds a new fixture object for each test, so no scene or frame time carries over
  // between tests; cases looped inside one test do share it.
  testkit::EngineFixture fx_;
};

// Times are in seconds, and expected is rate x frame x frames: 7 x 0.25 x 8 = 14.
struct RateCase {
  const char* name;
  float rate, frame;
  int frames;
  int expected;
};

// rate x time particles, also where rate x frame lands a rounding error below a whole number
// (50 / s in frames of 0.02f) or the rate is not a multiple of the frame rate.
TEST_F(ParticleTest, RateEmitsRateTimesTime) {
  // Fractions of a particle have to carry from frame to frame. 30 / s at 60 Hz is half a particle
  // a frame, so dropping the fraction would emit none instead of 30; 100 / s at 45 Hz is about
  // 2.22 a frame and must still add up to 100.
  constexpr RateCase kCases[] = {
      {"10/s at 10 Hz", 10.0f, 0.1f, 10, 10},
      {"50/s at 50 Hz", 50.0f, 0.02f, 50, 50},
      {"30/s at 60 Hz", 30.0f, 1.0f / 60.0f, 60, 30},
      {"7/s at 4 Hz", 7.0f, 0.25f, 8, 14},
      {"100/s at 45 Hz for 1 s", 100.0f, 1.0f / 45.0f, 45, 100},
  };
  for (const RateCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ParticleSystemDesc d = Still();
    d.emission.rateOverTime = c.rate;
    ParticleSystem& ps = Make(d);
    Frames(c.frame, c.frames);
    EXPECT_EQ(ps.ParticleCount(), c.expected);
    // Removed at once, so the next case does not simulate this system as well.
    fx_.Rt().DestroyImmediate(ps.Object());
  }
}

// Particles are born at their own instant inside the frame, so their ages are spaced by
// 1 / rate, not bunched at frame boundaries.
TEST_F(ParticleTest, RateEmissionSpreadsBirthsInsideTheFrame) {
  ParticleSystemDesc d = Still();
  d.emission.rateOverTime = 8.0f;
  d.main.startLifetime = FloatRange::Constant(5.0f);
  ParticleSystem& ps = Make(d);
  Frames(0.25f, 4);  // 8 particles born at 0.125, 0.25, ... 1.0
  std::vector<Particle> out;
  ASSERT_EQ(ps.GetParticles(out), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const float born = 0.125f * static_cast<float>(i + 1);
    // Age at the end is 1.0 - born. The first particle, born at 0.125, is 0.875 old and has 4.125
    // of its 5 seconds left; the last, born at 1.0, still has all 5. The index follows birth
    // order.
    EXPECT_NEAR(out[static_cast<std::size_t>(i)].remainingLifetime, 5.0f - (1.0f - born), 1e-5f);
    EXPECT_EQ(out[static_cast<std::size_t>(i)].startLifetime, 5.0f);
  }
}

TEST_F(ParticleTest, BurstsFireAtTheirTimesWithinEachCycle) {
  ParticleSystemDesc d = Still();
  d.emission.rateOverTime = 0.0f;
  d.main.duration = 1.0f;
  // Running total over one cycle: 5 at time 0, 8 at 0.5, 10 at 0.75, 12 at 0.875. A looping system
  // then starts again with the burst of 5, giving 17. The times are multiples of 0.125, exact in
  // binary, so no burst slips into a neighbouring frame through rounding.
  d.emission.bursts = {{.time = 0.0f, .count = 5},
                       {.time = 0.5f, .count = 3},
                       // the third repetition would fall at 1.0, outside the cycle
                       {.time = 0.75f, .count = 2, .cycles = 3, .interval = 0.125f}};
  for (bool looping : {false, true}) {
    SCOPED_TRACE(looping ? "looping" : "once");
    d.main.looping = looping;
    ParticleSystem& ps = Make(d);
    // Frames of 0.125 s: frame k covers [0.125 (k - 1), 0.125 k).
    const int kAfterFrame[] = {5, 5, 5, 5, 8, 8, 10, 12, /* next cycle */ 17, 17};
    for (std::size_t k = 0; k < std::size(kAfterFrame); ++k) {
      SCOPED_TRACE(k + 1);
      Frames(0.125f, 1);
      // k counts from 0, so k < 8 is the first cycle of eight frames. Past it a system that does
      // not loop emits nothing more and stays at 12.
      EXPECT_EQ(ps.ParticleCount(), looping || k < 8 ? kAfterFrame[k] : 12);
    }
    EXPECT_EQ(ps.IsPlaying(), true);  // a finished cycle still plays while its particles live
    fx_.Rt().DestroyImmediate(ps.Object());
  }
}

TEST_F(ParticleTest, ParticlesDieWhenTheirLifetimeEndsAndTheSystemStopsPlaying) {
  ParticleSystemDesc d = Still();
  d.emission.rateOverTime = 0.0f;
  d.emission.bursts = {{.time = 0.0f, .count = 2}};
  d.main.looping = false;
  d.main.duration = 0.25f;
  d.main.startLifetime = FloatRange::Constant(0.5f);
  ParticleSystem& ps = Make(d);
  // The burst fires at the start of the first frame, so its particles are already 0.125 old when
  // that frame ends. The 0.25 s cycle is over after the second frame, yet the system counts as
  // playing until the last particle is gone.
  const float kRemaining[] = {0.375f, 0.25f, 0.125f};
  for (float r : kRemaining) {
    Frames(0.125f, 1);
    ASSERT_EQ(ps.ParticleCount(), 2);
    EXPECT_FLOAT_EQ(ps.Particles()[0].remainingLifetime, r);
    EXPECT_TRUE(ps.IsPlaying());
  }
  // The boundary belongs to death: a remaining lifetime of exactly 0 removes the particle in that
  // same step.
  Frames(0.125f, 1);  // age 0.5: gone
  EXPECT_EQ(ps.ParticleCount(), 0);
  EXPECT_FALSE(ps.IsPlaying());
}

TEST_F(ParticleTest, StopEndsEmissionAndLetsParticlesRunOutPlayRestartsTheCycle) {
  ParticleSystemDesc d = Still();
  d.emission.rateOverTime = 10.0f;
  d.emission.bursts = {{.time = 0.0f, .count = 3}};
  d.main.startLifetime = FloatRange::Constant(1.0f);
  ParticleSystem& ps = Make(d);
  Frames(0.1f, 5);
  // The burst of 3, plus 10 / s over 0.5 s.
  EXPECT_EQ(ps.ParticleCount(), 3 + 5);
  ps.Stop();
  // An explicit Stop() ends the playing state at once, although 8 particles are still alive; a
  // cycle that runs out by itself behaves differently.
  EXPECT_FALSE(ps.IsPlaying());
  int last = ps.ParticleCount();
  // Twelve frames are 1.2 s, more than the 1 s lifetime, so even a particle born just before
  // Stop() has expired by the end.
  for (int i = 0; i < 12; ++i) {
    Frames(0.1f, 1);
    EXPECT_LE(ps.ParticleCount(), last);
    last = ps.ParticleCount();
  }
  EXPECT_EQ(ps.ParticleCount(), 0);

  ps.Play();
  Frames(0.1f, 1);
  EXPECT_EQ(ps.ParticleCount(), 3 + 1);  // the burst at time 0 fires again
  ps.Clear();
  EXPECT_EQ(ps.ParticleCount(), 0);
  // Clear() drops the particles but leaves the system running.
  EXPECT_TRUE(ps.IsPlaying());
}

TEST_F(ParticleTest, StartLifetimeChangedThroughTheSettingsRefAppliesToNewParticles) {
  ParticleSystemDesc d = Still();
  d.emission.rateOverTime = 0.0f;
  ParticleSystem& ps = Make(d);
  // The ref writes through to the system's live settings. A particle takes its lifetime at birth,
  // so the first one keeps 2.0 when the setting changes to 0.5.
  ParticleMainSettingsRef main = ps.MainSettingsRef();
  main.SetStartLifetime(2.0f);
  ps.Emit(1);
  main.SetStartLifetime(0.5f);
  ps.Emit(1);
  ASSERT_EQ(ps.ParticleCount(), 2);
  EXPECT_EQ(ps.Particles()[0].startLifetime, 2.0f);
  EXPECT_EQ(ps.Particles()[1].startLifetime, 0.5f);
  EXPECT_EQ(ps.Main().startLifetime.min, 0.5f);

  // Unlike DestroyImmediate(), Destroy() is given a frame to take effect before the ref is tested.
  fx_.Rt().Destroy(ps.Object());
  Frames(0.1f, 1);
  EXPECT_FALSE(main);
  main.SetStartLifetime(1.0f);  // no system: nothing to change, nothing to crash
}

TEST_F(ParticleTest, GravityAndSimulationSpace) {
  for (ParticleSpace space : {ParticleSpace::World, ParticleSpace::Local}) {
    const bool world = space == ParticleSpace::World;
    SCOPED_TRACE(world ? "world" : "local");
    ParticleSystemDesc d = Still();
    d.emission.rateOverTime = 0.0f;
    d.main.gravityModifier = 2.0f;
    d.main.simulationSpace = space;
    ParticleSystem& ps = Make(d);
    // Must come before Emit(): a world particle takes the node's position at birth, here (1, 5,
    // 0), while a local one starts at the node's origin.
    ps.Transform().SetPosition(Vec3(1, 5, 0));
    ps.Emit(1);
    PhysicsWorld::Of(fx_.Rt()).SetGravity(Vec3(0, -10, 0));
    Frames(0.25f, 2);
    const Particle& p = ps.Particles().at(0);
    // Modifier 2 x gravity -10 gives -20, acting for two frames of 0.25 s: -10.
    EXPECT_FLOAT_EQ(p.velocity.y, -20.0f * 0.5f);
    // Semi-implicit steps: v1 = -5, v2 = -10, dropping 0.25 x (5 + 10).
    const Vec3 expected = world ? Vec3(1, 5 - 3.75f, 0) : Vec3(0, -3.75f, 0);
    EXPECT_NEAR(glm::distance(p.position, expected), 0.0f, 1e-5f);
    // Moving the node carries local particles along and leaves world ones in place.
    ps.Transform().SetPosition(Vec3(4, 5, 0));
    // No frame runs between the move and this check. A local position has to go through the node's
    // transform to be compared in the world: x 0 becomes 4, while the world particle still reads
    // 1.
    const Vec3 seen = world ? p.position : ps.Transform().PointToWorld(p.position);
    EXPECT_NEAR(seen.x, world ? 1.0f : 4.0f, 1e-5f);
    fx_.Rt().DestroyImmediate(ps.Object());
  }
}

TEST_F(ParticleTest, WorldSpaceParticlesAreBornAlongTheEmittersMotion) {
  ParticleSystemDesc d = Still();
  d.emission.rateOverTime = 4.0f;  // one particle per frame of 0.25 s, born at its end
  d.main.simulationSpace = ParticleSpace::World;
  ParticleSystem& ps = Make(d);
  // Leaves one particle at index 0 and no fraction owing, and fixes the origin as the point the
  // next frame's motion starts from.
  Frames(0.25f, 1);
  ps.Emission().rateOverTime = 8.0f;  // two per frame: at the middle and at the end
  ps.Transform().SetPosition(Vec3(2, 0, 0));
  Frames(0.25f, 1);
  ASSERT_EQ(ps.ParticleCount(), 3);
  // The node went from x = 0 to x = 2 over the frame, so the birth halfway lies at 1 and the one
  // at the end at 2. Using just the final position would put both at 2.
  EXPECT_NEAR(ps.Particles()[1].position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(ps.Particles()[2].position.x, 2.0f, 1e-5f);
}

TEST_F(ParticleTest, ShapesAimWhereTheyShould) {
  ParticleSystemDesc d = Still();
  d.emission.rateOverTime = 0.0f;
  d.main.startSpeed = FloatRange::Constant(3.0f);
  d.main.simulationSpace = ParticleSpace::World;
  d.shape = {.type = ParticleShapeType::Cone, .angle = 20.0f, .radius = 0.0f};
  ParticleSystem& cone = Make(d, "Cone");
  // Forward turned to world -y: a downward stream.
  cone.Transform().SetEulerAngles(Vec3(90, 0, 0));
  cone.Emit(200);
  const Vec3 forward = cone.Transform().Forward();
  EXPECT_NEAR(forward.y, -1.0f, 1e-5f);
  float widest = 0.0f;
  for (const Particle& p : cone.Particles()) {
    EXPECT_NEAR(glm::length(p.velocity), 3.0f, 1e-4f);
    // Rounding can lift the dot product of two unit vectors slightly above 1, where acos gives
    // NaN; the min prevents that.
    widest = std::max(widest, std::acos(std::min(1.0f, glm::dot(glm::normalize(p.velocity), forward))));
  }
  // The cone's angle is measured from its axis to its side, not across the full opening. The lower
  // bound below shows that directions really spread instead of all following the axis.
  EXPECT_LE(widest * math::kRad2Deg, 20.0f + 1e-3f);
  EXPECT_GT(widest * math::kRad2Deg, 10.0f);

  d.shape.type = ParticleShapeType::Point;
  ParticleSystem& point = Make(d, "Point");
  point.Emit(200);
  int up = 0;
  for (const Particle& p : point.Particles()) {
    EXPECT_NEAR(glm::length(p.velocity), 3.0f, 1e-4f);
    up += p.velocity.y > 0.0f ? 1 : 0;
  }
  // About half of 200 directions should point up; the bounds leave wide room around 100.
  EXPECT_GT(up, 60);
  EXPECT_LT(up, 140);

  // With angle 0 the cone becomes a straight beam: positions scatter over a disk in the node's xy
  // plane and velocities all run along +z.
  d.shape = {.type = ParticleShapeType::Cone, .angle = 0.0f, .radius = 0.5f};
  ParticleSystem& disk = Make(d, "Disk");
  disk.Emit(50);
  for (const Particle& p : disk.Particles()) {
    EXPECT_LE(glm::length(Vec2(p.position.x, p.position.y)), 0.5f + 1e-5f);
    EXPECT_NEAR(p.velocity.z, 3.0f, 1e-4f);
  }
}

TEST_F(ParticleTest, TheSameSeedGivesTheSameParticles) {
  ParticleSystemDesc d = Still();
  // Ranges instead of Still()'s constants, so that the seed has something to vary.
  d.main.startSpeed = {1.0f, 4.0f};
  d.main.startSize = {0.1f, 0.3f};
  d.emission.rateOverTime = 30.0f;
  auto run = [&](std::uint64_t seed) {
    d.main.randomSeed = seed;
    ParticleSystem& ps = Make(d);
    Frames(1.0f / 45.0f, 20);
    std::vector<Particle> out;
    // The particles are copied out before the system that owns them is destroyed.
    ps.GetParticles(out);
    fx_.Rt().DestroyImmediate(ps.Object());
    return out;
  };
  const auto a = run(11), b = run(11), c = run(12);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].velocity, b[i].velocity);
    EXPECT_EQ(a[i].size, b[i].size);
  }
  // Indexing c is fine without a size check of its own: the count follows from rate and time,
  // about 13 here, and not from the seed.
  EXPECT_NE(a[0].velocity, c[0].velocity);
}

TEST_F(ParticleTest, ColourOverLifetimeAndSetParticles) {
  ParticleSystemDesc d = Still();
  d.emission.rateOverTime = 0.0f;
  d.colorOverLifetime.keys = {{0.0f, Color(1, 0, 0, 1)}, {0.5f, Color(0, 1, 0, 1)}, {1.0f, Color(0, 0, 1, 0)}};
  ParticleSystem& ps = Make(d);
  Particle p;
  p.startLifetime = 4.0f;
  p.color = Color(1, 1, 1, 0.5f);
  std::vector<Particle> set;
  for (float remaining : {4.0f, 3.0f, 2.0f, 0.5f}) {
    p.remainingLifetime = remaining;
    set.push_back(p);
  }
  // Replaces the whole set and stores lifetimes as given; no frame has run when they are read
  // back.
  ps.SetParticles(set);
  std::vector<Particle> got;
  ASSERT_EQ(ps.GetParticles(got), 4);
  EXPECT_EQ(got[1].remainingLifetime, 3.0f);
  // Each colour is the gradient at age / startLifetime times the particle's own colour. With 0.5
  // of 4 s left the age fraction is 0.875, three quarters of the way from green to blue: (0, 0.25,
  // 0.75, 0.25), and alpha 0.5 halves the last to 0.125.
  const Color expected[] = {{1, 0, 0, 0.5f}, {0.5f, 0.5f, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 0.25f, 0.75f, 0.125f}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Color c = ps.CurrentColor(got[i]);
    EXPECT_NEAR(c.r, expected[i].r, 1e-6f);
    EXPECT_NEAR(c.g, expected[i].g, 1e-6f);
    EXPECT_NEAR(c.b, expected[i].b, 1e-6f);
    EXPECT_NEAR(c.a, expected[i].a, 1e-6f);
  }
  // At most maxParticles are kept; a particle set with no life left goes at the next step.
  ps.Main().maxParticles = 3;
  set[0].remainingLifetime = 0.0f;
  // Four are passed and three kept, among them the one without life: it still counts until the
  // next step, then leaves two.
  ps.SetParticles(set);
  EXPECT_EQ(ps.ParticleCount(), 3);
  Frames(0.1f, 1);
  EXPECT_EQ(ps.ParticleCount(), 2);
}

TEST_F(ParticleTest, MaxParticlesCapsEmission) {
  ParticleSystemDesc d = Still();
  d.emission.rateOverTime = 100.0f;
  d.main.maxParticles = 25;
  ParticleSystem& ps = Make(d);
  Frames(0.1f, 5);
  // The rate asks for 50 in 0.5 s. The cap is reached in the third frame, and no particle dies to
  // make room.
  EXPECT_EQ(ps.ParticleCount(), 25);
}

TEST(ParticleSystemDesc, OutOfRangeSettingsAreRefusedByName) {
  struct Case {
    const char* field;
    void (*edit)(ParticleSystemDesc&);
  };
  // Each edit breaks one setting of a default description, and the error must give its full path,
  // index included. The last case is about order: 0.2 is a valid time by itself but comes after
  // 0.5.
  const Case kCases[] = {
      {"main.duration", [](ParticleSystemDesc& d) { d.main.duration = 0.0f; }},
      {"main.maxParticles", [](ParticleSystemDesc& d) { d.main.maxParticles = 0; }},
      {"main.startLifetime", [](ParticleSystemDesc& d) { d.main.startLifetime = {-1.0f, 1.0f}; }},
      {"emission.rateOverTime", [](ParticleSystemDesc& d) { d.emission.rateOverTime = -1.0f; }},
      {"emission.bursts[1].cycles", [](ParticleSystemDesc& d) { d.emission.bursts = {{}, {.cycles = 0}}; }},
      {"shape.angle", [](ParticleSystemDesc& d) { d.shape.angle = 95.0f; }},
      {"collision.bounce", [](ParticleSystemDesc& d) { d.collision.bounce = 1.5f; }},
      {"colorOverLifetime.keys[1].time", [](ParticleSystemDesc& d) { d.colorOverLifetime.keys = {{0.5f, {}}, {0.2f, {}}}; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    ParticleSystemDesc d;
    c.edit(d);
    try {
      ParticleSystem ps(d);
      // Reached only when the constructor did not throw.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
    }
  }
}

// --- collisions ------------------------------------------------------------------------

class ParticleCollisionTest : public ParticleTest {
 protected:
  // A 2 x 1 x 2 box whose top face is at y = 0.5.
  SceneObject& Box(int layer = 0) {
    SceneObject& o = fx_.Rt().CreateObject("Box");
    o.SetLayer(layer);
    o.AddComponent<BoxCollider>(Vec3(2, 1, 2));
    return o;
  }
  ParticleSystem& Dropper(const Vec3& at, ParticleCollision collision) {
    ParticleSystemDesc d = Still();
    d.emission.rateOverTime = 0.0f;
    d.main.gravityModifier = 1.0f;
    d.main.simulationSpace = ParticleSpace::World;
    d.collision = collision;
    ParticleSystem& ps = Make(d);
    ps.Transform().SetPosition(at);
    // The listener records names in order of contact; it holds this, so it relies on the test
    // object being alive whenever frames run.
    ps.OnParticleHit().AddListener([this](SceneObject& other) { contacts_.push_back(other.Name()); });
    return ps;
  }
  std::vector<std::string> contacts_;
};

TEST_F(ParticleCollisionTest, AFallingParticleHitsTheBoxTopOnceAndDies) {
  SceneObject& box = Box();
  SceneObject& elsewhere = fx_.Rt().CreateObject("Elsewhere");
  ParticleSystem& ps = Dropper(Vec3(0.3f, 2.0f, -0.2f), {.enabled = true, .lifetimeLoss = 1.0f});
  ps.Emit(1);
  std::vector<ParticleCollisionEvent> all;
  // Falling 1.5 units under the default gravity takes about 0.55 s, some 33 frames, so 60 leave
  // ample room. A lifetimeLoss of 1 takes the whole life at the first hit and ends the loop.
  for (int frame = 0; frame < 60 && ps.ParticleCount() > 0; ++frame) {
    Frames(1.0f / 60.0f, 1);
    // The system's list covers the latest frame, so events are gathered after each one. They can
    // still be read in the frame in which the particle died.
    all.insert(all.end(), ps.CollisionEvents().begin(), ps.CollisionEvents().end());
    if (!ps.CollisionEvents().empty()) {
      std::vector<ParticleCollisionEvent> withBox, withOther;
      EXPECT_EQ(ps.CollisionEventsWith(box, withBox), 1);
      EXPECT_EQ(ps.CollisionEventsWith(elsewhere, withOther), 0);
    }
  }
  ASSERT_EQ(all.size(), 1u);
  EXPECT_NEAR(glm::distance(all[0].intersection, Vec3(0.3f, 0.5f, -0.2f)), 0.0f, 1e-4f);
  EXPECT_NEAR(all[0].normal.y, 1.0f, 1e-5f);
  // The event reports the downward velocity of the impact.
  EXPECT_LT(all[0].velocity.y, 0.0f);
  EXPECT_EQ(all[0].collider.Get(), box.GetComponent<BoxCollider>());
  EXPECT_EQ(contacts_, std::vector<std::string>{"Box"});
  EXPECT_EQ(ps.ParticleCount(), 0);
}

TEST_F(ParticleCollisionTest, ABouncingParticleStaysAboveTheSurface) {
  Box();
  ParticleSystem& ps = Dropper(Vec3(0, 1.0f, 0), {.enabled = true, .bounce = 1.0f});
  ps.Emit(1);
  int hits = 0;
  float lowest = 10.0f;
  // With bounce 1 no speed is lost: a drop of 0.5 lands after about 0.32 s and again near 0.96 s,
  // so 1.5 s holds at least two hits.
  for (int frame = 0; frame < 90; ++frame) {
    Frames(1.0f / 60.0f, 1);
    hits += static_cast<int>(ps.CollisionEvents().size());
    lowest = std::min(lowest, ps.Particles().at(0).position.y);
  }
  EXPECT_GE(hits, 2);
  // Checked after each frame, so a particle may not end a frame inside the box even when its step
  // would carry it past the surface.
  EXPECT_GE(lowest, 0.5f);
  EXPECT_EQ(ps.ParticleCount(), 1);
}

TEST_F(ParticleCollisionTest, LayersOffTheMaskAreNotHit) {
  Box(3);
  // Should the mask be ignored, lifetimeLoss 1 would kill the particle on contact, which shows in
  // the count as well as in the contacts.
  ParticleSystem& ps = Dropper(Vec3(0, 1.0f, 0),
                               {.enabled = true, .collidesWith = layers::kAll & ~layers::Bit(3), .lifetimeLoss = 1.0f});
  ps.Emit(1);
  Frames(1.0f / 60.0f, 60);
  EXPECT_TRUE(contacts_.empty());
  ASSERT_EQ(ps.ParticleCount(), 1);
  // The box ends at y = -0.5, so below -1 the particle has fallen right through it.
  EXPECT_LT(ps.Particles()[0].position.y, -1.0f);
}

// --- renderer mesh -----------------------------------------------------------------------

TEST_F(ParticleTest, RendererBuildsOneCameraFacingQuadPerParticle) {
  ParticleSystemDesc d = Still();
  d.emission.rateOverTime = 0.0f;
  d.main.simulationSpace = ParticleSpace::World;
  d.colorOverLifetime.keys = {{0.0f, Color(1, 1, 1, 1)}, {1.0f, Color(1, 1, 1, 0)}};
  ParticleSystem& ps = Make(d);
  auto& renderer = ps.Object().AddComponent<ParticleSystemRenderer>();
  ps.Transform().SetPosition(Vec3(10, 0, 0));
  Particle p;
  p.startLifetime = 2.0f;
  // Half of the lifetime is used, so the gradient's alpha stands at 0.5, which the vertex colour
  // must show.
  p.remainingLifetime = 1.0f;
  p.size = 0.5f;
  p.position = Vec3(11, 2, 0);
  Particle q = p;
  q.position = Vec3(9, -1, 3);
  q.size = 1.0f;
  ps.SetParticles(std::vector<Particle>{p, q});
  Frames(0.0f, 1);  // a frame without time: nothing moves, the render phase rebuilds

  ASSERT_NE(renderer.settings.mesh, nullptr);
  EXPECT_EQ(renderer.QuadCount(), 2);
  const gfx::Mesh& m = *renderer.settings.mesh;
  // Four vertices and six indices for each of the two quads.
  ASSERT_EQ(m.VertexCount(), 8);
  EXPECT_EQ(m.Indices(0).size(), 12u);
  // World particles are stored in the node's space; every corner vertex sits at the centre.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(m.Vertices()[static_cast<std::size_t>(v)], Vec3(1, 2, 0));
  // The four positions coincide, so the corner travels in the UVs: vertex 2 is corner (1, 1), with
  // 0.5, equal to p.size, in z.
  EXPECT_EQ(m.UVs(0)[2], Vec4(1, 1, 0.5f, 0));
  EXPECT_FLOAT_EQ(m.Colors()[0].a, 0.5f);
  const Bounds b = renderer.WorldBounds();
  // The bounds must allow for half a quad around each centre, though the vertices do not show it:
  // 2 + 0.25 takes in 2.24, and -1 - 0.5 takes in -1.49.
  EXPECT_TRUE(b.Contains(Vec3(11, 2.24f, 0)));
  EXPECT_TRUE(b.Contains(Vec3(9, -1.49f, 3)));

  // With no particles left, the next frame drops the mesh altogether instead of keeping an empty
  // one.
  ps.Clear();
  Frames(0.0f, 1);
  EXPECT_EQ(renderer.settings.mesh, nullptr);
  EXPECT_EQ(renderer.QuadCount(), 0);
}

TEST_F(ParticleTest, RendererMaterialIsItsOwnCopy) {
  auto shared = std::make_shared<gfx::Material>(nullptr, "shared");
  shared->SetColor("_tint", Color(1, 0, 0, 1));
  SceneObject& a = fx_.Rt().CreateObject("A");
  SceneObject& b = fx_.Rt().CreateObject("B");
  auto& ra = a.AddComponent<ParticleSystemRenderer>(shared);
  auto& rb = b.AddComponent<ParticleSystemRenderer>(shared);
  // The first Material() call makes a copy and installs it in this renderer; later calls return
  // that same copy, so edits stay out of the shared material.
  const auto own = ra.Material();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared);
  EXPECT_EQ(ra.Material(), own);
  own->SetColor("_tint", Color(0, 1, 0, 1));
  EXPECT_EQ(shared->GetVector("_tint"), Vec4(1, 0, 0, 1));
  EXPECT_EQ(rb.SharedMaterial(), shared);
  // After the copy, SharedMaterial() of this renderer gives the copy as well, while the other
  // renderer still uses the original.
  EXPECT_EQ(ra.SharedMaterial(), own);
}

}  // namespace
}  // namespace engine
