#pragma once
// Shared set-up of the UI tests: a fixture with a screen of a given size, a canvas at a
// constant scale, and the UI event system.
#include <gtest/gtest.h>

#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "engine/ui/builders.h"
#include "engine/ui/event_system.h"

namespace engine::ui::testing {

inline void ExpectRectNear(const Rect& actual, const Rect& expected, float tol = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.width, expected.width, tol);
  EXPECT_NEAR(actual.height, expected.height, tol);
}

class UiFixture {
 public:
  explicit UiFixture(int width = 400, int height = 800, float scale = 1.0f) {
    fx.Rt().App().SetScreenSize(width, height);
    UiEventSystem::Install(fx.Rt());
    canvas = &CreateCanvas(fx.Rt(), "Canvas");
    canvas->settings.scaleMode = ScaleMode::ConstantPixelSize;
    canvas->settings.scaleFactor = scale;
    canvas->Refresh();
  }
  SceneObject& Root() { return canvas->Object(); }
  testkit::EngineFixture fx;
  testkit::InputDriver input{fx};
  Canvas* canvas = nullptr;
};

}  // namespace engine::ui::testing
