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

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void miniva_web_page_hidden() { CallHiddenListeners(); }

void RunAnimationFrames(std::function<bool()> frame) {
  LoopFrame() = std::move(frame);
  // 0 frames per second: the page's animation frames (requestAnimationFrame) drive it.
  emscripten_set_main_loop(OneFrame, 0, 1);
}

double PageMilliseconds() { return emscripten_get_now(); }

bool CrossOriginIsolated() {
  return EM_ASM_INT({ return (typeof crossOriginIsolated !== 'undefined' && crossOriginIsolated) ? 1 : 0; }) != 0;
}

void OnPageHidden(std::function<void()> hidden) {
  if (HiddenListeners().empty()) {
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    // pagehide has no html5.h callback: a small listener calls back in.
    EM_ASM({ window.addEventListener('pagehide', function() { _miniva_web_page_hidden(); }); });
  }
  HiddenListeners().push_back(std::move(hidden));
}

}  // namespace engine::web
