/*
 * Keeps anchor settings and the transform's local position in step, in both directions. Each
 * setter first takes in any move made directly on the transform (SyncFromTransform), changes the
 * settings, then calls Refresh, which writes the new position and passes size or pivot changes on
 * to the children. Sizes are not stored as truth but computed from the parents on request. The
 * remaining methods carry the rectangle into world, screen or canvas space, and screen points back
 * into local space.
 */
#include "engine/ui/rect_node.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {
Vec2 Xy(const Vec3& v) { return {v.x, v.y}; }
}  // namespace

// The cached component holds only while the parent transform is the same and the reference still
// resolves. A parent without a RectNode is not cached, so one added later is found on the next
// call.
RectNode* RectNode::ParentRect() const {
  NodeTransform* parent = Transform().Parent();
  if (parent == nullptr) return nullptr;
  // Sizes ask their parents all the way up; a component search per level would dominate.
  if (parentKnown_ && parentNode_ == parent) {
    if (RectNode* r = parentRect_.Get()) return r;
  }
  RectNode* r = parent->Object().GetComponent<RectNode>();
  parentNode_ = parent;
  parentRect_ = r != nullptr ? r->HandleAs<RectNode>() : Ref<RectNode>();
  parentKnown_ = r != nullptr;
  return r;
}

Rect RectNode::ParentLocalRect() const {
  const RectNode* parent = ParentRect();
  return parent != nullptr ? parent->LocalRect() : Rect{};
}

// Finds the point that anchoredPosition is measured from: the pivot's fraction of the way between
// the anchors. For a parent spanning x from -100 to 100, anchors 0 and 1 and pivot 0.25, it is
// -100 + 200 * 0.25 = -50.
Vec2 RectNode::AnchorReference(const Rect& parent) const {
  const Vec2 anchor = settings.anchorMin + (settings.anchorMax - settings.anchorMin) * settings.pivot;
  return parent.Min() + parent.Size() * anchor;
}

void RectNode::SyncFromTransform() const {
  if (drivenByCanvas_ || !hasLast_) return;
  const Vec2 local = Xy(Transform().LocalPosition());
  // A position other than the one last written means the transform was moved directly.
  if (local == lastLocal_) return;
  // Measured against the parent rectangle of the last Refresh, since with the current one a
  // parent's resize would be mistaken for a move.
  settings.anchoredPosition = local - AnchorReference(lastParentRect_);
  lastLocal_ = local;
}

Vec2 RectNode::AnchoredPosition() const {
  SyncFromTransform();
  return settings.anchoredPosition;
}

// The anchors take a share of the parent and sizeOffset is added: a parent 400 wide with anchors
// 0.25 and 0.75 and an offset of 20 gives 220. With equal anchors the size is sizeOffset alone.
Vec2 RectNode::Size() const {
  const Rect parent = ParentLocalRect();
  return parent.Size() * (settings.anchorMax - settings.anchorMin) + settings.sizeOffset;
}

Rect RectNode::LocalRect() const {
  const Vec2 size = Size();
  return {-settings.pivot.x * size.x, -settings.pivot.y * size.y, size.x, size.y};
}

Vec2 RectNode::OffsetMin() const { return AnchoredPosition() - settings.sizeOffset * settings.pivot; }
Vec2 RectNode::OffsetMax() const { return AnchoredPosition() + settings.sizeOffset * (Vec2(1.0f) - settings.pivot); }

void RectNode::SetAnchorMin(Vec2 v) {
  SyncFromTransform();
  settings.anchorMin = v;
  Refresh();
}

void RectNode::SetAnchorMax(Vec2 v) {
  SyncFromTransform();
  settings.anchorMax = v;
  Refresh();
}

void RectNode::SetAnchors(Vec2 min, Vec2 max) {
  SyncFromTransform();
  settings.anchorMin = min;
  settings.anchorMax = max;
  Refresh();
}

void RectNode::SetPivot(Vec2 v) {
  SyncFromTransform();
  settings.pivot = v;
  Refresh();
}

void RectNode::SetAnchoredPosition(Vec2 v) {
  SyncFromTransform();
  settings.anchoredPosition = v;
  Refresh();
}

void RectNode::SetSizeOffset(Vec2 v) {
  SyncFromTransform();
  settings.sizeOffset = v;
  Refresh();
}

// Moves the lower left corner and leaves OffsetMax where it was. On one axis with position 0, size
// 100 and pivot 0.5 the offsets are -50 and 50; setting the minimum to -30 gives shift 20, size 80
// and position 10, so the maximum is still 10 + 40 = 50.
void RectNode::SetOffsetMin(Vec2 v) {
  SyncFromTransform();
  const Vec2 shift = v - (settings.anchoredPosition - settings.sizeOffset * settings.pivot);
  settings.sizeOffset -= shift;
  settings.anchoredPosition += shift * (Vec2(1.0f) - settings.pivot);
  Refresh();
}

void RectNode::SetOffsetMax(Vec2 v) {
  SyncFromTransform();
  const Vec2 shift = v - (settings.anchoredPosition + settings.sizeOffset * (Vec2(1.0f) - settings.pivot));
  settings.sizeOffset += shift;
  // Equals the growth of sizeOffset * pivot, so OffsetMin stays put.
  settings.anchoredPosition += shift * settings.pivot;
  Refresh();
}

