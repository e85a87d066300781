// The window path: an SDL window with a GLES 3.2 context draws the sandbox; the screenshot
// must not be blank. Skips without a display (run it under xvfb-run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/runtime.h"
#include "engine/gfx/context.h"
#include "engine/gfx/scene_render.h"
#include "sandbox/renderer_sandbox.h"

namespace engine::gfx {
namespace {

TEST(Window, OpensDrawsTheSandboxAndTakesAScreenshot) {
  // A machine without a display or without a usable window context skips the test, but once a
  // window exists, a device that cannot be created is a failure.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    GTEST_SKIP() << "no display (DISPLAY and WAYLAND_DISPLAY unset); run under xvfb-run";
  auto window = CreateWindowContext(WindowDesc{.title = "gfx window test", .vsync = false});
  if (!window) GTEST_SKIP() << "no window: " << window.Error();
  auto [w, h] = window.Value()->DrawableSize();
  EXPECT_GE(w, 540);
  EXPECT_GE(h, 960);
  // The environment variable, when set, takes precedence over the resource folder compiled into
  // the test.
  const char* root = std::getenv("MINIVA_RESOURCES");
  auto device = GraphicsDevice::Create({.resourceRoot = root != nullptr ? root : MINIVA_RESOURCE_ROOT,
                                        .screenWidth = w, .screenHeight = h});
  ASSERT_TRUE(device.Ok()) << device.Error();
  CpuTexture shot;
  {
    // The render system holds on to the device, so the runtime lives in an inner scope and is gone
    // before the device is reset at the end. The window is declared first and outlives both.
    Runtime runtime;
    auto& renderer = runtime.AddSystem(std::make_unique<RenderSystem>(*device.Value()));
    sandbox::BuildRendererSandbox(runtime, renderer);
    for (int i = 0; i < 3; ++i) {
      runtime.StepFrame(1.0f / 45.0f);
      device.Value()->PresentToDefaultFramebuffer(w, h);
      window.Value()->SwapBuffers();
    }
    shot = CaptureScreen(*device.Value());
    EXPECT_TRUE(device.Value()->CheckErrors("window frames"));
  }
  std::filesystem::create_directories(MINIVA_TEST_OUTPUT_DIR);
  ASSERT_TRUE(WritePng(shot, std::string(MINIVA_TEST_OUTPUT_DIR) + "/window.png").Ok());
  const Color first = shot.GetPixel(0, 0);
  // Counts the pixels that differ from the corner pixel; at 540 x 960 more than 129600 of the
  // 518400 must do so.
  int different = 0;
  for (const Color& c : shot.GetPixels()) different += c == first ? 0 : 1;
  EXPECT_GT(different, shot.Width() * shot.Height() / 4) << "not blank";
  device.Value().reset();
}

}  // namespace
}  // namespace engine::gfx
