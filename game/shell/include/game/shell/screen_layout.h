#pragma once
// Screen layout helpers that need no camera: the safe-area panel and its stretcher, visibility
// by loaded scene, the activation and position followers, and the frame-rate readout. The ones
// that work through a camera (ScreenAnchor, FindCanvasCamera, DepthTextureModeChanger) are in
// screen_camera.h. Scene content places and configures them; no other code calls them.

#include <cstdint>
#include <functional>

#include "engine/core/event.h"
#include "engine/core/runtime.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_node.h"

namespace Tessarin::Mobile {

/// Fits its own UI rectangle (the panel) to the safe area the platform reports
/// (Application::safeArea), again whenever that area, the screen size or the orientation
/// changes. The panel's parent is expected to cover the screen (a root canvas's rectangle).
class SafeArea : public engine::ComponentBase<SafeArea> {
 public:
  struct Settings {
    /// Fit the left and right edges; else they span the screen's width.
    bool ConformX = true;
    /// Fit the bottom and top edges; else they span the screen's height.
    bool ConformY = true;
  };
  using Handler = std::function<void(engine::ui::RectNode& panel)>;

  SafeArea() = default;
  /// What was applied, the panel and the subscribers are runtime state: a copy applies anew.
  SafeArea(const SafeArea& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;

  /// Takes its UI rectangle as the panel (none: one error line, and the object is destroyed),
  /// then Refresh().
  void OnCreate() override;
  void OnFrame() override { Refresh(); }

  /// Applies GetSafeArea() when it, the screen size or the orientation changed since the last time.
  void Refresh();
  /// The safe area in screen pixels, origin bottom left.
  engine::Rect GetSafeArea() const;
  /// Sets the panel's anchors to r (in pixels) as fractions of the screen and raises
  /// OnSafeAreaChanged; nothing (and no event) on a screen of zero size or when an anchor
  /// would be negative.
  void ApplySafeArea(engine::Rect r);

  /// Adds a handler and, when the panel is known, calls it at once with the panel.
  engine::ListenerId AddOnSafeAreaChanged(Handler handler);
  void RemoveOnSafeAreaChanged(engine::ListenerId id) { _onSafeAreaChange.RemoveListener(id); }

  engine::ui::RectNode* Panel() const { return _panel.Get(); }
  engine::Rect LastSafeArea() const { return _lastSafeArea; }

 private:
  engine::Ref<engine::ui::RectNode> _panel;
  engine::Rect _lastSafeArea{};
  engine::IVec2 _lastScreenSize{0, 0};
  engine::ScreenOrientation _lastOrientation = engine::ScreenOrientation::Portrait;
  engine::Event<engine::ui::RectNode&> _onSafeAreaChange;
};

/// Lets a UI element inside a safe-area panel reach chosen screen edges again (a background
/// behind a notch): each flagged edge's offset is set to the panel's inset on that side.
class SafeAreaStretch : public engine::ComponentBase<SafeAreaStretch> {
 public:
  enum StretchArea : std::uint8_t { None = 0, Top = 1, Bottom = 2, Left = 4, Right = 8 };

  struct Settings {
    engine::Ref<SafeArea> _safeArea;
    /// Flags of StretchArea.
    std::uint8_t _stretchArea = None;
  };

  SafeAreaStretch() = default;
  SafeAreaStretch(const SafeAreaStretch& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._safeArea); }

  void OnCreate() override;
  /// Follows the safe area (brought up to date at once when its panel is known).
  void OnEnable() override;
  void OnDisable() override;

  /// Adds a handler of re-stretches; called at once when the own rectangle is known.
  engine::ListenerId AddOnScaleChanged(std::function<void()> handler);
  void RemoveOnScaleChanged(engine::ListenerId id) { _onScaleChanged.RemoveListener(id); }

  /// Stretches to the edges the flags name, from the panel's anchors. The offsets are pixels
  /// turned into canvas units with the root canvas's scale (equal at scale 1).
  void Refresh(const engine::ui::RectNode& safeAreaPanel);

 private:
  engine::Ref<engine::ui::RectNode> _transform;
  engine::ListenerId _subscription = 0;
  engine::Event<> _onScaleChanged;
};

/// Keeps _target active exactly while the scene with build index _sceneIndex is loaded; brought
/// up to date when enabled and at every scene load and unload.
class ShowOnlyOnScene : public engine::ComponentBase<ShowOnlyOnScene> {
 public:
  struct Settings {
    engine::Ref<engine::SceneObject> _target;
    int _sceneIndex = 0;
  };
  ShowOnlyOnScene() = default;
  ShowOnlyOnScene(const ShowOnlyOnScene& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._target); }
  void OnEnable() override;
  void OnDisable() override;
  void Refresh();

 private:
  engine::ListenerId _loaded = 0, _unloaded = 0;
};

/// Keeps _target active exactly while that scene is not loaded; changes it only at scene loads
/// and unloads, not when enabled.
class HideOnScene : public engine::ComponentBase<HideOnScene> {
 public:
  struct Settings {
    engine::Ref<engine::SceneObject> _target;
    int _sceneIndex = 0;
  };
  HideOnScene() = default;
  HideOnScene(const HideOnScene& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._target); }
  void OnEnable() override;
  void OnDisable() override;
  void Refresh();

 private:
  engine::ListenerId _loaded = 0, _unloaded = 0;
};

/// The activation follower: _target is active while this component is enabled and active.
class MatchOnOff : public engine::ComponentBase<MatchOnOff> {
 public:
  struct Settings {
    engine::Ref<engine::SceneObject> _target;
  };
  MatchOnOff() = default;
  MatchOnOff(const MatchOnOff&) = default;
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._target); }
  void OnEnable() override;
  void OnDisable() override;
};

/// The position follower: after all per-frame updates its node takes _target's world position
/// (not its rotation).
class HardFollow : public engine::ComponentBase<HardFollow> {
 public:
  struct Settings {
    engine::Ref<engine::SceneObject> _target;
  };
  HardFollow() = default;
  HardFollow(const HardFollow&) = default;
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._target); }
  void OnAfterUpdate() override;
};

/// The frame-rate readout: a smoothed frame time and its rate in a label, coloured by the rate.
class FPSCounter : public engine::ComponentBase<FPSCounter> {
 public:
  struct Settings {
    engine::Ref<engine::ui::Text> _text;
  };
  FPSCounter() = default;
  FPSCounter(const FPSCounter& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._text); }
  void OnFrame() override;

  /// Seconds: the unscaled frame time smoothed by 0.1 per frame, from 0.
  float SmoothedFrameTime() const { return _time; }
  /// "16.7 ms (60 fps)" for a frame time in seconds.
  static std::string Format(float frameSeconds);
  /// Blue at 60 fps and above, green from 45, yellow above 30, red at 30 and below.
  static engine::Color RateColor(float framesPerSecond);

 private:
  float _time = 0.0f;
};

}  // namespace Tessarin::Mobile
