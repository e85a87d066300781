#pragma once
// Action blocks: the visible pieces of a tutorial step. Blocks sit on the same scene object as
// their sequence (sequence.h), which initialises all of them, runs their entry actions
// together, waits for its condition, then runs their clear actions together.
//
// The shared UI pieces (fade panel, fade image, fade mask, dialog box and text, OK button)
// belong to the TutorialManager; a block borrows them in Init and moves, sizes, fades and
// shows them. Animation goes through the runtime's TweenManager; a block waits for a tween by
// asking once a frame whether it still runs. Where no easing curve is named, kDefaultEase is
// used.
//
// Rectangles handed to MoveAndExpandRectTween should lie under the same root canvas (the
// tutorial's), so that one canvas unit means the same on both.

#include <string>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/event.h"
#include "engine/core/runtime.h"
#include "engine/math/easing.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_node.h"

namespace Tutorials {

class TutorialManager;

/// The curve of block tweens that name none.
inline constexpr engine::Ease kDefaultEase = engine::Ease::OutQuad;

class ActionBlock : public engine::Component {
 public:
  /// What every block's settings start with; a block's own Settings extends it.
  struct Settings {
    /// Seconds before the entry action starts (it starts one frame later at the earliest).
    float _delay = 0.0f;
  };
  virtual Settings& BlockSettings() = 0;
  virtual const Settings& BlockSettings() const = 0;

  /// Called once per run of the owning sequence, before any block's entry action. The base
  /// stores the manager.
  virtual void Init(TutorialManager& tutorialManager);
  /// The entry routine the sequence runs for each block: waits the delay (at least one frame),
  /// then runs Action to its end.
  engine::Routine DoAction();
  /// The exit routine the sequence runs for each block.
  virtual engine::Routine Clear() = 0;

  /// Ends as soon as the tween no longer runs (at once when it already ended).
  engine::Routine WaitForTween(engine::TweenId tween);
  /// Makes origin a rectangle that grows out of target's pivot point into target's size at
  /// target's place over `seconds`: origin takes target's pivot and anchors, shrinks to
  /// nothing at target's pivot, and a size tween (returned, for a curve to be set) grows it.
  engine::Tween MoveAndExpandRectTween(engine::ui::RectNode& origin, const engine::ui::RectNode& target, float seconds);

  TutorialManager* Manager() const;

 protected:
  ActionBlock() = default;
  ActionBlock(const ActionBlock& other) : engine::Component(other) {}
  /// The block's own entry routine.
  virtual engine::Routine Action() = 0;
  engine::TweenManager& Tweens() const;

  engine::Ref<TutorialManager> _tutorialManager;
};

/// Grows the shared dialog box out of this block's rectangle, showing _text.
class DialogActionBlock : public engine::ComponentBase<DialogActionBlock, ActionBlock> {
 public:
  struct Settings : ActionBlock::Settings {
    std::string _text;
    float _time = 1.0f;
  };
  Settings settings;

  DialogActionBlock() = default;
  DialogActionBlock(const DialogActionBlock& other) : ComponentBase(other), settings(other.settings) {}
  ActionBlock::Settings& BlockSettings() override { return settings; }
  const ActionBlock::Settings& BlockSettings() const override { return settings; }

  /// Takes this object's rectangle and the manager's dialog box and text; the box shrinks to
  /// nothing at the centre and hides, and its label shows _text.
  void Init(TutorialManager& tutorialManager) override;
  engine::Routine Clear() override;

 protected:
  engine::Routine Action() override;

 private:
  engine::Ref<engine::ui::RectNode> _target;
  engine::Ref<engine::ui::RectNode> _dialogBox;
  engine::Ref<engine::ui::Text> _textContent;
};

/// Dims the screen with the shared fade image and opens the shared mask, the cut-out, over
/// _target: the highlight on what the player should touch.
class FadeActionBlock : public engine::ComponentBase<FadeActionBlock, ActionBlock> {
 public:
  struct Settings : ActionBlock::Settings {
    /// The highlighted rectangle (configuration; see TutorialTarget for one that follows a
    /// thing in the scene).
    engine::Ref<engine::ui::RectNode> _target;
    float _alphaTarget = 0.8f;
    float _time = 1.0f;
  };
  Settings settings;

  FadeActionBlock() = default;
  FadeActionBlock(const FadeActionBlock& other) : ComponentBase(other), settings(other.settings) {}
  ActionBlock::Settings& BlockSettings() override { return settings; }
  const ActionBlock::Settings& BlockSettings() const override { return settings; }
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._target); }

  /// Takes the manager's fade image, panel and mask; the mask takes the panel's layout, the
  /// image goes transparent, and both hide.
  void Init(TutorialManager& tutorialManager) override;
  /// The cut-out grows to the whole fade image while the dim fades out; then both hide.
  engine::Routine Clear() override;

 protected:
  /// Shows the image and the mask, opens the cut-out over _target and fades the dim in; until
  /// Clear the cut-out then stays on _target as it moves.
  engine::Routine Action() override;

 public:
  /// Keeps the cut-out on _target while the step shows.
  void OnAfterUpdate() override;

 private:
  engine::Routine AnimateBoth(engine::TweenId a, engine::TweenId b);
  engine::TweenId _opening = engine::kNoTween;
  bool _following = false;
  engine::Ref<engine::ui::Graphic> _background;
  engine::Ref<engine::ui::RectNode> _backgroundTransform;
  engine::Ref<engine::ui::RectNode> _mask;
};

