#pragma once
// The liquid's shared GPU helpers: channel masks, world boxes, the quad draw, constant or
// texture writes into a rectangle of a target, crops, and sets of multiple render targets.
#include <memory>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"
#include "game/fluid/rivo_types.h"

namespace RIVO {

class RivoCommon {
 public:
  /// The mask whose dot product with a texel picks channel; (0, 0, 0, 0) for other values.
  static engine::Vec4 ChannelToVector(RivoChannel channel);
  /// The world axis-aligned box around localBounds placed by localToWorld.
  static engine::Bounds CalculateWorldBounds(const engine::Mat4& localToWorld, const engine::Bounds& localBounds);
  /// The unit quad in the XY plane centred on the origin (made once, kept for the process).
  static const engine::gfx::Mesh& GetQuadMesh();
  /// Draws pass of material over the active target(s) at once; nothing when there is no
  /// device or the pass cannot be activated. Returns whether it drew.
  static bool Draw(const engine::gfx::Material& material, int pass);
};

class RivoReplace {
 public:
  /// Writes replaceTexture x values (a constant when replaceTexture is null) over the whole target.
  static void Replace(engine::gfx::RenderTarget target, const engine::gfx::TextureBinding& replaceTexture,
                      const engine::Vec4& values);
  /// The same over rect (texels of target); texels outside rect keep their contents.
  static void Replace(engine::gfx::RenderTarget target, const engine::IntRect& rect,
                      const engine::gfx::TextureBinding& replaceTexture, const engine::Vec4& values);
};

class RivoCrop {
 public:
  /// A new temporary (the caller releases it) holding rect of source at rect's size.
  static engine::gfx::RenderTarget CropToTemporary(engine::gfx::RenderTarget source, const engine::IntRect& rect);
};

/// A set of multiple render targets of fixed size: sources that a pass reads, temporary twins
/// that it writes. Users fill every slot with Set before binding and call ReleaseAll after.
class RivoBuffer {
 public:
  explicit RivoBuffer(int size);

  std::vector<engine::gfx::RenderTarget> SourceTextures;
  std::vector<engine::gfx::RenderTarget> TempTextures;
  std::vector<engine::gfx::RenderTarget> ColorBuffers;
  int Count() const { return count_; }

  /// Takes a temporary twin of source (same descriptor) for slot index.
  void Set(int index, engine::gfx::RenderTarget source);
  /// Binds the temporaries as the active targets, with the depth of TempTextures[0].
  void SetRenderTargets();
  /// Binds the sources instead, with the depth of SourceTextures[0].
  void InvertAndSetRenderTargets();
  /// Releases the temporaries and empties every slot.
  void ReleaseAll();

  /// Shared sets of one and four slots, borrowed by one pass at a time.
  static RivoBuffer Size1;
  static RivoBuffer Size4;

 private:
  int count_;
};

}  // namespace RIVO
