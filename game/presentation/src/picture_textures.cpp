/*
 * Turns decoded pictures into device textures and registers that ability as the PictureTextures
 * service, which PictureGallery looks up. Handles returned by Upload() belong to the caller until
 * passed to Release().
 */
#include "game/presentation/picture_textures.h"

#include <cstring>

namespace Tessarin::Miniva {

engine::Result<engine::gfx::TextureHandle> DevicePictureTextures::Upload(const engine::gfx::CpuTexture& picture) {
  engine::gfx::CpuTexture srgb(picture.Width(), picture.Height(), engine::gfx::TextureFormat::SRGBA8);
  // Both formats hold four bytes per pixel, so the bytes go over unchanged and are merely
  // relabelled as sRGB. Other layouts have to be converted pixel by pixel.
  if (picture.Format() == engine::gfx::TextureFormat::RGBA8 || picture.Format() == engine::gfx::TextureFormat::SRGBA8)
    std::memcpy(srgb.RawData().data(), picture.RawData().data(), picture.RawData().size());
  else
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) srgb.SetPixel(x, y, picture.GetPixel(x, y));
  return device_->CreateTexture(srgb, engine::gfx::FilterMode::Bilinear);
}

void DevicePictureTextures::Release(engine::gfx::TextureHandle texture) { device_->DestroyTexture(texture); }

void InstallPictureTextures(engine::Runtime& runtime) {
  std::shared_ptr<engine::gfx::GraphicsDevice> device = runtime.Services().Shared<engine::gfx::GraphicsDevice>();
  if (!device) {
    // Nothing is registered without a device, so PictureGallery::Open() then takes its branch for
    // missing textures.
    runtime.Services().Require<engine::gfx::GraphicsDevice>("InstallPictureTextures()");
    return;
  }
  runtime.Services().Set<PictureTextures>(std::make_shared<DevicePictureTextures>(std::move(device)));
}

}  // namespace Tessarin::Miniva
