/*
 * Keeps a CPU pixel buffer together with a GPU copy of it. Create sets the size and sampling
 * modes, the fill methods change only the CPU bytes, and nothing reaches the GPU until Upload.
 * ReleaseGpu drops the GPU copy alone, so a later Upload makes a new one from the kept pixels.
 */
#include "game/terrain/sculpt_texture.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/gfx/device.h"

namespace Tessarin::Miniva {

void SculptTexture::Create(int width, int height, engine::gfx::FilterMode filter, engine::gfx::WrapMode wrap) {
  pixels_.Reinitialize(width, height, engine::gfx::TextureFormat::RGBA8);
  filter_ = filter;
  wrap_ = wrap;
}

void SculptTexture::FillBytes(const std::uint8_t rgba[4]) {
  auto data = pixels_.RawData();
  for (std::size_t i = 0; i + 3 < data.size(); i += 4) std::copy(rgba, rgba + 4, data.begin() + static_cast<std::ptrdiff_t>(i));
}

void SculptTexture::FillBlockBytes(int x, int y, int w, int h, const std::uint8_t rgba[4]) {
  // Clipping to the texture lets a block overlap or miss the edges: x = -2 with w = 5 fills
  // columns 0 to 2.
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(Width(), x + w), y1 = std::min(Height(), y + h);
  auto data = pixels_.RawData();
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i)
      std::copy(rgba, rgba + 4, data.begin() + static_cast<std::ptrdiff_t>((j * Width() + i) * 4));
}

void SculptTexture::Upload(engine::gfx::GraphicsDevice* device, const char* what) {
  if (device == nullptr || pixels_.Empty()) return;
  const engine::gfx::TextureDesc* d = gpu_ ? device->Describe(gpu_) : nullptr;
  // A new size or wrap mode needs a new GPU texture. Otherwise the upload keeps gpu_, and handles
  // given out earlier stay current.
  if (d != nullptr && (d->width != Width() || d->height != Height() || d->wrap != wrap_)) {
    device->DestroyTexture(gpu_);
    gpu_ = {};
    d = nullptr;
  }
  if (d == nullptr) {
    auto made = device->CreateTexture(pixels_, filter_, wrap_);
    if (!made.Ok()) {
      engine::Log::Error(engine::Str("SculptTexture::Upload(", what, "): ", made.Error()));
      return;
    }
    gpu_ = made.Value();
  } else if (auto s = device->UploadTexture(gpu_, pixels_); !s.Ok()) {
    engine::Log::Error(engine::Str("SculptTexture::Upload(", what, "): ", s.Error()));
    return;
  }
  ++uploads_;
}

void SculptTexture::ReleaseGpu(engine::gfx::GraphicsDevice* device) {
  if (device != nullptr && gpu_ && device->IsValid(gpu_)) device->DestroyTexture(gpu_);
  gpu_ = {};
}

}  // namespace Tessarin::Miniva
