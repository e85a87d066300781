#pragma once
// The materials every item shares, made once per runtime from its graphics device: the lit
// item surfaces (shaders/Items/ItemLit: the authored vertex colour, "_tint" and "_skincolor"
// inside their regions only), the translucent ghost in its good (green) and bad (red) looks,
// the eraser look of an item being edited, the beam marker under a ghost, and the region mask
// the icon baker draws with. Colour changes go through per-renderer overrides (GameItem);
// nobody changes these shared materials after they are made.

#include <memory>

#include "engine/core/runtime.h"
#include "engine/gfx/material.h"
#include "game/content/item_models.h"

namespace engine::gfx {
class GraphicsDevice;
}

namespace Tessarin::Miniva {

class ItemMaterials {
 public:
  /// Materials on device's shaders; with a null device (or a shader that fails to load, which
  /// is logged) the materials have no shader and draw nothing.
  explicit ItemMaterials(engine::gfx::GraphicsDevice* device);

  /// This runtime's materials, made on first use with the runtime's graphics device (one error
  /// line when it has none).
  static ItemMaterials& Of(engine::Runtime& runtime);

  const std::shared_ptr<engine::gfx::Material>& Surface(Content::ItemSurface surface) const;
  const std::shared_ptr<engine::gfx::Material>& GoodGhost() const { return goodGhost_; }
  const std::shared_ptr<engine::gfx::Material>& BadGhost() const { return badGhost_; }
  const std::shared_ptr<engine::gfx::Material>& Eraser() const { return eraser_; }
  const std::shared_ptr<engine::gfx::Material>& Beam() const { return beam_; }
  /// Draws an item's colour regions: red = tint region, green = base-colour region, alpha 1.
  const std::shared_ptr<engine::gfx::Material>& RegionMask() const { return regionMask_; }

 private:
  std::shared_ptr<engine::gfx::Material> surfaces_[4];
  std::shared_ptr<engine::gfx::Material> goodGhost_, badGhost_, eraser_, beam_, regionMask_;
};

/// The graphics device of runtime: the service if one is set, else the render system's; null
/// when there is neither.
engine::gfx::GraphicsDevice* ItemGraphicsDevice(const engine::Runtime& runtime);

/// The beam marker shown at the foot of a ghost: a soft ring on the ground under a fading
/// column of light, drawn with ItemMaterials::Beam, casting no shadow. Made under parent (null:
/// a root of the active scene) as "Beam".
engine::SceneObject& BuildBeamMarker(engine::Runtime& runtime, engine::NodeTransform* parent);

}  // namespace Tessarin::Miniva
