// The pour of the Water stage on a stepped runtime without a GPU: the particle proxy, the
// pourer's lifetime and modifier rules, the freeze timer, the colour switch, and the stage's
// objects driven by a scripted drag.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_system.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/presentation/particle_proxy.h"
#include "game/tutorial/action_keys.h"
#include "game/tutorial/action_sequence.h"
#include "game/water/control_simulation.h"
#include "game/water/fluid_color_changer.h"
#include "game/water/miniva_epoxy_pourer.h"
#include "game/water/pourer_drag_mover.h"
#include "game/water/water_stage.h"

namespace Tessarin::Miniva {
namespace {

using engine::Color;
using engine::Particle;
using engine::Vec3;

// A stream that emits nothing by itself: no play on awake, no rate, no speed and no spread.
// Particles then come just from what a test gives it, a burst or SetParticles, and world space
// makes their positions directly comparable with those of other objects.
engine::ParticleSystemDesc QuietStream() {
  engine::ParticleSystemDesc d;
  d.main.playOnAwake = false;
  d.main.simulationSpace = engine::ParticleSpace::World;
  d.main.startSpeed = engine::FloatRange::Constant(0.0f);
  d.main.autoRandomSeed = false;
  d.emission.rateOverTime = 0.0f;
  d.shape.radius = 0.0f;
  return d;
}

// The start lifetime is fixed at 10 s, so a particle with 5 s remaining is half way through its
// life and one with 0.015 s is about to end.
Particle At(const Vec3& p, float remaining) {
  Particle q;
  q.position = p;
  q.startLifetime = 10.0f;
  q.remainingLifetime = remaining;
  return q;
}

class WaterPourTest : public ::testing::Test {
 protected:
  // With frames of 0.01 s the expected times and distances below are easy to work out; tests that
  // need another step set their own.
  WaterPourTest() { fx_.SetFrameTime(0.01f); }
  engine::Runtime& Rt() { return fx_.Rt(); }

  // Makes the sample read a liquid surface of ground + depth, as a read-back would.
  void Surface(RIVO::RivoSample& sample, float ground, float depth) {
    // Made at the first call and reused, so tests that read no surface have no simulation. Here it
    // serves just as the source named in the read-back.
    if (simulation_ == nullptr) simulation_ = &RIVO::RivoSimulation::Create(Rt());
    const Color none(0, 0, 0, 0);
    // The ground height goes into the first sample and the depth into the alpha of the second.
    // Ground 1.0 with depth 0.5 thus reads as a surface at 1.5; the other three samples stay zero.
    sample.HandleSamples(*simulation_, {Color(0, 0, ground, ground), Color(0, 1, 0, depth), none, none, none});
  }

