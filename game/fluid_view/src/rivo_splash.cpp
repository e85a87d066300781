/*
 * Makes splashes where a sampled object crosses the liquid surface. RivoSplashSurface follows the
 * submersion of its sample each frame and, when it jumps by more than a threshold, calls Apply on
 * a RivoSplash. That one object serves as a reusable stamp: it moves to the spot, lets its
 * modifiers act on the liquid, spawns copies of its effects, raises OnSplash and returns to its
 * old place.
 */
#include "game/fluid_view/rivo_splash.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/guarded_call.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid_view/rivo_sample.h"

namespace RIVO {
namespace {

void CollectSpawnHandlers(engine::SceneObject& object, std::vector<ISplashSpawnHandler*>& out) {
  for (const auto& c : object.Components()) {
    if (auto* h = dynamic_cast<ISplashSpawnHandler*>(c.get())) out.push_back(h);
  }
  // Depth first: an object's own handlers come before those of its children.
  for (engine::NodeTransform* child : object.Transform().Children()) CollectSpawnHandlers(child->Object(), out);
}

}  // namespace

engine::Event<float>& RivoSplash::OnSplash() {
  if (!onSplash) onSplash = std::make_unique<engine::Event<float>>();
  return *onSplash;
}

void RivoSplash::Apply(const engine::Vec3& position, float strength, float scale) {
  // Searched only while the list is empty, so modifiers added after the first successful search
  // are not picked up.
  if (cachedModifiers.empty()) {
    for (RivoModifier* m : Object().GetComponentsInChildren<RivoModifier>(true))
      cachedModifiers.push_back(m->HandleAs<RivoModifier>());
  }
  engine::NodeTransform& node = Transform();
  const engine::Vec3 oldPosition = node.Position();
  const engine::Quat oldRotation = node.Rotation();
  const engine::Vec3 oldScale = node.LocalScale();
  // Put back however the rest ends: a listener that throws must not leave the stamp where it landed.
  struct Restore {
    engine::NodeTransform& node;
    engine::Vec3 position;
    engine::Quat rotation;
    engine::Vec3 scale;
    ~Restore() {
      node.SetLocalScale(scale);
      node.SetPositionAndRotation(position, rotation);
    }
  } restore{node, oldPosition, oldRotation, oldScale};

  // The modifiers act from the stamp's transform, so it has to be in place before ApplyNow.
  node.SetPositionAndRotation(position, engine::Quat(1, 0, 0, 0));
  node.SetLocalScale(oldScale * scale);
  // Returns a function, so the text is put together only when it is asked for.
  const auto where = [this](const char* what) {
    return [this, what] { return "RivoSplash '" + Object().Name() + "': " + what; };
  };
  for (const engine::Ref<RivoModifier>& ref : cachedModifiers) {
    if (RivoModifier* m = ref.Get()) engine::GuardedCall([&] { m->ApplyNow(strength); }, where("a modifier's listener"));
  }
  engine::Runtime& runtime = GetRuntime();
  const engine::Vec3 at = node.Position();
  for (const engine::Ref<engine::SceneObject>& templ : settings.effectTemplates) {
    const engine::SceneObject* source = templ.Get();
    if (source == nullptr) continue;
    engine::SceneObject& effect = runtime.Copy(*source, at, engine::Quat(1, 0, 0, 0));
    std::vector<ISplashSpawnHandler*> handlers;
    // The whole copy is searched before the first handler runs, so a handler that adds components
    // or children does not disturb the walk.
    CollectSpawnHandlers(effect, handlers);
    for (ISplashSpawnHandler* h : handlers)
      engine::GuardedCall([&] { h->HandleSplashSpawn(strength); }, where("a spawn handler"));
  }
  if (onSplash) engine::GuardedCall([&] { onSplash->Invoke(strength); }, where("OnSplash"));
}

RivoSample* RivoSplashSurface::Sample() const { return settings.sample.Get(); }

void RivoSplashSurface::SetSample(RivoSample* value) {
  settings.sample = value != nullptr ? value->HandleAs<RivoSample>() : engine::Ref<RivoSample>{};
}

RivoSplash* RivoSplashSurface::SplashTemplate() const { return settings.splashTemplate.Get(); }

void RivoSplashSurface::SetSplashTemplate(RivoSplash* value) {
  settings.splashTemplate = value != nullptr ? value->HandleAs<RivoSplash>() : engine::Ref<RivoSplash>{};
}

void RivoSplashSurface::OnFrame() { Step(Time().DeltaTime()); }

void RivoSplashSurface::Step(float frameTime) {
  const RivoSample* sample = settings.sample.Get();
  if (sample != nullptr && sample->Sampled()) {
    const float s = sample->Submersion();
    // The first reading only sets the starting point; an object that begins under the surface
    // makes no splash.
    if (!lastSubmersionSet) {
      lastSubmersion = s;
      lastSubmersionSet = true;
    }
    RivoSplash* splash = settings.splashTemplate.Get();
    if (s != lastSubmersion && splash != nullptr) {
      // The absolute change counts, so leaving the liquid splashes as entering does.
      float a = std::fabs(lastSubmersion - s);
      if (a > settings.threshold) {
        // Recent splashes weaken the next one: with cooldown 0.5 and dampen 0.25, a change of 0.4
        // shrinks to 0.2, and dampen then rises to 0.45.
        if (settings.cooldown > 0.0f) a *= 1.0f - dampen / settings.cooldown;
        splash->Apply(Transform().Position(), a * settings.strength, settings.scale);
      }
      // Changes below the threshold add to dampen too. The cap at cooldown keeps the factor above
      // from turning negative.
      dampen = std::min(settings.cooldown, dampen + a);
    }
    lastSubmersion = s;
  }
  // Fades with time even while the sample has no result.
  dampen = std::max(0.0f, dampen - frameTime);
}

}  // namespace RIVO
