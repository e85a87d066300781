#pragma once
// One surfaceless GLES 3.2 context and device for every GPU test of the program.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/gfx/context.h"
#include "engine/gfx/device.h"

namespace engine::gfx::testing {

/// The shared device, or nullptr when no context could be made (the reason is in SkipReason()).
GraphicsDevice* SharedDevice();
/// The same as the service a test puts into its runtime (rt.Services().Set(SharedDevicePtr())),
/// for the code that draws with the runtime's device; null without a context.
std::shared_ptr<GraphicsDevice> SharedDevicePtr();
const std::string& SkipReason();
/// Makes the shared context current again (after a test made a context of its own).
void SharedContextMakeCurrent();

/// Base fixture: skips visibly without a context; resets the active target after each test.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = SharedDevice();
    if (device_ == nullptr) GTEST_SKIP() << "no GLES 3.2 context: " << SkipReason();
    device_->SetActive(RenderTarget{});
  }
  void TearDown() override {
    if (device_ == nullptr) return;
    while (device_->ActiveDepth() > 0) device_->PopActive();
    device_->SetActive(RenderTarget{});
    EXPECT_TRUE(device_->CheckErrors("test teardown"));
  }
  /// A material from shader text; fails the test on parse errors.
  std::shared_ptr<Shader> MakeShader(const std::string& name, const std::string& source) {
    auto s = device_->CreateShader(name, source);
    EXPECT_TRUE(s.Ok()) << s.Error();
    return s.Ok() ? s.Value() : nullptr;
  }
  GraphicsDevice* device_ = nullptr;
};

/// A full-screen vertex stage placing the quad from its UVs; prepend to a fragment stage.
inline const char* kFullScreenVertex = R"(#pragma stage vertex
layout(location = 4) in vec4 a_uv0;
out vec2 v_uv;
void main() { v_uv = a_uv0.xy; gl_Position = vec4(a_uv0.xy * 2.0 - 1.0, 0.0, 1.0); }
)";

}  // namespace engine::gfx::testing
