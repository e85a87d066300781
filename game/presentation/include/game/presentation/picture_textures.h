#pragma once
// The device's PictureTextures for the gallery: each picture becomes an sRGB texture, so the
// sRGB screen shows the picture's bytes as they are.

#include <memory>

#include "engine/core/runtime.h"
#include "engine/gfx/device.h"
#include "game/presentation/picture_gallery.h"

namespace Tessarin::Miniva {

class DevicePictureTextures final : public PictureTextures {
 public:
  explicit DevicePictureTextures(std::shared_ptr<engine::gfx::GraphicsDevice> device) : device_(std::move(device)) {}
  engine::Result<engine::gfx::TextureHandle> Upload(const engine::gfx::CpuTexture& picture) override;
  void Release(engine::gfx::TextureHandle texture) override;

 private:
  std::shared_ptr<engine::gfx::GraphicsDevice> device_;
};

/// Installs DevicePictureTextures over the runtime's graphics device service (one error line
/// naming it when there is none).
void InstallPictureTextures(engine::Runtime& runtime);

}  // namespace Tessarin::Miniva
