#include "app.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace miniva::app {

int Run(const Options& options) {
  engine::RuntimeDesc desc;
  engine::Runtime runtime(std::move(desc));
  runtime.App().SetScreenSize(options.width, options.height);
  const int frames = options.frames.value_or(options.headless ? 60 : 0);
  const float dt = 1.0f / 45.0f;
  for (int i = 0; i < frames && !runtime.App().quitRequested; ++i) runtime.StepFrame(dt);
  engine::Log::Info(engine::Str("miniva: ran ", runtime.Time().FrameCount(), " frames"));
  return 0;
}

}  // namespace miniva::app
