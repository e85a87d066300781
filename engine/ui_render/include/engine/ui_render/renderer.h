#pragma once
// The UI renderer: draws every root canvas over the screen target in the render phase,
// after the cameras (RenderSystem, order 100), with alpha blending and no depth test.

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/ui/draw_list.h"

namespace engine::ui {

struct UiRendererStats {
  int batches = 0;
  int triangles = 0;
  int atlasUploads = 0;
};

class UiRenderer : public FrameSystem {
 public:
  /// Needs a live device (and its context current) for its whole life.
  explicit UiRenderer(gfx::GraphicsDevice& device);
  ~UiRenderer() override;
  int Order() const override { return 200; }
  void OnRender(Runtime& runtime) override;

  /// Lays out and draws the canvases into target (null: the device's screen target) at once.
  void Render(Runtime& runtime, gfx::RenderTarget target = {});
  /// Draws a prepared list into the active target, in pixels of a screen of screenSize.
  void Draw(const UiDrawList& list, Vec2 screenSize);
  const UiRendererStats& LastFrame() const { return stats_; }
  /// The UI material's shader: "engine/UI" (vertex colour in sRGB, _MainTex; keyword
  /// UI_ALPHA8 reads coverage from the red channel).
  const std::shared_ptr<gfx::Material>& DefaultMaterial() const { return image_; }
  /// False (with an error line at construction) when the UI shader did not build.
  bool Ok() const { return image_ != nullptr; }

 private:
  gfx::TextureHandle AtlasTexture(const GlyphAtlas& atlas);

  gfx::GraphicsDevice& device_;
  std::shared_ptr<gfx::Material> image_;
  std::shared_ptr<gfx::Material> text_;
  struct AtlasEntry {
    gfx::TextureHandle texture;
    int width = 0, height = 0;
    std::uint64_t version = 0;
  };
  std::unordered_map<const GlyphAtlas*, AtlasEntry> atlases_;
  std::vector<std::unique_ptr<gfx::Mesh>> meshes_;
  UiDrawList list_;
  UiRendererStats stats_;
};

}  // namespace engine::ui
