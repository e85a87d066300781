#pragma once
// GameItem: the component on the root of every live copy of an item. It knows its description,
// finds the copy's renderers and gives them two colours, a tint ("_tint") and a base colour
// ("_skincolor"), as per-renderer overrides: the shared materials are never changed for
// colour, so every copy can have its own. SetAllMaterials swaps every material slot for one
// look (ghost, highlight) and RevertAllMaterials gives the recorded lists back; the colours
// stay applied across both.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/gfx/material.h"
#include "engine/math/types.h"
#include "game/catalogue/item_description.h"

namespace engine::gfx {
class MeshRenderer;
}

namespace Tessarin::Miniva {

class GameItem : public engine::ComponentBase<GameItem> {
 public:
  /// One renderer's own material list as found by Setup.
  struct RendererMaterials {
    engine::Ref<engine::gfx::MeshRenderer> renderer;
    std::vector<std::shared_ptr<engine::gfx::Material>> materials;
  };

  // Configuration: what a copy of a set-up item carries along (its references are remapped
  // onto the copy's own renderers).
  struct Settings {
    std::shared_ptr<const ::Tessarin::Miniva::ItemDescription> _itemDescription;
    /// Every renderer of the tree, depth first: own node, then each child's subtree in order.
    std::vector<engine::Ref<engine::gfx::MeshRenderer>> _renderers;
    std::vector<RendererMaterials> _backupMaterials;
    engine::Color _currentTint = engine::Color::White();
    engine::Color _currentBaseColor = engine::Color::White();
    /// The overrides applied to every renderer: "_tint" and "_skincolor" once set.
    engine::gfx::PropertySheet _materialPropertyBlock;
  } settings;

  /// Shader colour properties of every item material: the tint and the base colour.
  static constexpr const char* KEY_Tint = "_tint";
  static constexpr const char* KEY_SkinColor = "_skincolor";

  GameItem() = default;
  GameItem(const GameItem& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& visitor) override;

  /// Stores the description, names the object after its Id, collects the renderers with
  /// their material lists, then applies the first colour of the palette (ColorSettings'
  /// SkinColors, through this runtime's ResourcesHandler) as the tint. The base colour stays
  /// white until set. Throws engine::AssetError when the palette cannot be loaded.
  void Setup(std::shared_ptr<const ::Tessarin::Miniva::ItemDescription> itemDescription);

  void SetTintColor(const engine::Color& color);
  void SetBaseColor(const engine::Color& color);
  /// Every renderer's material list becomes one of the same length holding material in each slot.
  void SetAllMaterials(const std::shared_ptr<engine::gfx::Material>& material);
  /// Every renderer gets back the list Setup recorded.
  void RevertAllMaterials();
  /// The layer of this object and every object below it.
  void SetLayer(int layer);
  /// World position and rotation.
  void SetLocation(const engine::Vec3& position, const engine::Quat& rotation);
  /// Every renderer stops casting and receiving shadows.
  void RemoveShadows();

  const std::shared_ptr<const ::Tessarin::Miniva::ItemDescription>& ItemDescription() const {
    return settings._itemDescription;
  }
  engine::Color CurrentTint() const { return settings._currentTint; }
  engine::Color CurrentBaseColor() const { return settings._currentBaseColor; }
  engine::NodeTransform& ItemTransform() const { return Transform(); }
  const std::vector<engine::Ref<engine::gfx::MeshRenderer>>& Renderers() const { return settings._renderers; }

 private:
  void FindRenderers(engine::NodeTransform& node);
  void ApplyOverrides();
};

}  // namespace Tessarin::Miniva
