#pragma once
// Splashes. A RivoSplash is a prepared stamp: the modifiers on its object and children push, add
// or foam the liquid when it is applied, and copies of its effect templates are spawned where it
// lands. RivoSplashSurface watches a sample and fires a splash when the sample's submersion jumps
// (an object falling into the liquid or leaping out of it); a cooldown weakens splashes that
// follow each other closely.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/math/types.h"

namespace engine {
class SceneObject;
}

namespace RIVO {

class RivoModifier;
class RivoSample;

/// Implemented by components of a splash's effect templates: told the strength of the splash
/// that spawned their copy, right after it was made.
class ISplashSpawnHandler {
 public:
  virtual void HandleSplashSpawn(float strength) = 0;

 protected:
  ISplashSpawnHandler() = default;
  ISplashSpawnHandler(const ISplashSpawnHandler&) = default;
  ISplashSpawnHandler& operator=(const ISplashSpawnHandler&) = default;
  ~ISplashSpawnHandler() = default;
};

class RivoSplash : public engine::ComponentBase<RivoSplash> {
 public:
  struct Settings {
    /// Templates copied at every splash (empty entries are skipped).
    std::vector<engine::Ref<engine::SceneObject>> effectTemplates;
  };

  RivoSplash() = default;
  /// Copies the configuration; the copy collects its own modifiers and has no listeners.
  RivoSplash(const RivoSplash& other) : ComponentBase(other), settings(other.settings) {}

  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.effectTemplates); }

  std::vector<engine::Ref<engine::SceneObject>>& EffectTemplates() { return settings.effectTemplates; }
  /// Raised with the strength after every splash.
  engine::Event<float>& OnSplash();

  /// Stamps the splash once at world position: moves this object there (unrotated, its local
  /// scale times scale), applies every modifier of the object and its children (inactive ones
  /// included) with strength, spawns the effects there, raises OnSplash(strength), and puts the
  /// object back where it was. A listener or spawn handler that throws is logged and the splash
  /// still finishes.
  void Apply(const engine::Vec3& position, float strength, float scale);
  /// Forgets the modifiers, so that the next Apply collects them again.
  void ClearCache() { cachedModifiers.clear(); }
  /// The modifiers collected by the first Apply.
  const std::vector<engine::Ref<RivoModifier>>& CachedModifiers() const { return cachedModifiers; }

  Settings settings;

 private:
  std::unique_ptr<engine::Event<float>> onSplash;
  std::vector<engine::Ref<RivoModifier>> cachedModifiers;
};

class RivoSplashSurface : public engine::ComponentBase<RivoSplashSurface> {
 public:
  struct Settings {
    engine::Ref<RivoSample> sample;
    engine::Ref<RivoSplash> splashTemplate;
    float scale = 1.0f;
    float strength = 1.0f;
    float threshold = 0.25f;
    float cooldown = 1.0f;
  };

  RivoSplashSurface() = default;
  /// Copies the configuration; the copy starts without a last submersion and with no dampening.
  RivoSplashSurface(const RivoSplashSurface& other) : ComponentBase(other), settings(other.settings) {}

  void OnFrame() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.sample, settings.splashTemplate); }

  RivoSample* Sample() const;
  void SetSample(RivoSample* value);
  RivoSplash* SplashTemplate() const;
  void SetSplashTemplate(RivoSplash* value);
  /// Size factor handed to Apply.
  float Scale() const { return settings.scale; }
  void SetScale(float v) { settings.scale = v; }
  /// Strength factor of the splashes.
  float Strength() const { return settings.strength; }
  void SetStrength(float v) { settings.strength = v; }
  /// Smallest change of submersion between two frames that fires a splash (strictly above).
  float Threshold() const { return settings.threshold; }
  void SetThreshold(float v) { settings.threshold = v; }
  /// Seconds: the longest weakening and the cap of Dampen (0: no weakening).
  float Cooldown() const { return settings.cooldown; }
  void SetCooldown(float v) { settings.cooldown = v; }

  /// The weakening budget: grows by every change seen, falls by the frame time.
  float Dampen() const { return dampen; }
  float LastSubmersion() const { return lastSubmersion; }

  /// One frame of frameTime seconds (what OnFrame runs).
  void Step(float frameTime);

  Settings settings;

 private:
  float lastSubmersion = 0.0f;
  bool lastSubmersionSet = false;
  float dampen = 0.0f;
};

}  // namespace RIVO
