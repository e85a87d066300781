#pragma once
// Layout groups: place the active children (with a RectNode) of their object in a row, a
// column or a grid, inside padding, with spacing and an alignment of the whole block.
// Children are anchored to the group's upper-left corner and keep their own size unless
// the group controls it. Groups run in the canvas's layout pass (Canvas::UpdateLayout),
// parents before children, or at once with Arrange().

#include <vector>

#include "engine/core/runtime.h"
#include "engine/math/types.h"

namespace engine::ui {

class RectNode;

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
};

enum class ChildAlignment : std::uint8_t {
  UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

/// Each layout's `settings` extends LayoutGroup::Settings; code that holds a LayoutGroup reaches
/// that part with LayoutSettings().
class LayoutGroup : public Component {
 public:
  struct Settings {
    Padding padding;
    ChildAlignment childAlignment = ChildAlignment::UpperLeft;
    /// Resizes the group's own rectangle to its content along the layout axis (a grid: its
    /// height), so a scroll list's content grows with its entries.
    bool fitContent = false;
  };
  virtual Settings& LayoutSettings() = 0;
  virtual const Settings& LayoutSettings() const = 0;

  /// Places the children now.
  virtual void Arrange() = 0;
  /// The children laid out: active, with a RectNode, in sibling order.
  std::vector<RectNode*> LayoutChildren() const;

 protected:
  LayoutGroup() = default;
  LayoutGroup(const LayoutGroup&) = default;
  /// Moves child so that its upper-left corner is at (x, -y) from the group's upper-left
  /// corner, with the given size.
  static void Place(RectNode& child, float x, float y, Vec2 size);
  /// Offsets of a block of size `block` inside `inner` for the alignment.
  Vec2 AlignOffset(Vec2 inner, Vec2 block) const;
};

/// A row (Horizontal) or a column (Vertical).
class LinearLayout : public LayoutGroup {
 public:
  struct Settings : LayoutGroup::Settings {
    float spacing = 0.0f;
    /// The group sets the children's size across the layout axis to the inner size.
    bool controlChildCrossSize = false;
  };
  Settings settings;

  LayoutGroup::Settings& LayoutSettings() override { return settings; }
  const LayoutGroup::Settings& LayoutSettings() const override { return settings; }

  void Arrange() override;

 protected:
  explicit LinearLayout(bool vertical) : vertical_(vertical) {}
  LinearLayout(const LinearLayout&) = default;

 private:
  bool vertical_;
};

class HorizontalLayout : public ComponentBase<HorizontalLayout, LinearLayout> {
 public:
  HorizontalLayout() : ComponentBase(false) {}
};

class VerticalLayout : public ComponentBase<VerticalLayout, LinearLayout> {
 public:
  VerticalLayout() : ComponentBase(true) {}
};

/// Cells of one size, left to right, then top to bottom.
class GridLayout : public ComponentBase<GridLayout, LayoutGroup> {
 public:
  struct Settings : LayoutGroup::Settings {
    Vec2 cellSize{100.0f, 100.0f};
    Vec2 spacing{0.0f};
    /// Columns per row; 0: as many as fit the inner width (at least 1).
    int columns = 0;
  };
  Settings settings;

  GridLayout() = default;
  GridLayout(const GridLayout& other) = default;
  LayoutGroup::Settings& LayoutSettings() override { return settings; }
  const LayoutGroup::Settings& LayoutSettings() const override { return settings; }

  void Arrange() override;
  int ColumnCount() const;
};

}  // namespace engine::ui
