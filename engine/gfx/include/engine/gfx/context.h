#pragma once
// OpenGL ES 3.2 contexts: headless through EGL's surfaceless platform, or a window
// through SDL2 (in the browser build: the page's canvas, WebGL 2). A context is current on the thread that created it; create the
// GraphicsDevice after it and destroy the device before it.

#include <memory>
#include <string>

#include "engine/gfx/types.h"

struct SDL_Window;

namespace engine::gfx {

class GraphicsContext {
 public:
  virtual ~GraphicsContext() = default;
  /// Makes the context current on the calling thread; false with a log line on failure.
  virtual bool MakeCurrent() = 0;
  /// Shows the default framebuffer (a no-op headless).
  virtual void SwapBuffers() = 0;
  /// Size of the default framebuffer in pixels; (0, 0) headless, where there is none.
  virtual std::pair<int, int> DrawableSize() const = 0;
  virtual bool IsHeadless() const = 0;
  /// GL_RENDERER and GL_VERSION, for logs.
  virtual std::string Describe() const = 0;
};

#ifndef __EMSCRIPTEN__
// The browser build has no EGL: its only context is the page's canvas, through a window.
struct HeadlessContextDesc {
  bool debug = false;  ///< ask for a debug context (KHR_debug messages)
};

/// A surfaceless GLES 3.2 context (EGL_MESA_platform_surfaceless). Failure says which step failed.
Result<std::unique_ptr<GraphicsContext>> CreateHeadlessContext(const HeadlessContextDesc& desc = {});
#endif

struct WindowDesc {
  std::string title = "Miniva";
  int width = 540;   ///< window size in screen units; the drawable may be larger on high-DPI screens
  int height = 960;
  bool resizable = true;
  bool highDpi = true;
  bool vsync = true;
  bool hidden = false;
};

class WindowContext : public GraphicsContext {
 public:
  /// The SDL window, for the input layer; owned by this context.
  virtual SDL_Window* Window() const = 0;
  /// Window size in screen units (not pixels).
  virtual std::pair<int, int> WindowSize() const = 0;
};

/// Opens a window with a GLES 3.2 context; needs a display (SDL video initialised here).
Result<std::unique_ptr<WindowContext>> CreateWindowContext(const WindowDesc& desc = {});

}  // namespace engine::gfx
