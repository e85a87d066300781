/*
 * Converts between 32-bit floats and 16-bit halves, reads and writes the pixels of a tightly
 * packed CPU image in its own storage format, and carries images to and from encoded files. Pixel
 * access works on Color values, and GetPixel and SetPixel translate these to the stored bytes for
 * the bulk and bilinear methods. Row 0 is the bottom row in memory, while image files start at the
 * top, so both encoding and decoding flip the rows. Saving runs from WritePng through EncodePng to
 * ToImageRows, and loading from ReadImageFile to DecodeImage.
 */
#include "engine/gfx/cpu_texture.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine::gfx {

// Works on the bit pattern and rounds to the nearest half, ties to even, in both the normal and
// the subnormal range. A NaN stays a NaN but loses its payload.
std::uint16_t FloatToHalf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const std::uint32_t sign = (bits >> 16) & 0x8000u;
  const std::uint32_t absBits = bits & 0x7fffffffu;
  if (absBits >= 0x7f800000u) return static_cast<std::uint16_t>(sign | 0x7c00u | (absBits > 0x7f800000u ? 0x200u : 0u));
  // 0x477ff000 is 65520, midway between the largest half, 65504, and 65536; the tie already goes
  // to infinity.
  if (absBits >= 0x477ff000u) return static_cast<std::uint16_t>(sign | 0x7c00u);  // overflow to infinity
  if (absBits < 0x38800000u) {                                                      // subnormal or zero
    // Below 2^-25, half of the smallest subnormal 2^-24, the result is a zero that keeps its sign.
    if (absBits < 0x33000000u) return static_cast<std::uint16_t>(sign);
    const std::uint32_t mant = (absBits & 0x7fffffu) | 0x800000u;
    // The shift turns the 24-bit mantissa into units of 2^-24. For 2^-15 the exponent field is
    // 112, the shift is 14, and 0x800000 becomes 0x200, which is 512 units.
    const int shift = 126 - static_cast<int>(absBits >> 23);  // 14..24
    std::uint32_t half = mant >> shift;
    const std::uint32_t rem = mant & ((1u << shift) - 1u);
    const std::uint32_t halfway = 1u << (shift - 1);
    if (rem > halfway || (rem == halfway && (half & 1u))) ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  // Subtracting 112 << 23 moves the exponent bias from 127 to 15: 1.0f is 0x3f800000, which gives
  // 0x07800000 and after the shift 0x3c00.
  std::uint32_t half = ((absBits - 0x38000000u) >> 13);
  const std::uint32_t rem = absBits & 0x1fffu;
  // A carry out of the mantissa runs into the exponent, which is the right next power of two.
  if (rem > 0x1000u || (rem == 0x1000u && (half & 1u))) ++half;  // round to nearest even
  return static_cast<std::uint16_t>(sign | half);
}

float HalfToFloat(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
  const std::uint32_t exp = (h >> 10) & 0x1fu;
  std::uint32_t mant = h & 0x3ffu;
  std::uint32_t bits;
  if (exp == 0) {
    if (mant == 0) {
      bits = sign;
    } else {
      // A subnormal is shifted until its leading one reaches bit 10, and e ends as the shift count
      // less one. For h = 1 that takes ten shifts, so e = 9 and the exponent field is 103, meaning
      // 2^-24.
      int e = -1;
      do {
        ++e;
        mant <<= 1;
      } while ((mant & 0x400u) == 0);
      bits = sign | static_cast<std::uint32_t>(127 - 15 - e) << 23 | (mant & 0x3ffu) << 13;
    }
  } else if (exp == 31) {
    // Keeping the mantissa bits separates NaN from infinity, whose mantissa is zero.
    bits = sign | 0x7f800000u | mant << 13;
  } else {
    bits = sign | (exp + 112u) << 23 | mant << 13;
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

CpuTexture::CpuTexture(int width, int height, TextureFormat format) { Reinitialize(width, height, format); }

// Drops the old pixels and zeroes the new ones. Negative sizes count as 0 and give an empty
// texture.
void CpuTexture::Reinitialize(int width, int height, TextureFormat format) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  format_ = format;
  data_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
                   static_cast<std::size_t>(BytesPerTexel(format)),
               0);
}

// Coordinates outside the image are clamped to the edge, which GetPixelBilinear relies on. Values
// come back as stored, so SRGBA8 is not converted to linear.
Color CpuTexture::GetPixel(int x, int y) const {
  if (Empty()) return Color::Clear();
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const int channels = ChannelCount(format_);
  const std::size_t texel = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  const std::uint8_t* p = data_.data() + texel * static_cast<std::size_t>(BytesPerTexel(format_));
  // Channels that the format lacks read as 0, and a missing alpha as 1.
  float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int c = 0; c < channels; ++c) {
    if (IsHalfFormat(format_)) {
      std::uint16_t h;
      std::memcpy(&h, p + c * 2, 2);
      v[c] = HalfToFloat(h);
    } else if (IsFloatFormat(format_)) {
      std::memcpy(&v[c], p + c * 4, 4);
    } else {
      v[c] = static_cast<float>(p[c]) / 255.0f;
    }
  }
  return Color(v[0], v[1], v[2], v[3]);
}

