/*
 * Translates the engine's texture and depth formats into GL enums, and GL error codes into names
 * for messages, through plain switches with a fallback for values they don't list.
 */
#include <cstdio>

#include "internal.h"

namespace engine::gfx {

namespace detail {

GlFormat ToGl(TextureFormat f) {
  switch (f) {
    case TextureFormat::RGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case TextureFormat::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case TextureFormat::RG8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case TextureFormat::R16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case TextureFormat::RG16F: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case TextureFormat::RGBA16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    case TextureFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT};
    case TextureFormat::RG32F: return {GL_RG32F, GL_RG, GL_FLOAT};
    case TextureFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    // Uploads the same bytes as RGBA8; the sRGB internal format alone makes the GPU convert to
    // linear when a shader samples it.
    case TextureFormat::SRGBA8: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
  }
  // Reached for a value outside the enum, which is then treated as RGBA8.
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

GLenum DepthInternalFormat(DepthFormat d) {
  switch (d) {
    case DepthFormat::Depth16: return GL_DEPTH_COMPONENT16;
    case DepthFormat::Depth32F: return GL_DEPTH_COMPONENT32F;
    // Whatever is neither Depth16 nor Depth32F gets 24 bits.
    default: return GL_DEPTH_COMPONENT24;
  }
}

const char* GlErrorName(GLenum e) {
  switch (e) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "GL_UNKNOWN_ERROR";
  }
}

}  // namespace detail
}  // namespace engine::gfx
