#include "engine/platform_web/page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/core/guarded_call.h"
#include "engine/core/log.h"

namespace engine::web {
namespace {

std::function<bool()>& LoopFrame() {
  static auto* frame = new std::function<bool()>();
  return *frame;
}

void OneFrame() {
  bool more = false;
  GuardedCall([&] { more = LoopFrame()(); }, [] { return std::string("web::RunAnimationFrames: frame"); });
  if (!more) emscripten_cancel_main_loop();
}

std::vector<std::function<void()>>& HiddenListeners() {
  static auto* listeners = new std::vector<std::function<void()>>();
  return *listeners;
}

void CallHiddenListeners() {
  for (auto& hidden : HiddenListeners())
    GuardedCall(hidden, [] { return std::string("web::OnPageHidden: listener"); });
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  if (event->hidden) CallHiddenListeners();
  return EM_FALSE;
}

// SDL keeps its audio context in Module.SDL2; it resumes it on the first keydown, mousedown
// or touchstart only, and touchstart is no gesture that may start audio on every browser.
EM_JS(void, miniva_unlock_audio, (), {
  var events = ["pointerup", "touchend", "mousedown", "keydown", "click"];
  var unlock = function() {
    var sdl = Module["SDL2"];
    var ctx = sdl && sdl.audioContext;
    if (!ctx) return;
    if (ctx.state === "running") {
      events.forEach(function(e) { document.removeEventListener(e, unlock, true); });
      return;
    }
    ctx.resume();
  };
  events.forEach(function(e) { document.addEventListener(e, unlock, true); });
});

EM_JS(void, miniva_report_exit_code, (int code), { Module["minivaExitCode"] = code; });

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void miniva_web_page_hidden() { CallHiddenListeners(); }

void RunAnimationFrames(std::function<bool()> frame) {
  LoopFrame() = std::move(frame);
  // 0 frames per second: the page's animation frames (requestAnimationFrame) drive it.
  emscripten_set_main_loop(OneFrame, 0, 1);
}

double PageMilliseconds() { return emscripten_get_now(); }

bool CrossOriginIsolated() {
  return EM_ASM_INT({ return (typeof crossOriginIsolated !== "undefined" && crossOriginIsolated) ? 1 : 0; }) != 0;
}

void OnPageHidden(std::function<void()> hidden) {
  if (HiddenListeners().empty()) {
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    // pagehide has no html5.h callback: a small listener calls back in.
    EM_ASM({ window.addEventListener("pagehide", function() { _miniva_web_page_hidden(); }); });
  }
  HiddenListeners().push_back(std::move(hidden));
}

void ReportExitCode(int code) { miniva_report_exit_code(code); }

void UnlockAudioOnFirstGesture() { miniva_unlock_audio(); }

}  // namespace engine::web