/// Pops the shared OK button in beside this block's rectangle; a click shrinks it away, then
/// invokes _event. Only the button block initialised last reacts to clicks.
class ButtonActionBlock : public engine::ComponentBase<ButtonActionBlock, ActionBlock> {
 public:
  struct Settings : ActionBlock::Settings {
    float _time = 1.0f;
    /// Called after a click, once the button has gone (bound by the builder; may be empty).
    engine::Event<> _event;
  };
  Settings settings;

  ButtonActionBlock() = default;
  ButtonActionBlock(const ButtonActionBlock& other) : ComponentBase(other), settings(other.settings) {}
  ActionBlock::Settings& BlockSettings() override { return settings; }
  const ActionBlock::Settings& BlockSettings() const override { return settings; }
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._event); }

  /// Makes this block the OK button's only click listener and places the hidden button at
  /// this rectangle: its pivot moved back by (kx * width, ay * height), where (ax, ay) is the
  /// rectangle's minimum anchor and kx is ax, or -1 when ax is 0.
  void Init(TutorialManager& tutorialManager) override;
  /// Shrinks the button to nothing in a fifth of _time and hides it.
  engine::Routine Clear() override;
  /// The OK button's click listener: starts "_Click" (Clear, then _event).
  void OnClick();

 protected:
  /// Shows the button and scales it up over _time.
  engine::Routine Action() override;

 private:
  engine::Routine Click();
  engine::Ref<engine::ui::RectNode> _button;
  engine::Ref<engine::ui::RectNode> _target;
};

/// Pops objects in (scale 0 to 1, bouncing) at entry, or at clear with _onClear; without
/// _onClear they shrink away and hide at clear.
class TurnOnObjectsBlockTween : public engine::ComponentBase<TurnOnObjectsBlockTween, ActionBlock> {
 public:
  struct Settings : ActionBlock::Settings {
    bool _onClear = false;
    float _time = 1.0f;
    std::vector<engine::Ref<engine::SceneObject>> _objectsToTurnOn;
  };
  Settings settings;

  TurnOnObjectsBlockTween() = default;
  TurnOnObjectsBlockTween(const TurnOnObjectsBlockTween& other) : ComponentBase(other), settings(other.settings) {}
  ActionBlock::Settings& BlockSettings() override { return settings; }
  const ActionBlock::Settings& BlockSettings() const override { return settings; }
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._objectsToTurnOn); }

  /// Every object to scale 0, hidden.
  void Init(TutorialManager& tutorialManager) override;
  engine::Routine Clear() override;

 protected:
  engine::Routine Action() override;

 private:
  engine::Routine On();
  engine::Routine Off();
};

/// Places a copy of _template in the scene at entry (or at clear with _onClear); the copy
/// stays after the step.
class InstantiateTemplateBlock : public engine::ComponentBase<InstantiateTemplateBlock, ActionBlock> {
 public:
  struct Settings : ActionBlock::Settings {
    bool _onClear = false;
    engine::Ref<engine::SceneObject> _template;
    /// Parent of the copy, which then sits at its origin unturned; unset: a root of the
    /// active scene at _position turned by _rotation (Euler degrees).
    engine::Ref<engine::SceneObject> _target;
    engine::Vec3 _position{0.0f};
    engine::Vec3 _rotation{0.0f};
  };
  Settings settings;

  InstantiateTemplateBlock() = default;
  InstantiateTemplateBlock(const InstantiateTemplateBlock& other) : ComponentBase(other), settings(other.settings) {}
  ActionBlock::Settings& BlockSettings() override { return settings; }
  const ActionBlock::Settings& BlockSettings() const override { return settings; }
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._template, settings._target); }

  engine::Routine Clear() override;

 protected:
  engine::Routine Action() override;

 private:
  void Instantiate();
};

/// A named action a UI event reports: Complete() is bound to an event (a button block's
/// _event, say). The key is forgotten when the step starts and when it clears, so each run of
/// the step needs its own report.
class KeyActionBlock : public engine::ComponentBase<KeyActionBlock, ActionBlock> {
 public:
  struct Settings : ActionBlock::Settings {
    std::string _key;
  };
  Settings settings;

  KeyActionBlock() = default;
  KeyActionBlock(const KeyActionBlock& other) : ComponentBase(other), settings(other.settings) {}
  ActionBlock::Settings& BlockSettings() override { return settings; }
  const ActionBlock::Settings& BlockSettings() const override { return settings; }

  void Init(TutorialManager& tutorialManager) override;
  engine::Routine Clear() override;
  /// Reports _key (ActionSequence::CompleteAction).
  void Complete();

 protected:
  engine::Routine Action() override;
};

/// Marks a rectangle while the tutorial is laid out: the image on its object is switched off
/// at creation, so it never shows in play.
class ClearImageActionBlock : public engine::ComponentBase<ClearImageActionBlock, ActionBlock> {
 public:
  ActionBlock::Settings settings;

  ClearImageActionBlock() = default;
  ClearImageActionBlock(const ClearImageActionBlock& other) : ComponentBase(other), settings(other.settings) {}
  ActionBlock::Settings& BlockSettings() override { return settings; }
  const ActionBlock::Settings& BlockSettings() const override { return settings; }

  void OnCreate() override;
  engine::Routine Clear() override;

 protected:
  engine::Routine Action() override;
};

}  // namespace Tutorials
