#pragma once
// The UI event system and UI ray casts.
//
// UiEventSystem is a frame system that runs in the input phase after Input: it lays the
// canvases out, then replays the frame's pointer events (Input::FrameEvents) in order and
// sends press, release, click, drag begin, drag and drag end to the receivers
// (PointerTarget) above the graphics hit. A press that moves farther than the drag
// threshold starts a drag when something above the pressed graphic takes drags; a press
// that became a drag never clicks. A click needs the release over the receiver that took
// the press. A drag receiver above the pressed control hears the press too when it takes
// presses (so a gliding scroll list stops under a finger on one of its entries).

#include <vector>

#include "engine/core/runtime.h"
#include "engine/math/types.h"
#include "engine/ui/pointer.h"

namespace engine::ui {

class Graphic;
class Canvas;

/// One graphic under a screen point. Valid until the UI tree changes; do not keep.
struct UiHit {
  Graphic* graphic = nullptr;
  SceneObject* object = nullptr;
  Canvas* canvas = nullptr;
};

/// Every graphic under the point, top-most first: root canvases by decreasing sorting
/// order, later siblings and children before earlier ones. Skips inactive or disabled
/// graphics, rayCastTarget off, canvases without an enabled CanvasRayCaster, groups that
/// do not block ray casts, and points outside a clip above the graphic.
std::vector<UiHit> CastRayAll(const Runtime& runtime, Vec2 screenPixels);
/// Whether any UI graphic is under the point.
bool IsOverUi(const Runtime& runtime, Vec2 screenPixels);

struct UiEventSystemDesc {
  /// Movement that turns a press into a drag, in pixels at 160 dpi (scaled by the dpi).
  float dragThreshold = 10.0f;
};

class UiEventSystem : public FrameSystem {
 public:
  /// The runtime's event system, added (with Input) when missing.
  static UiEventSystem& Install(Runtime& runtime, UiEventSystemDesc desc = {});
  static UiEventSystem* Find(const Runtime& runtime);

  explicit UiEventSystem(UiEventSystemDesc desc = {}) : desc_(desc) {}
  int Order() const override { return -50; }
  void OnInput(Runtime& runtime) override;

  /// The drag threshold in pixels for the runtime's screen dpi.
  float DragThresholdPixels(const Runtime& runtime) const;
  /// Whether the primary pointer (the last known position) is over a UI graphic.
  bool IsPointerOverUi(const Runtime& runtime) const;
  /// Whether pointer id is down and its press started on a UI graphic.
  bool IsPointerCaptured(int pointerId) const;

 private:
  struct Pointer {
    int id = 0;
    PointerEventData data;
    Ref<PointerTarget> press;
    Ref<PointerTarget> drag;
    bool overUi = false;
    bool released = false;  // the press receiver was sent its release (the drag took over)
  };
  Pointer* FindPointer(int id);
  void Down(Runtime& rt, int id, Vec2 p);
  void Move(Runtime& rt, int id, Vec2 p);
  void Up(Runtime& rt, int id, Vec2 p, bool cancelled);

  UiEventSystemDesc desc_;
  std::vector<Pointer> pointers_;
};

}  // namespace engine::ui
