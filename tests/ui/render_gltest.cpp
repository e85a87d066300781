/*
 * Renders small UI scenes into an offscreen target and compares the pixels read back with expected
 * byte colours. Each test sets the screen to the size of its target, builds the UI, lets
 * UiRenderer draw it, then makes the target active to read it into a CpuTexture. Pixel rows count
 * from the bottom, like canvas coordinates. Colours are authored in sRGB but blended in linear
 * light, so an even mix of black and white reads as 188 and not 128.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gfx/cpu_texture.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "engine/ui/builders.h"
#include "engine/ui/group.h"
#include "engine/ui_render/renderer.h"
#include "gl_environment.h"

namespace engine::ui {
namespace {

using gfx::testing::GlTest;

// Rounds instead of truncating, so 0.5 * 255 = 127.5 becomes 128, and a byte stored as a fraction
// of 255 comes back unchanged.
int Byte(float v) { return static_cast<int>(std::lround(v * 255.0f)); }

::testing::AssertionResult PixelIs(const gfx::CpuTexture& t, int x, int y, int r, int g, int b, int tol = 1) {
  const Color c = t.GetPixel(x, y);
  // The tolerance applies to each colour channel on its own, and alpha is not compared. Blended
  // pixels are checked with 2 instead of the default 1.
  if (std::abs(Byte(c.r) - r) <= tol && std::abs(Byte(c.g) - g) <= tol && std::abs(Byte(c.b) - b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << Byte(c.r) << "," << Byte(c.g) << ","
                                       << Byte(c.b) << " not " << r << "," << g << "," << b;
}

bool IsWhite(const gfx::CpuTexture& t, int x, int y) {
  const Color c = t.GetPixel(x, y);
  return Byte(c.r) >= 254 && Byte(c.g) >= 254 && Byte(c.b) >= 254;
}

class UiRenderTest : public GlTest {};

// A 96 x 64 screen: solid, blended and filled images over white, and a black label.
TEST_F(UiRenderTest, ImagesAndTextLandOnTheExpectedPixels) {
  testkit::EngineFixture fx;
  fx.Rt().App().SetScreenSize(96, 64);
  Canvas& canvas = CreateCanvas(fx.Rt(), "Canvas");
  // With constant pixel size one canvas unit is one pixel, so the rectangles below can be read
  // directly as pixel ranges.
  canvas.settings.scaleMode = ScaleMode::ConstantPixelSize;
  canvas.Refresh();
  SceneObject& root = canvas.Object();
  // Comes first so that it lies beneath everything else; the blended and unfilled areas below are
  // expected to show white behind them.
  CreateImage(root, "White", RectDesc::Stretch(), Color::White());
  CreateImage(root, "Red", RectDesc::At({0, 0}, {0, 0}, {32, 32}), Color(1, 0, 0));
  CreateImage(root, "Grey", RectDesc::At({0, 0}, {32, 0}, {32, 32}), Color(0.5f, 0.5f, 0.5f));
  CreateImage(root, "HalfBlue", RectDesc::At({0, 0}, {0, 32}, {32, 32}), Color(0, 0, 1, 0.5f));
  Image& bar = CreateImage(root, "Bar", RectDesc::At({0, 0}, {64, 0}, {32, 32}), Color(0, 1, 0));
  // Half of the 32 wide bar is filled, x 64..80, which puts the sample at x 70 inside the fill and
  // the one at x 90 outside.
  bar.settings.type = ImageType::Filled;
  bar.settings.fillAmount = 0.5f;
  Image& pie = CreateImage(root, "Pie", RectDesc::At({0, 0}, {64, 32}, {32, 32}), Color(0, 0, 0));
  pie.settings.type = ImageType::Filled;
  pie.settings.fillMethod = FillMethod::Radial360;
  pie.settings.fillOrigin = FillOrigin::Top;
  // A quarter turn clockwise from the top, around the centre (80, 48), covers the upper right
  // part: x 80..96, y 48..64. The samples at (72, 56) and (88, 40) lie in the neighbouring
  // quarters.
  pie.settings.fillAmount = 0.25f;
  Text& label = CreateText(root, "Label", RectDesc::At({0, 0}, {34, 36}, {28, 24}), "Hi", 20.0f, Color::Black());
  label.settings.horizontalAlign = HorizontalAlign::Center;
  label.settings.verticalAlign = VerticalAlign::Middle;
  // Without a font the ink counts further down would fail with no hint at the cause, so the test
  // stops here.
  ASSERT_NE(label.ResolvedFont(), nullptr) << "bundled font missing";

  UiRenderer renderer(*device_);
  ASSERT_TRUE(renderer.Ok());
  auto target = device_->CreateRenderTarget({.width = 96, .height = 64, .format = gfx::TextureFormat::SRGBA8});
  ASSERT_TRUE(target.Ok()) << target.Error();
  device_->PushActive(target.Value());
  device_->Clear(true, false, Color(0, 0, 0, 1));
  device_->PopActive();
  renderer.Render(fx.Rt(), target.Value());
  EXPECT_GE(renderer.LastFrame().batches, 2) << "images and text";

  gfx::CpuTexture pixels(96, 64);
  // ReadPixels takes its data from the active target, so the target is pushed again for the read
  // and popped right after it.
  device_->PushActive(target.Value());
  ASSERT_TRUE(device_->ReadPixels({0, 0, 96, 64}, pixels).Ok());
  device_->PopActive();
  ASSERT_TRUE(device_->CheckErrors("ui render test"));

  EXPECT_TRUE(PixelIs(pixels, 5, 5, 255, 0, 0));
  EXPECT_TRUE(PixelIs(pixels, 31, 31, 255, 0, 0)) << "last pixel of the red square";
  EXPECT_TRUE(PixelIs(pixels, 40, 10, 128, 128, 128)) << "authored sRGB grey stays byte 128";
  // Half-transparent blue over white, blended in linear light: 0.5 linear is byte 188.
  EXPECT_TRUE(PixelIs(pixels, 10, 50, 188, 188, 255, 2));
  EXPECT_TRUE(PixelIs(pixels, 70, 10, 0, 255, 0)) << "filled half";
  EXPECT_TRUE(PixelIs(pixels, 90, 10, 255, 255, 255)) << "unfilled half";
  EXPECT_TRUE(PixelIs(pixels, 88, 56, 0, 0, 0)) << "the first quarter of the pie, clockwise from the top";
  EXPECT_TRUE(PixelIs(pixels, 72, 56, 255, 255, 255));
  EXPECT_TRUE(PixelIs(pixels, 88, 40, 255, 255, 255));

  // Text: ink inside the label's rectangle, none in the rest of its quadrant.
  int inkInside = 0, inkOutside = 0;
  // Apart from the white background, no image reaches into this quadrant, so a pixel that is not
  // white can only come from the label.
  for (int y = 32; y < 64; ++y)
    for (int x = 32; x < 64; ++x) {
      // The label's rectangle with exclusive upper ends: 34 + 28 = 62 and 36 + 24 = 60.
      const bool inLabel = x >= 34 && x < 62 && y >= 36 && y < 60;
      const bool ink = !IsWhite(pixels, x, y);
      (inLabel ? inkInside : inkOutside) += ink ? 1 : 0;
    }
  EXPECT_GT(inkInside, 20);
  EXPECT_EQ(inkOutside, 0);
  // Comparing red alone is enough: black text on white darkens all three channels together.
  const Color darkest = [&] {
    Color d = Color::White();
    for (int y = 36; y < 60; ++y)
      for (int x = 34; x < 62; ++x)
        if (pixels.GetPixel(x, y).r < d.r) d = pixels.GetPixel(x, y);
    return d;
  }();
  EXPECT_LE(Byte(darkest.r), 10) << "glyph stems are fully covered";

  device_->DestroyRenderTarget(target.Value());
}

TEST_F(UiRenderTest, GroupAlphaAndClipReachThePixels) {
  testkit::EngineFixture fx;
  fx.Rt().App().SetScreenSize(64, 64);
  Canvas& canvas = CreateCanvas(fx.Rt(), "Canvas");
  canvas.settings.scaleMode = ScaleMode::ConstantPixelSize;
  canvas.Refresh();
  CreateImage(canvas.Object(), "White", RectDesc::Stretch(), Color::White());
  // Fully transparent, so it adds no colour of its own; what the test sees is its clip and its
  // group alpha acting on the child.
  Image& clip = CreateImage(canvas.Object(), "Clip", RectDesc::At({0, 0}, {0, 0}, {32, 64}), Color(1, 1, 1, 0));
  clip.Object().AddComponent<RectClip>();
  clip.Object().AddComponent<GroupOpacity>().settings.alpha = 0.5f;
  CreateImage(clip.Object(), "Black", RectDesc::At({0, 0}, {0, 0}, {64, 64}), Color::Black());  // pokes out to the right

  UiRenderer renderer(*device_);
  auto target = device_->CreateRenderTarget({.width = 64, .height = 64, .format = gfx::TextureFormat::SRGBA8});
  ASSERT_TRUE(target.Ok());
  renderer.Render(fx.Rt(), target.Value());
  gfx::CpuTexture pixels(64, 64);
  device_->PushActive(target.Value());
  ASSERT_TRUE(device_->ReadPixels({0, 0, 64, 64}, pixels).Ok());
  device_->PopActive();
  // Half of the white's linear light remains under the black, which is byte 188 in sRGB.
  EXPECT_TRUE(PixelIs(pixels, 10, 10, 188, 188, 188, 2)) << "black at group alpha 0.5 over white";
  // x 40 is inside the black image's own rectangle, 0..64, but to the right of the clip, which
  // ends at 32. Without clipping it would be grey too.
  EXPECT_TRUE(PixelIs(pixels, 40, 10, 255, 255, 255)) << "clipped away";
  device_->DestroyRenderTarget(target.Value());
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

// The sandbox end to end: a tap on "More" fills the bar further, and the pixels show it.
TEST_F(UiRenderTest, SandboxButtonFillsTheBarOnScreen) {
  testkit::EngineFixture fx;
  fx.Rt().App().SetScreenSize(540, 960);
  testkit::InputDriver input(fx);
  UiSandbox sandbox = BuildUiSandbox(fx.Rt());
  // Steps once before anything is measured, so the layout is in place when the bar's rectangle is
  // read.
  fx.StepFrames(1);
  Image* bar = sandbox.fillBar.Get();
  Button* more = sandbox.more.Get();
  ASSERT_TRUE(bar != nullptr && more != nullptr);

  UiRenderer renderer(*device_);
  auto target = device_->CreateRenderTarget({.width = 540, .height = 960, .format = gfx::TextureFormat::SRGBA8});
  ASSERT_TRUE(target.Ok());
  gfx::CpuTexture pixels(540, 960);
  // An ASSERT returns from the function it stands in, which must return void. Here that is only
  // the lambda, so after a failed read the test itself still goes on.
  auto render = [&] {
    renderer.Render(fx.Rt(), target.Value());
    device_->PushActive(target.Value());
    ASSERT_TRUE(device_->ReadPixels({0, 0, 540, 960}, pixels).Ok());
    device_->PopActive();
  };
  // Taken once and used for both renders: the tap changes how far the bar is filled, not its
  // rectangle.
  const Rect r = bar->Rect().ScreenRect();
  const int y = static_cast<int>(r.Center().y);
  // Turns a fraction of the bar's width into a pixel column.
  auto at = [&](float f) { return static_cast<int>(r.x + r.width * f); };
  render();
  // The two samples bracket the first fill: 45% is already filled, 55% is not. After the tap the
  // fill is 60%, so the same 55% column must change to the fill colour.
  EXPECT_TRUE(PixelIs(pixels, at(0.45f), y, 92, 189, 168));
  EXPECT_TRUE(PixelIs(pixels, at(0.55f), y, 219, 214, 204)) << "the bar's back shows past the fill";

  Image* moreImage = more->GetComponent<Image>();
  Text* status = sandbox.status.Get();
  ASSERT_TRUE(moreImage != nullptr && status != nullptr);
  // The checks follow with no step of their own, so Tap itself has to run the frames that deliver
  // the click.
  input.Tap(moreImage->Rect().ScreenRect().Center());
  EXPECT_FLOAT_EQ(bar->settings.fillAmount, 0.6f);
  EXPECT_EQ(status->settings.text, "Fill 60%");
  render();
  EXPECT_TRUE(PixelIs(pixels, at(0.55f), y, 92, 189, 168));
  EXPECT_TRUE(gfx::WritePng(pixels, std::string(MINIVA_TEST_OUTPUT_DIR) + "/ui_sandbox.png").Ok());
  device_->DestroyRenderTarget(target.Value());
}

}  // namespace
}  // namespace engine::ui
