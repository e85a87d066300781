#pragma once
// Builders of UI trees: a canvas and its elements with their usual components, and the UI
// sandbox screen. Each returns the component it made; the object is its Object().

#include <functional>
#include <string>

#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_node.h"
#include "engine/ui/scroll_list.h"

namespace engine::ui {

struct CanvasDesc {
  Vec2 referenceResolution{1080.0f, 1920.0f};
  float matchWidthOrHeight = 0.0f;
  int sortingOrder = 0;
  /// Adds a CanvasRayCaster, so the pointer hits its graphics.
  bool rayCaster = true;
};

/// Placement of a new element in its parent's rectangle (canvas units).
struct RectDesc {
  Vec2 anchorMin{0.5f};
  Vec2 anchorMax{0.5f};
  Vec2 pivot{0.5f};
  Vec2 position{0.0f};
  Vec2 size{100.0f};
  /// Convenience: anchors and pivot at one point (e.g. (0.5, 1) for top centre).
  static RectDesc At(Vec2 anchor, Vec2 position, Vec2 size) { return {anchor, anchor, anchor, position, size}; }
  /// Fills the parent, inset by `inset` on every side.
  static RectDesc Stretch(float inset = 0.0f) { return {Vec2(0.0f), Vec2(1.0f), Vec2(0.5f), Vec2(0.0f), Vec2(-2.0f * inset)}; }
};

/// A root canvas (with RectNode and, by default, CanvasRayCaster) in the active scene.
Canvas& CreateCanvas(Runtime& runtime, std::string name, const CanvasDesc& desc = {});
/// An object with a RectNode under parent (which should have one too).
RectNode& CreateRect(SceneObject& parent, std::string name, const RectDesc& desc);
Image& CreateImage(SceneObject& parent, std::string name, const RectDesc& desc, const Color& color = Color::White());
Text& CreateText(SceneObject& parent, std::string name, const RectDesc& desc, std::string text, float fontSize = 36.0f,
                 const Color& color = Color::Black());
/// A coloured button with a centred label child ("Label"); onClick is bound when given.
Button& CreateButton(SceneObject& parent, std::string name, const RectDesc& desc, std::string label,
                     const Color& color, std::function<void()> onClick = {});
/// A box with a check mark child ("Check") that shows while on, and a label to its right.
Toggle& CreateToggle(SceneObject& parent, std::string name, const RectDesc& desc, std::string label, bool isOn);
/// A clipped viewport with a content child ("Content") stacked by a VerticalLayout (or a
/// HorizontalLayout for Axis::Horizontal) that fits its content.
ScrollList& CreateScrollList(SceneObject& parent, std::string name, const RectDesc& desc, Axis axis = Axis::Vertical,
                             float spacing = 12.0f);

/// The UI sandbox: a panel with a title label, a fill bar with a radial twin, buttons that
/// step the fill down and up, a toggle that switches the bar's colour, and a scroll list of
/// entries. The handles let a caller (the app, a test) drive and read it.
struct UiSandbox {
  Ref<Canvas> canvas;
  Ref<Text> title;
  Ref<Image> fillBar;
  Ref<Image> radial;
  Ref<Button> less;
  Ref<Button> more;
  Ref<Toggle> toggle;
  Ref<ScrollList> list;
  Ref<Text> status;
};
/// Builds the sandbox in the runtime's active scene and installs the UI event system.
UiSandbox BuildUiSandbox(Runtime& runtime);

}  // namespace engine::ui
