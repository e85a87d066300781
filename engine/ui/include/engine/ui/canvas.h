#pragma once
// Screen-space canvases: the root of a UI tree, laid over the screen.
//
// A root canvas (a Canvas with no Canvas above it) places its node at the centre of the
// screen and scales it by its scale factor, so that its rectangle covers the screen in
// canvas units and world positions below it are screen pixels (origin lower left, y up).
// A Canvas under another canvas is a sub-canvas: it lays out like any rectangle and only
// groups ray casting (CanvasRayCaster) and draw order.

#include "engine/core/runtime.h"
#include "engine/math/types.h"

namespace engine::ui {

class RectNode;

enum class ScaleMode : std::uint8_t {
  /// scaleFactor as set.
  ConstantPixelSize,
  /// Scaled from referenceResolution, blending width and height by matchWidthOrHeight.
  ScaleWithScreenSize,
  /// The whole referenceResolution fits on the screen: the smaller of the width and height
  /// ratios. A portrait phone follows its width, a tablet or a landscape window its height,
  /// so a layout made for the reference never runs off the screen or over the scene.
  FitInside,
};

class Canvas : public ComponentBase<Canvas> {
 public:
  struct Settings {
    ScaleMode scaleMode = ScaleMode::FitInside;
    /// The design resolution in canvas units (portrait phone).
    Vec2 referenceResolution{1080.0f, 1920.0f};
    /// 0 follows the width, 1 the height, between blends them logarithmically.
    float matchWidthOrHeight = 0.0f;
    /// Screen pixels per canvas unit in ConstantPixelSize mode.
    float scaleFactor = 1.0f;
    /// Root canvases draw in increasing order (later on top) and are hit in decreasing order.
    int sortingOrder = 0;
    /// The camera of the scene this canvas belongs to (a gfx::Camera, set by content). The
    /// engine does not read it: every canvas is laid over the screen and draws and takes hits
    /// without a camera.
    Ref<Component> worldCamera;
  };
  Settings settings;
  void VisitReferences(ReferenceVisitor& v) override { v(settings.worldCamera); }

  Canvas() = default;
  /// The applied scale and screen size are runtime state: a copy fits itself again.
  Canvas(const Canvas& other) : ComponentBase(other), settings(other.settings) {}

  void OnCreate() override;

  /// Screen pixels per canvas unit for this screen size.
  float ComputeScaleFactor(Vec2 screenPixels) const;
  /// The factor applied at the last Refresh.
  float ScaleFactor() const { return appliedScale_; }
  Vec2 ScreenSize() const { return screen_; }
  bool IsRoot() const;
  /// The top-most canvas above (or at) this one.
  Canvas& RootCanvas();
  RectNode& Rect();

  /// Fits a root canvas to the runtime's screen size (no-op for sub-canvases).
  void Refresh();
  /// Refresh, then the layout groups and scroll lists below, then every rectangle.
  void UpdateLayout();

 private:
  float appliedScale_ = 1.0f;
  Vec2 screen_{0.0f};
};

/// Lets the pointer hit the graphics below its canvas. A canvas without an enabled one is
/// invisible to UI ray casts (its graphics still draw).
class CanvasRayCaster : public ComponentBase<CanvasRayCaster> {
 public:
  CanvasRayCaster() = default;
};

/// The active root canvases of the loaded scenes in draw order (sorting order, then scene
/// order).
std::vector<Canvas*> RootCanvases(const Runtime& runtime);
/// UpdateLayout on every active root canvas.
void UpdateAllLayouts(Runtime& runtime);

}  // namespace engine::ui
