#pragma once
// A texture kept in CPU memory with a GPU copy made on upload: the height, marker and
// blurred height textures of the sculpting. Without a graphics device the CPU side works
// alone and uploads do nothing.

#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/types.h"

namespace engine::gfx {
class GraphicsDevice;
}

namespace Tessarin::Miniva {

class SculptTexture {
 public:
  /// Four 8-bit channels, no mip chain, contents zero.
  void Create(int width, int height, engine::gfx::FilterMode filter, engine::gfx::WrapMode wrap);
  bool Empty() const { return pixels_.Empty(); }
  int Width() const { return pixels_.Width(); }
  int Height() const { return pixels_.Height(); }
  engine::gfx::FilterMode Filter() const { return filter_; }
  engine::gfx::WrapMode Wrap() const { return wrap_; }
  void SetWrap(engine::gfx::WrapMode wrap) { wrap_ = wrap; }

  engine::gfx::CpuTexture& Pixels() { return pixels_; }
  const engine::gfx::CpuTexture& Pixels() const { return pixels_; }
  /// Every texel set to the same four bytes.
  void FillBytes(const std::uint8_t rgba[4]);
  /// A block of w x h texels with lower-left corner (x, y), cut at the texture's edges.
  void FillBlockBytes(int x, int y, int w, int h, const std::uint8_t rgba[4]);

  /// Copies the CPU texels to the GPU, creating the GPU texture on the first call. A null
  /// device does nothing. Errors are logged with what (the texture's role).
  void Upload(engine::gfx::GraphicsDevice* device, const char* what);
  /// The GPU copy, or a null handle before the first upload.
  engine::gfx::TextureHandle Gpu() const { return gpu_; }
  /// Destroys the GPU copy (when device is the one that made it).
  void ReleaseGpu(engine::gfx::GraphicsDevice* device);
  /// Uploads since creation, for tests.
  int UploadCount() const { return uploads_; }

 private:
  engine::gfx::CpuTexture pixels_;
  engine::gfx::FilterMode filter_ = engine::gfx::FilterMode::Bilinear;
  engine::gfx::WrapMode wrap_ = engine::gfx::WrapMode::Clamp;
  engine::gfx::TextureHandle gpu_;
  int uploads_ = 0;
};

}  // namespace Tessarin::Miniva
