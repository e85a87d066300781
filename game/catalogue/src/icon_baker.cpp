/*
 * Turns a catalogue item into two square pictures, a lit icon and a region mask, by drawing a
 * temporary copy of it with an orthographic camera. The constructor sets up the stage, camera,
 * light and two oversized targets, which later bakes reuse. Bake puts the copy under the stage,
 * fits the camera to its bounds, draws it twice with the same framing so that icon and mask line
 * up, and averages both down. Runtime and renderer are held by reference and must outlive the
 * baker, whose destructor uses both. A separate function lays finished pictures out on one sheet.
 */
#include "game/catalogue/icon_baker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/gfx/device.h"
#include "engine/math/euler.h"
#include "game/catalogue/game_item.h"
#include "game/catalogue/item_materials.h"

namespace Tessarin::Miniva {
namespace {

namespace gfx = engine::gfx;
using engine::Color;
using engine::Vec3;

// The average of each supersample x supersample block, colours weighted by their coverage so
// that the transparent background does not darken the edges.
gfx::CpuTexture Downsample(const gfx::CpuTexture& big, int factor) {
  const int w = big.Width() / factor, h = big.Height() / factor;
  gfx::CpuTexture out(w, h, gfx::TextureFormat::RGBA8);
  const float n = static_cast<float>(factor * factor);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) {
          const Color c = big.GetPixel(x * factor + i, y * factor + j);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      // Colour is divided by the summed alpha, alpha by the sample count. With factor 2, one
      // opaque red sample and three clear ones give r = 1, a = 1, n = 4: full red at alpha 0.25. A
      // block without coverage would divide by zero, so it becomes clear.
      out.SetPixel(x, y, a > 0.0f ? Color(r / a, g / a, b / a, a / n) : Color::Clear());
    }
  return out;
}

}  // namespace

ItemIconBaker::ItemIconBaker(engine::Runtime& runtime, gfx::RenderSystem& renderer, IconBakeDesc desc)
    : runtime_(runtime), renderer_(renderer), desc_(desc) {
  // Clamped before the targets are sized, because Render and Bake use the same stored values
  // later. The defaults give targets of 128 * 4 = 512 pixels.
  desc_.size = std::max(8, desc_.size);
  desc_.supersample = std::clamp(desc_.supersample, 1, 8);
  engine::SceneObject& stage = runtime_.CreateObject("IconStage");
  // Kept as a handle, so Bake and the destructor can tell when the stage no longer exists.
  stage_ = stage.Handle();
  engine::SceneObject& cameraObject = runtime_.CreateObject("IconCamera", &stage.Transform());
  auto& camera = cameraObject.AddComponent<gfx::Camera>();
  camera.settings.orthographic = true;
  camera.settings.clearFlags = gfx::ClearFlags::Color;
  camera.settings.backgroundColor = Color::Clear();
  camera_ = camera.HandleAs<gfx::Camera>();
  // A warm key light from the upper left front, its shadow kept soft.
  engine::SceneObject& lightObject = runtime_.CreateObject("IconLight", &stage.Transform());
  lightObject.Transform().SetRotation(engine::math::EulerToQuat({48.0f, 30.0f, 0.0f}));
  auto& light = lightObject.AddComponent<gfx::DirectionalLight>();
  light.settings.color = Color(1.0f, 0.93f, 0.84f);
  light.settings.intensity = 1.0f;
  light.settings.shadows = true;
  light.settings.shadowStrength = 0.35f;

  const int px = desc_.size * desc_.supersample;
  gfx::GraphicsDevice& device = renderer_.Device();
  auto color = device.CreateRenderTarget(
      {.width = px, .height = px, .format = gfx::TextureFormat::SRGBA8, .depth = gfx::DepthFormat::Depth24}, "ItemIcon");
  auto mask = device.CreateRenderTarget(
      {.width = px, .height = px, .format = gfx::TextureFormat::RGBA8, .depth = gfx::DepthFormat::Depth24}, "ItemMask");
  // A failed target is only logged here; its handle stays empty and Render turns that into a
  // failed bake.
  if (color) colorTarget_ = color.Value();
  else engine::Log::Error("ItemIconBaker: " + color.Error());
  if (mask) maskTarget_ = mask.Value();
  else engine::Log::Error("ItemIconBaker: " + mask.Error());
}

ItemIconBaker::~ItemIconBaker() {
  gfx::GraphicsDevice& device = renderer_.Device();
  if (colorTarget_) device.DestroyRenderTarget(colorTarget_);
  if (maskTarget_) device.DestroyRenderTarget(maskTarget_);
  if (engine::SceneObject* stage = stage_.Get()) runtime_.DestroyImmediate(*stage);
}

engine::Status ItemIconBaker::Render(gfx::RenderTarget target, gfx::CpuTexture& out) {
  gfx::Camera* camera = camera_.Get();
  if (camera == nullptr || !target) return engine::Status::Failure("no camera or target");
  camera->settings.targetTexture = target;
  renderer_.OnRender(runtime_);
  gfx::GraphicsDevice& device = renderer_.Device();
  const int px = desc_.size * desc_.supersample;
  out.Reinitialize(px, px, gfx::TextureFormat::RGBA8);
  // The target is made active for the read-back and popped before the status is returned, so a
  // failed read also restores the previous one.
  device.PushActive(target);
  engine::Status read = device.ReadPixels({0, 0, px, px}, out);
  device.PopActive();
  return read;
}

