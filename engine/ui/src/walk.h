#pragma once
// The walk over a UI tree shared by drawing and ray casting: pre-order (draw order),
// inactive objects skipped with their subtrees, group opacity and clips accumulated.

#include <algorithm>

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/group.h"
#include "engine/ui/rect_node.h"

namespace engine::ui::detail {

struct WalkState {
  float alpha = 1.0f;
  bool raycastable = true;
  bool interactable = true;
  bool raycaster = false;
  bool clipped = false;
  Rect clip{};
};

inline Rect Intersect(const Rect& a, const Rect& b) {
  const Vec2 lo = glm::max(a.Min(), b.Min());
  const Vec2 hi = glm::max(lo, glm::min(a.Max(), b.Max()));
  return Rect::FromMinMax(lo, hi);
}

inline WalkState Enter(SceneObject& o, WalkState s) {
  // One pass over the components: this runs for every object of every canvas each frame.
  for (const auto& owned : o.Components()) {
    Component* comp = owned.get();
    if (auto* c = dynamic_cast<Canvas*>(comp); c != nullptr && c->IsActiveAndEnabled()) {
      CanvasRaycaster* r = o.GetComponent<CanvasRaycaster>();
      s.raycaster = r != nullptr && r->IsActiveAndEnabled();
    } else if (auto* g = dynamic_cast<GroupOpacity*>(comp); g != nullptr && g->IsActiveAndEnabled()) {
      if (g->ignoreParentGroups) {
        s.alpha = g->alpha;
        s.raycastable = g->blocksRaycasts;
        s.interactable = g->interactable;
      } else {
        s.alpha *= g->alpha;
        s.raycastable = s.raycastable && g->blocksRaycasts;
        s.interactable = s.interactable && g->interactable;
      }
    } else if (auto* clip = dynamic_cast<RectClip*>(comp); clip != nullptr && clip->IsActiveAndEnabled()) {
      if (RectNode* r = o.GetComponent<RectNode>()) {
        const Rect box = r->ScreenRect();
        s.clip = s.clipped ? Intersect(s.clip, box) : box;
        s.clipped = true;
      }
    }
  }
  return s;
}

/// Calls fn(graphic) for the enabled graphics of object, in component order.
template <class Fn>
void ForGraphics(SceneObject& o, Fn&& fn) {
  for (const auto& owned : o.Components())
    if (auto* g = dynamic_cast<Graphic*>(owned.get()); g != nullptr && g->IsActiveAndEnabled()) fn(*g);
}

/// Calls fn(object, state) for every active object of the subtree, parents first.
template <class Fn>
void Walk(NodeTransform& node, WalkState state, Fn&& fn) {
  SceneObject& o = node.Object();
  if (!o.ActiveSelf()) return;
  state = Enter(o, state);
  fn(o, state);
  for (NodeTransform* child : node.Children()) Walk(*child, state, fn);
}

}  // namespace engine::ui::detail
