/*
 * Fits UI and objects to the screen and the loaded scenes, and shows the frame rate. SafeArea
 * turns the device's safe rectangle into panel anchors and announces each change it applies;
 * SafeAreaStretch subscribes to that and pushes chosen edges back out to the screen's.
 * ShowOnlyOnScene and HideOnScene set their target's active flag again whenever a scene is loaded
 * or unloaded. The listeners these components register hold handles, not raw pointers, so a call
 * that comes after the component is gone does nothing.
 */
#include "game/shell/screen_layout.h"

#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"

namespace Tessarin::Mobile {

namespace {

/// Screen pixels per canvas unit of the root canvas above object on this screen (1 without
/// one). Asked of the canvas rather than read from its last layout, which may not have run yet.
float CanvasScale(const engine::SceneObject& object, engine::Vec2 screen) {
  const engine::ui::Canvas* root = nullptr;
  // Walks all the way up and overwrites root at each canvas, so the outermost one wins over nested
  // ones.
  for (const engine::NodeTransform* n = &object.Transform(); n != nullptr; n = n->Parent())
    if (const auto* canvas = n->Object().GetComponent<engine::ui::Canvas>()) root = canvas;
  const float scale = root != nullptr ? root->ComputeScaleFactor(screen) : 1.0f;
  // A scale of zero or below becomes 1, because SafeAreaStretch::Refresh divides by the result.
  return scale > 0.0f ? scale : 1.0f;
}

}  // namespace

// SafeArea ---------------------------------------------------------------------------------

void SafeArea::OnCreate() {
  if (auto* rect = Object().GetComponent<engine::ui::RectNode>()) {
    _panel = rect->HandleAs<engine::ui::RectNode>();
  } else {
    engine::Log::Error(engine::Str("SafeArea: cannot apply the safe area, '", Object().Name(),
                                   "' has no UI rectangle; the object is destroyed"));
    // The panel reference stays empty on this path, so a Refresh that still reaches the object
    // returns at once.
    GetRuntime().Destroy(Object());
    return;
  }
  Refresh();
}

engine::Rect SafeArea::GetSafeArea() const { return GetRuntime().App().safeArea; }

// Does nothing unless the rectangle, the screen size or the orientation has changed. The size
// counts by itself, since the same rectangle gives other anchors on another screen.
void SafeArea::Refresh() {
  if (!_panel) return;
  const engine::Application& app = GetRuntime().App();
  const engine::Rect r = GetSafeArea();
  const engine::IVec2 size(app.screenWidth, app.screenHeight);
  if (r == _lastSafeArea && size == _lastScreenSize && app.orientation == _lastOrientation) return;
  _lastScreenSize = size;
  _lastOrientation = app.orientation;
  ApplySafeArea(r);
}

void SafeArea::ApplySafeArea(engine::Rect r) {
  // Stores the rectangle as received, before the axes below are altered; storing the altered one
  // would make the next Refresh see a change each time. A rectangle rejected further down is
  // remembered too and not tried again until something changes.
  _lastSafeArea = r;
  engine::ui::RectNode* panel = _panel.Get();
  if (panel == nullptr) return;
  const engine::Application& app = GetRuntime().App();
  const auto w = static_cast<float>(app.screenWidth), h = static_cast<float>(app.screenHeight);
  // An axis that does not conform spans the full screen, giving anchors 0 and 1.
  if (!settings.ConformX) {
    r.x = 0.0f;
    r.width = w;
  }
  if (!settings.ConformY) {
    r.y = 0.0f;
    r.height = h;
  }
  if (w < 1.0f || h < 1.0f) return;
  // Turns pixels into fractions of the screen: on a 2400 high screen, y 60 and height 2220 give
  // anchors 0.025 and 0.95. The size test above keeps the division away from zero.
  const engine::Vec2 min(r.x / w, r.y / h), max((r.x + r.width) / w, (r.y + r.height) / h);
  if (min.x < 0.0f || min.y < 0.0f || max.x < 0.0f || max.y < 0.0f) return;
  panel->SetAnchors(min, max);
  _onSafeAreaChange.Invoke(*panel);
}

// Calls the new handler at once with the current panel, so a late subscriber need not wait for the
// next change. This must come before the handler is moved into the listener list.
engine::ListenerId SafeArea::AddOnSafeAreaChanged(Handler handler) {
  if (engine::ui::RectNode* panel = _panel.Get()) handler(*panel);
  return _onSafeAreaChange.AddListener(std::move(handler));
}

// SafeAreaStretch --------------------------------------------------------------------------

void SafeAreaStretch::OnCreate() {
  if (auto* rect = Object().GetComponent<engine::ui::RectNode>()) _transform = rect->HandleAs<engine::ui::RectNode>();
}

// The subscription test keeps a second enable from adding a second listener. The area calls back
// during the subscribing, so Refresh can run before _subscription has its id.
void SafeAreaStretch::OnEnable() {
  SafeArea* area = settings._safeArea.Get();
  if (area == nullptr || _subscription != 0) return;
  _subscription = area->AddOnSafeAreaChanged([self = HandleAs<SafeAreaStretch>()](engine::ui::RectNode& panel) {
    if (SafeAreaStretch* s = self.Get()) s->Refresh(panel);
  });
}

void SafeAreaStretch::OnDisable() {
  if (SafeArea* area = settings._safeArea.Get(); area != nullptr && _subscription != 0)
    area->RemoveOnSafeAreaChanged(_subscription);
  _subscription = 0;
}

// Like SafeArea, calls the handler once straight away if the rectangle is known, then on each
// later Refresh.
engine::ListenerId SafeAreaStretch::AddOnScaleChanged(std::function<void()> handler) {
  if (_transform) handler();
  return _onScaleChanged.AddListener(std::move(handler));
}

// Undoes the panel's inset for a rectangle stretched across it, in canvas units. On a 2400 high
// screen with scale 2, h is 1200; anchors 0.025 and 0.95 give a bottom offset of -30 and a top
// offset of 60.
void SafeAreaStretch::Refresh(const engine::ui::RectNode& safeAreaPanel) {
  engine::ui::RectNode* rect = _transform.Get();
  if (rect == nullptr) return;
  const engine::Application& app = GetRuntime().App();
  const engine::Vec2 screen(static_cast<float>(app.screenWidth), static_cast<float>(app.screenHeight));
  const float unit = 1.0f / CanvasScale(Object(), screen);
  const float w = screen.x * unit, h = screen.y * unit;
  const engine::Vec2 aMin = safeAreaPanel.AnchorMin(), aMax = safeAreaPanel.AnchorMax();
  // Starts from the present offsets so that sides without a flag keep theirs.
  engine::Vec2 offsetMin = rect->OffsetMin(), offsetMax = rect->OffsetMax();
  const std::uint8_t flags = settings._stretchArea;
  if (flags & Left) offsetMin.x = -aMin.x * w;
  if (flags & Bottom) offsetMin.y = -aMin.y * h;
  if (flags & Right) offsetMax.x = (1.0f - aMax.x) * w;
  if (flags & Top) offsetMax.y = (1.0f - aMax.y) * h;
  if (flags != None) {
    rect->SetOffsetMin(offsetMin);
    rect->SetOffsetMax(offsetMax);
  }
  _onScaleChanged.Invoke();
}

// ShowOnlyOnScene, HideOnScene -------------------------------------------------------------

namespace {

template <class T>
void Subscribe(T& component, engine::ListenerId& loaded, engine::ListenerId& unloaded) {
  // Both events share one callback that ignores which scene it was given; Refresh asks the scene
  // manager again instead.
  engine::SceneManager& scenes = component.GetRuntime().Scenes();
  auto refresh = [self = component.template HandleAs<T>()](engine::Scene&) {
    if (T* s = self.Get()) s->Refresh();
  };
  loaded = scenes.sceneLoaded.AddListener(refresh);
  unloaded = scenes.sceneUnloaded.AddListener(refresh);
}

template <class T>
void Unsubscribe(T& component, engine::ListenerId& loaded, engine::ListenerId& unloaded) {
  engine::SceneManager& scenes = component.GetRuntime().Scenes();
  scenes.sceneLoaded.RemoveListener(loaded);
  scenes.sceneUnloaded.RemoveListener(unloaded);
  loaded = unloaded = 0;
}

// Compares first, so a refresh that changes nothing makes no SetActive call. A missing target is
// ignored.
void SetActive(const engine::Ref<engine::SceneObject>& target, bool active) {
  if (engine::SceneObject* t = target.Get(); t != nullptr && t->ActiveFlag() != active) t->SetActive(active);
}

}  // namespace

void ShowOnlyOnScene::OnEnable() {
  Subscribe(*this, _loaded, _unloaded);
  // Covers scenes that were loaded before this component was enabled and raise no event for it.
  Refresh();
}

void ShowOnlyOnScene::OnDisable() { Unsubscribe(*this, _loaded, _unloaded); }

void ShowOnlyOnScene::Refresh() { SetActive(settings._target, GetRuntime().Scenes().IsLoaded(settings._sceneIndex)); }

void HideOnScene::OnEnable() { Subscribe(*this, _loaded, _unloaded); }

void HideOnScene::OnDisable() { Unsubscribe(*this, _loaded, _unloaded); }

void HideOnScene::Refresh() { SetActive(settings._target, !GetRuntime().Scenes().IsLoaded(settings._sceneIndex)); }

// MatchOnOff, HardFollow -------------------------------------------------------------------

void MatchOnOff::OnEnable() { SetActive(settings._target, true); }

void MatchOnOff::OnDisable() { SetActive(settings._target, false); }

void HardFollow::OnAfterUpdate() {
  // Copies the position only, leaving rotation and scale alone.
  if (const engine::SceneObject* t = settings._target.Get()) Transform().SetPosition(t->Transform().Position());
}

// FPSCounter -------------------------------------------------------------------------------

std::string FPSCounter::Format(float frameSeconds) {
  // A frame time of zero reads as 0 fps instead of dividing by it. A time of 0.0166 gives "16.6 ms
  // (60 fps)".
  const float fps = frameSeconds > 0.0f ? 1.0f / frameSeconds : 0.0f;
  char text[64];
  std::snprintf(text, sizeof text, "%.1f ms (%.0f fps)", static_cast<double>(frameSeconds * 1000.0f),
                static_cast<double>(fps));
  return text;
}

// The limits 60 and 45 belong to the better band, but exactly 30 already falls into the red one.
engine::Color FPSCounter::RateColor(float f) {
  if (f >= 60.0f) return {0.0f, 0.0f, 1.0f, 1.0f};
  if (f >= 45.0f) return {0.0f, 1.0f, 0.0f, 1.0f};
  if (f > 30.0f) return {1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
  return {1.0f, 0.0f, 0.0f, 1.0f};
}

void FPSCounter::OnFrame() {
  // Moves a tenth of the way to the newest frame time, which steadies the label: from 0.016, one
  // frame of 0.116 leads to 0.026 and not to 0.116. Unscaled time keeps slow motion from
  // distorting the figure.
  _time += (Time().UnscaledDeltaTime() - _time) * 0.1f;
  engine::ui::Text* label = settings._text.Get();
  if (label == nullptr) return;
  label->settings.text = Format(_time);
  label->settings.color = RateColor(_time > 0.0f ? 1.0f / _time : 0.0f);
}

}  // namespace Tessarin::Mobile
