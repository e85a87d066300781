/*
 * Answers size, type and name questions about texture formats from the enum value alone, with the
 * byte size worked out from the channel count and the float tests.
 */
#include "engine/gfx/types.h"

namespace engine::gfx {

int ChannelCount(TextureFormat f) {
  switch (f) {
    case TextureFormat::R8:
    case TextureFormat::R16F:
    case TextureFormat::R32F: return 1;
    case TextureFormat::RG8:
    case TextureFormat::RG16F:
    case TextureFormat::RG32F: return 2;
    // RGBA formats land here, and so does a value outside the enum.
    default: return 4;
  }
}

int BytesPerTexel(TextureFormat f) {
  // The half test has to come first, because IsFloatFormat is true for half formats too: RG16F
  // gives 2 * 2 = 4 bytes, RGBA32F 4 * 4 = 16.
  int bytesPerChannel = IsHalfFormat(f) ? 2 : IsFloatFormat(f) ? 4 : 1;
  return ChannelCount(f) * bytesPerChannel;
}

bool IsHalfFormat(TextureFormat f) {
  return f == TextureFormat::R16F || f == TextureFormat::RG16F || f == TextureFormat::RGBA16F;
}

bool IsFloatFormat(TextureFormat f) {
  return IsHalfFormat(f) || f == TextureFormat::R32F || f == TextureFormat::RG32F || f == TextureFormat::RGBA32F;
}

const char* FormatName(TextureFormat f) {
  switch (f) {
    case TextureFormat::RGBA8: return "RGBA8";
    case TextureFormat::R8: return "R8";
    case TextureFormat::RG8: return "RG8";
    case TextureFormat::R16F: return "R16F";
    case TextureFormat::RG16F: return "RG16F";
    case TextureFormat::RGBA16F: return "RGBA16F";
    case TextureFormat::R32F: return "R32F";
    case TextureFormat::RG32F: return "RG32F";
    case TextureFormat::RGBA32F: return "RGBA32F";
    case TextureFormat::SRGBA8: return "SRGBA8";
  }
  return "?";
}

}  // namespace engine::gfx
