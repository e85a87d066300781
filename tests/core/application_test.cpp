// The screen the platform layer reports: size, orientation and the safe area under insets.
#include <gtest/gtest.h>

#include "engine/core/runtime.h"

namespace engine {
namespace {

// Square screens count as portrait: the size has to be wider than it is high to turn landscape, as
// 100 x 90 does.
TEST(ApplicationScreen, TheSafeAreaIsTheScreenLessItsInsetsThroughEverySizeChange) {
  Application app;
  app.SetScreenSize(540, 960);
  EXPECT_EQ(app.safeArea, (Rect{0, 0, 540, 960})) << "a desktop window is safe everywhere";
  EXPECT_EQ(app.orientation, ScreenOrientation::Portrait);

  // Set once and kept through the size changes below. The second number of the rectangle is its
  // bottom edge, raised to 30 here, and the height is 960 - 30 - 100 = 830.
  app.SetSafeAreaInsets({.left = 0, .right = 0, .bottom = 30, .top = 100});
  EXPECT_EQ(app.safeArea, (Rect{0, 30, 540, 830}));
  struct Case {
    int width, height;
    Rect safe;
    ScreenOrientation orientation;
  };
  const Case kCases[] = {
      {1080, 1920, {0, 30, 1080, 1790}, ScreenOrientation::Portrait},
      {1920, 1080, {0, 30, 1920, 950}, ScreenOrientation::Landscape},
      {500, 500, {0, 30, 500, 370}, ScreenOrientation::Portrait},
      {100, 90, {0, 30, 100, 0}, ScreenOrientation::Landscape},  // the top inset gives way
      {0, 0, {0, 0, 0, 0}, ScreenOrientation::Portrait},
  };
  // One Application runs through the cases in turn. At 100 x 90 the insets ask for 130 of 90, so
  // the height stops at 0 instead of going to -40.
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    app.SetScreenSize(c.width, c.height);
    EXPECT_EQ(app.safeArea, c.safe);
    EXPECT_EQ(app.orientation, c.orientation);
  }
  app.SetScreenSize(540, 960);
  app.SetSafeAreaInsets({.left = -5, .right = 40, .bottom = 0, .top = 0});
  EXPECT_EQ(app.safeArea, (Rect{0, 0, 500, 960})) << "a negative inset counts as none";
}

}  // namespace
}  // namespace engine
