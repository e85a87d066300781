#pragma once
// The CPU side of UI drawing: graphics turn into batches of screen-space triangles,
// already clipped to their clip rectangles and with group alpha and tints applied. The
// renderer only uploads and draws them; tests read them without a GPU.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/gfx/types.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"

namespace engine::gfx {
class Material;
}

namespace engine::ui {

class Canvas;
class GlyphAtlas;

struct UiVertex {
  Vec2 position{0.0f};  ///< screen pixels, origin lower left
  Vec2 uv{0.0f};
  Color color;          ///< as authored (sRGB), alpha not premultiplied
};

/// Consecutive triangles that share a texture and a material.
struct UiBatch {
  gfx::TextureHandle texture;          ///< picture; null with no atlas: plain colour
  const GlyphAtlas* atlas = nullptr;   ///< glyph coverage texture (text)
  std::shared_ptr<gfx::Material> material;  ///< null: the UI material
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;
};

struct UiDrawList {
  std::vector<UiBatch> batches;
  void Clear() { batches.clear(); }
  std::size_t VertexCount() const;
  std::size_t TriangleCount() const;
};

/// What Graphic::Populate writes to: convex polygons in the graphic's local space.
class MeshBuilder {
 public:
  MeshBuilder(UiDrawList& out, const Mat4& localToScreen, const Color& colorScale, const Rect* clip,
              float pixelsPerUnit = 1.0f)
      : out_(out), matrix_(localToScreen), scale_(colorScale), clip_(clip), pixelsPerUnit_(pixelsPerUnit) {}

  /// Screen pixels per canvas unit of the canvas being drawn (text rasterises at this scale).
  float PixelsPerUnit() const { return pixelsPerUnit_; }

  void SetTexture(gfx::TextureHandle texture, const GlyphAtlas* atlas = nullptr) {
    texture_ = texture;
    atlas_ = atlas;
  }
  void SetMaterial(std::shared_ptr<gfx::Material> material) { material_ = std::move(material); }
  /// A convex polygon (3..16 points) with a texture coordinate per point.
  void AddPolygon(std::span<const Vec2> local, std::span<const Vec2> uv, const Color& color);
  void AddQuad(const Rect& local, const Rect& uv, const Color& color);

 private:
  UiBatch& Current();
  UiDrawList& out_;
  Mat4 matrix_;
  Color scale_;
  const Rect* clip_;
  float pixelsPerUnit_;
  gfx::TextureHandle texture_;
  const GlyphAtlas* atlas_ = nullptr;
  std::shared_ptr<gfx::Material> material_;
};

/// Appends the batches of one canvas (call UpdateLayout first) to out.
void BuildDrawList(Canvas& canvas, UiDrawList& out);
/// Clears out and fills it with every active root canvas, in draw order (lays them out first).
void BuildDrawList(Runtime& runtime, UiDrawList& out);

}  // namespace engine::ui
