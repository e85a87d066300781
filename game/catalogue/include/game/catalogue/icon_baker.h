#pragma once
// Pictures of catalogue items made by our own renderer: the list icon (the item in its default
// colours, lit, on a transparent background) and its region mask (red where the tint shows,
// green where the base colour shows, alpha the item's silhouette). The baker renders into its
// own targets with its own camera and light, so it wants a runtime of its own whose only other
// content is what it makes (the tool and the tests give it one).

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/runtime.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/scene_render.h"
#include "game/catalogue/item_description.h"

namespace Tessarin::Miniva {

class GameItem;

struct IconBakeDesc {
  /// Edge of the square pictures, pixels.
  int size = 128;
  /// Rendered at size * supersample and averaged down, for smooth edges.
  int supersample = 4;
  /// Camera pitch above the horizontal and yaw (degrees): a three-quarter view of the front.
  float pitch = 24.0f;
  float yaw = -32.0f;
  /// The share of the picture the item's extent fills at most.
  float fill = 0.9f;
};

struct ItemPictures {
  engine::gfx::CpuTexture icon;
  engine::gfx::CpuTexture mask;
};

class ItemIconBaker {
 public:
  /// Adds a camera and a light to runtime; renderer draws them (and nothing else is expected).
  ItemIconBaker(engine::Runtime& runtime, engine::gfx::RenderSystem& renderer, IconBakeDesc desc = {});
  ~ItemIconBaker();
  ItemIconBaker(const ItemIconBaker&) = delete;
  ItemIconBaker& operator=(const ItemIconBaker&) = delete;

  /// Makes a copy of item (ItemDescription::Instantiate, so in its default colours), lets
  /// prepare change it (colours, say), frames it, renders its icon and its mask, and destroys
  /// the copy. Fails when a target cannot be made or a read-back fails; the message names the item.
  engine::Result<ItemPictures> Bake(const ItemDescription& item, const std::function<void(GameItem&)>& prepare = {});

 private:
  engine::Status Render(engine::gfx::RenderTarget target, engine::gfx::CpuTexture& out);

  engine::Runtime& runtime_;
  engine::gfx::RenderSystem& renderer_;
  IconBakeDesc desc_;
  engine::Ref<engine::SceneObject> stage_;
  engine::Ref<engine::gfx::Camera> camera_;
  engine::gfx::RenderTarget colorTarget_, maskTarget_;
};

/// A grid of pictures (icons and masks side by side, say) on a soft checker, `columns` wide,
/// each cell `cell` pixels with a margin: a page a person can look the whole catalogue over on.
engine::gfx::CpuTexture ComposeContactSheet(std::span<const engine::gfx::CpuTexture* const> pictures, int columns,
                                            int cell);

}  // namespace Tessarin::Miniva