// Unlike GetPixel, this ignores coordinates outside the image. Colour channels the format lacks
// are dropped.
void CpuTexture::SetPixel(int x, int y, const Color& color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const int channels = ChannelCount(format_);
  const std::size_t texel = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  std::uint8_t* p = data_.data() + texel * static_cast<std::size_t>(BytesPerTexel(format_));
  const float v[4] = {color.r, color.g, color.b, color.a};
  for (int c = 0; c < channels; ++c) {
    if (IsHalfFormat(format_)) {
      const std::uint16_t h = FloatToHalf(v[c]);
      std::memcpy(p + c * 2, &h, 2);
    } else if (IsFloatFormat(format_)) {
      std::memcpy(p + c * 4, &v[c], 4);
    } else {
      // Clamping comes first so that the rounded value fits a byte; 0.5 becomes 127.5 and is
      // stored as 128.
      p[c] = static_cast<std::uint8_t>(std::lround(std::clamp(v[c], 0.0f, 1.0f) * 255.0f));
    }
  }
}

std::vector<Color> CpuTexture::GetPixels() const {
  std::vector<Color> out;
  out.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) out.push_back(GetPixel(x, y));
  return out;
}

// Expects one colour per pixel, row by row from y = 0. On any other count the texture stays
// unchanged.
bool CpuTexture::SetPixels(std::span<const Color> pixels) {
  if (pixels.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) return false;
  std::size_t i = 0;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, pixels[i++]);
  return true;
}

void CpuTexture::Fill(const Color& c) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, c);
}

Color CpuTexture::GetPixelBilinear(float u, float v) const {
  if (Empty()) return Color::Clear();
  // Texel centres lie at half steps. With width 4 and u = 0.5, fx is 1.5, so texels 1 and 2 are
  // mixed equally.
  const float fx = u * static_cast<float>(width_) - 0.5f;
  const float fy = v * static_cast<float>(height_) - 0.5f;
  const float x0f = std::floor(fx);
  const float y0f = std::floor(fy);
  const float tx = fx - x0f;
  const float ty = fy - y0f;
  // Clamp in float before converting: far-away coordinates must not overflow int.
  const int x0 = static_cast<int>(std::clamp(x0f, -1.0f, static_cast<float>(width_)));
  // At either limit, -1 or the height, both neighbours clamp to the same edge row in GetPixel, so
  // the weight no longer matters.
  const int y0 = static_cast<int>(std::clamp(y0f, -1.0f, static_cast<float>(height_)));
  const Vec4 a = GetPixel(x0, y0).ToVec4();
  const Vec4 b = GetPixel(x0 + 1, y0).ToVec4();
  const Vec4 c = GetPixel(x0, y0 + 1).ToVec4();
  const Vec4 d = GetPixel(x0 + 1, y0 + 1).ToVec4();
  return Color(glm::mix(glm::mix(a, b, tx), glm::mix(c, d, tx), ty));
}

namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Top row first, 8-bit RGBA: the layout image files use.
std::vector<std::uint8_t> ToImageRows(const CpuTexture& t) {
  const int w = t.Width(), h = t.Height();
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  // These two formats already hold the four bytes of the output, so rows are copied whole and sRGB
  // bytes stay encoded.
  const bool direct = t.Format() == TextureFormat::RGBA8 || t.Format() == TextureFormat::SRGBA8;
  for (int y = 0; y < h; ++y) {
    // With h = 3, the bottom row y = 0 lands in output row 2.
    std::uint8_t* row = rgba.data() + static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) * 4;
    if (direct) {
      std::memcpy(row, t.RawData().data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4,
                  static_cast<std::size_t>(w) * 4);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const Color c = t.GetPixel(x, y);
      const float v[4] = {c.r, c.g, c.b, c.a};
      for (int k = 0; k < 4; ++k) row[x * 4 + k] = static_cast<std::uint8_t>(std::lround(std::clamp(v[k], 0.0f, 1.0f) * 255.0f));
    }
  }
  return rgba;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const CpuTexture& texture) {
  std::vector<std::uint8_t> png;
  if (texture.Empty()) return png;
  const std::vector<std::uint8_t> rgba = ToImageRows(texture);
  stbi_write_png_to_func(&AppendBytes, &png, texture.Width(), texture.Height(), 4, rgba.data(), texture.Width() * 4);
  return png;
}

Result<CpuTexture> DecodeImage(std::span<const std::uint8_t> bytes, const std::string& name) {
  int w = 0, h = 0, channels = 0;
  // Asking for 4 channels makes the pixels RGBA whatever the file holds, so the row copies below
  // can count on 4 bytes per pixel.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (pixels == nullptr)
    return Result<CpuTexture>::Failure("gfx::DecodeImage(): " + name + ": " + stbi_failure_reason());
  CpuTexture t(w, h, TextureFormat::RGBA8);
  for (int y = 0; y < h; ++y) {
    std::memcpy(t.RawData().data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4,
                pixels + static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) * 4,
                static_cast<std::size_t>(w) * 4);
  }
  // The buffer belongs to stb and is released once its rows are copied.
  stbi_image_free(pixels);
  return t;
}

Status WritePng(const CpuTexture& texture, const std::string& path) {
  if (texture.Empty()) return Status::Failure("gfx::WritePng(): " + path + ": empty texture");
  const std::vector<std::uint8_t> png = EncodePng(texture);
  std::ofstream out(path, std::ios::binary);
  if (!out) return Status::Failure("gfx::WritePng(): cannot open " + path);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!out) return Status::Failure("gfx::WritePng(): cannot write " + path);
  return {};
}

Result<CpuTexture> ReadImageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<CpuTexture>::Failure("gfx::ReadImageFile(): cannot open " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeImage(bytes, path);
}

}  // namespace engine::gfx
