/*
 * Checks how anchors, pivot, anchored position and size offset combine into a rectangle, and how a
 * canvas derives its scale factor from the screen size. The case table runs at two scales, and
 * each case goes from description to rectangle, from its offsets to an equal copy, and from a
 * screen point to a local one. The other tests resize, move or re-place nodes after creation and
 * read the result back. Canvas rectangles are in canvas units; screen rectangles are the same
 * values times the scale factor.
 */
#include <gtest/gtest.h>

#include "ui_test_util.h"

namespace engine::ui {
namespace {

using testing::ExpectRectNear;
using testing::UiFixture;

// Per axis, size = (anchorMax - anchorMin) * parent size + sizeOffset. The pivot point lies at the
// pivot's fraction between the two anchors, plus position, and the lower corner is that point
// minus pivot * size. For "top bar" the width is 200 - 20 = 180 and the height 30; the pivot point
// is (100, 100 - 10), so the corner is (100 - 90, 90 - 30) = (10, 60).
struct RectCase {
  const char* name;
  Vec2 anchorMin, anchorMax, pivot, position, sizeOffset;
  Rect expectedInParent;  // relative to the parent's lower-left corner
};

// The parent is 200 x 100 at (40, 60) from the canvas's lower left.
constexpr RectCase kCases[] = {
    {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 20}, {75, 40, 50, 20}},
    {"centred, moved", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-10, 7}, {50, 20}, {65, 47, 50, 20}},
    {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 200, 100}},
    {"stretched, inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {10, 5, 180, 90}},
    {"top right corner", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {30, 40}, {165, 55, 30, 40}},
    {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-20, 30}, {10, 60, 180, 30}},
    {"off-centre pivot", {0, 0}, {0, 0}, {0.25f, 0.75f}, {20, 30}, {40, 40}, {10, 0, 40, 40}},
    {"half anchors", {0.25f, 0}, {0.75f, 0.5f}, {0, 0}, {3, 4}, {10, 0}, {53, 4, 110, 50}},
};

// The parameter is the canvas scale factor. At 1 canvas units and pixels are equal, so only the
// other value can reveal a mix-up of the two.
class RectLayoutTest : public ::testing::TestWithParam<float> {};

