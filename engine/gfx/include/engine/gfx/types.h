#pragma once
// Basic GPU vocabulary of the engine: formats, sampling modes, descriptors, handles and
// the result type of calls that can fail at run time. No GL types appear here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/result.h"

namespace engine::gfx {

/// Colour formats of textures and render targets. SRGBA8 stores sRGB-encoded bytes and
/// reads back linear values in shaders; the others store what they are given.
enum class TextureFormat : std::uint8_t { RGBA8, R8, RG8, R16F, RG16F, RGBA16F, R32F, RG32F, RGBA32F, SRGBA8 };
enum class FilterMode : std::uint8_t { Point, Bilinear };
enum class WrapMode : std::uint8_t { Clamp, Repeat };
enum class DepthFormat : std::uint8_t { None, Depth16, Depth24, Depth32F };

int ChannelCount(TextureFormat format);
/// Bytes per texel in the CPU layout of the format (tightly packed).
int BytesPerTexel(TextureFormat format);
bool IsFloatFormat(TextureFormat format);
bool IsHalfFormat(TextureFormat format);
const char* FormatName(TextureFormat format);

/// A GPU texture owned by the device. A handle of a destroyed texture is stale, never reused.
struct TextureHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return index != 0; }
  bool operator==(const TextureHandle&) const = default;
};

/// A render target owned by the device (permanent) or lent by the temporary pool.
/// Releasing a pooled target makes every copy of its handle stale.
struct RenderTarget {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return index != 0; }
  bool operator==(const RenderTarget&) const = default;
};

struct TextureDesc {
  int width = 1;
  int height = 1;
  TextureFormat format = TextureFormat::RGBA8;
  FilterMode filter = FilterMode::Bilinear;
  WrapMode wrap = WrapMode::Clamp;
  bool mipmaps = false;
  bool operator==(const TextureDesc&) const = default;
};

/// Descriptor of a render target; the pool matches targets on every field.
struct RenderTargetDesc {
  int width = 256;
  int height = 256;
  TextureFormat format = TextureFormat::RGBA8;
  DepthFormat depth = DepthFormat::None;
  FilterMode filter = FilterMode::Bilinear;
  WrapMode wrap = WrapMode::Clamp;
  bool mipmaps = false;
  bool operator==(const RenderTargetDesc&) const = default;
};

// Failures are engine::Result / engine::Status (engine/core/result.h).
using engine::Result;
using engine::Status;

}  // namespace engine::gfx

template <>
struct std::hash<engine::gfx::RenderTargetDesc> {
  std::size_t operator()(const engine::gfx::RenderTargetDesc& d) const noexcept {
    std::size_t h = std::hash<int>()(d.width) * 31u + std::hash<int>()(d.height);
    h = h * 31u + static_cast<std::size_t>(d.format);
    h = h * 31u + static_cast<std::size_t>(d.depth);
    h = h * 31u + static_cast<std::size_t>(d.filter) * 7u + static_cast<std::size_t>(d.wrap) * 3u + (d.mipmaps ? 1u : 0u);
    return h;
  }
};
