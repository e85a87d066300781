#pragma once
// The liquid's services in one runtime, kept in rt.Services() and torn down with it:
//   RivoRegistry<T>   the enabled simulations, managers, modifiers (and, in fluid_view, samples);
//   RivoStepHooks     the work other modules add to the manager's step;
//   RivoMaterials     the pass materials, made on first use for the runtime's device;
//   RivoSettings      the ground query, the batched-capture switch and the emitters' generator.
// The read-back's batch state is a service of its own (rivo_reader.cpp). The device itself is
// the runtime's std::shared_ptr<engine::gfx::GraphicsDevice> service, set up by the program.
// Components reach these through GetRuntime(); the static calls of the liquid's classes
// through engine::Runtime::Current(). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/runtime.h"
#include "engine/gfx/device.h"
#include "engine/gfx/material.h"

namespace engine {
class Random;
}

namespace RIVO {

class RivoGroundQuery;
class RivoSimulation;

/// The enabled components of one class in one runtime, in the order they were enabled (the
/// first registered wins where the first is asked for). A walk goes over handles taken when it
/// starts, so a callback that disables or destroys a later entry during the walk is safe: that
/// entry is skipped when its turn comes.
template <class T>
class RivoRegistry {
 public:
  /// This runtime's registry of T, made on first use.
  static RivoRegistry& Of(engine::Runtime& runtime) { return runtime.Services().GetOrAdd<RivoRegistry>(); }

  /// Appends item unless it is registered already; true when it was added.
  bool Add(T& item) {
    if (!members_.insert(&item).second) return false;
    items_.push_back(&item);
    return true;
  }
  /// Takes item out; false when it was not registered.
  bool Remove(const T& item) {
    if (members_.erase(&item) == 0) return false;
    std::erase(items_, &item);
    return true;
  }
  bool Contains(const T& item) const { return members_.contains(&item); }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  /// The first registered, or null.
  T* front() const { return items_.empty() ? nullptr : items_.front(); }
  /// The entries in order; for reading without callbacks (ForEach when calls may change it).
  typename std::vector<T*>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T*>::const_iterator end() const { return items_.end(); }

  /// Handles to the entries, in order.
  std::vector<engine::Ref<T>> Snapshot() const {
    std::vector<engine::Ref<T>> out;
    out.reserve(items_.size());
    for (T* t : items_) out.push_back(t->template HandleAs<T>());
    return out;
  }
  /// fn(T&) for every entry registered when the walk starts that is still alive and registered
  /// when its turn comes; entries added during the walk wait for the next one.
  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (const engine::Ref<T>& ref : Snapshot()) {
      T* t = ref.Get();
      if (t != nullptr && Contains(*t)) fn(*t);
    }
  }

 private:
  std::vector<T*> items_;
  std::unordered_set<const T*> members_;
};

/// Where a step hook runs in the manager's step. One step of EveryFrame is
///   forces (every simulation), transport (every simulation), AfterTransport hooks,
///   PerSimulation hooks (every simulating simulation), wetness and OnUpdated (every
///   simulation), AfterStep hooks, then the read-back's update;
/// EveryOtherFrame runs forces and PerSimulation in one step and transport (2 x delta),
/// AfterTransport (2 x delta) and PerSimulation in the next, each followed by wetness,
/// OnUpdated, AfterStep and the read-back.
enum class RivoStepStage : std::uint8_t {
  AfterTransport,  ///< the continuous modifiers ("modifiers")
  PerSimulation,   ///< the particle passes ("particles"), once per simulating simulation
  AfterStep,       ///< the point samples' requests ("samples")
};

/// What a hook receives: the runtime stepped, the stage's delta in seconds, and for
/// PerSimulation the simulation (null otherwise).
struct RivoStepWork {
  engine::Runtime& runtime;
  float delta = 0.0f;
  RivoSimulation* simulation = nullptr;
};

struct RivoStepHook {
  /// One hook per name and runtime; it names the hook in logs.
  std::string name;
  RivoStepStage stage = RivoStepStage::AfterStep;
  /// Within a stage, lower runs first; equal orders run in the order added.
  int order = 0;
  std::function<void(const RivoStepWork&)> run;
};

/// The open list of step work; modules add theirs when their first component is enabled.
class RivoStepHooks {
 public:
  static RivoStepHooks& Of(engine::Runtime& runtime) { return runtime.Services().GetOrAdd<RivoStepHooks>(); }

  /// Adds hook, replacing one of the same name (which keeps its place among equal orders).
  void Set(RivoStepHook hook);
  /// Adds hook unless one of its name exists; true when it was added.
  bool AddIfMissing(RivoStepHook hook);
  bool Remove(std::string_view name);
  bool Has(std::string_view name) const;
  /// The hooks of stage in running order.
  std::vector<const RivoStepHook*> InStage(RivoStepStage stage) const;
  /// Runs the hooks of stage in order; a hook that throws is logged with its name and the
  /// others still run. A hook may add or remove hooks: they take effect at the next Run.
  void Run(RivoStepStage stage, const RivoStepWork& work) const;

 private:
  std::vector<std::shared_ptr<const RivoStepHook>> hooks_;
};

/// The pass materials of one runtime, one per shader path, made on first use on the runtime's
/// device and made again when the device changes.
class RivoMaterials {
 public:
  static RivoMaterials& Of(engine::Runtime& runtime) { return runtime.Services().GetOrAdd<RivoMaterials>(); }

  /// The material of shaderPath (named name when made), or null without a device or when the
  /// shader does not load (one error line per shader and device).
  engine::gfx::Material* Get(engine::Runtime& runtime, const char* shaderPath, const char* name);
  /// Materials currently held.
  std::size_t Count() const { return materials_.size(); }

 private:
  struct Entry {
    std::shared_ptr<engine::gfx::Material> material;
    bool failed = false;
  };
  std::weak_ptr<engine::gfx::GraphicsDevice> device_;
  std::unordered_map<std::string, Entry> materials_;
};

/// RivoMaterials::Of(runtime).Get(runtime, shaderPath, name).
inline engine::gfx::Material* PassMaterial(engine::Runtime& runtime, const char* shaderPath, const char* name) {
  return RivoMaterials::Of(runtime).Get(runtime, shaderPath, name);
}
/// The same in the current runtime; null without one.
inline engine::gfx::Material* PassMaterial(const char* shaderPath, const char* name) {
  engine::Runtime* runtime = engine::Runtime::Current();
  return runtime != nullptr ? PassMaterial(*runtime, shaderPath, name) : nullptr;
}

/// The liquid's switches in one runtime.
struct RivoSettings {
  static RivoSettings& Of(engine::Runtime& runtime) { return runtime.Services().GetOrAdd<RivoSettings>(); }

  /// The casts of every ground capture (null: the runtime's physics world).
  std::shared_ptr<RivoGroundQuery> groundQuery;
  /// With the physics world: one batch of ray casts per chunk on the workers, or one by one.
  bool batchedGroundCapture = true;
  /// The emitters' generator (not owned; null: engine::Random::Shared()).
  engine::Random* emitterRandom = nullptr;
};

/// The current runtime (Runtime::Current()) for a static call of the liquid; null, with a
/// check failure naming caller, when no runtime exists.
engine::Runtime* CurrentRuntime(const char* caller);

}  // namespace RIVO
