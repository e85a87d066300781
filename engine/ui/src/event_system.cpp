/*
 * Turns the frame's pointer input into press, release, click and drag calls on UI components.
 * OnInput brings layouts up to date, then hands input events in order to Down, Move and Up, which
 * cast a ray at the pointer and climb from the topmost hit to a component that handles the event.
 * From Down to Up, a record in pointers_ remembers who took the press and who would take a drag.
 * Handlers can change that list while they run, so records are copied before a call and looked up
 * again after it.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <exception>

#include "engine/core/check.h"
#include "engine/core/guarded_call.h"
#include "engine/core/log.h"
#include "engine/platform/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "walk.h"

namespace engine::ui {

// Hits come back topmost first, so callers take front() as the object under the pointer. An empty
// result means no ray cast target holds the point.
std::vector<UiHit> CastRayAll(const Runtime& runtime, Vec2 p) {
  std::vector<UiHit> hits;
  for (Canvas* canvas : RootCanvases(runtime)) {
    // Only subtrees whose rectangles may hold the point are walked (and, under a clip, only
    // while the clip holds it).
    const detail::Region at{.box = {p.x, p.y, 0.0f, 0.0f}, .ink = false, .pixelsPerUnit = 1.0f};
    detail::CulledWalk(canvas->Transform(), {}, at, true, [&](SceneObject& o, const detail::WalkState& s) {
      if (!s.rayCaster || !s.rayCastable) return;
      if (s.clipped && !s.clip.Contains(p)) return;
      detail::ForGraphics(o, [&](Graphic& g) {
        if (g.GraphicSettings().rayCastTarget && g.HitTest(p)) hits.push_back({&g, &o, canvas});
      });
    });
  }
  // The walk visits in draw order; the last drawn is on top.
  std::reverse(hits.begin(), hits.end());
  return hits;
}

bool IsOverUi(const Runtime& runtime, Vec2 p) { return !CastRayAll(runtime, p).empty(); }

namespace {

// Climbs from the hit object through its parents and stops at the first active component that
// handles this kind. A label inside a button can thus be hit while the button receives the event.
PointerTarget* FindReceiver(SceneObject* from, PointerEventKind kind) {
  for (SceneObject* o = from; o != nullptr; o = o->Transform().Parent() ? &o->Transform().Parent()->Object() : nullptr) {
    for (PointerTarget* t : o->GetComponents<PointerTarget>())
      if (t->IsActiveAndEnabled() && t->HandlesPointer(kind)) return t;
  }
  return nullptr;
}

// The receiver of a press: what handles presses, else what handles clicks.
PointerTarget* PressReceiver(SceneObject* from) {
  if (PointerTarget* t = FindReceiver(from, PointerEventKind::Press)) return t;
  return FindReceiver(from, PointerEventKind::Click);
}

// Targets are kept as handles, not raw pointers, because they are held across frames and Send must
// be able to find that one is gone. Null gives an empty handle.
Ref<PointerTarget> HandleOf(PointerTarget* t) { return t != nullptr ? t->HandleAs<PointerTarget>() : Ref<PointerTarget>(); }

const char* KindName(PointerEventKind k) {
  switch (k) {
    case PointerEventKind::Press: return "press";
    case PointerEventKind::Release: return "release";
    case PointerEventKind::Click: return "click";
    case PointerEventKind::DragBegin: return "drag begin";
    case PointerEventKind::Drag: return "drag";
    case PointerEventKind::DragEnd: return "drag end";
  }
  return "?";
}

// Drops the event if the target is gone or disabled by now. HandlesPointer is not asked again
// here, so a receiver chosen for clicks alone still gets Press and Release.
void Send(const Ref<PointerTarget>& target, PointerEventKind kind, const PointerEventData& data) {
  PointerTarget* t = target.Get();
  if (t == nullptr || !t->IsActiveAndEnabled()) return;
  // Handlers are the game's code: one that throws must not end the frame's dispatch.
  GuardedCall([&] { t->OnPointer(kind, data); },
              [&] { return "ui: " + std::string(KindName(kind)) + " handler of '" + t->Object().Name() + "'"; });
}

}  // namespace

// Can be called repeatedly: a later call returns the existing system and ignores its desc. Input
// is installed first because OnInput does nothing without it.
UiEventSystem& UiEventSystem::Install(Runtime& runtime, UiEventSystemDesc desc) {
  Input::Install(runtime);
  if (UiEventSystem* existing = runtime.FindSystem<UiEventSystem>()) return *existing;
  return runtime.AddSystem(std::make_unique<UiEventSystem>(desc));
}

UiEventSystem* UiEventSystem::Find(const Runtime& runtime) { return runtime.FindSystem<UiEventSystem>(); }

// The threshold is set for 160 dpi and scales with the screen: 10 at 320 dpi gives 20 pixels. An
// unknown dpi (zero or less) counts as 160, which leaves the value unscaled.
float UiEventSystem::DragThresholdPixels(const Runtime& runtime) const {
  const float dpi = runtime.App().dpi > 0.0f ? runtime.App().dpi : 160.0f;
  return desc_.dragThreshold * dpi / 160.0f;
}

bool UiEventSystem::IsPointerOverUi(const Runtime& runtime) const {
  const Input* in = Input::Find(runtime);
  return in != nullptr && IsOverUi(runtime, in->PointerPosition());
}

// Tells where the press began, not where the pointer is now: overUi is set in Down and stays as it
// was when the pointer slides off. A pointer that is not down gives false.
bool UiEventSystem::IsPointerCaptured(int pointerId) const {
  for (const Pointer& p : pointers_)
    if (p.id == pointerId) return p.overUi;
  return false;
}

UiEventSystem::Pointer* UiEventSystem::FindPointer(int id) {
  for (Pointer& p : pointers_)
    if (p.id == id) return &p;
  return nullptr;
}

void UiEventSystem::OnInput(Runtime& runtime) {
  // Hit tests read the rectangles, so layouts must be current before the first event is handled.
  UpdateAllLayouts(runtime);
  const Input* in = Input::Find(runtime);
  if (in == nullptr) return;
  using T = InputEvent::Type;
  for (const InputEvent& e : in->FrameEvents()) {
    switch (e.type) {
      case T::PointerDown: Down(runtime, e.pointerId, e.position); break;
      case T::PointerMove: Move(runtime, e.pointerId, e.position); break;
      case T::PointerUp: Up(runtime, e.pointerId, e.position, false); break;
      case T::PointerCancel: Up(runtime, e.pointerId, e.position, true); break;
      default: break;
    }
  }
}

void UiEventSystem::Down(Runtime& rt, int id, Vec2 p) {
  // A second down for an id still held ends the earlier press as cancelled, so its receiver gets a
  // Release but no Click, and pointers_ keeps one record per id.
  if (FindPointer(id) != nullptr) Up(rt, id, p, true);
  Pointer ptr;
  ptr.id = id;
  ptr.data.pointerId = id;
  ptr.data.position = p;
  ptr.data.pressPosition = p;
  ptr.data.pressTime = rt.Time().UnscaledTime();
  const std::vector<UiHit> hits = CastRayAll(rt, p);
  if (!hits.empty()) {
    SceneObject* top = hits.front().object;
    ptr.overUi = true;
    ptr.data.pressedObject = top->Handle();
    ptr.data.currentObject = top->Handle();
    ptr.press = HandleOf(PressReceiver(top));
    // Chosen at press time by DragBegin alone; Drag and DragEnd later go to this same component,
    // wherever the pointer moves.
    ptr.drag = HandleOf(FindReceiver(top, PointerEventKind::DragBegin));
  }
  pointers_.push_back(ptr);
  const Pointer copy = ptr;  // handlers may press other pointers
  Send(copy.press, PointerEventKind::Press, copy.data);
  // A drag receiver above the pressed control hears the press too (a gliding list stops).
  if (PointerTarget* d = copy.drag.Get(); d != nullptr && !(copy.drag == copy.press) && d->HandlesPointer(PointerEventKind::Press))
    Send(copy.drag, PointerEventKind::Press, copy.data);
}

void UiEventSystem::Move(Runtime& rt, int id, Vec2 p) {
  Pointer* ptr = FindPointer(id);
  if (ptr == nullptr || p == ptr->data.position) return;
  ptr->data.delta = p - ptr->data.position;
  ptr->data.position = p;
  const std::vector<UiHit> hits = CastRayAll(rt, p);
  ptr->data.currentObject = hits.empty() ? Ref<SceneObject>() : hits.front().object->Handle();
  if (!ptr->data.dragging) {
    // Nothing is sent until the distance from the press point reaches the threshold. With a
    // threshold of 10, a press at x = 100 moved to 106 stays silent; a move to 112 then sends both
    // DragBegin and Drag, each with a delta of 6.
    if (!ptr->drag || glm::length(p - ptr->data.pressPosition) < DragThresholdPixels(rt)) return;
    ptr->data.dragging = true;
    Pointer copy = *ptr;
    if (!(copy.press == copy.drag) && !copy.released) {
      // The drag takes over: the pressed control lets go and will not click.
      FindPointer(id)->released = true;
      Send(copy.press, PointerEventKind::Release, copy.data);
    }
    Send(copy.drag, PointerEventKind::DragBegin, copy.data);
  }
  // The handlers above may have removed this pointer or moved the list's storage, so ptr can't be
  // used any more.
  if (Pointer* again = FindPointer(id)) {
    const Pointer copy = *again;
    Send(copy.drag, PointerEventKind::Drag, copy.data);
  }
}

void UiEventSystem::Up(Runtime& rt, int id, Vec2 p, bool cancelled) {
  // Delivers the last stretch of motion first, which can still start a drag and so rule out the
  // click.
  Move(rt, id, p);
  Pointer* ptr = FindPointer(id);
  if (ptr == nullptr) return;
  const Pointer copy = *ptr;
  // Removed before any handler runs, so handlers see the pointer as already up.
  std::erase_if(pointers_, [id](const Pointer& x) { return x.id == id; });
  if (!copy.released) Send(copy.press, PointerEventKind::Release, copy.data);
  // A finished drag is never also a click.
  if (copy.data.dragging) {
    Send(copy.drag, PointerEventKind::DragEnd, copy.data);
    return;
  }
  if (cancelled || !copy.press) return;
  // Cast again after Release, whose handler may have changed the scene. The click goes out only if
  // the click receiver under the pointer is the component that took the press, so sliding off a
  // button before letting go cancels it.
  const std::vector<UiHit> hits = CastRayAll(rt, p);
  if (hits.empty()) return;
  PointerTarget* clickTarget = FindReceiver(hits.front().object, PointerEventKind::Click);
  if (clickTarget != nullptr && HandleOf(clickTarget) == copy.press) Send(copy.press, PointerEventKind::Click, copy.data);
}

}  // namespace engine::ui
