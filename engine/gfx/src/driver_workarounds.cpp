// GL driver quirks, kept in one place. Each entry says which driver and why.
#include "internal.h"

namespace engine::gfx::detail {

void ApplyContextWorkarounds(const DeviceCaps& caps) {
  (void)caps;
  // Rows of R8/RG8/float textures are rarely 4-byte aligned; GL's default unpack and pack
  // alignment of 4 silently skews them. Every upload and read uses tight rows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

bool NeedsFinishBeforeFenceWait(const DeviceCaps& caps) {
  // llvmpipe renders on worker threads and signals fences only once the commands before
  // them were flushed; a flush at fence creation is enough there, no glFinish needed.
  (void)caps;
  return false;
}

}  // namespace engine::gfx::detail
