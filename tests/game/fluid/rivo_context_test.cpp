// The liquid's services in a runtime's context, without a GPU: a simulation started without a
// device, the manager's walk over simulations whose listeners change the registry, the open
// list of step hooks, and registries that belong to one runtime each.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "game/fluid/rivo_context.h"
#include "game/fluid/rivo_emitter.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_reader.h"
#include "game/fluid/rivo_simulation.h"

namespace RIVO {
namespace {

RivoSimulation& Named(engine::Runtime& rt, const char* name) {
  RivoSimulation& sim = RivoSimulation::Create(rt);
  sim.Object().SetName(name);
  sim.SetSize(engine::Vec3(7, 0, 7));
  sim.SetHeightLayers(0);
  return sim;
}

TEST(RivoContext, ASimulationStartedWithoutADeviceSaysSoOnceAndStaysInactive) {
  engine::LogCapture log;
  engine::Runtime rt;
  RivoSimulation& lake = Named(rt, "Lake");
  RivoSimulation& pond = Named(rt, "Pond");
  rt.StepFrame(0.02f);  // first frames: both start up
  EXPECT_FALSE(lake.Activated());
  EXPECT_FALSE(pond.Activated());
  EXPECT_EQ(lake.ColumnCount(), engine::IVec3(8, 0, 8)) << "the grid is laid out all the same";
  ASSERT_EQ(log.Count(engine::LogLevel::Error), 1) << "one line per runtime, not one per simulation or frame";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "RivoSimulation::StartUp() of 'Lake'"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "GraphicsDevice"));
  for (int k = 0; k < 5; ++k) rt.StepFrame(0.02f);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
}

// The manager walks the simulations by handles: a listener of OnUpdated that destroys or
// disables a later simulation leaves it out of the rest of the step, and the ones after it
// still get theirs (a copied list of pointers read the destroyed one after it was freed).
TEST(RivoContext, SimulationsDestroyedOrDisabledByAnUpdatedListenerAreSkipped) {
  for (const bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "destroyed" : "disabled");
    engine::LogCapture quiet;  // no device here
    engine::Runtime rt;
    RivoSimulation& a = Named(rt, "A");
    RivoSimulation& b = Named(rt, "B");
    RivoSimulation& c = Named(rt, "C");
    std::string order;
    a.OnUpdated.AddListener([&] {
      order += "a";
      if (destroy) rt.DestroyImmediate(b.Object());
      else b.SetEnabled(false);
    });
    if (!destroy) b.OnUpdated.AddListener([&] { order += "b"; });
    c.OnUpdated.AddListener([&] { order += "c"; });
    RivoManager* manager = RivoManager::Instances(rt).front();
    ASSERT_NE(manager, nullptr) << "the first enabled simulation makes a manager";
    manager->UpdateAllSimulations(0.02f);
    EXPECT_EQ(order, "ac");
    EXPECT_EQ(RivoSimulation::Instances(rt).size(), 2u);
  }
}

// A listener that throws is logged with the simulation's name; the other simulations and the
// rest of the step still run.
TEST(RivoContext, AThrowingUpdatedListenerIsLoggedAndTheStepGoesOn) {
  engine::LogCapture log;
  engine::Runtime rt;
  RivoSimulation& a = Named(rt, "Thrower");
  RivoSimulation& b = Named(rt, "Next");
  int later = 0;
  a.OnUpdated.AddListener([] { throw std::runtime_error("listener failed"); });
  b.OnUpdated.AddListener([&] { ++later; });
  RivoStepHooks::Of(rt).Set({.name = "after", .stage = RivoStepStage::AfterStep, .run = [&](const RivoStepWork&) { ++later; }});
  RivoManager* manager = RivoManager::Instances(rt).front();
  ASSERT_NE(manager, nullptr);
  manager->UpdateAllSimulations(0.02f);  // the manager's physics step
  RivoManager::UpdateAllSamples(rt);
  EXPECT_EQ(later, 2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "RivoSimulation::OnUpdated of 'Thrower'"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "listener failed"));
}

