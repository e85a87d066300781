/*
 * Arranges the active direct children that have a RectNode, in a line or in a grid. Both Arrange
 * methods collect the children, measure the block they form, optionally resize their own rectangle
 * to fit it, and only then align the block in the inner size. Offsets run right and down from the
 * upper left corner until Place turns them into anchored positions, where y points up.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/rect_node.h"

namespace engine::ui {

std::vector<RectNode*> LayoutGroup::LayoutChildren() const {
  std::vector<RectNode*> out;
  for (NodeTransform* child : Transform().Children()) {
    SceneObject& o = child->Object();
    if (!o.ActiveFlag()) continue;
    if (RectNode* r = o.GetComponent<RectNode>()) out.push_back(r);
  }
  return out;
}

// Takes the child's upper left corner, measured from the parent's, and finds where its pivot
// lands. With pivot (0.5, 0.5), size (100, 40) and corner (10, 20) the position is (10 + 50, -(20
// + 20)) = (60, -40). Values are compared first because each setter runs a Refresh.
void LayoutGroup::Place(RectNode& child, float x, float y, Vec2 size) {
  const Vec2 pivot = child.Pivot();
  if (child.AnchorMin() != Vec2(0.0f, 1.0f) || child.AnchorMax() != Vec2(0.0f, 1.0f))
    child.SetAnchors({0.0f, 1.0f}, {0.0f, 1.0f});
  if (child.SizeOffset() != size) child.SetSizeOffset(size);
  const Vec2 pos(x + pivot.x * size.x, -(y + (1.0f - pivot.y) * size.y));
  if (child.AnchoredPosition() != pos) child.SetAnchoredPosition(pos);
}

// The alignment value counts row by row, three to a row: 5 gives 5 % 3 = 2 (right) and 5 / 3 = 1
// (middle). A block larger than inner gets a negative offset, so a centred one overflows equally
// on both sides.
Vec2 LayoutGroup::AlignOffset(Vec2 inner, Vec2 block) const {
  const int a = static_cast<int>(LayoutSettings().childAlignment);
  const float fx = static_cast<float>(a % 3) * 0.5f;  // left, centre, right
  const float fy = static_cast<float>(a / 3) * 0.5f;  // upper, middle, lower
  return {(inner.x - block.x) * fx, (inner.y - block.y) * fy};
}

void LinearLayout::Arrange() {
  RectNode* self = GetComponent<RectNode>();
  if (self == nullptr) return;
  const std::vector<RectNode*> children = LayoutChildren();
  const int main = vertical_ ? 1 : 0, cross = 1 - main;
  Vec2 inner = self->Size() - Vec2(LayoutSettings().padding.left + LayoutSettings().padding.right, LayoutSettings().padding.top + LayoutSettings().padding.bottom);

  std::vector<Vec2> sizes;
  float length = 0.0f, thickness = 0.0f;
  for (RectNode* c : children) {
    Vec2 s = c->Size();
    // Padding wider than the rectangle makes inner negative, hence the floor at zero.
    if (settings.controlChildCrossSize) s[cross] = std::max(inner[cross], 0.0f);
    sizes.push_back(s);
    length += s[main];
    thickness = std::max(thickness, s[cross]);
  }
  // Spacing goes between children only. The empty check matters because size() - 1 is unsigned and
  // would wrap around.
  if (!children.empty()) length += settings.spacing * static_cast<float>(children.size() - 1);

  if (LayoutSettings().fitContent) {
    const float pad = vertical_ ? LayoutSettings().padding.top + LayoutSettings().padding.bottom : LayoutSettings().padding.left + LayoutSettings().padding.right;
    Vec2 size = self->Size();
    size[main] = length + pad;
    if (self->Size() != size) self->SetSizeKeepingAnchors(vertical_ ? Axis::Vertical : Axis::Horizontal, size[main]);
    // Read again after the resize; the old inner length would shift the whole block.
    inner = self->Size() - Vec2(LayoutSettings().padding.left + LayoutSettings().padding.right, LayoutSettings().padding.top + LayoutSettings().padding.bottom);
  }

  Vec2 block(0.0f);
  block[main] = length;
  block[cross] = thickness;
  const Vec2 offset = AlignOffset(inner, block);
  float along = 0.0f;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Vec2 s = sizes[i];
    // Across the axis each child is aligned on its own within the inner size.
    Vec2 cell(0.0f);
    // Giving the cell the child's own main size makes that part of AlignOffset zero, leaving only
    // the cross axis to align.
    cell[main] = s[main];
    cell[cross] = inner[cross];
    Vec2 within = AlignOffset(cell, s);
    Vec2 at(0.0f);
    at[main] = offset[main] + along;
    at[cross] = within[cross];
    Place(*children[i], LayoutSettings().padding.left + at.x, LayoutSettings().padding.top + at.y, s);
    along += s[main] + settings.spacing;
  }
}

int GridLayout::ColumnCount() const {
  if (settings.columns > 0) return settings.columns;
  const RectNode* self = GetComponent<RectNode>();
  if (self == nullptr) return 1;
  const float inner = self->Size().x - LayoutSettings().padding.left - LayoutSettings().padding.right;
  // A row of k cells has k - 1 gaps, so one extra spacing makes the division even: inner 320, cell
  // 100 and spacing 10 give 330 / 110 = 3. The small addend keeps an exact fit from rounding down
  // to 2.
  const int fit = static_cast<int>(std::floor((inner + settings.spacing.x + 0.001f) / (settings.cellSize.x + settings.spacing.x)));
  return std::max(fit, 1);
}

void GridLayout::Arrange() {
  RectNode* self = GetComponent<RectNode>();
  if (self == nullptr) return;
  const std::vector<RectNode*> children = LayoutChildren();
  const int cols = ColumnCount();
  const int n = static_cast<int>(children.size());
  // With fewer children than columns the block is only as wide as the cells in use, so alignment
  // centres what is there.
  const int usedCols = std::min(cols, std::max(n, 1));
  // Rounds up: 7 children in 3 columns give 9 / 3 = 3 rows, and no children give 0.
  const int rows = (n + cols - 1) / cols;
  const Vec2 block(static_cast<float>(usedCols) * settings.cellSize.x + static_cast<float>(usedCols - 1) * settings.spacing.x,
                   rows > 0 ? static_cast<float>(rows) * settings.cellSize.y + static_cast<float>(rows - 1) * settings.spacing.y : 0.0f);
  if (LayoutSettings().fitContent) {
    const float height = block.y + LayoutSettings().padding.top + LayoutSettings().padding.bottom;
    if (self->Size().y != height) self->SetSizeKeepingAnchors(Axis::Vertical, height);
  }
  const Vec2 inner = self->Size() - Vec2(LayoutSettings().padding.left + LayoutSettings().padding.right, LayoutSettings().padding.top + LayoutSettings().padding.bottom);
  const Vec2 offset = AlignOffset(inner, block);
  for (int i = 0; i < n; ++i) {
    const int col = i % cols, row = i / cols;
    Place(*children[static_cast<std::size_t>(i)],
          LayoutSettings().padding.left + offset.x + static_cast<float>(col) * (settings.cellSize.x + settings.spacing.x),
          LayoutSettings().padding.top + offset.y + static_cast<float>(row) * (settings.cellSize.y + settings.spacing.y), settings.cellSize);
  }
}

}  // namespace engine::ui
