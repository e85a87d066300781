#pragma once
// Anchored rectangles: the layout of a UI element relative to its parent's rectangle.
//
// Units are canvas units (reference pixels; the root canvas scales them to screen pixels).
// A rectangle's corners in its parent's rectangle are
//   min = parent.min + parent.size * anchorMin + offsetMin
//   max = parent.min + parent.size * anchorMax + offsetMax
// and its pivot (a fraction of its own size) sits at
//   parent.min + parent.size * lerp(anchorMin, anchorMax, pivot) + anchoredPosition,
// with sizeOffset = offsetMax - offsetMin. The node transform's local position is that
// pivot point relative to the parent's pivot, so world positions, scales and rotations of
// the node transform apply to the rectangle as they do to any object. Setters update the
// node transform at once (and the children when size or pivot changed); a local position
// set directly on the node transform is read back as the new anchored position.

#include <array>

#include "engine/core/runtime.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"

namespace engine::ui {

class Canvas;

enum class Axis : std::uint8_t { Horizontal = 0, Vertical = 1 };
enum class Edge : std::uint8_t { Left, Right, Top, Bottom };

class RectNode : public ComponentBase<RectNode> {
 public:
  /// The rectangle as authored. Builders may set these before the node is created; on a live
  /// node use the setters, which move the node transform and the children at once.
  struct Settings {
    Vec2 anchorMin{0.5f};
    Vec2 anchorMax{0.5f};
    Vec2 pivot{0.5f};
    // Read back from the node transform when someone moved it directly (see the top).
    mutable Vec2 anchoredPosition{0.0f};
    Vec2 sizeOffset{100.0f};
  };
  Settings settings;

  RectNode() = default;
  /// The caches of the last placement are runtime state; the copy takes the source's
  /// rectangle with any direct move of its transform read back.
  RectNode(const RectNode& other) : ComponentBase(other), settings(other.SyncedSettings()) {}

  void OnCreate() override { Refresh(); }

  Vec2 AnchorMin() const { return settings.anchorMin; }
  Vec2 AnchorMax() const { return settings.anchorMax; }
  void SetAnchorMin(Vec2 v);
  void SetAnchorMax(Vec2 v);
  void SetAnchors(Vec2 min, Vec2 max);
  /// The pivot as a fraction of the rectangle's size; (0.5, 0.5) is the centre.
  Vec2 Pivot() const { return settings.pivot; }
  void SetPivot(Vec2 v);
  Vec2 AnchoredPosition() const;
  void SetAnchoredPosition(Vec2 v);
  Vec2 SizeOffset() const { return settings.sizeOffset; }
  void SetSizeOffset(Vec2 v);
  /// Lower-left corner relative to the lower-left anchor.
  Vec2 OffsetMin() const;
  /// Upper-right corner relative to the upper-right anchor.
  Vec2 OffsetMax() const;
  void SetOffsetMin(Vec2 v);
  void SetOffsetMax(Vec2 v);
  /// Sets the size along one axis, keeping anchors and pivot position.
  void SetSizeKeepingAnchors(Axis axis, float size);
  /// Width and height with the current anchors (sizeOffset adjusted).
  void SetSize(Vec2 size);
  /// Anchors this rectangle to one parent edge at `inset` from it, `size` long on that axis.
  void PlaceFromParentEdge(Edge edge, float inset, float size);

  /// Size in canvas units.
  Vec2 Size() const;
  /// The rectangle in its own space: the pivot is at (0, 0).
  Rect LocalRect() const;
  /// The rectangle in the root canvas's space (canvas units, origin at the canvas's lower
  /// left): the box around the four corners when rotated.
  Rect CanvasRect() const;
  /// Corners in world space (screen pixels under a screen-space canvas): lower left, upper
  /// left, upper right, lower right.
  std::array<Vec3, 4> WorldCorners() const;
  /// The box around the corners in screen pixels.
  Rect ScreenRect() const;
  /// The screen point in this rectangle's space (pivot at (0, 0)); false when the node's
  /// transform cannot be inverted in the screen plane (zero scale).
  bool ScreenPointToLocal(Vec2 screenPixels, Vec2& outLocal) const;
  /// Whether the screen point falls inside the rectangle (min inclusive, max exclusive).
  bool ContainsScreenPoint(Vec2 screenPixels) const;

  /// Recomputes the local position from the anchors and the parent's rectangle and, when
  /// the size or the pivot changed, the children's.
  void Refresh();
  /// The parent's RectNode, or nullptr.
  RectNode* ParentRect() const;
  /// Set by a root canvas, whose node is placed by the screen, not by a parent.
  void SetDrivenByCanvas(bool driven) { drivenByCanvas_ = driven; }
  bool DrivenByCanvas() const { return drivenByCanvas_; }

 private:
  Rect ParentLocalRect() const;
  Vec2 AnchorReference(const Rect& parent) const;
  // Reads back a local position someone set directly on the node transform.
  void SyncFromTransform() const;
  const Settings& SyncedSettings() const {
    SyncFromTransform();
    return settings;
  }
  void RefreshChildren();

  mutable Vec2 lastLocal_{0.0f};
  mutable bool hasLast_ = false;
  Rect lastParentRect_{};
  // The parent's RectNode, looked up again only when the parent node changes.
  mutable const NodeTransform* parentNode_ = nullptr;
  mutable Ref<RectNode> parentRect_;
  mutable bool parentKnown_ = false;
  Vec2 lastSize_{-1.0f};
  Vec2 lastPivot_{-1.0f};
  bool drivenByCanvas_ = false;
};

}  // namespace engine::ui
