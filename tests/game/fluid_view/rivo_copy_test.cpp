// Copying a liquid as a tree: a template with a simulation, its surface, underwater body,
// particles and wet ground, a modifier with its fluid, container coupling and an emitter, point
// and area samplers with their triggers and fluid recognition, a floating body and a splash. Every reference of the copy that pointed into the
// template points at the copy's counterpart; one that pointed outside stays.
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid/rivo_container.h"
#include "game/fluid/rivo_emitter.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/rivo_modifier_adapters.h"
#include "game/fluid/rivo_particles.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/fluid_view/rivo_sample_area.h"
#include "game/fluid_view/rivo_sample_fluid.h"
#include "game/fluid_view/rivo_surface.h"
#include "game/fluid_view/rivo_float.h"
#include "game/fluid_view/rivo_splash.h"
#include "game/fluid_view/rivo_trigger.h"
#include "game/fluid_view/rivo_underwater.h"
#include "game/fluid_view/rivo_wetness.h"

namespace RIVO {
namespace {

// Visits the object itself before its children, depth first, so the root's own components count as
// part of the tree. Both ReferencesOf and Members walk through here, which keeps the handles
// gathered from one tree and the addresses gathered from another covering the same depth.
void ForEachObject(engine::SceneObject& root, const std::function<void(engine::SceneObject&)>& fn) {
  fn(root);
  for (engine::NodeTransform* child : root.Transform().Children()) ForEachObject(child->Object(), fn);
}

// What the handles of a tree's components name (live ones only).
class TargetCollector final : public engine::ReferenceVisitor {
 public:
  // Kept as a list with repeats: several handles naming one simulation count once each, which the
  // minimum count at the end of the test relies on.
  std::vector<const void*> targets;

