/*
 * Walks an object tree and adds a costumer_face to head nodes that have a face child with a mesh
 * renderer. InstallItemFaces registers the same walk as a finisher for item templates.
 */
#include "game/presentation/item_faces.h"

#include "engine/core/runtime.h"
#include "game/content/item_models.h"
#include "game/presentation/costumer_face.h"

namespace Tessarin::Miniva {

namespace {

void Visit(engine::NodeTransform& node, int& added) {
  engine::SceneObject& o = node.Object();
  // A head that already has the component is passed over, so a second walk over the same tree adds
  // nothing and returns 0.
  if (o.Name() == Content::kHeadNode && o.GetComponent<costumer_face>() == nullptr) {
    for (engine::NodeTransform* child : node.Children()) {
      if (child->Object().Name() != Content::kFaceNode) continue;
      auto* renderer = child->Object().GetComponent<engine::gfx::MeshRenderer>();
      if (renderer == nullptr) continue;
      o.AddComponent<costumer_face>().settings._myrenderer = renderer->HandleAs<engine::gfx::MeshRenderer>();
      ++added;
      // The first face child with a renderer wins; one head gets one component.
      break;
    }
  }
  for (engine::NodeTransform* child : node.Children()) Visit(*child, added);
}

}  // namespace

int AddItemFaces(engine::SceneObject& root) {
  int added = 0;
  Visit(root.Transform(), added);
  return added;
}

void InstallItemFaces(ItemTemplates& templates) {
  templates.AddFinisher([](engine::Runtime&, ItemTemplate& made) {
    if (engine::SceneObject* root = made.root.Get()) AddItemFaces(*root);
  });
}

}  // namespace Tessarin::Miniva
