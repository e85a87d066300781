/*
 * Steps UI tweens frame by frame through the fixture's runtime, checking that they finish on exact
 * end values and that destroying the target component stops them without a completion call.
 */
#include <gtest/gtest.h>

#include "engine/ui/tweens.h"
#include "ui_test_util.h"

namespace engine::ui {
namespace {

TEST(UiTweens, AnchoredPositionSizeAndAlphaLandExactlyOnTheirEnds) {
  testing::UiFixture f;
  f.fx.SetFrameTime(0.0167f);
  SceneObject& o = f.fx.Rt().CreateObject("panel", &f.Root().Transform());
  auto& rect = o.AddComponent<RectNode>();
  auto& group = o.AddComponent<GroupOpacity>();
  rect.SetAnchoredPosition({10, 20});
  TweenManager& tweens = TweenManager::Of(f.fx.Rt());
  TweenAnchoredPosition(tweens, rect, {-33.3f, 71.9f}, 0.5f, {.ease = Ease::OutBack});
  TweenSize(tweens, rect, {120, 45}, 0.3f);
  TweenAlpha(tweens, group, 0.25f, 0.4f);
  f.fx.StepFrames(10);
  EXPECT_NE(rect.AnchoredPosition(), Vec2(-33.3f, 71.9f)) << "still moving after 0.167 s";
  // Forty frames of 0.0167 s make 0.668 s, past the longest tween of 0.5 s. The exact comparisons
  // need the end value itself stored, not an eased result that rounds close to it.
  f.fx.StepFrames(30);
  EXPECT_EQ(rect.AnchoredPosition(), Vec2(-33.3f, 71.9f));
  EXPECT_EQ(rect.SizeOffset(), Vec2(120, 45));
  EXPECT_EQ(group.Alpha(), 0.25f);
}

TEST(UiTweens, EndSilentlyWhenTheirComponentIsDestroyed) {
  testing::UiFixture f;
  SceneObject& o = f.fx.Rt().CreateObject("panel", &f.Root().Transform());
  auto& rect = o.AddComponent<RectNode>();
  bool completed = false;
  Tween t = TweenAnchoredPosition(TweenManager::Of(f.fx.Rt()), rect, {100, 0}, 1.0f,
                                  {.onComplete = [&] { completed = true; }});
  // Keeping the id lets the manager be asked about the tween after its target is gone.
  const TweenId id = t.Id();
  f.fx.StepFrames(2);
  f.fx.Rt().Destroy(rect);
  f.fx.StepFrames(90);
  EXPECT_FALSE(TweenManager::Of(f.fx.Rt()).IsRunning(id));
  EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace engine::ui
