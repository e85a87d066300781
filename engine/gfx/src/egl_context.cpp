// EGL glue: a surfaceless GLES 3.2 context. The EGL headers may pull in X11 (None,
// Success as macros); nothing but this file includes them.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>

#include "engine/gfx/context.h"
#include "gl.h"

namespace engine::gfx {
namespace {

std::string EglErrorText(const char* step) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "gfx::CreateHeadlessContext(): %s failed (EGL error 0x%04X)", step,
                static_cast<unsigned>(eglGetError()));
  return buf;
}

// The surfaceless display is one per process and eglTerminate is not reference counted:
// terminating it would kill every other context on it. Count the live contexts and
// terminate with the last one. Contexts are made on the main thread only.
int g_liveContexts = 0;

void ReleaseDisplay(EGLDisplay display) {
  if (--g_liveContexts == 0) eglTerminate(display);
}

class HeadlessContext final : public GraphicsContext {
 public:
  HeadlessContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  ~HeadlessContext() override {
    // Only let go of the thread's context when it is this one; another may be current.
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    ReleaseDisplay(display_);
  }
  bool MakeCurrent() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  void SwapBuffers() override {}
  std::pair<int, int> DrawableSize() const override { return {0, 0}; }
  bool IsHeadless() const override { return true; }
  std::string Describe() const override {
    return std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", " +
           reinterpret_cast<const char*>(glGetString(GL_VERSION));
  }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

}  // namespace

Result<std::unique_ptr<GraphicsContext>> CreateHeadlessContext(const HeadlessContextDesc& desc) {
  using R = Result<std::unique_ptr<GraphicsContext>>;
  const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (clientExt == nullptr || std::strstr(clientExt, "EGL_MESA_platform_surfaceless") == nullptr)
    return R::Failure("gfx::CreateHeadlessContext(): EGL_MESA_platform_surfaceless is not available");
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) return R::Failure("gfx::CreateHeadlessContext(): no eglGetPlatformDisplayEXT");
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return R::Failure(EglErrorText("eglGetPlatformDisplayEXT"));
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return R::Failure(EglErrorText("eglInitialize"));
  ++g_liveContexts;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    std::string err = EglErrorText("eglBindAPI");
    ReleaseDisplay(display);
    return R::Failure(err);
  }
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  eglChooseConfig(display, configAttribs, &config, 1, &configCount);
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
                                   EGL_CONTEXT_OPENGL_DEBUG, desc.debug ? EGL_TRUE : EGL_FALSE, EGL_NONE};
  // Without a matching config the context is made configless (EGL_KHR_no_config_context).
  EGLContext context =
      eglCreateContext(display, configCount > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    std::string err = EglErrorText("eglCreateContext (GLES 3.2)");
    ReleaseDisplay(display);
    return R::Failure(err);
  }
  auto result = std::make_unique<HeadlessContext>(display, context);
  if (!result->MakeCurrent()) return R::Failure(EglErrorText("eglMakeCurrent"));
  return R(std::unique_ptr<GraphicsContext>(std::move(result)));
}

}  // namespace engine::gfx
