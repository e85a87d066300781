/*
 * Checks the rectangles that vertical, horizontal and grid layouts give their children, in canvas
 * units with y growing upward. The tests add a layout component to a box, fill in its settings,
 * call Arrange and compare the result with worked-out numbers. One test also steps a frame, so
 * that the regular layout pass does the arranging. Children start centred in the box, so the
 * expected places can only come from the layout.
 */
#include <gtest/gtest.h>

#include "engine/ui/layout.h"
#include "ui_test_util.h"

namespace engine::ui {
namespace {

using testing::ExpectRectNear;
using testing::UiFixture;

// A 300 x 200 box at the canvas's lower left with three children of different sizes.
struct Row {
  // The raw pointers below refer to nodes created in this fixture; use them only while the Row
  // exists.
  UiFixture ui;
  RectNode* box;
  std::vector<RectNode*> kids;
  Row() {
    box = &CreateRect(ui.Root(), "Box", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {300, 200}});
    const Vec2 sizes[] = {{40, 30}, {60, 50}, {20, 10}};
    for (int i = 0; i < 3; ++i)
      kids.push_back(&CreateRect(box->Object(), "K" + std::to_string(i), RectDesc::At({0.5f, 0.5f}, {0, 0}, sizes[i])));
  }
};

TEST(LayoutGroups, VerticalStacksWithPaddingSpacingAndSkipsInactive) {
  Row r;
  auto& v = r.box->Object().AddComponent<VerticalLayout>();
  // The first value is the left inset and the third the top one: K0 starts at x 10, and its bottom
  // is 200 - 5 - 30 = 165.
  v.settings.padding = {10, 0, 5, 0};
  v.settings.spacing = 4;
  r.kids[1]->Object().SetActive(false);
  v.Arrange();
  ExpectRectNear(r.kids[0]->CanvasRect(), {10, 165, 40, 30});
  {
    SCOPED_TRACE("directly after K0: K1 is inactive");
    // 165 - 4 - 10 = 151: an inactive child takes neither its height nor a gap.
    ExpectRectNear(r.kids[2]->CanvasRect(), {10, 151, 20, 10});
  }
  r.kids[1]->Object().SetActive(true);
  r.ui.fx.StepFrames(1);  // the layout pass arranges again
  // With K1 back, it sits at 165 - 4 - 50 = 111 and pushes K2 down to 111 - 4 - 10 = 97.
  ExpectRectNear(r.kids[1]->CanvasRect(), {10, 111, 60, 50});
  ExpectRectNear(r.kids[2]->CanvasRect(), {10, 97, 20, 10});
}

TEST(LayoutGroups, HorizontalAlignsTheBlockAndEachChild) {
  struct Case {
    ChildAlignment align;
    Rect k0, k1;
  };
  // Block: 40 + 5 + 60 + 5 + 20 = 130 wide, 50 high, inside 300 x 200.
  const Case cases[] = {
      {ChildAlignment::UpperLeft, {0, 170, 40, 30}, {45, 150, 60, 50}},
      {ChildAlignment::MiddleCenter, {85, 85, 40, 30}, {130, 75, 60, 50}},
      {ChildAlignment::LowerRight, {170, 0, 40, 30}, {215, 0, 60, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.align));
    // For MiddleCenter the block starts at x (300 - 130) / 2 = 85, and each child is centred by
    // its own height: K0 at (200 - 30) / 2 = 85, K1 at (200 - 50) / 2 = 75.
    Row r;
    auto& h = r.box->Object().AddComponent<HorizontalLayout>();
    h.settings.spacing = 5;
    h.settings.childAlignment = c.align;
    h.Arrange();
    ExpectRectNear(r.kids[0]->CanvasRect(), c.k0);
    ExpectRectNear(r.kids[1]->CanvasRect(), c.k1);
  }
}

TEST(LayoutGroups, FitContentAndControlledCrossSize) {
  Row r;
  auto& v = r.box->Object().AddComponent<VerticalLayout>();
  v.settings.fitContent = true;
  v.settings.controlChildCrossSize = true;
  v.settings.padding = {5, 5, 10, 10};
  v.settings.spacing = 2;
  v.Arrange();
  EXPECT_FLOAT_EQ(r.box->Size().y, 30 + 50 + 10 + 2 * 2 + 20);
  // The cross size is the box width less both side insets: 300 - 5 - 5.
  EXPECT_FLOAT_EQ(r.kids[1]->Size().x, 290);
  ExpectRectNear(r.kids[2]->CanvasRect(), {5, 10, 290, 10});
}

TEST(LayoutGroups, GridFillsRowsAndSkipsInactive) {
  UiFixture ui;
  RectNode& box = CreateRect(ui.Root(), "Grid", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {250, 400}});
  auto& g = box.Object().AddComponent<GridLayout>();
  g.settings.cellSize = {70, 50};
  g.settings.spacing = {10, 5};
  g.settings.padding = {5, 5, 5, 5};
  std::vector<RectNode*> cells;
  for (int i = 0; i < 5; ++i) cells.push_back(&CreateRect(box.Object(), "C" + std::to_string(i), RectDesc::At({0.5f, 0.5f}, {0, 0}, {1, 1})));
  cells[1]->Object().SetActive(false);
  g.Arrange();
  // Three columns need 3 * 70 + 2 * 10 = 230 of the 240 left inside the padding. The added 10
  // makes up for the last column having no gap after it.
  EXPECT_EQ(g.ColumnCount(), 3) << "(240 + 10) / 80";
  ExpectRectNear(cells[0]->CanvasRect(), {5, 345, 70, 50});
  ExpectRectNear(cells[2]->CanvasRect(), {85, 345, 70, 50});
  {
    SCOPED_TRACE("second row, inactive C1 skipped");
    ExpectRectNear(cells[4]->CanvasRect(), {5, 290, 70, 50});
  }
  g.settings.columns = 2;
  g.settings.fitContent = true;
  g.Arrange();
  // Four active cells in two fixed columns make two rows, so the height is 100 + 5 + 10 = 115.
  EXPECT_FLOAT_EQ(box.Size().y, 2 * 50 + 5 + 10);
}

}  // namespace
}  // namespace engine::ui
