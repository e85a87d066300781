// Events bound in a scene: calls on declared components that follow a copy of their tree.
#include "engine/core/bound_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"

namespace engine {
namespace {

/// Counts its calls in a log shared by every copy, under its object's name.
class Bell final : public ComponentBase<Bell> {
 public:
  Bell() = default;
  Bell(const Bell&) = default;
  // Names are read when the bell rings, so an entry tells which copy was called: "Inside in Copy"
  // for a child, just "Outside" for a root object.
  void Ring() { log->push_back(Object().Name() + (Object().Transform().Parent() ? " in " + Object().Transform().Parent()->Object().Name() : "")); }
  void RingTimes(int n) {
    for (int i = 0; i < n; ++i) Ring();
  }
  // Copying a bell copies this pointer, so originals and copies write to one list and the order
  // across them can be checked.
  std::shared_ptr<std::vector<std::string>> log;
};

class Ringer final : public ComponentBase<Ringer> {
 public:
  struct Settings {
    BoundEvent<> onRing;
    BoundEvent<int> onRingTimes;
  };
  Ringer() = default;
  Ringer(const Ringer& o) : ComponentBase(o), settings(o.settings) {}
  Settings settings;
  // Each bound event in the settings has to be visited here, since this is how a copy's bindings
  // get moved from the original tree to the copied one.
  void VisitReferences(ReferenceVisitor& v) override {
    settings.onRing.VisitTargets(v);
    settings.onRingTimes.VisitTargets(v);
  }
};

TEST(BoundEvents, ACopiedTreeCallsTheCopiesOfItsTargetsAndTheSameTargetsOutside) {
  Runtime rt;
  auto log = std::make_shared<std::vector<std::string>>();
  SceneObject& tree = rt.CreateObject("Tree");
  SceneObject& inside = rt.CreateObject("Inside", &tree.Transform());
  SceneObject& outside = rt.CreateObject("Outside");
  auto& in = inside.AddComponent<Bell>();
  auto& out = outside.AddComponent<Bell>();
  in.log = out.log = log;
  auto& ringer = tree.AddComponent<Ringer>();
  ringer.settings.onRing.Bind(in, &Bell::Ring);
  ringer.settings.onRing.Bind(out, &Bell::Ring);
  // The call receives its bell as an argument. A lambda that captured the bell itself would go on
  // ringing the original after a copy.
  ringer.settings.onRingTimes.BindCall(in.HandleAs<Bell>(), [](Bell& b, int n) { b.RingTimes(n); });

  SceneObject& copy = rt.Copy(tree);
  copy.SetName("Copy");
  Ringer* copied = copy.GetComponent<Ringer>();
  ASSERT_NE(copied, nullptr);
  copied->settings.onRing.Invoke();
  copied->settings.onRingTimes.Invoke(2);
  // The first two entries come from onRing in the order of binding, the last two from RingTimes(2)
  // on the copied bell.
  EXPECT_EQ(*log, (std::vector<std::string>{"Inside in Copy", "Outside", "Inside in Copy", "Inside in Copy"}));

  log->clear();
  rt.DestroyImmediate(outside);
  ringer.settings.onRing.Invoke();
  EXPECT_EQ(*log, (std::vector<std::string>{"Inside in Tree"})) << "a target that is gone is skipped";
}

}  // namespace
}  // namespace engine
