#pragma once
// The height blur's kernel on the CPU: what the "Terrain/HeightBlur" pass computes, for
// tests and tools that want the blurred heights without a GPU.

#include "engine/gfx/cpu_texture.h"

namespace Tessarin::Miniva {

struct HeightBlurKernel {
  /// Standard deviation of the Gaussian in texels ("_BlurSigma").
  float sigma = 2.2f;
  /// Taps reach this many texels from the centre, inside a disc ("_BlurRadius", at most 8).
  float radius = 6.0f;
};

/// Red of source smoothed by the kernel with clamped edges, into a texture of the same size
/// (red = height, green = blue = 0, alpha = 1), written with the source's format.
engine::gfx::CpuTexture BlurHeights(const engine::gfx::CpuTexture& source, const HeightBlurKernel& kernel);

}  // namespace Tessarin::Miniva
