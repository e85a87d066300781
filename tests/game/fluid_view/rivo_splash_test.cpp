// Splashes without a GPU: when a watched sample fires one and how the cooldown weakens the next,
// what Apply does with the stamp's modifiers and effects and that it puts the stamp back, and the
// enable and disable events.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/testkit/fixture.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_on_enable.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/fluid_view/rivo_splash.h"

namespace RIVO {
namespace {

using engine::Color;
using engine::Vec3;

// Records the strength it was spawned with and where its copy stood; throws when told to.
class SpawnProbe : public engine::ComponentBase<SpawnProbe>, public ISplashSpawnHandler {
 public:
  SpawnProbe() = default;
  SpawnProbe(const SpawnProbe& other) = default;
  void HandleSplashSpawn(float strength) override {
    seen.push_back({strength, Transform().Position()});
    if (shouldThrow) throw std::runtime_error("probe fails");
  }
  struct Seen {
    float strength;
    Vec3 position;
  };
  static inline std::vector<Seen> seen;
  bool shouldThrow = false;
};

struct Frame {
  float submersion;  // what the sample reads this frame
};

// A sequence of per-frame submersions, the cooldown, and the splash strengths it must fire.
struct CooldownCase {
  const char* what;
  float cooldown;
  std::vector<float> submersions;
  std::vector<float> fired;
  float dampenAfter;
};

constexpr float kDt = 0.02f;

const CooldownCase kCooldowns[] = {
    {"the first reading only sets the baseline", 1.0f, {0.9f}, {}, 0.0f},
    {"a jump of exactly the threshold fires nothing", 1.0f, {0.0f, 0.25f}, {}, 0.25f - kDt},
    {"a jump above it fires at its size", 1.0f, {0.0f, 0.3f}, {0.3f}, 0.3f - kDt},
    {"two jumps in a row: the second is weakened", 1.0f, {0.0f, 0.5f, 1.0f}, {0.5f, 0.5f * (0.5f + kDt)},
     0.5f - kDt + 0.5f * (0.5f + kDt) - kDt},
    {"leaving the liquid splashes as entering does", 1.0f, {1.0f, 0.4f}, {0.6f}, 0.6f - kDt},
    {"with cooldown 0 nothing is weakened and nothing builds up", 0.0f, {0.0f, 0.5f, 1.0f, 0.5f}, {0.5f, 0.5f, 0.5f},
     0.0f},
    {"small changes below the threshold weaken the next splash", 1.0f, {0.0f, 0.2f, 0.6f}, {0.4f * (1.0f - (0.2f - kDt))},
     0.2f - kDt + 0.4f * (1.0f - (0.2f - kDt)) - kDt},
    {"the budget is capped at the cooldown", 0.3f, {0.0f, 0.9f, 0.0f}, {0.9f, 0.9f * (1.0f - (0.3f - kDt) / 0.3f)},
     0.3f - kDt},
};

class SplashTest : public ::testing::Test {
 protected:
  SplashTest() {
    SpawnProbe::seen.clear();
    sim_ = &RivoSimulation::Create(fixture_.Rt());
  }
  // A sample with a result over liquid whose surface stands at 0, radius 1: at height y its
  // submersion is (1 - y) / 2.
  RivoSample& SampleWithResult() {
    RivoSample& s = RivoSample::Create(fixture_.Rt());
    s.HandleSamples(*sim_, {Color(0, 0, -1, -1), Color(0, 1, 0, 1), Color(0, 0, 0, 1), Color(0, 0, 0, 0), Color(0, 0, 0, 0)});
    return s;
  }
  static void SetSubmersion(RivoSample& s, float submersion) {
    s.Transform().SetPosition(Vec3(0.0f, 1.0f - 2.0f * submersion, 0.0f));
  }
  engine::testkit::EngineFixture fixture_;
  RivoSimulation* sim_ = nullptr;
};

TEST_F(SplashTest, TheCooldownTable) {
  for (const CooldownCase& c : kCooldowns) {
    SCOPED_TRACE(c.what);
    RivoSample& sample = SampleWithResult();
    RivoSplash& splash = fixture_.Rt().CreateObject("Splash").AddComponent<RivoSplash>();
    std::vector<float> fired;
    splash.OnSplash().AddListener([&](float strength) { fired.push_back(strength); });
    RivoSplashSurface& surface = fixture_.Rt().CreateObject("Surface").AddComponent<RivoSplashSurface>();
    surface.SetSample(&sample);
    surface.SetSplashTemplate(&splash);
    surface.SetCooldown(c.cooldown);
    for (float s : c.submersions) {
      SetSubmersion(sample, s);
      ASSERT_NEAR(sample.Submersion(), s, 1e-6f);
      surface.Step(kDt);
    }
    ASSERT_EQ(fired.size(), c.fired.size());
    for (std::size_t i = 0; i < fired.size(); ++i) EXPECT_NEAR(fired[i], c.fired[i], 1e-5f) << "splash " << i;
    EXPECT_NEAR(surface.Dampen(), c.dampenAfter, 1e-5f);
  }
}

TEST_F(SplashTest, StrengthAndScaleReachTheSplashAndTheBudgetDecaysOverTime) {
  RivoSample& sample = SampleWithResult();
  RivoSplash& splash = fixture_.Rt().CreateObject("Splash").AddComponent<RivoSplash>();
  engine::SceneObject& carrier = fixture_.Rt().CreateObject("Carrier");
  carrier.Transform().SetPosition(Vec3(4, 0, -2));
  RivoSplashSurface& surface = carrier.AddComponent<RivoSplashSurface>();
  surface.SetSample(&sample);
  surface.SetSplashTemplate(&splash);
  surface.SetStrength(2.0f);
  surface.SetScale(3.0f);
  // The stamp's own modifier sees where and how large it was put down.
  engine::SceneObject& stamp = fixture_.Rt().CreateObject("Push", &splash.Transform());
  stamp.SetActive(false);
  RivoModifier& push = stamp.AddComponent<RivoModifier>();
  push.SetApply(ApplyType::Manually);
  std::vector<std::pair<float, Vec3>> applied;
  push.OnApplied().AddListener([&](float m) { applied.push_back({m, push.Transform().WorldScale()}); });

  SetSubmersion(sample, 0.0f);
  surface.Step(kDt);
  SetSubmersion(sample, 0.5f);
  surface.Step(kDt);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_NEAR(applied[0].first, 1.0f, 1e-5f) << "0.5 x strength 2";
  EXPECT_NEAR(applied[0].second.x, 3.0f, 1e-5f) << "scale 3";

  // A second jump once the budget has run out is as strong as the first.
  for (int i = 0; i < 30; ++i) surface.Step(kDt);
  EXPECT_EQ(surface.Dampen(), 0.0f);
  SetSubmersion(sample, 0.0f);
  surface.Step(kDt);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_NEAR(applied[1].first, 1.0f, 1e-5f);

  // Without a result (the sample left every simulation) nothing fires.
  sample.Clear();
  SetSubmersion(sample, 1.0f);
  surface.Step(kDt);
  EXPECT_EQ(applied.size(), 2u);
}

TEST_F(SplashTest, ApplyStampsItsModifiersAndEffectsWhereAskedAndPutsItselfBack) {
  engine::Runtime& rt = fixture_.Rt();
  engine::SceneObject& object = rt.CreateObject("Splash");
  object.Transform().SetPosition(Vec3(1, 2, 3));
  object.Transform().SetRotation(glm::angleAxis(0.7f, Vec3(0, 1, 0)));
  object.Transform().SetLocalScale(Vec3(2.0f));
  RivoSplash& splash = object.AddComponent<RivoSplash>();
  // Two modifiers, one on an inactive child: both belong to the stamp.
  std::vector<std::string> order;
  std::vector<Vec3> where;
  auto addModifier = [&](engine::SceneObject& o, const char* name) {
    RivoModifier& m = o.AddComponent<RivoModifier>();
    m.SetApply(ApplyType::Manually);
    m.OnApplied().AddListener([&order, &where, &m, name](float multiplier) {
      order.push_back(std::string(name) + " " + std::to_string(multiplier).substr(0, 4));
      where.push_back(m.Transform().Position());
    });
  };
  addModifier(object, "push");
  engine::SceneObject& foam = rt.CreateObject("Foam", &object.Transform());
  foam.Transform().SetLocalPosition(Vec3(0.5f, 0, 0));
  foam.SetActive(false);
  addModifier(foam, "foam");

  engine::SceneObject& effect = rt.CreateTemplate("Effect");
  effect.AddComponent<SpawnProbe>();
  rt.CreateObject("Ring", &effect.Transform()).AddComponent<SpawnProbe>();
  splash.EffectTemplates() = {effect.Handle(), {}};
  std::vector<float> splashes;
  splash.OnSplash().AddListener([&](float s) { splashes.push_back(s); });

  splash.Apply(Vec3(5, 0, 5), 0.75f, 1.5f);
  EXPECT_EQ(order, (std::vector<std::string>{"push 0.75", "foam 0.75"}));
  ASSERT_EQ(where.size(), 2u);
  EXPECT_NEAR(glm::length(where[0] - Vec3(5, 0, 5)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(where[1] - Vec3(6.5f, 0, 5)), 0.0f, 1e-5f) << "unrotated, scale 2 x 1.5";
  ASSERT_EQ(SpawnProbe::seen.size(), 2u) << "both handlers of the one copy; the empty entry is skipped";
  EXPECT_FLOAT_EQ(SpawnProbe::seen[0].strength, 0.75f);
  EXPECT_NEAR(glm::length(SpawnProbe::seen[0].position - Vec3(5, 0, 5)), 0.0f, 1e-5f);
  EXPECT_EQ(splashes, (std::vector<float>{0.75f}));

  auto expectBack = [&] {
    EXPECT_NEAR(glm::length(object.Transform().Position() - Vec3(1, 2, 3)), 0.0f, 1e-5f);
    EXPECT_NEAR(std::abs(glm::dot(object.Transform().Rotation(), glm::angleAxis(0.7f, Vec3(0, 1, 0)))), 1.0f, 1e-5f);
    EXPECT_EQ(object.Transform().LocalScale(), Vec3(2.0f));
  };
  expectBack();

  // A handler that throws is logged; the stamp still finishes and goes back.
  effect.GetComponent<SpawnProbe>()->shouldThrow = true;
  {
    engine::LogCapture log;
    splash.Apply(Vec3(-5, 1, 0), 0.5f, 1.0f);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
  }
  EXPECT_EQ(SpawnProbe::seen.size(), 4u);
  EXPECT_EQ(splashes.size(), 2u);
  expectBack();

  // The modifiers were collected once: a new one joins only after ClearCache.
  addModifier(object, "late");
  splash.Apply(Vec3(0), 1.0f, 1.0f);
  EXPECT_EQ(order.size(), 6u);
  splash.ClearCache();
  splash.Apply(Vec3(0), 1.0f, 1.0f);
  EXPECT_EQ(order.size(), 9u);
}

TEST_F(SplashTest, OnEnableAndOnDisableRaiseTheirActionEachTime) {
  engine::SceneObject& o = fixture_.Rt().CreateObject("Switch");
  o.SetActive(false);
  RivoOnEnable& on = o.AddComponent<RivoOnEnable>();
  RivoOnDisable& off = o.AddComponent<RivoOnDisable>();
  int enabled = 0, disabled = 0;
  on.Action().AddListener([&] { ++enabled; });
  off.Action().AddListener([&] { ++disabled; });
  o.SetActive(true);
  o.SetActive(false);
  o.SetActive(true);
  on.SetEnabled(false);
  EXPECT_EQ(enabled, 2);
  EXPECT_EQ(disabled, 1);
  off.SetEnabled(false);
  EXPECT_EQ(disabled, 2);

  // A copy keeps the bound action.
  engine::SceneObject& copy = fixture_.Rt().Copy(o);
  copy.SetActive(false);
  copy.GetComponent<RivoOnEnable>()->SetEnabled(true);
  copy.SetActive(true);
  EXPECT_EQ(enabled, 3);
}

}  // namespace
}  // namespace RIVO
