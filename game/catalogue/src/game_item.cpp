#include "game/catalogue/game_item.h"

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "game/catalogue/resources_handler.h"

namespace Tessarin::Miniva {

using engine::gfx::MeshRenderer;

void GameItem::VisitReferences(engine::ReferenceVisitor& visitor) {
  visitor(settings._renderers);
  for (RendererMaterials& backup : settings._backupMaterials) visitor(backup.renderer);
}

void GameItem::Setup(std::shared_ptr<const ::Tessarin::Miniva::ItemDescription> itemDescription) {
  settings._itemDescription = std::move(itemDescription);
  if (settings._itemDescription) Object().SetName(settings._itemDescription->Id);
  settings._materialPropertyBlock.Clear();
  settings._renderers.clear();
  settings._backupMaterials.clear();
  FindRenderers(Transform());
  if (ResourcesHandler* resources = ResourcesHandler::Of(GetRuntime(), "GameItem::Setup()")) {
    const ::Tessarin::Miniva::ColorSettings& palette = resources->GetColorSettings();
    // The loader refuses an empty palette, so there is always a first colour.
    SetTintColor(palette.SkinColors.front());
  }
}

void GameItem::FindRenderers(engine::NodeTransform& node) {
  for (MeshRenderer* r : node.Object().GetComponents<MeshRenderer>()) {
    settings._backupMaterials.push_back({r->HandleAs<MeshRenderer>(), r->settings.materials});
    settings._renderers.push_back(r->HandleAs<MeshRenderer>());
  }
  for (engine::NodeTransform* child : node.Children()) FindRenderers(*child);
}

void GameItem::ApplyOverrides() {
  // Merged into each renderer's own overrides rather than replacing them, so that other
  // per-renderer values (a face's expression) survive a colour change.
  for (const engine::Ref<MeshRenderer>& ref : settings._renderers)
    if (MeshRenderer* r = ref.Get()) r->Properties().CopyFrom(settings._materialPropertyBlock);
}

void GameItem::SetTintColor(const engine::Color& color) {
  settings._currentTint = color;
  settings._materialPropertyBlock.SetColor(KEY_Tint, color);
  ApplyOverrides();
}

void GameItem::SetBaseColor(const engine::Color& color) {
  settings._currentBaseColor = color;
  settings._materialPropertyBlock.SetColor(KEY_SkinColor, color);
  ApplyOverrides();
}

void GameItem::SetAllMaterials(const std::shared_ptr<engine::gfx::Material>& material) {
  for (const engine::Ref<MeshRenderer>& ref : settings._renderers)
    if (MeshRenderer* r = ref.Get()) r->settings.materials.assign(r->settings.materials.size(), material);
}

void GameItem::RevertAllMaterials() {
  for (const RendererMaterials& backup : settings._backupMaterials)
    if (MeshRenderer* r = backup.renderer.Get()) r->settings.materials = backup.materials;
}

void GameItem::SetLayer(int layer) { Object().SetLayerInTree(layer); }

void GameItem::SetLocation(const engine::Vec3& position, const engine::Quat& rotation) {
  Transform().SetPositionAndRotation(position, rotation);
}

void GameItem::RemoveShadows() {
  for (const engine::Ref<MeshRenderer>& ref : settings._renderers) {
    MeshRenderer* r = ref.Get();
    if (r == nullptr) continue;
    r->settings.castShadows = false;
    r->settings.receiveShadows = false;
    // The renderer does not read receiveShadows itself; a per-renderer "_ShadowParams" with
    // its enable flag off wins over the light's global one, so every lit shader skips the
    // shadow map for this renderer, whatever material it is given later.
    r->Properties().SetVector("_ShadowParams", engine::Vec4(0.0f));
  }
}

}  // namespace Tessarin::Miniva
