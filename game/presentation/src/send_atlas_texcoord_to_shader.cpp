/*
 * Shows a sprite from an atlas in a UI image and tells the image's shader which part of the
 * texture it covers. ShowSprite() stores the sprite's area as uvRect, and GetModifiedMaterial()
 * later reads that back and passes it on with the mask texture.
 */
#include "game/presentation/send_atlas_texcoord_to_shader.h"

#include "engine/core/check.h"

engine::Vec4 AtlasUvRect(const engine::Rect& r, engine::IVec2 size) {
  if (size.x <= 0 || size.y <= 0) return engine::Vec4(0.0f);
  const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
  // Returns corners, not a size: a 64x32 rectangle at (64, 32) in a 256x128 texture gives (0.25,
  // 0.25, 0.5, 0.5).
  return {r.x / w, r.y / h, (r.x + r.width) / w, (r.y + r.height) / h};
}

void ShowSprite(engine::ui::Image& image, const Sprite& sprite) {
  const engine::Vec4 uv = AtlasUvRect(sprite.rect, sprite.textureSize);
  image.settings.picture = sprite.texture;
  image.settings.uvRect = engine::Rect::FromMinMax({uv.x, uv.y}, {uv.z, uv.w});
  image.SetMaterialDirty();
}

void SendAtlasTexcoordToShader::OnFirstFrame() {
  engine::ui::Image* img = GetComponent<engine::ui::Image>();
  if (!ENGINE_CHECK(img != nullptr, "SendAtlasTexcoordToShader::OnFirstFrame(): '", Object().Name(), "' has no Image") ||
      img == nullptr)
    return;
  image = img->HandleAs<engine::ui::Image>();
  if (!ENGINE_CHECK(img->settings.material != nullptr, "SendAtlasTexcoordToShader::OnFirstFrame(): the image on '",
                    Object().Name(), "' has no material to take the atlas values"))
    return;
  // The image gets its own copy, so values written for it do not reach others sharing the
  // material.
  img->settings.material = std::make_shared<engine::gfx::Material>(*img->settings.material);
  img->SetMaterialDirty();
}

std::shared_ptr<engine::gfx::Material> SendAtlasTexcoordToShader::GetModifiedMaterial(
    std::shared_ptr<engine::gfx::Material> baseMaterial) {
  const engine::ui::Image* img = image.Get();
  // The handle is empty until OnFirstFrame() has run, so an earlier call looks the image up
  // directly.
  if (img == nullptr) img = GetComponent<engine::ui::Image>();
  if (img == nullptr || baseMaterial == nullptr) return baseMaterial;
  // The image shows uvRect of its picture: the sprite's rectangle over the texture's size.
  const engine::Rect& uv = img->settings.uvRect;
  baseMaterial->SetVector("_myUvRect", engine::Vec4(uv.x, uv.y, uv.x + uv.width, uv.y + uv.height));
  baseMaterial->SetTexture("_myMask", settings.maskSprite.texture);
  return baseMaterial;
}
