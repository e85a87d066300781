/*
 * Fits root canvases to the screen and runs the layout pass below them. Refresh turns the screen
 * size into a scale and a canvas size, and applies them only when something changed. UpdateLayout
 * then walks the active tree, arranges layout groups from the top down and clamps the scroll lists
 * last. Nested canvases are laid out by their root's walk, so UpdateAllLayouts starts from the
 * roots only.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/layout.h"
#include "engine/ui/rect_node.h"
#include "engine/ui/scroll_list.h"

namespace engine::ui {

void Canvas::OnCreate() { Refresh(); }

// The result is above zero for usable input and falls back to 1 otherwise, because Refresh divides
// the screen size by it.
float Canvas::ComputeScaleFactor(Vec2 screen) const {
  if (settings.scaleMode == ScaleMode::ConstantPixelSize) return settings.scaleFactor > 0.0f ? settings.scaleFactor : 1.0f;
  if (settings.referenceResolution.x <= 0.0f || settings.referenceResolution.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f)
    return 1.0f;
  // The smaller ratio keeps the whole reference area visible: ratios of 2 and 0.5 give 0.5.
  if (settings.scaleMode == ScaleMode::FitInside)
    return std::min(screen.x / settings.referenceResolution.x, screen.y / settings.referenceResolution.y);
  // Blending in log space makes a screen twice as wide and half as high come out at 1
  // for a match of 0.5, as the eye expects.
  const float w = std::log2(screen.x / settings.referenceResolution.x);
  const float h = std::log2(screen.y / settings.referenceResolution.y);
  // A match of 0 follows the width alone and 1 the height alone. With ratios 2 and 1 and a match
  // of 0.5, the logs 1 and 0 blend to 0.5, a scale of about 1.41.
  return std::exp2(w + (h - w) * math::Clamp01(settings.matchWidthOrHeight));
}

bool Canvas::IsRoot() const {
  NodeTransform* parent = Transform().Parent();
  return parent == nullptr || parent->Object().GetComponentInParent<Canvas>() == nullptr;
}

Canvas& Canvas::RootCanvas() {
  Canvas* root = this;
  for (NodeTransform* p = Transform().Parent(); p != nullptr; p = p->Parent())
    if (Canvas* c = p->Object().GetComponent<Canvas>()) root = c;
  return *root;
}

RectNode& Canvas::Rect() {
  if (RectNode* r = GetComponent<RectNode>()) return *r;
  return Object().AddComponent<RectNode>();
}

void Canvas::Refresh() {
  RectNode& rect = Rect();
  if (!IsRoot()) {
    // Clearing the flag also makes the canvas count as changed if it becomes a root again, so its
    // placement is then reapplied.
    rect.SetDrivenByCanvas(false);
    return;
  }
  const Application& app = GetRuntime().App();
  const Vec2 screen(static_cast<float>(app.screenWidth), static_cast<float>(app.screenHeight));
  const float scale = ComputeScaleFactor(screen);
  const bool changed = !rect.DrivenByCanvas() || screen != screen_ || scale != appliedScale_;
  screen_ = screen;
  appliedScale_ = scale;
  if (!changed) return;
  rect.SetDrivenByCanvas(true);
  NodeTransform& node = Transform();
  node.SetLocalScale({scale, scale, 1.0f});
  node.SetLocalRotation(Quat(1.0f, 0.0f, 0.0f, 0.0f));
  node.SetPosition({screen.x * 0.5f, screen.y * 0.5f, 0.0f});
  rect.SetAnchors(Vec2(0.5f), Vec2(0.5f));
  rect.SetPivot(Vec2(0.5f));
  // In canvas units: a screen 1920 wide at scale 2 gives a width of 960. With the centre pivot at
  // mid-screen, the rectangle covers the screen exactly.
  rect.SetSizeOffset(screen / scale);
}

namespace {

void LayoutWalk(NodeTransform& node, std::vector<ScrollList*>& scrolls) {
  SceneObject& o = node.Object();
  if (!o.ActiveInTree()) return;
  // Parents first: a group that sizes its children runs before the children arrange theirs.
  for (LayoutGroup* g : o.GetComponents<LayoutGroup>())
    if (g->IsActiveAndEnabled()) g->Arrange();
  for (ScrollList* s : o.GetComponents<ScrollList>())
    if (s->IsActiveAndEnabled()) scrolls.push_back(s);
  for (NodeTransform* child : node.Children()) LayoutWalk(*child, scrolls);
}

}  // namespace

void Canvas::UpdateLayout() {
  Refresh();
  std::vector<ScrollList*> scrolls;
  LayoutWalk(Transform(), scrolls);
  // Scroll lists clamp after their content had its size fitted.
  for (ScrollList* s : scrolls) s->ClampContent();
}

std::vector<Canvas*> RootCanvases(const Runtime& runtime) {
  std::vector<Canvas*> roots;
  for (Canvas* c : runtime.FindAllByType<Canvas>())
    if (c->IsActiveAndEnabled() && c->IsRoot()) roots.push_back(c);
  // Ascending sortingOrder; the stable sort keeps canvases of equal order in the sequence they
  // were found.
  std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) { return a->settings.sortingOrder < b->settings.sortingOrder; });
  return roots;
}

void UpdateAllLayouts(Runtime& runtime) {
  for (Canvas* c : RootCanvases(runtime)) c->UpdateLayout();
}

}  // namespace engine::ui
