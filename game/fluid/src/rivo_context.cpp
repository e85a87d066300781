/*
 * Keeps the named hooks that run at each stage of a step, and a cache of materials for the current
 * graphics device. Hooks are stored in registration order and sorted by their order value when a
 * stage is listed or run. Materials are made on first request and dropped together when the device
 * changes.
 */
#include "game/fluid/rivo_context.h"

#include <algorithm>

#include "engine/core/check.h"
#include "engine/core/guarded_call.h"
#include "engine/core/log.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

// The stable sort keeps registration order among hooks of equal order. The raw pointers last only
// while their hooks stay registered.
std::vector<const RivoStepHook*> Ordered(const std::vector<std::shared_ptr<const RivoStepHook>>& hooks,
                                         RivoStepStage stage) {
  std::vector<const RivoStepHook*> out;
  for (const auto& h : hooks)
    if (h->stage == stage) out.push_back(h.get());
  std::stable_sort(out.begin(), out.end(), [](const RivoStepHook* a, const RivoStepHook* b) { return a->order < b->order; });
  return out;
}

}  // namespace

// Replacing a hook of the same name reuses its position, so its rank among hooks of equal order is
// unchanged.
void RivoStepHooks::Set(RivoStepHook hook) {
  auto made = std::make_shared<const RivoStepHook>(std::move(hook));
  for (auto& h : hooks_) {
    if (h->name == made->name) {
      h = std::move(made);
      return;
    }
  }
  hooks_.push_back(std::move(made));
}

bool RivoStepHooks::AddIfMissing(RivoStepHook hook) {
  if (Has(hook.name)) return false;
  hooks_.push_back(std::make_shared<const RivoStepHook>(std::move(hook)));
  return true;
}

bool RivoStepHooks::Remove(std::string_view name) {
  return std::erase_if(hooks_, [name](const auto& h) { return h->name == name; }) > 0;
}

bool RivoStepHooks::Has(std::string_view name) const {
  return std::any_of(hooks_.begin(), hooks_.end(), [name](const auto& h) { return h->name == name; });
}

std::vector<const RivoStepHook*> RivoStepHooks::InStage(RivoStepStage stage) const { return Ordered(hooks_, stage); }

void RivoStepHooks::Run(RivoStepStage stage, const RivoStepWork& work) const {
  // Shared copies: a hook that adds or removes hooks leaves this run's list intact.
  std::vector<std::shared_ptr<const RivoStepHook>> run;
  for (const auto& h : hooks_)
    if (h->stage == stage) run.push_back(h);
  std::stable_sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
  for (const auto& h : run) {
    if (!h->run) continue;
    // The guard wraps each hook separately and the label names the one that was running.
    engine::GuardedCall([&] { h->run(work); }, [&] { return "RivoManager: step hook '" + h->name + "'"; });
  }
}

// The cache is keyed by shaderPath alone: name counts only when the material is created, and later
// callers with the same path share it, including the values set on it.
engine::gfx::Material* RivoMaterials::Get(engine::Runtime& runtime, const char* shaderPath, const char* name) {
  std::shared_ptr<engine::gfx::GraphicsDevice> device = runtime.Services().Shared<engine::gfx::GraphicsDevice>();
  if (!device) return nullptr;
  // Materials of an earlier device are gone with it (owner comparison, not the address).
  if (device_.owner_before(device) || device.owner_before(device_) || device_.expired()) {
    materials_.clear();
    device_ = device;
  }
  Entry& entry = materials_[shaderPath];
  if (!entry.material && !entry.failed) {
    auto shader = device->LoadShader(shaderPath);
    if (!shader) {
      engine::Log::Error(engine::Str("RIVO: shader \"", shaderPath, "\" for material \"", name, "\": ", shader.Error()));
      // Remembering the failure prevents a reload and another error line on every call; a new
      // device clears it.
      entry.failed = true;
      return nullptr;
    }
    entry.material = VX::Common::VxHelper::CreateTempMaterial(name, shader.Value());
  }
  return entry.material.get();
}

// The check reports a missing runtime but null is still returned, so callers must test the result.
engine::Runtime* CurrentRuntime(const char* caller) {
  engine::Runtime* runtime = engine::Runtime::Current();
  ENGINE_CHECK(runtime != nullptr, caller, ": no runtime exists; the liquid's static calls act on the current one");
  return runtime;
}

}  // namespace RIVO