TEST(RivoContext, StepHooksRunByStageThenOrderThenAdditionAndAThrowingOneIsNamed) {
  engine::LogCapture log;
  engine::Runtime rt;
  RivoStepHooks& hooks = RivoStepHooks::Of(rt);
  std::string trace;
  auto mark = [&trace](const char* label) { return [&trace, label](const RivoStepWork&) { trace += label; }; };
  hooks.Set({.name = "late", .stage = RivoStepStage::AfterStep, .order = 10, .run = mark("L")});
  hooks.Set({.name = "first", .stage = RivoStepStage::AfterStep, .order = 0, .run = mark("1")});
  hooks.Set({.name = "second", .stage = RivoStepStage::AfterStep, .order = 0, .run = mark("2")});
  hooks.Set({.name = "other", .stage = RivoStepStage::AfterTransport, .run = mark("X")});
  hooks.Run(RivoStepStage::AfterStep, RivoStepWork{rt});
  EXPECT_EQ(trace, "12L");

  // Set replaces a hook in its place; AddIfMissing keeps the one there.
  hooks.Set({.name = "first", .stage = RivoStepStage::AfterStep, .order = 0, .run = mark("F")});
  EXPECT_FALSE(hooks.AddIfMissing({.name = "second", .stage = RivoStepStage::AfterStep, .run = mark("?")}));
  trace.clear();
  hooks.Run(RivoStepStage::AfterStep, RivoStepWork{rt});
  EXPECT_EQ(trace, "F2L");

  // A hook that throws is logged by name and the later ones run; one that removes another
  // changes the list from the next run on.
  hooks.Set({.name = "first", .stage = RivoStepStage::AfterStep, .run = [&](const RivoStepWork&) {
               trace += "T";
               hooks.Remove("late");
               throw std::runtime_error("hook failed");
             }});
  trace.clear();
  hooks.Run(RivoStepStage::AfterStep, RivoStepWork{rt});
  EXPECT_EQ(trace, "T2L");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "step hook 'first'"));
  trace.clear();
  hooks.Run(RivoStepStage::AfterStep, RivoStepWork{rt});
  EXPECT_EQ(trace, "T2");
  EXPECT_EQ(hooks.InStage(RivoStepStage::AfterTransport).size(), 1u);
}

// Each runtime has its own registries and switches; the static calls act on the current one.
TEST(RivoContext, RegistriesAndSwitchesBelongToOneRuntime) {
  engine::LogCapture quiet;
  auto first = std::make_unique<engine::Runtime>();
  Named(*first, "First");
  RivoSimulation::SetBatchedGroundCapture(false);  // the current runtime: first
  {
    engine::Runtime second;
    Named(second, "Second");
    Named(second, "Third");
    EXPECT_EQ(RivoSimulation::Instances(*first).size(), 1u);
    EXPECT_EQ(RivoSimulation::Instances(second).size(), 2u);
    EXPECT_EQ(&RivoSimulation::Instances(), &RivoSimulation::Instances(second)) << "the newest is current";
    EXPECT_TRUE(RivoSimulation::BatchedGroundCapture()) << "a fresh runtime starts with the defaults";
    EXPECT_EQ(RivoManager::Instances(second).size(), 1u);
  }
  EXPECT_FALSE(RivoSimulation::BatchedGroundCapture());
  EXPECT_EQ(RivoSimulation::Instances().size(), 1u);
  first.reset();
  EXPECT_EQ(RivoSimulation::Instances().size(), 0u);
}

// Calls the contract does not allow are refused through the check handler, naming the call.
TEST(RivoContext, MisuseIsRefusedByACheck) {
  std::vector<std::string> failures;
  engine::ScopedCheckHandler record([&](const engine::CheckFailure& f) { failures.push_back(f.message); });
  ASSERT_EQ(engine::Runtime::Current(), nullptr);
  EXPECT_TRUE(RivoSimulation::Instances().empty()) << "no runtime: nothing registered";
  RivoSimulation::SetBatchedGroundCapture(false);
  RivoReader::Update();
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_NE(failures[0].find("RivoSimulation::Instances(): no runtime"), std::string::npos) << failures[0];
  EXPECT_NE(failures[2].find("RivoReader::Update()"), std::string::npos) << failures[2];

  failures.clear();
  engine::Runtime rt;
  RivoEmitter& emitter = rt.CreateObject("Emitter").AddComponent<RivoEmitter>();
  emitter.SetInterval(0.0f);
  EXPECT_FLOAT_EQ(emitter.Interval(), 0.1f) << "refused: the interval stays";
  RivoReader::SetStepLength(-1.0f);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[0].find("RivoEmitter::SetInterval(): 0 s on 'Emitter'"), std::string::npos) << failures[0];
  EXPECT_NE(failures[1].find("RivoReader::SetStepLength()"), std::string::npos) << failures[1];
}

TEST(RivoRegistry, KeepsEnableOrderAndWalksOnlyWhatIsStillRegistered) {
  engine::Runtime rt;
  engine::LogCapture quiet;
  RivoSimulation& a = Named(rt, "A");
  RivoSimulation& b = Named(rt, "B");
  RivoSimulation& c = Named(rt, "C");
  const RivoRegistry<RivoSimulation>& sims = RivoSimulation::Instances(rt);
  EXPECT_EQ(sims.front(), &a);
  a.SetEnabled(false);
  a.SetEnabled(true);  // re-enabled: last
  EXPECT_EQ(std::vector<RivoSimulation*>(sims.begin(), sims.end()), (std::vector<RivoSimulation*>{&b, &c, &a}));
  std::string walked;
  sims.ForEach([&](RivoSimulation& s) {
    walked += s.Object().Name();
    if (&s == &b) {
      c.SetEnabled(false);
      Named(rt, "D");  // added during the walk: the next walk's
    }
  });
  EXPECT_EQ(walked, "BA");
  EXPECT_EQ(sims.size(), 3u);
}

}  // namespace
}  // namespace RIVO
