#pragma once
// The walk over a UI tree shared by drawing and ray casting: pre-order (draw order),
// inactive objects skipped with their subtrees, group opacity and clips accumulated, and
// subtrees that cannot reach the region a caller asks for skipped whole.

#include <algorithm>

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/group.h"
#include "engine/ui/rect_node.h"

namespace engine::ui::detail {

struct WalkState {
  float alpha = 1.0f;
  bool rayCastable = true;
  bool interactable = true;
  bool rayCaster = false;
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
      CanvasRayCaster* r = o.GetComponent<CanvasRayCaster>();
      s.rayCaster = r != nullptr && r->IsActiveAndEnabled();
    } else if (auto* g = dynamic_cast<GroupOpacity*>(comp); g != nullptr && g->IsActiveAndEnabled()) {
      if (g->settings.ignoreParentGroups) {
        s.alpha = g->settings.alpha;
        s.rayCastable = g->settings.blocksRayCasts;
        s.interactable = g->settings.interactable;
      } else {
        s.alpha *= g->settings.alpha;
        s.rayCastable = s.rayCastable && g->settings.blocksRayCasts;
        s.interactable = s.interactable && g->settings.interactable;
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

/// What a subtree must reach to be walked: a closed screen rectangle (a clip, or a point
/// as an empty one), and whether text ink counts (drawing) or only rectangles (hits).
struct Region {
  Rect box{};
  bool ink = false;
  float pixelsPerUnit = 1.0f;
};

// Slack for the rounding between a rectangle's corners and the points clipped or hit-tested.
inline constexpr float kCullSlack = 0.01f;

inline bool Reaches(const Rect& r, const Region& region) {
  const Vec2 lo = region.box.Min() - kCullSlack, hi = region.box.Max() + kCullSlack;
  return r.x <= hi.x && r.y <= hi.y && r.x + r.width >= lo.x && r.y + r.height >= lo.y;
}

// The screen box of a rectangle of the given size (RectNode::Size) under matrix m.
inline Rect ScreenBox(const Rect& local, const Mat4& m) {
  Vec2 lo(1e30f), hi(-1e30f);
  for (Vec2 c : {local.Min(), Vec2(local.x, local.y + local.height), local.Max(), Vec2(local.x + local.width, local.y)}) {
    const Vec2 p(m * Vec4(c, 0.0f, 1.0f));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return Rect::FromMinMax(lo, hi);
}

/// Whether anything the subtree draws (region.ink) or hits may touch region; parentSize is
/// the size of the parent's RectNode (zero without one). The bound is each object's
/// rectangle as a box on screen (so any rotation or scale is covered), plus laid-out text
/// ink when drawing, and nothing below a clip outside its box; an object without a
/// RectNode, or with a graphic other than Image and Text, answers true. Stops at the first
/// object that reaches the region.
inline bool MayReach(NodeTransform& node, const Region& region, Vec2 parentSize) {
  SceneObject& o = node.Object();
  if (!o.ActiveFlag()) return false;
  const RectNode* rect = o.GetComponent<RectNode>();
  if (rect == nullptr) return true;
  // RectNode::Size from the parent's size handed down: asking each node would climb to the root.
  const Vec2 size = parentSize * (rect->AnchorMax() - rect->AnchorMin()) + rect->SizeOffset();
  const Vec2 pivot = rect->Pivot();
  const Mat4& m = node.LocalToWorldMatrix();
  if (Reaches(ScreenBox({-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}, m), region)) return true;
  const bool hasChildren = !node.Children().empty();
  for (const auto& owned : o.Components()) {
    if (owned.get() == static_cast<const Component*>(rect)) continue;  // a failed cast costs more
    auto* g = dynamic_cast<Graphic*>(owned.get());
    if (g == nullptr) {
      // Everything below a clip, this object's own graphics included, stays inside its box.
      if (hasChildren)
        if (auto* clip = dynamic_cast<RectClip*>(owned.get()); clip != nullptr && clip->IsActiveAndEnabled()) return false;
      continue;
    }
    if (!g->IsActiveAndEnabled() || dynamic_cast<Image*>(g) != nullptr) continue;
    auto* text = dynamic_cast<Text*>(g);
    if (text == nullptr) return true;
    if (!region.ink) continue;
    // Laid out in walk order, as the unculled walk would, so the shared atlas fills alike
    // (labels below a hidden clip excepted).
    const Rect ink = text->Layout(region.pixelsPerUnit).inkBounds;
    if (ink.width <= 0.0f && ink.height <= 0.0f) continue;
    if (Reaches(ScreenBox(ink, m), region)) return true;
  }
  for (NodeTransform* child : node.Children())
    if (MayReach(*child, region, size)) return true;
  return false;
}

/// Calls fn(object, state) for every active object of the subtree, parents first, skipping
/// subtrees that cannot reach the active clip (bounded: the clip intersected with
/// within.box, and outside any clip within.box alone). Clips only shrink going down, so a
/// subtree wholly outside the clip draws nothing and is hit nowhere.
template <class Fn>
void CulledWalk(NodeTransform& node, WalkState state, const Region& within, bool bounded, Fn&& fn) {
  SceneObject& o = node.Object();
  if (!o.ActiveFlag()) return;
  state = Enter(o, state);
  fn(o, state);
  if (node.Children().empty()) return;
  Region region = within;
  if (state.clipped) {
    if (bounded) {
      const Vec2 lo = glm::max(within.box.Min(), state.clip.Min()), hi = glm::min(within.box.Max(), state.clip.Max());
      if (lo.x > hi.x + kCullSlack || lo.y > hi.y + kCullSlack) return;
      region.box = Rect::FromMinMax(lo, glm::max(lo, hi));
    } else {
      region.box = state.clip;
    }
  } else if (!bounded) {
    for (NodeTransform* child : node.Children()) CulledWalk(*child, state, within, false, fn);
    return;
  }
  const RectNode* rect = o.GetComponent<RectNode>();
  const Vec2 size = rect != nullptr ? rect->Size() : Vec2(0.0f);
  for (NodeTransform* child : node.Children())
    if (MayReach(*child, region, size)) CulledWalk(*child, state, within, bounded, fn);
}

}  // namespace engine::ui::detail
