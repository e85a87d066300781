#pragma once
// SDL2 events into engine::Input: the window's input. The only input code that sees SDL.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/platform/input.h"

union SDL_Event;

namespace engine {

/// Window metrics the SDL translation needs: mouse positions are in window units, the
/// screen (and so Input) in drawable pixels, which differ on high-DPI displays.
struct SdlWindowMetrics {
  int windowWidth = 540;
  int windowHeight = 960;
  int drawableWidth = 540;
  int drawableHeight = 960;
};

/// Turns SDL events into Input events: the left mouse button as pointer 0, fingers as
/// pointers 1.., keys by scan code (the Android back button as Escape), focus loss as a
/// cancel of every pointer and a release of every key. The app calls Feed with each event.
class SdlInputTranslator {
 public:
  explicit SdlInputTranslator(Input& input) : input_(&input) {}
  /// Queues the Input events of one SDL event; true when it was an input event.
  bool Feed(const SDL_Event& event, const SdlWindowMetrics& metrics);

 private:
  int PointerForFinger(std::int64_t fingerId, bool create);
  Input* input_;
  std::vector<std::pair<std::int64_t, int>> fingers_;
  bool mouseDown_ = false;
};

}  // namespace engine
