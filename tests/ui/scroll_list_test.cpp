#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
    RectNode* content = list->settings.content.Get();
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
  s.list->settings.inertia = false;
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
  EXPECT_TRUE(CastRayAll(s.ui.fx.Rt(), {150, 50}).empty());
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

// Vertices of the draw list in one colour (a marker no other graphic of the scene uses).
std::vector<Vec2> VerticesOf(const UiDrawList& list, const Color& c) {
  std::vector<Vec2> out;
  for (const UiBatch& b : list.batches)
    for (const UiVertex& v : b.vertices)
      if (std::fabs(v.color.r - c.r) < 1e-4f && std::fabs(v.color.g - c.g) < 1e-4f && std::fabs(v.color.b - c.b) < 1e-4f)
        out.push_back(v.position);
  return out;
}

bool Hits(const Runtime& rt, Vec2 p, const Graphic& g) {
  const std::vector<UiHit> hits = CastRayAll(rt, p);
  return std::any_of(hits.begin(), hits.end(), [&](const UiHit& h) { return h.graphic == &g; });
}

TEST(ScrollList, HiddenEntriesAreNeitherDrawnNorHitUntilScrolledIntoView) {
  ListScene s;
  const Color hiddenMark(0.1f, 0.9f, 0.2f), visibleMark(0.9f, 0.1f, 0.3f);
  Image* hidden = s.entries[5]->Object().GetComponent<Image>();  // y -200..-100, below the viewport
  Image* visible = s.entries[1]->Object().GetComponent<Image>();  // y 200..300
  ASSERT_NE(hidden, nullptr);
  ASSERT_NE(visible, nullptr);
  hidden->settings.color = hiddenMark;
  visible->settings.color = visibleMark;
  UiDrawList list;
  BuildDrawList(s.ui.fx.Rt(), list);
  EXPECT_TRUE(VerticesOf(list, hiddenMark).empty());
  EXPECT_FALSE(VerticesOf(list, visibleMark).empty());
  EXPECT_FALSE(Hits(s.ui.fx.Rt(), {150, -150}, *hidden));
  EXPECT_TRUE(Hits(s.ui.fx.Rt(), {150, 250}, *visible));

  s.list->SetNormalizedPosition(300.0f / 700.0f);  // entry 5 now at y 100..200
  BuildDrawList(s.ui.fx.Rt(), list);
  const std::vector<Vec2> shown = VerticesOf(list, hiddenMark);
  ASSERT_FALSE(shown.empty());
  for (Vec2 p : shown) {
    EXPECT_GE(p.y, 100 - 1e-3f);
    EXPECT_LE(p.y, 200 + 1e-3f);
  }
  EXPECT_TRUE(Hits(s.ui.fx.Rt(), {150, 150}, *hidden));
  EXPECT_FALSE(Hits(s.ui.fx.Rt(), {150, 150}, *visible)) << "entry 1 scrolled out above";
}

// A child may reach out of its entry's rectangle (by its offsets, a rotation or a scale):
// an entry below the viewport whose child sticks into it still draws and hits that part.
TEST(ScrollList, ChildrenReachingOutOfAHiddenEntryAreStillDrawnAndHit) {
  struct Case {
    const char* name;
    RectDesc desc;
    float rotationDegrees;
    Vec3 scale;
  };
  // Entry 5 spans x 50..250, y -200..-100 (centre 150, -150); the viewport is y 100..400.
  const Case cases[] = {
      {"taller than its entry", RectDesc::At({0.5f, 0.5f}, {0, 150}, {50, 250}), 0.0f, Vec3(1.0f)},  // y -125..125
      {"rotated", RectDesc::At({0.5f, 0.5f}, {0, 0}, {600, 20}), 90.0f, Vec3(1.0f)},              // y -450..150
      {"scaled", {Vec2(0.5f), Vec2(0.5f), {0.5f, 0.0f}, {0, 0}, {20, 100}}, 0.0f, Vec3(1, 3, 1)},  // y -150..150
  };
  const Color mark(0.1f, 0.9f, 0.2f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListScene s;
    Image& child = CreateImage(s.entries[5]->Object(), "Reach", c.desc, mark);
    child.Transform().SetLocalRotation(glm::angleAxis(glm::radians(c.rotationDegrees), Vec3(0, 0, 1)));
    child.Transform().SetLocalScale(c.scale);
    UiDrawList list;
    BuildDrawList(s.ui.fx.Rt(), list);
    const std::vector<Vec2> drawn = VerticesOf(list, mark);
    EXPECT_FALSE(drawn.empty());
    for (Vec2 p : drawn) {
      EXPECT_GE(p.y, 100 - 1e-3f);
      EXPECT_NEAR(p.x, 150, 25.0f + 1e-3f);
    }
    EXPECT_TRUE(Hits(s.ui.fx.Rt(), {150, 110}, child));
  }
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
