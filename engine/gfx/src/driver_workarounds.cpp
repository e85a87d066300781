// GL driver quirks, kept in one place. Each entry says which driver and why.
#include "internal.h"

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

}  // namespace engine::gfx::detail