  engine::testkit::EngineFixture fx_;
  RIVO::RivoSimulation* simulation_ = nullptr;
};

// --- particle proxy ------------------------------------------------------------------------

class RefusingProxy : public engine::ComponentBase<RefusingProxy, ParticleProxy> {
 public:
  // ParticleStart has to ask this before it plays the system, so returning false must keep a
  // stream with a burst at 0 s empty.
  bool IsStartOK() override { return false; }
};

class RecordingProxy : public engine::ComponentBase<RecordingProxy, ParticleProxy> {
 public:
  void CollisionHandle(engine::SceneObject& other, const engine::ParticleCollisionEvent& e) override {
    // The name and point are copied, so the record stays valid whatever happens to the object or
    // the event after the call.
    calls.push_back({other.Name(), e.intersection});
  }
  struct Call {
    std::string other;
    Vec3 at;
  };
  std::vector<Call> calls;
};

TEST_F(WaterPourTest, ParticleStartPlaysOnceAndARefusingProxyKeepsItStopped) {
  engine::ParticleSystemDesc d = QuietStream();
  // A burst at time zero makes a restart visible: each new start would add three more particles.
  d.emission.bursts = {{.time = 0.0f, .count = 3}};
  engine::SceneObject& o = Rt().CreateObject("Stream");
  auto& ps = o.AddComponent<engine::ParticleSystem>(d);
  auto& proxy = o.AddComponent<ParticleProxy>();
  proxy.ParticleStart();  // before its first frame the proxy has no system yet
  fx_.StepFrames(1);
  // The early call is dropped and not remembered, so the first frame does not start the stream
  // later on.
  EXPECT_FALSE(ps.IsPlaying());
  proxy.ParticleStart();
  fx_.StepFrames(1);
  EXPECT_EQ(ps.ParticleCount(), 3);
  proxy.ParticleStart();  // already playing: no restart, so the burst at 0 s does not repeat
  fx_.StepFrames(1);
  EXPECT_EQ(ps.ParticleCount(), 3);
  // Two played frames of 0.01 s. A restart on the second call would have put the clock back and
  // left 0.01.
  EXPECT_NEAR(ps.Time(), 0.02, 1e-6);
  proxy.ParticleStop();
  EXPECT_FALSE(ps.IsPlaying());
  EXPECT_EQ(ps.ParticleCount(), 3);  // stopping lets them run out

  engine::SceneObject& r = Rt().CreateObject("Refused");
  auto& refused = r.AddComponent<engine::ParticleSystem>(d);
  auto& refusing = r.AddComponent<RefusingProxy>();
  engine::SceneObject& bare = Rt().CreateObject("NoSystem");
  // With no particle system on its object, both starting and stopping must pass quietly.
  auto& lonely = bare.AddComponent<ParticleProxy>();
  fx_.StepFrames(1);
  refusing.ParticleStart();
  lonely.ParticleStart();
  lonely.ParticleStop();
  fx_.StepFrames(1);
  EXPECT_FALSE(refused.IsPlaying());
  EXPECT_EQ(refused.ParticleCount(), 0);
}

// The drops are handed over with the one for "Other" in second place, while the calls are expected
// grouped by the object hit: the three on "Box" in particle order, then the one on "Other".
TEST_F(WaterPourTest, EachCollisionEventOfAContactReachesCollisionHandleInOrder) {
  for (const char* name : {"Box", "Other"}) {
    engine::SceneObject& box = Rt().CreateObject(name);
    // "Box" covers x from -1 to 1 and "Other" x from 4 to 6, so a drop's x alone decides which one
    // it hits.
    box.Transform().SetPosition(Vec3(name[0] == 'B' ? 0.0f : 5.0f, 0, 0));
    box.AddComponent<engine::BoxCollider>(Vec3(2, 1, 2));  // top at y = 0.5
  }
  engine::ParticleSystemDesc d = QuietStream();
  // A loss of the whole lifetime ends a particle at its first contact, which gives one event per
  // drop and an empty system at the end.
  d.collision = {.enabled = true, .lifetimeLoss = 1.0f};
  engine::SceneObject& o = Rt().CreateObject("Spray");
  auto& ps = o.AddComponent<engine::ParticleSystem>(d);
  auto& proxy = o.AddComponent<RecordingProxy>();
  fx_.StepFrames(1);
  std::vector<Particle> drops;
  for (float x : {-0.5f, 5.2f, 0.0f, 0.5f}) {
    // It starts 0.05 above the top face, and a fall of 0.1 in the frame carries it through. Its 5
    // s of life rule out that it ends by age.
    Particle p = At(Vec3(x, 0.55f, 0), 5.0f);
    p.velocity = Vec3(0, -10, 0);  // 0.1 units in a frame: every one lands in the next frame
    drops.push_back(p);
  }
  ps.SetParticles(drops);
  fx_.StepFrames(1);
  // Fatal, since the loop below indexes four calls.
  ASSERT_EQ(proxy.calls.size(), 4u);
  const char* kOthers[] = {"Box", "Box", "Box", "Other"};
  const float kX[] = {-0.5f, 0.0f, 0.5f, 5.2f};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(proxy.calls[i].other, kOthers[i]);
    EXPECT_NEAR(proxy.calls[i].at.x, kX[i], 1e-5f);
    EXPECT_NEAR(proxy.calls[i].at.y, 0.5f, 1e-5f);
  }
  EXPECT_EQ(ps.ParticleCount(), 0);
}

// --- pourer --------------------------------------------------------------------------------

class WaterPourerTest : public WaterPourTest {
 protected:
  // The pourer's object stays inactive while its component is added and its handles are filled in,
  // so it comes alive fully wired. The modifier is a bare object that starts inactive, and the
  // tests watch its active flag and position to see what the pourer does with it.
  void SetUp() override {
    engine::SceneObject& streamObject = Rt().CreateObject("Stream");
    stream_ = &streamObject.AddComponent<engine::ParticleSystem>(QuietStream());
    sample_ = &Rt().CreateObject("Sample").AddComponent<RIVO::RivoSample>();
    modifier_ = &Rt().CreateObject("Modifier");
    modifier_->SetActive(false);
    pourerObject_ = &Rt().CreateObject("Pourer");
    pourerObject_->SetActive(false);
    pourer_ = &pourerObject_->AddComponent<MinivaEpoxyPourer>();
    pourer_->settings._particleSystem = stream_->HandleAs<engine::ParticleSystem>();
    pourer_->settings._rivoSample = sample_->HandleAs<RIVO::RivoSample>();
    pourer_->settings._fluidModifier = modifier_->Handle();
    pourerObject_->SetActive(true);
  }
  // The live particles for the next frame; `ending` of them end in it (0.015 s left, and
  // the frame takes 0.01 s), the rest live on.
  void Live(int count, const std::vector<int>& ending) {
    std::vector<Particle> set;
    for (int i = 0; i < count; ++i) {
      const bool ends = std::find(ending.begin(), ending.end(), i) != ending.end();
      // Particle i sits at (i, 0.1 i, 0), so the place the modifier is moved to tells which
      // particle was chosen.
      set.push_back(At(Vec3(static_cast<float>(i), 0.1f * static_cast<float>(i), 0), ends ? 0.015f : 5.0f));
    }
    // This replaces the whole set, so a call does not depend on the particles left from the one
    // before.
    stream_->SetParticles(set);
    fx_.StepFrames(1);
  }
  engine::ParticleSystem* stream_ = nullptr;
  RIVO::RivoSample* sample_ = nullptr;
  engine::SceneObject* modifier_ = nullptr;
  engine::SceneObject* pourerObject_ = nullptr;
  MinivaEpoxyPourer* pourer_ = nullptr;
};

// The expected lifetime is 0.46 s for each unit between the pourer and the liquid's surface, the
// surface being ground plus depth. From 3.5 down to 1.0 + 0.5 it is 2 units, hence 0.92 s. Below
// the surface the distance counts without its sign: 0.5 against 1.0 gives 0.23 s and not a
// negative lifetime.
TEST_F(WaterPourerTest, StreamLifetimeFollowsTheFallToTheLiquidSurface) {
  struct Case {
    const char* name;
    float pourerY, ground, depth, lifetime;
  };
  const Case kCases[] = {
      {"2 above dry ground", 2.0f, 0.0f, 0.0f, 0.92f},
      {"on the surface", 0.0f, 0.0f, 0.0f, 0.0f},
      {"2 above a liquid surface at 1.5", 3.5f, 1.0f, 0.5f, 0.92f},
      {"half a unit under the surface", 0.5f, 0.5f, 0.5f, 0.23f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    pourerObject_->Transform().SetPosition(Vec3(0, c.pourerY, 0));
    // Height and surface are set before the step, as the pourer works out the new lifetime during
    // the frame.
    Surface(*sample_, c.ground, c.depth);
    fx_.StepFrames(1);
    EXPECT_NEAR(stream_->Main().startLifetime.min, c.lifetime, 1e-6f);
    // Both ends of the range must move together, or particles would get random lifetimes and end
    // at different heights.
    EXPECT_EQ(stream_->Main().startLifetime.max, stream_->Main().startLifetime.min);
  }
}

TEST_F(WaterPourerTest, ModifierRunsOnlyWithMoreThanFourLiveParticlesAtTheLastEndingOne) {
  Live(4, {0});
  EXPECT_FALSE(modifier_->ActiveFlag()) << "four particles add no liquid";

  // Five is the smallest count that pours. The modifier goes to particle 2, the one that ends, at
  // (2, 0.2, 0).
  Live(5, {2});
  EXPECT_TRUE(modifier_->ActiveFlag());
  EXPECT_NEAR(glm::distance(modifier_->Transform().Position(), Vec3(2, 0.2f, 0)), 0.0f, 1e-5f);

  // With several ending in one frame the last in the list wins: particle 5, neither the first one
  // nor the mean, which would be particle 3.
  Live(7, {1, 3, 5});
  EXPECT_NEAR(glm::distance(modifier_->Transform().Position(), Vec3(5, 0.5f, 0)), 0.0f, 1e-5f);

  Live(6, {});  // nothing ends this frame: state and place stay
  EXPECT_TRUE(modifier_->ActiveFlag());
  EXPECT_NEAR(modifier_->Transform().Position().x, 5.0f, 1e-5f);

  // The count alone switches the modifier off; no particle has to end for that.
  Live(4, {});
  EXPECT_FALSE(modifier_->ActiveFlag());

  Live(5, {4});
  ASSERT_TRUE(modifier_->ActiveFlag());
  // No frame is stepped between this call and the check, so the modifier must go off at the moment
  // of disabling. Otherwise it would stay on, with no pourer update left to stop it.
  pourer_->SetEnabled(false);
  EXPECT_FALSE(modifier_->ActiveFlag()) << "a disabled pourer adds no liquid";
}

// --- freeze timer -----------------------------------------------------------------------------

TEST_F(WaterPourTest, ControlSimulationFreezesInTheFirstFrameWithItsTimeUsed) {
  struct Case {
    const char* name;
    float frame;
    int freezeFrame;
  };
  // The freeze is due in the first frame in which the time used reaches 1 s. Frames of 0.3 s have
  // used 0.9 s after three, so it takes a fourth, at 1.2 s.
  const Case kCases[] = {
      {"quarter seconds", 0.25f, 4},
      {"45 Hz", 1.0f / 45.0f, 45},  // float countdown steps would need a 46th frame
      {"0.2f is a hair above 0.2", 0.2f, 5},
      {"0.3 s frames overshoot", 0.3f, 4},
  };
  RIVO::RivoSimulation& sim = RIVO::RivoSimulation::Create(Rt());
  engine::SceneObject& o = Rt().CreateObject("ControlSimulation");
  // Inactive until its simulation and timer are set, because enabling is what loads the countdown.
  o.SetActive(false);
  auto& control = o.AddComponent<ControlSimulation>();
  control.settings._rivoSimulation = sim.HandleAs<RIVO::RivoSimulation>();
  control.settings._timer = 1.0f;
  // One component runs through all the cases, so each case after the first also shows that nothing
  // is left over from the countdown before it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The previous case ended with the simulation frozen, and the loop below needs it running to
    // count any frames.
    sim.SetSimulating(true);
    o.SetActive(true);  // each enabling counts again
    // Checked before a frame is stepped: the countdown is refilled by the enabling itself.
    EXPECT_EQ(control._t, 1.0f);
    fx_.SetFrameTime(c.frame);
    int frames = 0;
    // The cap of 200 frames turns a freeze that does not come into a failed count and not an
    // endless loop.
    while (sim.Simulating() && frames < 200) {
      EXPECT_TRUE(o.ActiveFlag());
      fx_.StepFrames(1);
      ++frames;
    }
    EXPECT_EQ(frames, c.freezeFrame);
    // The timer's object switches itself off after the freeze, which is what lets the next case
    // start it by activating it again.
    EXPECT_FALSE(o.ActiveFlag());
    EXPECT_LE(control._t, 0.0f);
  }
}

// --- colour switch --------------------------------------------------------------------------

TEST_F(WaterPourTest, KeyISwitchesTheColourSetAndASecondPressRestoresItExactly) {
  engine::SceneObject& m = Rt().CreateObject("Modifier");
  m.SetActive(false);
  auto& modifier = m.AddComponent<RIVO::RivoModifier>();
  modifier.SetColor(Color(0.1f, 0.2f, 0.3f, 0.4f));
  auto& fluid = m.AddComponent<RIVO::RivoFluid>();
  fluid.SetColor(Color(0.31f, 0.86f, 0.83f, 0.85f));
  // No shader is needed, as the test just stores and reads back a property value, and so it runs
  // without a GPU.
  auto shared = std::make_shared<engine::gfx::Material>(nullptr, "stream");
  shared->SetColor(FluidColorChanger::KEY_Tint, Color(0.2f, 0.7f, 0.65f, 0.9f));
  auto& renderer = Rt().CreateObject("Stream").AddComponent<engine::ParticleSystemRenderer>(shared);

  engine::SceneObject& o = Rt().CreateObject("FluidColorChanger");
  o.SetActive(false);
  auto& changer = o.AddComponent<FluidColorChanger>();
  // Three targets take three different colours: the modifier _color1, the fluid _color2 and the
  // stream's tint _particleColor. Their starting colours differ too, so values swapped between
  // them would be noticed.
  changer.settings._rivoModifier = modifier.HandleAs<RIVO::RivoModifier>();
  changer.settings._rivoFluid = fluid.HandleAs<RIVO::RivoFluid>();
  changer.settings._particleSystem = renderer.HandleAs<engine::ParticleSystemRenderer>();
  changer.settings._color1 = Color(1, 0, 0, 1);
  changer.settings._color2 = Color(0, 1, 0, 1);
  changer.settings._particleColor = Color(0, 0, 1, 1);
  // Activated only now, with all its handles and colours in place.
  o.SetActive(true);

  engine::testkit::InputDriver input(fx_);
  auto press = [&] {
    input.KeyDown(engine::Key::I);
    fx_.StepFrames(1);
    input.KeyUp(engine::Key::I);
    fx_.StepFrames(3);  // held and released frames change nothing
  };
  // The material is fetched anew at each call, since the renderer may have changed from the shared
  // material to a copy of its own in the meantime.
  auto tint = [&] { return Color(renderer.Material()->GetVector(FluidColorChanger::KEY_Tint)); };
  press();
  EXPECT_TRUE(changer.Changed());
  EXPECT_EQ(modifier.Color(), Color(1, 0, 0, 1));
  EXPECT_EQ(fluid.Color(), Color(0, 1, 0, 1));
  EXPECT_EQ(tint(), Color(0, 0, 1, 1));
  EXPECT_EQ(Color(shared->GetVector(FluidColorChanger::KEY_Tint)), Color(0.2f, 0.7f, 0.65f, 0.9f))
      << "the renderer's own material copy changes, not the shared one";
  press();
  // The comparisons below are exact, so the old colours have to be kept and put back, not worked
  // out again.
  EXPECT_FALSE(changer.Changed());
  EXPECT_EQ(modifier.Color(), Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(fluid.Color(), Color(0.31f, 0.86f, 0.83f, 0.85f));
  EXPECT_EQ(tint(), Color(0.2f, 0.7f, 0.65f, 0.9f));
}

// --- the stage's objects under a scripted drag ---------------------------------------------

TEST_F(WaterPourTest, DraggingThePourerRunsTheStreamAndTheModifierFollowsItsEnd) {
  fx_.SetFrameTime(1.0f / 45.0f);
  engine::SceneObject& ground = Rt().CreateObject("Landscape");
  ground.SetLayer(6);
  ground.Transform().SetPosition(Vec3(0, -0.5f, 0));
  ground.AddComponent<engine::BoxCollider>(Vec3(8, 1, 8));  // top at y = 0
  engine::SceneObject& camObject = Rt().CreateObject("Camera");
  camObject.SetTag("MainCamera");
  camObject.Transform().SetPosition(Vec3(0, 7, -7));
  camObject.Transform().SetRotation(engine::math::FacingRotation(glm::normalize(Vec3(0, -7, 7))));
  auto& camera = camObject.AddComponent<engine::gfx::Camera>();

  engine::SceneObject& group = Rt().CreateObject("Water");
  // No simulation is given, so the fall is measured to y = 0, which is also the top of the box.
  WaterStageDesc desc;
  desc.parent = &group.Transform();
  desc.pourerPosition = Vec3(0, 3, 0);
  const WaterStageParts parts = BuildWaterStage(Rt(), *group.GetScene(), desc);
  engine::ParticleSystem* stream = parts.stream.Get();
  RIVO::RivoModifier* modifier = parts.modifier.Get();
  MinivaEpoxyPourer* pour = parts.pourer.Get();
  ASSERT_TRUE(stream != nullptr && modifier != nullptr && pour != nullptr && parts.dragMover);
  // The object is held by reference because it is switched on and off during the test while
  // staying the same object.
  engine::SceneObject& modifierObject = modifier->Object();
  engine::NodeTransform& pourer = pour->Transform();
  EXPECT_FALSE(modifierObject.ActiveFlag());

  engine::testkit::InputDriver input(fx_);
  auto screen = [&](const Vec3& world) {
    const Vec3 s = camera.WorldToScreen(world);
    return engine::Vec2(s.x, s.y);
  };
  // The pointer aims at a point on the ground, and within one frame the pourer stands above it.
  // Just x and z follow; the height of 3 must stay exactly as it was.
  input.Press(screen(Vec3(1, 0, 0.5f)));
  fx_.StepFrames(1);
  EXPECT_NEAR(pourer.Position().x, 1.0f, 1e-3f);
  EXPECT_NEAR(pourer.Position().z, 0.5f, 1e-3f);
  EXPECT_EQ(pourer.Position().y, 3.0f);
  EXPECT_TRUE(stream->IsPlaying());

  // The fall of 3 units takes 1.38 s: before that nothing pours.
  fx_.StepSeconds(1.2f);
  EXPECT_FALSE(modifierObject.ActiveFlag());
  // Now about 1.6 s have passed since the press, more than the fall of 1.38 s, so the first
  // particles have ended and placed the modifier.
  fx_.StepSeconds(0.4f);
  ASSERT_TRUE(modifierObject.ActiveFlag());
  const Vec3 end = modifierObject.Transform().Position();
  EXPECT_NEAR(end.x, 1.0f, 0.15f);
  EXPECT_NEAR(end.z, 0.5f, 0.15f);
  EXPECT_NEAR(end.y, 0.0f, 0.05f);

  // Dragging on: the pourer and, one fall later, the modifier follow the pointer.
  input.Move(screen(Vec3(-1.5f, 0, -1)));
  // Long enough for the pourer to arrive and for particles let go at the new place to fall for
  // 1.38 s.
  fx_.StepSeconds(2.0f);
  EXPECT_NEAR(pourer.Position().x, -1.5f, 0.02f);
  EXPECT_NEAR(pourer.Position().z, -1.0f, 0.02f);
  EXPECT_NEAR(modifierObject.Transform().Position().x, -1.5f, 0.15f);

  // A drag past the tray stops at its limit.
  input.Move(screen(Vec3(9, 0, 0)));
  fx_.StepSeconds(1.0f);
  EXPECT_NEAR(pourer.Position().x, desc.limitX.y, 1e-3f);

  // Lifting the finger after pouring is the tutorial's "PouredWater".
  EXPECT_FALSE(Tutorials::ActionSequence::IsReported(Tutorials::ActionKeys::PouredWater));
  input.Release(screen(Vec3(9, 0, 0)));
  fx_.StepFrames(1);
  EXPECT_FALSE(stream->IsPlaying());
  EXPECT_TRUE(Tutorials::ActionSequence::IsReported(Tutorials::ActionKeys::PouredWater));
  // The last particles were let go at the release at the latest and live for 1.38 s, so all have
  // ended by now.
  fx_.StepSeconds(1.5f);
  EXPECT_FALSE(modifierObject.ActiveFlag()) << "the stream ran out";
  EXPECT_EQ(stream->ParticleCount(), 0);
}

// On a stand turned an eighth round the limits bound the pourer in the stand's frame, so it
// reaches the tray's corners and no further; a press beside the tray starts no pour.
TEST_F(WaterPourTest, TheDragLimitsLieInTheStandsFrameAndAPressBesideTheTrayPoursNothing) {
  fx_.SetFrameTime(1.0f / 45.0f);
  engine::SceneObject& stand = Rt().CreateObject("Stand");
  // At this angle the stand's corners lie on the world axes, where a limit in the stand's frame
  // and one in the world's give clearly different results.
  stand.Transform().SetRotation(engine::math::EulerToQuat(Vec3(0.0f, 45.0f, 0.0f)));
  engine::SceneObject& ground = Rt().CreateObject("Landscape", &stand.Transform());
  ground.SetLayer(6);
  ground.Transform().SetLocalPosition(Vec3(0, -0.5f, 0));
  ground.AddComponent<engine::BoxCollider>(Vec3(4, 1, 4));  // top at y = 0
  engine::SceneObject& camObject = Rt().CreateObject("Camera");
  camObject.SetTag("MainCamera");
  camObject.Transform().SetPosition(Vec3(0, 7, -7));
  camObject.Transform().SetRotation(engine::math::FacingRotation(glm::normalize(Vec3(0, -7, 7))));
  auto& camera = camObject.AddComponent<engine::gfx::Camera>();
  auto screen = [&](const Vec3& world) {
    const Vec3 s = camera.WorldToScreen(world);
    return engine::Vec2(s.x, s.y);
  };

  engine::SceneObject& group = Rt().CreateObject("Water");
  WaterStageDesc desc;
  desc.parent = &group.Transform();
  desc.pourerPosition = Vec3(0, 3, 0);
  // The limits are tighter than the tray, which reaches 2 units each way from the stand's middle.
  desc.limitX = desc.limitZ = engine::Vec2(-1.0f, 1.0f);
  desc.limitSpace = &stand.Transform();
  const WaterStageParts parts = BuildWaterStage(Rt(), *group.GetScene(), desc);
  PourerDragMover* drag = parts.dragMover.Get();
  engine::ParticleSystem* stream = parts.stream.Get();
  ASSERT_TRUE(drag != nullptr && stream != nullptr);
  engine::NodeTransform& pourer = drag->Transform();
  engine::testkit::InputDriver input(fx_);

  // Beside the tray: the ray meets neither the landscape nor the stand.
  input.Press(screen(Vec3(0, 0, 9)));
  fx_.StepFrames(1);
  EXPECT_FALSE(drag->IsDown());
  EXPECT_FALSE(stream->IsPlaying());
  input.Release(screen(Vec3(0, 0, 9)));
  fx_.StepFrames(1);

  // In the stand's frame this point is about 0.35 off the middle along both axes, inside the
  // limits, so the pourer goes there unchanged.
  input.Press(screen(Vec3(0.5f, 0, 0)));
  fx_.StepFrames(1);
  ASSERT_TRUE(drag->IsDown());
  EXPECT_NEAR(pourer.Position().x, 0.5f, 1e-3f);
  // Far out along world x: the stand's corner (1, 1) lies there, at x = 1.414.
  input.Move(screen(Vec3(3, 0, 0)));
  fx_.StepSeconds(1.0f);
  // World x = 3 is about 2.12 along both of the stand's axes, and each is cut to 1. Turned back,
  // (1, 1) is x = 1.414 and z = 0; limits along the world's axes would have stopped it at x = 1.
  EXPECT_NEAR(pourer.Position().x, std::sqrt(2.0f), 1e-3f);
  EXPECT_NEAR(pourer.Position().z, 0.0f, 1e-3f);
  EXPECT_EQ(pourer.Position().y, 3.0f);
  input.Release(screen(Vec3(3, 0, 0)));
  fx_.StepFrames(1);
  EXPECT_FALSE(drag->IsDown());
}

// A copy of the pourer drives its own stream and sampler; the modifier outside stays shared.
TEST_F(WaterPourTest, ACopiedPourerIsWiredToItsOwnChildren) {
  engine::SceneObject& group = Rt().CreateObject("Water");
  const WaterStageParts parts = BuildWaterStage(Rt(), *group.GetScene(), {.parent = &group.Transform()});
  MinivaEpoxyPourer* original = parts.pourer.Get();
  ASSERT_NE(original, nullptr);
  // Just the pourer's object with its children is copied. References to things inside that tree
  // must move to the copy, and those to things outside must stay as they are.
  engine::SceneObject& copy = Rt().Copy(original->Object());
  auto* pour = copy.GetComponent<MinivaEpoxyPourer>();
  auto* drag = copy.GetComponent<PourerDragMover>();
  engine::NodeTransform* stream = copy.Transform().Find("Stream");
  engine::NodeTransform* sample = copy.Transform().Find("Sample");
  ASSERT_TRUE(pour != nullptr && drag != nullptr && stream != nullptr && sample != nullptr);
  EXPECT_EQ(pour->settings._particleSystem.Get(), stream->Object().GetComponent<engine::ParticleSystem>());
  EXPECT_EQ(pour->settings._rivoSample.Get(), sample->Object().GetComponent<RIVO::RivoSample>());
  EXPECT_EQ(drag->settings._proxy.Get(), stream->Object().GetComponent<ParticleProxy>());
  // Rules out that the lookups above agree merely because both lead back to the source's stream.
  EXPECT_NE(pour->settings._particleSystem.Get(), parts.stream.Get());
  // The modifier stands beside the pourer and not below it, so both pourers steer the same one.
  EXPECT_EQ(pour->settings._fluidModifier.Get(), original->settings._fluidModifier.Get());
}

// The whole stage copied as one tree: the pourer, the stream, the sampler, the modifier with its
// fluid, the freeze and the colour switch all refer to the copy's parts, never back into the
// source; the simulation poured into lies outside and stays shared.
TEST_F(WaterPourTest, ACopiedStageRefersToItsOwnPartsAndKeepsTheSimulationOutside) {
  RIVO::RivoSimulation& lake = RIVO::RivoSimulation::Create(Rt());
  engine::SceneObject& group = Rt().CreateObject("Water");
  // The lake is not a child of the group, and the freeze time is set so that the copy's timer has
  // a value to carry over.
  BuildWaterStage(Rt(), *group.GetScene(), {.parent = &group.Transform(), .simulation = &lake, .freezeAfter = 3.0f});
  engine::SceneObject& copy = Rt().Copy(group);

  // Paths start at the copy's root, so whatever is found this way belongs to the copy.
  auto part = [&copy](const char* path) -> engine::SceneObject& {
    engine::NodeTransform* t = copy.Transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    return t->Object();
  };
  auto* pour = part("Pourer").GetComponent<MinivaEpoxyPourer>();
  auto* drag = part("Pourer").GetComponent<PourerDragMover>();
  auto* modifier = part("PourModifier").GetComponent<RIVO::RivoModifier>();
  auto* fluid = part("PourModifier").GetComponent<RIVO::RivoFluid>();
  auto* freeze = part("ControlSimulation").GetComponent<ControlSimulation>();
  auto* changer = part("FluidColorChanger").GetComponent<FluidColorChanger>();
  auto* sample = part("Pourer/Sample").GetComponent<RIVO::RivoSample>();
  engine::SceneObject& stream = part("Pourer/Stream");
  ASSERT_TRUE(pour && drag && modifier && fluid && freeze && changer && sample);

  EXPECT_EQ(pour->settings._particleSystem.Get(), stream.GetComponent<engine::ParticleSystem>());
  EXPECT_EQ(pour->settings._rivoSample.Get(), sample);
  // This handle refers to the modifier's object and not to its component, so it is compared with
  // the object.
  EXPECT_EQ(pour->settings._fluidModifier.Get(), &part("PourModifier"));
  EXPECT_EQ(drag->settings._proxy.Get(), stream.GetComponent<ParticleProxy>());
  // The modifier and its fluid sit on one object, and the link between them must also lead to the
  // copy's own fluid.
  EXPECT_EQ(modifier->Fluid(), fluid);
  EXPECT_EQ(changer->settings._rivoModifier.Get(), modifier);
  EXPECT_EQ(changer->settings._rivoFluid.Get(), fluid);
  EXPECT_EQ(changer->settings._particleSystem.Get(), stream.GetComponent<engine::ParticleSystemRenderer>());
  // The sampler and the freeze must both keep the one lake, as a copied stage pours into the same
  // liquid.
  EXPECT_EQ(sample->Simulation(), &lake);
  EXPECT_EQ(freeze->settings._rivoSimulation.Get(), &lake);
  EXPECT_FLOAT_EQ(freeze->settings._timer, 3.0f);
}

}  // namespace
}  // namespace Tessarin::Miniva
