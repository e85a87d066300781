#pragma once
// What a tutorial step points at, and the dim with its cut-out.
//
// The things a player touches carry a TutorialAnchor with a name ("NextButton",
// "SculptHandle"): a UI control is highlighted by its rectangle, a world object by the screen
// rectangle of a box around it, projected through the runtime's ScreenProjection service
// (which the level content installs over its main camera). A step's highlight is a
// rectangle of the tutorial's canvas with a TutorialTarget naming an anchor; the target puts
// its rectangle over that anchor when asked (Follow), and the step's fade block opens the
// cut-out over it.
//
// An anchor name may be carried by many objects (every sculpt handle has the handle's): the
// target follows the one on screen nearest the screen's centre.
//
// A target's state drives the flow (TutorialFlow): Missing when nothing in the loaded scenes
// carries the name (the step is passed over: the thing is not in this game yet), Hidden when
// every carrier is inactive or off the screen (the step waits, unless a later step's target
// is on screen), Shown otherwise.

#include <optional>
#include <string>

#include "engine/core/runtime.h"
#include "engine/math/bounds.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_node.h"
#include "game/tutorial/action_sequence.h"

namespace Tutorials {

/// World points to screen pixels (origin bottom left) through the camera the player looks
/// through; a per-runtime service.
class ScreenProjection {
 public:
  virtual ~ScreenProjection() = default;
  /// The pixel of world point p; nullopt when there is no camera or p is behind it.
  virtual std::optional<engine::Vec2> WorldToScreen(const engine::Vec3& p) const = 0;
};

class TutorialAnchor : public engine::ComponentBase<TutorialAnchor> {
 public:
  struct Settings {
    /// The name steps point at.
    std::string _name;
    /// A box in this object's space for a world object, highlighted by its screen rectangle;
    /// unset: this object's UI rectangle.
    std::optional<engine::Bounds> _bounds;
  };
  Settings settings;

  TutorialAnchor() = default;
  TutorialAnchor(const TutorialAnchor& other) = default;

  /// The highlighted rectangle in screen pixels; nullopt while the object is inactive, has no
  /// rectangle to show, or lies wholly off the screen. A world box needs the ScreenProjection
  /// service (one error line when it is missing).
  std::optional<engine::Rect> ScreenRect() const;
};

class TutorialTarget : public engine::ComponentBase<TutorialTarget> {
 public:
  enum class State : std::uint8_t { Missing, Hidden, Shown };

  struct Settings {
    /// The name of the anchor to follow.
    std::string _anchor;
    /// Canvas units added around the anchor's rectangle on every side.
    engine::Vec2 _padding{24.0f, 24.0f};
    /// The smallest size of the highlight, canvas units (a far handle is a small target).
    engine::Vec2 _minSize{160.0f, 160.0f};
  };
  Settings settings;

  TutorialTarget() = default;
  TutorialTarget(const TutorialTarget& other) = default;

  /// Finds the anchor and, when one is on screen, puts this rectangle over it (centred, point
  /// anchors, the anchor's size plus padding and at least _minSize). Needs a RectNode on this
  /// object under a root canvas.
  State Follow();
  /// The anchor Follow last put this rectangle over (null when none).
  TutorialAnchor* Followed() const { return _followed.Get(); }

 private:
  engine::Ref<TutorialAnchor> _followed;
};

const char* StateName(TutorialTarget::State state);

/// The highlight of a step: the target of the first fade block on the sequence's object that
/// has a TutorialTarget; null when there is none.
TutorialTarget* HighlightOf(const Sequence& sequence);
/// The state of a step's highlight: Shown for a step whose highlight follows nothing (a fixed
/// rectangle, or no fade block), else its target's Follow.
TutorialTarget::State HighlightState(const Sequence& sequence);

/// A step of the game's tutorial: an ActionSequence that also ends when its highlight leaves
/// the screen (the player went on another way), so that no dim stays over a stage the player
/// has left.
class TutorialStep : public engine::ComponentBase<TutorialStep, ActionSequence> {
 public:
  TutorialStep() = default;
  TutorialStep(const TutorialStep& other) : ComponentBase(other) {}

  /// False until the blocks are shown; then true when its keys are reported or its highlight is
  /// no longer on screen.
  bool CheckStatus() override;
};

/// The dim: a plain colour over its rectangle except where the hole's rectangle lies (the
/// cut-out over what a step highlights). Without a hole, or while the hole's object is
/// inactive, the whole rectangle is dimmed. It takes no touches inside the hole.
class CutOutImage : public engine::ComponentBase<CutOutImage, engine::ui::Graphic> {
 public:
  struct Settings : engine::ui::Graphic::Settings {
    engine::Ref<engine::ui::RectNode> _hole;
  };
  Settings settings;

  CutOutImage() = default;
  CutOutImage(const CutOutImage& other) : ComponentBase(other), settings(other.settings) {}
  engine::ui::Graphic::Settings& GraphicSettings() override { return settings; }
  const engine::ui::Graphic::Settings& GraphicSettings() const override { return settings; }
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._hole); }

  void Populate(engine::ui::MeshBuilder& out) const override;
  bool HitTest(engine::Vec2 screenPixels) const override;
  /// The hole in screen pixels, clipped to this rectangle; nullopt when there is none.
  std::optional<engine::Rect> HoleScreenRect() const;
};

}  // namespace Tutorials
