// The runtime's services, the checked-condition handler and the catch-all around callbacks.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/check.h"
#include "engine/core/runtime.h"
#include "engine/testkit/fixture.h"

namespace engine {
namespace {

using testkit::EngineFixture;

// Writes its name into the shared order when it is destroyed.
struct Teardown {
  // The vector is held by shared_ptr, so the entries written while the Runtime dies can still be
  // read after it is gone.
  Teardown(std::shared_ptr<std::vector<std::string>> o, std::string n) : order(std::move(o)), name(std::move(n)) {}
  // A copy would write the same name a second time when it died. Declaring this also leaves the
  // type without an implicit move, so each constructed object accounts for exactly one entry.
  Teardown(const Teardown&) = delete;
  ~Teardown() { order->push_back(name); }
  std::shared_ptr<std::vector<std::string>> order;
  std::string name;
};
// Services are looked up by type, so the test needs three distinct types. They inherit the
// constructor and the recording destructor unchanged.
struct First : Teardown {
  using Teardown::Teardown;
};
struct Second : Teardown {
  using Teardown::Teardown;
};
struct Third : Teardown {
  using Teardown::Teardown;
};

// Follows one registry through an empty lookup, three additions, a replacement and the teardown,
// reading the result from the names the destroyed services leave behind.
TEST(Services, SetFindReplaceAndTeardownLastAddedFirst) {
  auto order = std::make_shared<std::vector<std::string>>();
  {
    // The inner block ends the Runtime's life before the last expectation, which needs the
    // teardown entries to be complete.
    Runtime rt;
    EXPECT_EQ(rt.Services().Find<First>(), nullptr);
    rt.Services().Set(std::make_shared<First>(order, "first"));
    rt.Services().Set(std::make_shared<Second>(order, "second"));
    rt.Services().Set(std::make_shared<Third>(order, "third"));
    const Second* second = rt.Services().Find<Second>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name, "second");

    // Replacing releases the old one at once and moves the type to the end of the order.
    rt.Services().Set(std::make_shared<First>(order, "first again"));
    // The whole vector is compared, so this also proves that replacing First destroyed neither of
    // the other two.
    EXPECT_EQ(*order, (std::vector<std::string>{"first"}));
    const First* first = rt.Services().Find<First>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "first again");
  }
  // After the replacement the order of addition is second, third, first again. Walking it
  // backwards gives the last three names; the leading "first" was written by the replacement.
  EXPECT_EQ(*order, (std::vector<std::string>{"first", "first again", "third", "second"}));
}

TEST(Services, EachRuntimeHasItsOwn) {
  Runtime a;
  a.Services().Emplace<int>(7);
  Runtime b;
  EXPECT_EQ(b.Services().Find<int>(), nullptr);
  const int* seven = a.Services().Find<int>();
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(*seven, 7);
  // GetOrAdd makes a value-initialised int, hence 0. Runtime a still holds 7, so a shared registry
  // would show here.
  EXPECT_EQ(b.Services().GetOrAdd<int>(), 0);
  // The int was already added by the previous expectation, so the unspecified order in which the
  // two arguments are evaluated cannot matter. Equal addresses show that a second GetOrAdd returns
  // the stored object, not a new one.
  EXPECT_EQ(&b.Services().GetOrAdd<int>(), b.Services().Find<int>());
}

// The capture spans the whole test, so its counts are running totals.
TEST(Services, AMissingServiceIsOneErrorLineNamingItAndTheCaller) {
  LogCapture capture;
  Runtime rt;
  // Three requests for the same absent type give one line: repeats stay quiet, yet each still
  // returns null.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rt.Services().Require<Second>("RivoSimulation 'Lake'"), nullptr);
  EXPECT_EQ(capture.Count(LogLevel::Error), 1);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "RivoSimulation 'Lake'"));
  // The expected name is fully qualified, so renaming Second or moving it to another namespace
  // means changing this string too.
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "engine::(anonymous namespace)::Second"));
  // Once it exists it is found; removed again, the next request reports it again.
  auto order = std::make_shared<std::vector<std::string>>();
  rt.Services().Set(std::make_shared<Second>(order, "s"));
  EXPECT_NE(rt.Services().Require<Second>("x"), nullptr);
  // Setting an empty pointer removes the service. It has to be a typed shared_ptr, since that is
  // what says which service is meant.
  rt.Services().Set(std::shared_ptr<Second>());
  EXPECT_EQ(rt.Services().Require<Second>("x"), nullptr);
  // One line from the loop plus one after the removal: finding the service in between re-arms the
  // report.
  EXPECT_EQ(capture.Count(LogLevel::Error), 2);
}