TEST_P(RectLayoutTest, AnchorsPivotAndOffsetsGiveTheRectangle) {
  const float scale = GetParam();
  UiFixture ui(400, 800, scale);
  RectNode& parent = CreateRect(ui.Root(), "Parent", {{0, 0}, {0, 0}, {0, 0}, {40, 60}, {200, 100}});
  // Every expected rectangle below is shifted by this origin, so the parent is checked first.
  ExpectRectNear(parent.CanvasRect(), {40, 60, 200, 100});
  for (const RectCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RectNode& r = CreateRect(parent.Object(), c.name, {c.anchorMin, c.anchorMax, c.pivot, c.position, c.sizeOffset});
    const Rect canvasRect{c.expectedInParent.x + 40, c.expectedInParent.y + 60, c.expectedInParent.width, c.expectedInParent.height};
    ExpectRectNear(r.CanvasRect(), canvasRect);
    ExpectRectNear(r.ScreenRect(), {canvasRect.x * scale, canvasRect.y * scale, canvasRect.width * scale, canvasRect.height * scale});
    // The offsets describe the same corners: min = anchorMin corner + offsetMin.
    const Vec2 minCorner = Vec2(200, 100) * c.anchorMin + r.OffsetMin();
    // For "stretched, inset" the width works out as 200 - 10 = 190 for the right corner, which
    // equals 10 + 180.
    const Vec2 maxCorner = Vec2(200, 100) * c.anchorMax + r.OffsetMax();
    EXPECT_NEAR(minCorner.x, c.expectedInParent.x, 1e-3f);
    EXPECT_NEAR(minCorner.y, c.expectedInParent.y, 1e-3f);
    EXPECT_NEAR(maxCorner.x, c.expectedInParent.x + c.expectedInParent.width, 1e-3f);
    EXPECT_NEAR(maxCorner.y, c.expectedInParent.y + c.expectedInParent.height, 1e-3f);
    // Setting the offsets back reproduces the rectangle from any start.
    RectNode& copy = CreateRect(parent.Object(), "copy", {c.anchorMin, c.anchorMax, c.pivot, {123, -45}, {7, 9}});
    // The copy shares anchors and pivot but starts with a wrong position and size. Each setter has
    // to move its own corner and leave the other alone, or the second call would spoil the first.
    copy.SetOffsetMin(r.OffsetMin());
    copy.SetOffsetMax(r.OffsetMax());
    ExpectRectNear(copy.CanvasRect(), canvasRect);
    EXPECT_NEAR(glm::length(copy.AnchoredPosition() - r.AnchoredPosition()), 0.0f, 1e-3f);
    // A screen point inside maps to its local point and back.
    const Vec2 inside = Vec2(canvasRect.x + canvasRect.width * 0.3f, canvasRect.y + canvasRect.height * 0.6f) * scale;
    Vec2 local;
    ASSERT_TRUE(r.ScreenPointToLocal(inside, local));
    const Rect lr = r.LocalRect();
    EXPECT_NEAR(local.x, lr.x + lr.width * 0.3f, 1e-3f);
    EXPECT_NEAR(local.y, lr.y + lr.height * 0.6f, 1e-3f);
    EXPECT_TRUE(r.ContainsScreenPoint(inside));
    // One canvas unit past the right edge, with y still inside; the sum is scaled last because the
    // function takes pixels.
    EXPECT_FALSE(r.ContainsScreenPoint(Vec2(canvasRect.Max().x + 1, canvasRect.y + 1) * scale));
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, RectLayoutTest, ::testing::Values(1.0f, 2.5f));

TEST(RectNode, ChildrenFollowAParentResizeAndScreenResize) {
  UiFixture ui(400, 800, 1.0f);
  RectNode& panel = CreateRect(ui.Root(), "Panel", RectDesc::Stretch(20));
  RectNode& bar = CreateRect(panel.Object(), "Bar", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 50}});
  // The panel's top is at 800 - 20 = 780, so a bar 50 high hanging from it starts at 730.
  ExpectRectNear(bar.CanvasRect(), {20, 730, 360, 50});
  ui.fx.Rt().App().SetScreenSize(600, 500);
  ui.fx.StepFrames(1);  // the layout pass notices the new screen
  ExpectRectNear(panel.CanvasRect(), {20, 20, 560, 460});
  ExpectRectNear(bar.CanvasRect(), {20, 430, 560, 50});
  // The width changes around the panel's pivot, the centre at x 300, giving 250..350. The bar
  // follows without a frame step.
  panel.SetSizeKeepingAnchors(Axis::Horizontal, 100);
  ExpectRectNear(bar.CanvasRect(), {250, 430, 100, 50});
}

TEST(RectNode, LocalPositionSetOnTheNodeReadsBackAsAnchoredPosition) {
  UiFixture ui;
  RectNode& r = CreateRect(ui.Root(), "R", RectDesc::At({0, 0}, {10, 10}, {20, 20}));
  // Local positions count from the parent's pivot: (200, 400) + (-150, -350) = (50, 50).
  r.Transform().SetLocalPosition({-150, -350, 0});  // canvas 400 x 800, pivot at its centre
  EXPECT_NEAR(r.AnchoredPosition().x, 50, 1e-3f);
  EXPECT_NEAR(r.AnchoredPosition().y, 50, 1e-3f);
  ExpectRectNear(r.CanvasRect(), {50, 50, 20, 20});
  r.Transform().SetPosition({300, 200, 0});  // world = screen pixels; the pivot is the corner
  ExpectRectNear(r.ScreenRect(), {300, 200, 20, 20});
  // The resize places the node from its anchored position, so the transform move above must have
  // been carried over to it; otherwise the node would jump back.
  r.SetSizeOffset({40, 40});  // keeps the moved position
  ExpectRectNear(r.ScreenRect(), {300, 200, 40, 40});
}

