// SDL2 glue: a window with a GLES 3.2 context (3.0, WebGL 2, in the browser). SDL's video headers may pull in X11
// macros; nothing but this file includes them.
#include <SDL.h>

#include "engine/gfx/context.h"
#include "internal.h"

namespace engine::gfx {
namespace {

// Owns the window, its GL context and one reference on SDL's video subsystem, all taken over from
// CreateWindowContext; the destructor gives them back in reverse order, as the context belongs to
// the window.
class SdlWindowContext final : public WindowContext {
 public:
  SdlWindowContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  ~SdlWindowContext() override {
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
  void SwapBuffers() override { SDL_GL_SwapWindow(window_); }
  // Counts pixels, while WindowSize counts SDL's window units; with high DPI enabled the first can
  // be larger, so viewports need this one.
  std::pair<int, int> DrawableSize() const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
  }
  bool IsHeadless() const override { return false; }
  std::string Describe() const override {
    // glGetString reads from the current context, so this one must be current.
    return std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", " +
           reinterpret_cast<const char*>(glGetString(GL_VERSION));
  }
  SDL_Window* Window() const override { return window_; }
  std::pair<int, int> WindowSize() const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
  }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
};

std::string SdlFailure(const char* step) {
  return std::string("gfx::CreateWindowContext(): ") + step + " failed: " + SDL_GetError();
}

}  // namespace

Result<std::unique_ptr<WindowContext>> CreateWindowContext(const WindowDesc& desc) {
  using R = Result<std::unique_ptr<WindowContext>>;
  // SDL counts video initialisations, so each failure path below pairs this one with its own
  // SDL_QuitSubSystem.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return R::Failure(SdlFailure("SDL_InitSubSystem(VIDEO)"));
  // SDL picks EGL for ES contexts on X11 and Wayland alike.
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  // The GL attributes apply to windows and contexts created afterwards, so they all have to be set
  // before SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  const detail::ContextVersion version = detail::RequestedContextVersion();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version.major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, version.minor);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, detail::DefaultFramebufferAlphaBits());
  // The scene renders into an offscreen target; the window only receives the final copy.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (desc.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
  SDL_Window* window = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        desc.width, desc.height, flags);
  if (window == nullptr) {
    // The message is built first because the clean-up calls could replace the text SDL_GetError
    // returns.
    std::string err = SdlFailure("SDL_CreateWindow");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return R::Failure(err);
  }
  // From here the window exists too, so a failure has to undo both steps, window first.
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    std::string err = SdlFailure(version.minor == 2 ? "SDL_GL_CreateContext (GLES 3.2)" : "SDL_GL_CreateContext (GLES 3.0)");
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return R::Failure(err);
  }
  // Acts on the current context, which SDL_GL_CreateContext has just made current; 1 waits for the
  // vertical blank.
  SDL_GL_SetSwapInterval(desc.vsync ? 1 : 0);
  return R(std::unique_ptr<WindowContext>(std::make_unique<SdlWindowContext>(window, context)));
}

}  // namespace engine::gfx
