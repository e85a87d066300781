/*
 * Creates one headless GL context and one graphics device for the whole test run and shares them
 * through accessor functions. If either cannot be created, the error is kept as the skip reason
 * and the device stays null, so callers must check for null.
 */
#include "gl_environment.h"

#include <cstdlib>

namespace engine::gfx::testing {
namespace {

struct State {
  std::unique_ptr<GraphicsContext> context;
  std::shared_ptr<GraphicsDevice> device;
  std::string skipReason;
};

State& Shared() {
  // Built on first use, so it does not depend on the initialisation order of other globals.
  static State state;
  return state;
}

class GlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    State& s = Shared();
    auto context = CreateHeadlessContext();
    if (!context) {
      s.skipReason = context.Error();
      return;
    }
    s.context = std::move(context.Value());
    const char* root = std::getenv("MINIVA_RESOURCES");
    auto device = GraphicsDevice::Create(DeviceDesc{.resourceRoot = root != nullptr ? root : MINIVA_RESOURCE_ROOT,
                                                    .checkErrors = true, .screenWidth = 64, .screenHeight = 64});
    if (!device) {
      s.skipReason = device.Error();
      return;
    }
    s.device = std::move(device.Value());
  }
  void TearDown() override {
    State& s = Shared();
    // The device goes first, while the context its GL objects belong to still exists.
    s.device.reset();
    s.context.reset();
  }
};

// Registers during static initialisation, before the tests run; GoogleTest takes ownership of the
// environment.
[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

}  // namespace

GraphicsDevice* SharedDevice() { return Shared().device.get(); }
std::shared_ptr<GraphicsDevice> SharedDevicePtr() { return Shared().device; }
const std::string& SkipReason() { return Shared().skipReason; }
void SharedContextMakeCurrent() {
  if (Shared().context) Shared().context->MakeCurrent();
}

}  // namespace engine::gfx::testing