engine::Result<ItemPictures> ItemIconBaker::Bake(const ItemDescription& item,
                                                const std::function<void(GameItem&)>& prepare) {
  using Failure = engine::Result<ItemPictures>;
  engine::SceneObject* stage = stage_.Get();
  gfx::Camera* camera = camera_.Get();
  if (stage == nullptr || camera == nullptr) return Failure::Failure("ItemIconBaker: '" + item.Id + "': the stage is gone");
  GameItem& copy = item.Instantiate(&stage->Transform());
  // Runs before the framing, so whatever it changes about the copy's size counts in the box.
  if (prepare) prepare(copy);

  // Frame the copy: its box seen along the camera's axes, centred, with a margin.
  bool any = false;
  engine::Bounds box;
  for (const auto& ref : copy.Renderers())
    if (const gfx::MeshRenderer* r = ref.Get(); r != nullptr && r->settings.mesh) {
      const engine::Bounds b = r->WorldBounds();
      if (!any) box = b;
      else box.Encapsulate(b);
      any = true;
    }
  if (!any) {
    runtime_.DestroyImmediate(copy.Object());
    return Failure::Failure("ItemIconBaker: '" + item.Id + "' has nothing to draw");
  }
  const engine::Quat rotation = engine::math::EulerToQuat({desc_.pitch, desc_.yaw, 0.0f});
  const Vec3 right = rotation * Vec3(1, 0, 0), up = rotation * Vec3(0, 1, 0), forward = rotation * Vec3(0, 0, 1);
  float minX = std::numeric_limits<float>::max(), maxX = -minX, minY = minX, maxY = -minX;
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 of corner pick the sign of x, y and z: corner 5 gives (1, -1, 1).
    const Vec3 sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
    const Vec3 p = box.center + sign * box.extents - box.center;
    minX = std::min(minX, glm::dot(p, right));
    maxX = std::max(maxX, glm::dot(p, right));
    minY = std::min(minY, glm::dot(p, up));
    maxY = std::max(maxY, glm::dot(p, up));
  }
  // Half the box's diagonal, which no corner exceeds at any rotation. The floor keeps the clip
  // range usable for a box without size.
  const float radius = std::max(0.01f, glm::length(box.extents));
  const Vec3 centre = box.center + right * (0.5f * (minX + maxX)) + up * (0.5f * (minY + maxY));
  // Three radii back, the box lies between depths of 2 and 4 radii, inside the clip planes set
  // below. Distance does not change the size in an orthographic view.
  camera->Transform().SetPositionAndRotation(centre - forward * (3.0f * radius), rotation);
  // Half the larger extent, widened by the fill share: an extent of 1.8 at fill 0.9 gives 1.0.
  camera->settings.orthographicSize = 0.5f * std::max(maxX - minX, maxY - minY) / std::clamp(desc_.fill, 0.1f, 1.0f);
  camera->settings.nearClip = 0.01f;
  camera->settings.farClip = 6.0f * radius;

  ItemPictures pictures;
  gfx::CpuTexture big;
  engine::Status drawn = Render(colorTarget_, big);
  if (drawn) pictures.icon = Downsample(big, desc_.supersample);
  if (drawn) {
    copy.SetAllMaterials(ItemMaterials::Of(runtime_).RegionMask());
    drawn = Render(maskTarget_, big);
    copy.RevertAllMaterials();
    if (drawn) pictures.mask = Downsample(big, desc_.supersample);
  }
  runtime_.DestroyImmediate(copy.Object());
  // A failed mask also discards the icon already made.
  if (!drawn) return Failure::Failure("ItemIconBaker: '" + item.Id + "': " + drawn.Error());
  return pictures;
}

gfx::CpuTexture ComposeContactSheet(std::span<const gfx::CpuTexture* const> pictures, int columns, int cell) {
  columns = std::max(1, columns);
  const int count = static_cast<int>(pictures.size());
  // Rounds up: 7 pictures in 3 columns give (7 + 2) / 3 = 3 rows.
  const int rows = std::max(1, (count + columns - 1) / columns);
  gfx::CpuTexture sheet(columns * cell, rows * cell, gfx::TextureFormat::RGBA8);
  const int margin = std::max(1, cell / 16), inner = cell - 2 * margin;
  for (int y = 0; y < sheet.Height(); ++y)
    for (int x = 0; x < sheet.Width(); ++x) {
      // A soft checker shows where the pictures are transparent.
      const bool light = ((x / 8) + (y / 8)) % 2 == 0;
      sheet.SetPixel(x, y, light ? Color(0.95f, 0.94f, 0.92f) : Color(0.88f, 0.87f, 0.85f));
    }
  for (int k = 0; k < count; ++k) {
    const gfx::CpuTexture* picture = pictures[static_cast<std::size_t>(k)];
    // A skipped picture still uses up its cell, so the later ones keep their places.
    if (picture == nullptr || picture->Empty()) continue;
    // Row 0 is the bottom: the first picture goes in the top-left cell.
    const int cx = (k % columns) * cell + margin, cy = (rows - 1 - k / columns) * cell + margin;
    for (int j = 0; j < inner; ++j)
      for (int i = 0; i < inner; ++i) {
        // Sampling at pixel centres in 0 to 1 coordinates scales a picture of any size to the
        // inner square.
        const Color c = picture->GetPixelBilinear((static_cast<float>(i) + 0.5f) / static_cast<float>(inner),
                                                  (static_cast<float>(j) + 0.5f) / static_cast<float>(inner));
        const Color under = sheet.GetPixel(cx + i, cy + j);
        sheet.SetPixel(cx + i, cy + j, Color::Lerp(under, Color(c.r, c.g, c.b, 1.0f), c.a));
      }
  }
  return sheet;
}

}  // namespace Tessarin::Miniva