 protected:
  // Called with a handle's slot and generation. A handle counts only while its generation equals
  // the slot's; an unset or stale one adds nothing, so a reference lost in copying lowers the
  // total instead of passing unseen.
  void Visit(engine::HandleSlot*& slot, std::uint32_t& generation) override {
    if (slot != nullptr && slot->generation == generation) targets.push_back(slot->target);
  }
};

// Sees just what each component reports through VisitReferences. A handle missing there would
// escape the search for leaks, so the caller also checks how many were found.
std::vector<const void*> ReferencesOf(engine::SceneObject& root) {
  TargetCollector collector;
  ForEachObject(root, [&](engine::SceneObject& o) {
    for (const auto& c : o.Components()) c->VisitReferences(collector);
  });
  return collector.targets;
}

// Holds the addresses of the tree's objects and components alike, since a handle may name either
// kind.
std::unordered_set<const void*> Members(engine::SceneObject& root) {
  std::unordered_set<const void*> out;
  ForEachObject(root, [&](engine::SceneObject& o) {
    out.insert(&o);
    // Untyped pointers compare by bare address, and a base's address can differ from that of the
    // whole object, so each component is entered under its engine::Component address.
    for (const auto& c : o.Components()) out.insert(static_cast<const engine::Component*>(c.get()));
  });
  return out;
}

engine::SceneObject& Child(engine::SceneObject& parent, const char* name) {
  engine::NodeTransform* t = parent.Transform().Find(name);
  EXPECT_NE(t, nullptr) << name;
  return t->Object();
}

// Runs in three passes over one copy: accessors check each reference against its expected
// counterpart, a sweep over the declared handles catches any that still lead into the template,
// and the registries show that the copy is live.
TEST(RivoCopy, ACopiedLiquidTreeRefersToItsOwnParts) {
  engine::LogCapture quiet;  // no device: the simulations stay inactive, which is all this needs
  engine::Runtime rt;
  // One of the two simulations counted at the end, the other being the copy's; the template's own
  // is not among them.
  RivoSimulation& sea = RivoSimulation::Create(rt);  // outside the template

  engine::SceneObject& lake = rt.CreateTemplate("Lake");
  // Each part becomes a child of lake under its own name, by which Child finds its counterpart in
  // the copy.
  auto add = [&](const char* name) -> engine::SceneObject& {
    engine::SceneObject& o = rt.CreateTemplate(name);
    o.Transform().SetParent(&lake.Transform(), false);
    return o;
  };
  auto& sim = lake.AddComponent<RivoSimulation>();
  sim.SetFoamClearRate(0.25f);
  lake.AddComponent<RivoSurface>().SetSimulation(&sim);
  auto& fluid = add("Fluid").AddComponent<RivoFluid>();
  auto& tank = add("Tank").AddComponent<RivoContainer>();
  engine::SceneObject& pour = add("Pour");
  auto& modifier = pour.AddComponent<RivoModifier>();
  modifier.SetFluid(&fluid);
  modifier.SetMode(ModeType::AddFluid);
  pour.AddComponent<RivoModifierContainer>().SetContainer(&tank);
  // This emitter mixes both cases: its fluid lies inside the tree and must be redirected, its
  // simulation lies outside and must not be.
  auto& emitter = pour.AddComponent<RivoEmitter>();
  emitter.SetFluid(&fluid);
  emitter.SetSimulation(&sea);
  engine::SceneObject& probe = add("Probe");
  auto& sample = probe.AddComponent<RivoSample>();
  sample.SetSimulation(&sim);
  probe.AddComponent<RivoTrigger>().SetSample(&sample);
  auto& recognise = probe.AddComponent<RivoSampleFluid>();
  // Handles inside lists, and inside the structs those lists hold, must be redirected just like
  // single fields.
  recognise.Fluids().push_back(fluid.HandleAs<RivoFluid>());
  recognise.Triggers().push_back({fluid.HandleAs<RivoFluid>(), {}});
  engine::SceneObject& areaObject = add("Area");
  auto& area = areaObject.AddComponent<RivoSampleArea>();
  area.SetSimulation(&sim);
  areaObject.AddComponent<RivoTriggerArea>().SetSampleArea(&area);
  add("Drops").AddComponent<RivoParticles>().SetSimulation(&sim);
  auto& body = add("Underwater").AddComponent<RivoUnderwater>();
  body.SetSimulation(&sim);
  body.SetObserver(&probe);
  add("Shore").AddComponent<RivoWetness>().SetSimulation(&sim);
  engine::SceneObject& splashObject = add("Splash");
  auto& splash = splashObject.AddComponent<RivoSplash>();
  // Names a scene object in a sibling branch, not a component.
  splash.EffectTemplates().push_back(areaObject.Handle());
  auto& floating = probe.AddComponent<RivoFloat>();
  // Collects the samples already on the body, so it has to follow the adding of RivoSample above;
  // the copy is later expected to list exactly one.
  floating.ResetSamples();
  auto& splashing = probe.AddComponent<RivoSplashSurface>();
  splashing.SetSample(&sample);
  splashing.SetSplashTemplate(&splash);

  engine::SceneObject& copy = rt.Copy(lake);
  auto* copySim = copy.GetComponent<RivoSimulation>();
  auto* copyFluid = Child(copy, "Fluid").GetComponent<RivoFluid>();
  auto* copyTank = Child(copy, "Tank").GetComponent<RivoContainer>();
  engine::SceneObject& copyPour = Child(copy, "Pour");
  engine::SceneObject& copyProbe = Child(copy, "Probe");
  engine::SceneObject& copyArea = Child(copy, "Area");
  // Stops here on a missing part, because a null expected pointer would equal an unset reference
  // and let the comparisons below pass.
  ASSERT_TRUE(copySim != nullptr && copyFluid != nullptr && copyTank != nullptr);

  EXPECT_FLOAT_EQ(copySim->FoamClearRate(), 0.25f) << "the settings came along";
  EXPECT_EQ(copy.GetComponent<RivoSurface>()->Simulation(), copySim);
  auto* copyModifier = copyPour.GetComponent<RivoModifier>();
  ASSERT_NE(copyModifier, nullptr);
  EXPECT_EQ(copyModifier->Fluid(), copyFluid);
  EXPECT_EQ(copyModifier->Mode(), ModeType::AddFluid);
  EXPECT_EQ(copyPour.GetComponent<RivoModifierContainer>()->Container(), copyTank);
  EXPECT_EQ(copyPour.GetComponent<RivoEmitter>()->Fluid(), copyFluid);
  EXPECT_EQ(copyPour.GetComponent<RivoEmitter>()->Simulation(), &sea) << "outside the tree: kept";
  auto* copySample = copyProbe.GetComponent<RivoSample>();
  ASSERT_NE(copySample, nullptr);
  EXPECT_EQ(copySample->Simulation(), copySim);
  EXPECT_EQ(copyProbe.GetComponent<RivoTrigger>()->Sample(), copySample);
  auto* copyRecognise = copyProbe.GetComponent<RivoSampleFluid>();
  ASSERT_NE(copyRecognise, nullptr);
  ASSERT_EQ(copyRecognise->Fluids().size(), 1u);
  EXPECT_EQ(copyRecognise->Fluids()[0].Get(), copyFluid);
  ASSERT_EQ(copyRecognise->Triggers().size(), 1u);
  EXPECT_EQ(copyRecognise->Triggers()[0].Fluid.Get(), copyFluid);
  auto* copyAreaSampler = copyArea.GetComponent<RivoSampleArea>();
  ASSERT_NE(copyAreaSampler, nullptr);
  EXPECT_EQ(copyAreaSampler->Simulation(), copySim);
  EXPECT_EQ(copyArea.GetComponent<RivoTriggerArea>()->SampleArea(), copyAreaSampler);
  EXPECT_EQ(Child(copy, "Drops").GetComponent<RivoParticles>()->Simulation(), copySim);
  auto* copyBody = Child(copy, "Underwater").GetComponent<RivoUnderwater>();
  ASSERT_NE(copyBody, nullptr);
  EXPECT_EQ(copyBody->Simulation(), copySim);
  EXPECT_EQ(copyBody->Observer(), &copyProbe);
  EXPECT_EQ(Child(copy, "Shore").GetComponent<RivoWetness>()->Simulation(), copySim);
  auto* copySplash = Child(copy, "Splash").GetComponent<RivoSplash>();
  ASSERT_NE(copySplash, nullptr);
  const std::vector<engine::Ref<engine::SceneObject>> effects = copySplash->EffectTemplates();
  // The size is asserted first, since front() on an empty vector is undefined.
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects.front().Get(), &copyArea);
  auto* copyFloating = copyProbe.GetComponent<RivoFloat>();
  auto* copySplashing = copyProbe.GetComponent<RivoSplashSurface>();
  ASSERT_TRUE(copyFloating != nullptr && copySplashing != nullptr);
  const std::vector<engine::Ref<RivoSample>> floatSamples = copyFloating->Samples();
  ASSERT_EQ(floatSamples.size(), 1u);
  EXPECT_EQ(floatSamples.front().Get(), copySample);
  EXPECT_EQ(copySplashing->Sample(), copySample);
  EXPECT_EQ(copySplashing->SplashTemplate(), copySplash);

  // Every declared reference of the copy: none leads back into the template.
  const std::unordered_set<const void*> source = Members(lake);
  const std::vector<const void*> references = ReferencesOf(copy);
  // The setup sets 19 handles: seven to simulations, four to the fluid, three to the point sample,
  // and one each to the container, area sampler, observer, effect template and splash template.
  // Without this minimum, the loop below would pass on an empty list.
  EXPECT_GE(references.size(), 19u) << "each component declares its handles";
  // The emitter's handle to sea passes, as sea is not a member of lake's tree.
  for (const void* target : references) EXPECT_FALSE(source.contains(target));

  // The copy is live: its simulation and samplers joined this runtime's registries.
  EXPECT_EQ(RivoSimulation::Instances(rt).size(), 2u);
  EXPECT_TRUE(RivoSample::Instances(rt).Contains(*copySample));
  EXPECT_TRUE(RivoModifier::Instances(rt).Contains(*copyModifier));
}

}  // namespace
}  // namespace RIVO
