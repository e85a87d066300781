#pragma once
// A pass material made on first use for the current device and remade when it changes.
#include <memory>

#include "engine/core/log.h"
#include "engine/gfx/device.h"
#include "engine/gfx/material.h"
#include "game/fluid/vx_helper.h"

namespace RIVO::detail {

struct CachedMaterial {
  std::shared_ptr<engine::gfx::Material> material;
  std::uint64_t generation = 0;
  bool failed = false;

  /// The material, or null (with one error line per device) when the shader does not load.
  engine::gfx::Material* Get(const char* shaderPath, const char* name) {
    engine::gfx::GraphicsDevice* device = VX::Common::VxHelper::Device();
    if (device == nullptr) return nullptr;
    if (generation != VX::Common::VxHelper::DeviceGeneration()) {
      material.reset();
      failed = false;
      generation = VX::Common::VxHelper::DeviceGeneration();
    }
    if (!material && !failed) {
      auto shader = device->LoadShader(shaderPath);
      if (!shader) {
        engine::Log::Error(engine::Str("RIVO: shader \"", shaderPath, "\" for material \"", name, "\": ", shader.Error()));
        failed = true;
        return nullptr;
      }
      material = VX::Common::VxHelper::CreateTempMaterial(name, shader.Value());
    }
    return material.get();
  }
};

}  // namespace RIVO::detail
