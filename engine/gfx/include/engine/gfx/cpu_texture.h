#pragma once
// Textures in CPU memory: texels, raw data, bilinear sampling and PNG files.
// Row 0 is the bottom row, as on the GPU; PNG files store the top row first and are
// flipped on the way in and out.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/gfx/types.h"
#include "engine/math/types.h"

namespace engine::gfx {

class CpuTexture {
 public:
  CpuTexture() = default;
  /// A texture of zeros. Width and height are clamped to at least 0.
  CpuTexture(int width, int height, TextureFormat format = TextureFormat::RGBA8);

  int Width() const { return width_; }
  int Height() const { return height_; }
  TextureFormat Format() const { return format_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  /// Changes size and format; the contents become zeros.
  void Reinitialize(int width, int height, TextureFormat format);

  /// Texel (x, y), x and y clamped to the texture; missing channels read 0, missing alpha 1.
  /// 8-bit channels read value / 255 (sRGB bytes are not decoded).
  Color GetPixel(int x, int y) const;
  /// Writes texel (x, y) (ignored outside); 8-bit channels are clamped to 0..1 and rounded.
  void SetPixel(int x, int y, const Color& c);
  /// All texels, row by row from the bottom.
  std::vector<Color> GetPixels() const;
  /// Sets all texels; pixels.size() must equal Width() * Height() (else nothing changes, false).
  bool SetPixels(std::span<const Color> pixels);
  void Fill(const Color& c);
  /// Bilinear sample at texture coordinates (u, v): origin lower left, texel centre at
  /// (i + 0.5) / n, clamped at the edges.
  Color GetPixelBilinear(float u, float v) const;

  /// Texel bytes in the format's tight layout, bottom row first.
  std::span<std::uint8_t> RawData() { return data_; }
  std::span<const std::uint8_t> RawData() const { return data_; }

 private:
  int width_ = 0;
  int height_ = 0;
  TextureFormat format_ = TextureFormat::RGBA8;
  std::vector<std::uint8_t> data_;
};

/// PNG bytes (8-bit RGBA, alpha kept) of a texture; float channels are clamped to 0..1.
std::vector<std::uint8_t> EncodePng(const CpuTexture& texture);
/// Decodes PNG (or any stb_image format) bytes into an RGBA8 texture.
Result<CpuTexture> DecodeImage(std::span<const std::uint8_t> bytes, const std::string& nameForErrors = "<memory>");
/// Writes a PNG file; the error names the path.
Status WritePng(const CpuTexture& texture, const std::string& path);
/// Reads an image file into an RGBA8 texture; the error names the path.
Result<CpuTexture> ReadImageFile(const std::string& path);

/// IEEE half-float conversions used by the 16-bit float formats.
std::uint16_t FloatToHalf(float value);
float HalfToFloat(std::uint16_t half);

}  // namespace engine::gfx
