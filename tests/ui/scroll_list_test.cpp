#include <gtest/gtest.h>

#include "engine/ui/draw_list.h"
#include "ui_test_util.h"

namespace engine::ui {
namespace {

using testing::UiFixture;

// A 300-high viewport at (50, 100) with 10 entries of 100 (range 700).
struct ListScene {
  UiFixture ui;
  ScrollList* list;
  std::vector<Button*> entries;
  std::vector<int> clicks = std::vector<int>(10, 0);
  ListScene() {
    list = &CreateScrollList(ui.Root(), "List", RectDesc::At({0, 0}, {50, 100}, {200, 300}), Axis::Vertical, 0.0f);
    RectNode* content = list->content.Get();
    if (content == nullptr) {
      ADD_FAILURE() << "no content";
      return;
    }
    for (int i = 0; i < 10; ++i)
      entries.push_back(&CreateButton(content->Object(), "E" + std::to_string(i), RectDesc::At({0, 1}, {0, 0}, {0, 100}),
                                      std::to_string(i), Color::White(), [this, i] { ++clicks[static_cast<std::size_t>(i)]; }));
    ui.fx.StepFrames(1);  // layout pass: the content fits its entries
  }
};

TEST(ScrollList, DragMovesTheContentWithinItsRangeAndNeverClicks) {
  ListScene s;
  EXPECT_FLOAT_EQ(s.list->ScrollRange(), 700);
  EXPECT_FLOAT_EQ(s.list->NormalizedPosition(), 0);
  s.list->inertia = false;
  s.ui.input.Drag({150, 200}, {150, 350}, 5);  // up by 150 from a press on entry 2
  EXPECT_NEAR(s.list->NormalizedPosition(), 150.0f / 700.0f, 1e-4f);
  EXPECT_NEAR(s.entries[0]->Object().GetComponent<Image>()->Rect().ScreenRect().y, 400 - 100 + 150, 1e-3f);
  EXPECT_EQ(std::count(s.clicks.begin(), s.clicks.end(), 0), 10) << "the drag took over the press";
  s.ui.input.Drag({150, 200}, {150, 3000}, 3);
  EXPECT_FLOAT_EQ(s.list->NormalizedPosition(), 1) << "clamped at the end";
  s.ui.input.Drag({150, 350}, {150, -3000}, 3);
  EXPECT_FLOAT_EQ(s.list->NormalizedPosition(), 0) << "clamped at the start";
  // A tap on a visible entry still clicks it.
  s.ui.input.Tap({150, 350});
  EXPECT_EQ(s.clicks[0], 1);
}

TEST(ScrollList, ClipsDrawingAndHitsToTheViewport) {
  ListScene s;
  // Entry 4 lies below the viewport (y 0..100 on screen is outside 100..400).
  EXPECT_TRUE(RaycastAll(s.ui.fx.Rt(), {150, 50}).empty());
  s.ui.input.Tap({150, 50});
  EXPECT_EQ(s.clicks[3] + s.clicks[4], 0);
  UiDrawList list;
  BuildDrawList(s.ui.fx.Rt(), list);
  ASSERT_GT(list.VertexCount(), 0u);
  int entryVertices = 0;
  for (const UiBatch& b : list.batches)
    for (const UiVertex& v : b.vertices) {
      EXPECT_GE(v.position.y, 100 - 1e-3f);
      EXPECT_LE(v.position.y, 400 + 1e-3f);
      ++entryVertices;
    }
  EXPECT_GT(entryVertices, 4 * 3) << "the visible entries are drawn";
}

TEST(ScrollList, InertiaGlidesAfterAFlingThenStops) {
  ListScene s;
  s.ui.input.Drag({150, 150}, {150, 300}, 3);  // 150 in 3 frames: fast
  const float atRelease = s.list->NormalizedPosition();
  EXPECT_GT(s.list->Velocity(), 0.0f);
  s.ui.fx.StepFrames(5);
  const float later = s.list->NormalizedPosition();
  EXPECT_GT(later, atRelease);
  s.ui.fx.StepSeconds(5.0f);
  EXPECT_EQ(s.list->Velocity(), 0.0f);
  const float settled = s.list->NormalizedPosition();
  s.ui.fx.StepFrames(3);
  EXPECT_EQ(s.list->NormalizedPosition(), settled);
  EXPECT_LE(settled, 1.0f);
  // A press, also one on an entry's button, stops a glide at once.
  s.ui.input.Drag({150, 300}, {150, 150}, 3);
  EXPECT_LT(s.list->Velocity(), 0.0f);
  s.ui.input.Press({150, 250});
  s.ui.fx.StepFrames(1);
  EXPECT_EQ(s.list->Velocity(), 0.0f);
}

}  // namespace
}  // namespace engine::ui