TEST(Checks, FailureGoesToTheInstalledHandlerAndTheDefaultLogs) {
  int evaluated = 0;
  // Counts how often the message argument is evaluated, which tells a lazily built message from
  // one built on every check.
  auto message = [&] {
    ++evaluated;
    return "detail";
  };
  {
    LogCapture capture;
    EXPECT_TRUE(ENGINE_CHECK(1 + 1 == 2, "never ", message()));
    EXPECT_EQ(evaluated, 0) << "the message is only built for a failure";
    EXPECT_FALSE(ENGINE_CHECK(1 + 1 == 3, "Thing::Do(): ", message()));
    EXPECT_EQ(evaluated, 1);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Thing::Do(): detail"));
  }
  // Declared outside the handler's block because the handler fills it by reference and it is read
  // after that block has ended.
  std::vector<CheckFailure> seen;
  {
    ScopedCheckHandler handler([&](const CheckFailure& f) { seen.push_back(f); });
    LogCapture capture;
    // At this point evaluated is 1, so the condition is false.
    EXPECT_FALSE(ENGINE_CHECK(evaluated < 0, "Other::Call(): refused"));
    EXPECT_EQ(capture.Count(LogLevel::Error), 0) << "the installed handler replaces the log line";
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, "Other::Call(): refused");
  // The condition arrives as its source text, so renaming the variable or respacing the check
  // above breaks this comparison.
  EXPECT_STREQ(seen[0].condition, "evaluated < 0");
  EXPECT_GT(seen[0].line, 0);
  {
    LogCapture capture;
    EXPECT_FALSE(ENGINE_CHECK(false, "restored"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "restored")) << "the scope restored the default";
  }
  // A handler may throw: the exception leaves through the check itself, so a test can turn misuse
  // into a catchable error.
  ScopedCheckHandler throwing([](const CheckFailure& f) { throw std::logic_error(f.message); });
  EXPECT_THROW((void)ENGINE_CHECK(false, "misuse"), std::logic_error);
}

// Throws something that is not a std::exception from the callback it is told.
struct Thrower : ComponentBase<Thrower> {
  // Chooses which callback throws. It is assigned after AddComponent, which works because
  // OnFirstFrame does not read it until the frames are stepped.
  std::string where;
  void OnFirstFrame() override {
    if (where == "first frame") throw 42;
    if (where == "delayed call") ScheduleCall("_Boom", 0.0f, [] { throw std::string("delayed"); });
    if (where == "routine") StartRoutine("_Routine", Run());
    if (where == "wait condition") StartRoutine("_Wait", Wait());
  }
  void OnFrame() override {
    // Counted before the throw, so a frame whose callback throws still counts as one that ran.
    ++frames;
    if (where == "frame") throw "raw text";
  }
  Routine Run() {
    // Waiting a frame first makes the throw happen when the routine is resumed, not while
    // StartRoutine is still on the stack.
    co_await NextFrame{};
    throw 3.5;
  }
  Routine Wait() {
    // The return type must be spelled out: a body that only throws would be deduced as void, which
    // is no condition.
    co_await Until([] () -> bool { throw 1; });
  }
  int frames = 0;
};

class ThrowingSystem : public FrameSystem {
 public:
  void OnUpdate(Runtime&) override { throw 'x'; }
};

// Thrown text (a char pointer or a std::string) is quoted in the log line, while an int or a
// double is reported only as a non-standard exception.
TEST(CatchAll, ThrowsOfAnyTypeAreLoggedWithWhereTheyCameFromAndTheFrameGoesOn) {
  struct Case {
    const char* where;
    const char* logged;
  };
  constexpr Case kCases[] = {
      {"first frame", "'obj' (engine::(anonymous namespace)::Thrower)::OnFirstFrame threw a non-standard exception"},
      {"frame", "'obj' (engine::(anonymous namespace)::Thrower)::OnFrame threw: raw text"},
      {"delayed call", "delayed call '_Boom' threw: delayed"},
      {"routine", "'obj' routine '_Routine' threw a non-standard exception"},
      {"wait condition", "routine '_Wait': wait condition threw a non-standard exception"},
  };
  // Each case gets its own capture and engine, so an error from one cannot satisfy the next.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.where);
    LogCapture capture;
    EngineFixture f;
    auto& thrower = f.Rt().CreateObject("obj").AddComponent<Thrower>();
    thrower.where = c.where;
    f.StepFrames(4);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, c.logged));
    EXPECT_GE(thrower.frames, 3) << "later frames still ran";
  }
  LogCapture capture;
  EngineFixture f;
  f.Rt().AddSystem(std::make_unique<ThrowingSystem>());
  auto& other = f.Rt().CreateObject("obj").AddComponent<Thrower>();
  f.StepFrames(3);
  // Three frames give exactly three lines: a system that keeps throwing is reported each time,
  // unlike a missing service.
  EXPECT_EQ(capture.Count(LogLevel::Error), 3);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "ThrowingSystem::OnUpdate threw a non-standard exception"));
  // This Thrower has no callback chosen, so it only counts frames, showing that the system's throw
  // did not stop the components.
  EXPECT_EQ(other.frames, 3);
}

TEST(CatchAll, AThrowingSceneBuilderIsLoggedAndTheSceneStillLoads) {
  LogCapture capture;
  testkit::FixtureDesc desc;
  // The build list must be filled before the fixture is made, because the description is moved
  // into it. The builder makes an object first so that the test can see what a throw leaves
  // behind.
  desc.buildList.push_back({"Broken", [](Runtime& rt, Scene& s) {
                              rt.CreateObjectIn(s, "made before the throw");
                              throw 5;
                            }});
  EngineFixture f(std::move(desc));
  AsyncOperation op = f.Rt().Scenes().LoadAsync(0);
  f.StepFrames(3);
  EXPECT_TRUE(op.IsDone());
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "Scene 'Broken' (build index 0): builder threw a non-standard exception"));
  // Nothing is rolled back: what the builder made before it threw stays in the loaded scene.
  EXPECT_NE(f.Rt().FindObjectByName("made before the throw"), nullptr);
}

}  // namespace
}  // namespace engine