void RectNode::SetSizeKeepingAnchors(Axis axis, float size) {
  SyncFromTransform();
  const int i = static_cast<int>(axis);
  const Rect parent = ParentLocalRect();
  // Solves Size() for sizeOffset: to be 300 wide in a parent of 400 with anchors 0 and 1, the
  // offset is -100.
  settings.sizeOffset[i] = size - parent.Size()[i] * (settings.anchorMax[i] - settings.anchorMin[i]);
  Refresh();
}

void RectNode::SetSize(Vec2 size) {
  SyncFromTransform();
  const Rect parent = ParentLocalRect();
  settings.sizeOffset = size - parent.Size() * (settings.anchorMax - settings.anchorMin);
  Refresh();
}

void RectNode::PlaceFromParentEdge(Edge edge, float inset, float size) {
  SyncFromTransform();
  const bool horizontal = edge == Edge::Left || edge == Edge::Right;
  const int i = horizontal ? 0 : 1;
  const bool fromMax = edge == Edge::Right || edge == Edge::Top;
  const float anchor = fromMax ? 1.0f : 0.0f;
  settings.anchorMin[i] = anchor;
  settings.anchorMax[i] = anchor;
  settings.sizeOffset[i] = size;
  // Puts the pivot so that the near edge lies inset inside the parent. From the right with inset
  // 10, size 100 and pivot 0.5 this is -10 - 50 = -60, which leaves the right edge at -10.
  settings.anchoredPosition[i] = fromMax ? -inset - size * (1.0f - settings.pivot[i]) : inset + size * settings.pivot[i];
  Refresh();
}

void RectNode::Refresh() {
  if (drivenByCanvas_) {
    RefreshChildren();
    return;
  }
  // Must run before lastParentRect_ is replaced, as a direct move is measured against the old one.
  SyncFromTransform();
  const Rect parent = ParentLocalRect();
  lastParentRect_ = parent;
  const Vec2 local = AnchorReference(parent) + settings.anchoredPosition;
  NodeTransform& node = Transform();
  const Vec3 current = node.LocalPosition();
  if (Xy(current) != local) node.SetLocalPosition({local.x, local.y, current.z});
  // Recorded so that the next sync does not take this write for an outside move.
  lastLocal_ = local;
  hasLast_ = true;
  RefreshChildren();
}

void RectNode::RefreshChildren() {
  const Vec2 size = Size();
  // Children depend on this node's rectangle only through its size and pivot, so a plain move ends
  // here instead of walking the subtree.
  if (size == lastSize_ && settings.pivot == lastPivot_) return;
  lastSize_ = size;
  lastPivot_ = settings.pivot;
  for (NodeTransform* child : Transform().Children())
    if (RectNode* r = child->Object().GetComponent<RectNode>()) r->Refresh();
}

// Corners come in the order lower left, upper left, upper right, lower right, before any rotation.
std::array<Vec3, 4> RectNode::WorldCorners() const {
  const Rect r = LocalRect();
  const Mat4& m = Transform().LocalToWorldMatrix();
  auto at = [&](float x, float y) { return Vec3(m * Vec4(x, y, 0.0f, 1.0f)); };
  return {at(r.x, r.y), at(r.x, r.y + r.height), at(r.x + r.width, r.y + r.height), at(r.x + r.width, r.y)};
}

// The upright box around the four corners, so a rotated rectangle yields a box larger than itself.
Rect RectNode::ScreenRect() const {
  const auto c = WorldCorners();
  Vec2 lo(c[0]), hi(c[0]);
  for (const Vec3& p : c) {
    lo = glm::min(lo, Vec2(p));
    hi = glm::max(hi, Vec2(p));
  }
  return Rect::FromMinMax(lo, hi);
}

Rect RectNode::CanvasRect() const {
  // The top-most rectangle above stands for the root canvas.
  const RectNode* root = this;
  for (const RectNode* r = ParentRect(); r != nullptr; r = r->ParentRect()) root = r;
  const Mat4 toRoot = root->Transform().WorldToLocalMatrix() * Transform().LocalToWorldMatrix();
  const Rect rootRect = root->LocalRect();
  const Rect r = LocalRect();
  Vec2 lo(1e30f), hi(-1e30f);
  for (Vec2 corner : {r.Min(), Vec2(r.x, r.y + r.height), r.Max(), Vec2(r.x + r.width, r.y)}) {
    // Counted from the root rectangle's lower left corner, whatever the root's pivot is.
    const Vec2 p = Vec2(toRoot * Vec4(corner, 0.0f, 1.0f)) - rootRect.Min();
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return Rect::FromMinMax(lo, hi);
}

bool RectNode::ScreenPointToLocal(Vec2 screen, Vec2& outLocal) const {
  // The screen is the world xy plane (an orthographic view along -z): solve the 2D affine
  // part of the node's matrix for the point.
  const Mat4& m = Transform().LocalToWorldMatrix();
  const float a = m[0][0], b = m[1][0], c = m[0][1], d = m[1][1];
  const float det = a * d - b * c;
  // A node scaled to nothing on an axis cannot be inverted; outLocal is then left as it was.
  if (std::fabs(det) < 1e-12f) return false;
  const float px = screen.x - m[3][0], py = screen.y - m[3][1];
  outLocal = {(d * px - b * py) / det, (-c * px + a * py) / det};
  return true;
}

bool RectNode::ContainsScreenPoint(Vec2 screen) const {
  Vec2 local;
  return ScreenPointToLocal(screen, local) && LocalRect().Contains(local);
}

}  // namespace engine::ui