TEST(RectNode, EdgeInsetPlacesFromEachEdge) {
  UiFixture ui;
  RectNode& parent = CreateRect(ui.Root(), "P", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {200, 100}});
  RectNode& r = CreateRect(parent.Object(), "R", RectDesc::At({0.5f, 0.5f}, {0, 0}, {10, 10}));
  // Each call settles one axis only: x = 200 - 15 - 30 = 155, then y = 100 - 5 - 20 = 75. The
  // second pair of calls must fully replace the first.
  r.PlaceFromParentEdge(Edge::Right, 15, 30);
  r.PlaceFromParentEdge(Edge::Top, 5, 20);
  ExpectRectNear(r.CanvasRect(), {155, 75, 30, 20});
  r.PlaceFromParentEdge(Edge::Left, 15, 30);
  r.PlaceFromParentEdge(Edge::Bottom, 5, 20);
  ExpectRectNear(r.CanvasRect(), {15, 5, 30, 20});
}

struct ScaleCase {
  Vec2 screen;
  float match;
  float expected;
};

TEST(Canvas, ScaleFactorFromTheReferenceResolution) {
  // Match 0 uses the width ratio and match 1 the height ratio, against a 1080 x 1920 reference.
  // Between them the blend is geometric: for 1080 x 960 at 0.5 it is sqrt(1 * 0.5) = 0.7071, not
  // the average 0.75.
  constexpr ScaleCase kScale[] = {
      {{540, 960}, 0.0f, 0.5f},      {{540, 960}, 1.0f, 0.5f},       {{1080, 960}, 0.0f, 1.0f},
      {{1080, 960}, 1.0f, 0.5f},     {{1080, 960}, 0.5f, 0.70710678f}, {{2160, 3840}, 0.3f, 2.0f},
  };
  testkit::EngineFixture fx;
  Canvas& c = CreateCanvas(fx.Rt(), "C");
  c.settings.scaleMode = ScaleMode::ScaleWithScreenSize;
  for (const ScaleCase& s : kScale) {
    SCOPED_TRACE(std::to_string(s.screen.x) + "x" + std::to_string(s.screen.y) + " match " + std::to_string(s.match));
    c.settings.matchWidthOrHeight = s.match;
    EXPECT_NEAR(c.ComputeScaleFactor(s.screen), s.expected, 1e-5f);
  }
  // Fitting the reference inside: the smaller ratio, whatever the match says.
  c.settings.scaleMode = ScaleMode::FitInside;
  // For 1280 x 720 the ratios are 1.185 and 0.375, and the smaller one keeps the whole reference
  // visible.
  constexpr ScaleCase kFit[] = {
      {{540, 960}, 0.0f, 0.5f},   {{1080, 2340}, 0.0f, 1.0f},  {{1536, 2048}, 0.0f, 1.0666667f},
      {{1280, 720}, 0.0f, 0.375f}, {{2160, 3840}, 1.0f, 2.0f},
  };
  for (const ScaleCase& s : kFit) {
    SCOPED_TRACE(std::to_string(s.screen.x) + "x" + std::to_string(s.screen.y) + " fit");
    EXPECT_NEAR(c.ComputeScaleFactor(s.screen), s.expected, 1e-5f);
  }
  fx.Rt().App().SetScreenSize(540, 960);
  c.settings.matchWidthOrHeight = 0.0f;
  c.Refresh();
  EXPECT_FLOAT_EQ(c.ScaleFactor(), 0.5f);
  // The root rectangle is the screen size divided by the scale: 540 / 0.5 = 1080 and 960 / 0.5 =
  // 1920.
  ExpectRectNear(c.Rect().CanvasRect(), {0, 0, 1080, 1920});
  ExpectRectNear(c.Rect().ScreenRect(), {0, 0, 540, 960});
}

}  // namespace
}  // namespace engine::ui
