#pragma once
// Tells a UI image's shader where its picture sits in its atlas: on the image's object, it
// gives the image a material of its own and, each time the UI rebuilds the image's material,
// sets "_myUvRect" = (xMin, yMin, xMax, yMax) of the shown part in texture coordinates and
// "_myMask" = the mask sprite's texture.

#include <memory>

#include "engine/core/runtime.h"
#include "engine/gfx/material.h"
#include "engine/math/bounds.h"
#include "engine/ui/graphic.h"

/// A picture or a part of one: a texture and the rectangle in it, in pixels (origin lower left).
struct Sprite {
  engine::gfx::TextureHandle texture;
  engine::Rect rect{0.0f, 0.0f, 0.0f, 0.0f};
  engine::IVec2 textureSize{0, 0};
};

/// (R.xMin / W, R.yMin / H, R.xMax / W, R.yMax / H) for a rectangle R in pixels of a W x H
/// texture; zeros for an empty texture.
engine::Vec4 AtlasUvRect(const engine::Rect& pixels, engine::IVec2 textureSize);

/// Shows sprite on image: its texture as the picture, its rectangle as the shown part.
void ShowSprite(engine::ui::Image& image, const Sprite& sprite);

class SendAtlasTexcoordToShader : public engine::ComponentBase<SendAtlasTexcoordToShader>,
                                  public engine::ui::MaterialModifier {
 public:
  struct Settings {
    /// The mask; only its texture is used.
    Sprite maskSprite;
  };
  Settings settings;

  SendAtlasTexcoordToShader() = default;
  /// The image is found again by the copy.
  SendAtlasTexcoordToShader(const SendAtlasTexcoordToShader& other) : ComponentBase(other), settings(other.settings) {}

  /// Replaces the image's material with a copy of its own (so that the values set here stay
  /// on this image) and marks it for rebuilding. An image without a material keeps the UI
  /// material, which takes no atlas values (one error line).
  void OnFirstFrame() override;

  /// Sets "_myUvRect" from the image's shown part and "_myMask"; returns baseMaterial.
  std::shared_ptr<engine::gfx::Material> GetModifiedMaterial(std::shared_ptr<engine::gfx::Material> baseMaterial) override;

 private:
  engine::Ref<engine::ui::Image> image;
};
