// What differs between the GL implementations the engine runs on, kept in one place: OpenGL
// ES 3.2 on the desktop (Mesa, through EGL or SDL) and WebGL 2 in the browser build (ES 3.0
// with WebGL's rules). Each entry says which implementation and why; the rest of the module
// calls these and has no #ifdef of its own.
#include "internal.h"

#include <cstring>

#ifdef __EMSCRIPTEN__
#include <webgl/webgl2.h>
#endif

namespace engine::gfx::detail {

void ApplyContextWorkarounds(const DeviceCaps& caps) {
  (void)caps;
  // Rows of R8/RG8 textures are rarely 4-byte aligned; GL's default unpack and pack
  // alignment of 4 skews them on every driver. Every upload and read uses tight rows.
  // (llvmpipe under EGL_MESA_platform_surfaceless has no default framebuffer at all: the
  // device always renders into an offscreen screen target, see GraphicsDevice::ScreenTarget.)
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

#ifdef __EMSCRIPTEN__

// WebGL 2 is GLSL ES 3.00, which has no `precise`. WebGL's shader translator does not fuse
// multiplies and adds on its own, so the liquid's sums stay the same without it.
const char* ShaderPreamble() { return "#version 300 es\n#define precise\n"; }

// A WebGL 2 context is an ES 3.0 one; the browser has no other to offer.
ContextVersion RequestedContextVersion() { return {3, 0}; }

// The page composites the canvas over itself by its alpha: the canvas is asked for none, so
// what the game draws is what the player sees.
int DefaultFramebufferAlphaBits() { return 0; }

// WebGL has no buffer mapping: the copy out of a pixel buffer is glGetBufferSubData, which
// waits for the GPU itself when the fence has not signalled yet.
bool ReadBuffer(GLenum target, std::size_t bytes, void* out) {
  glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), out);
  return glGetError() == GL_NO_ERROR;
}

// WebGL signals a fence only after the page has returned to the browser's event loop, so no
// wait inside one call (glFinish included) ever sees it signal.
bool FencesSignalWithinACall() { return false; }

#else

const char* ShaderPreamble() { return "#version 320 es\n"; }

ContextVersion RequestedContextVersion() { return {3, 2}; }

int DefaultFramebufferAlphaBits() { return 8; }

bool ReadBuffer(GLenum target, std::size_t bytes, void* out) {
  const void* mapped = glMapBufferRange(target, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
  if (mapped == nullptr) return false;
  std::memcpy(out, mapped, bytes);
  return glUnmapBuffer(target) == GL_TRUE;
}

bool FencesSignalWithinACall() { return true; }

#endif

}  // namespace engine::gfx::detail
