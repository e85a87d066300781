#pragma once
// The tutorial's runner and its list of steps.
//
// TutorialManager runs at most one sequence (sequence.h) at a time: Idle → Running (started;
// CheckStatus polled once a frame) → Clearing (the condition held, Complete called) → Idle
// (the sequence reports IsCompleted). It owns the seven UI pieces the blocks share and hides
// them at creation.
//
// TutorialFlow feeds it its steps in order, one per frame at most, each only once the
// previous one was released. Before starting a step it looks at the step's highlight
// (highlight.h): a step whose highlight names nothing in the scene is passed over; one whose
// highlight is not on screen waits, unless a later step's highlight is on screen, which is
// then the next step (so a piece continued in a later stage picks the tutorial up there).
//
// The flow checks its configuration when it is created (the level scene loading): every step
// set, a highlight on each, every action key known (action_keys.h, or reported by a key block
// of the flow). A bad step is one error line naming the flow and the step, and the flow then
// does not run.

#include <vector>

#include "engine/core/result.h"
#include "engine/core/runtime.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_node.h"
#include "game/tutorial/sequence.h"

namespace Tutorials {

class TutorialManager : public engine::ComponentBase<TutorialManager> {
 public:
  struct Settings {
    /// The full-screen dim panel fade blocks share.
    engine::Ref<engine::ui::RectNode> _fadePanel;
    /// The dim itself, on the fade panel (a CutOutImage in the game).
    engine::Ref<engine::ui::Graphic> _fadeImage;
    /// The cut-out rectangle a fade block moves onto its highlight.
    engine::Ref<engine::ui::RectNode> _fadeMask;
    engine::Ref<engine::ui::RectNode> _dialogBox;
    engine::Ref<engine::ui::Text> _dialogText;
    engine::Ref<engine::ui::Button> _okButton;
    engine::Ref<engine::ui::RectNode> _okButtonTransform;
  };
  Settings settings;

  TutorialManager() = default;
  /// The running sequence is runtime state: a copy starts idle.
  TutorialManager(const TutorialManager& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override {
    v(settings._fadePanel, settings._fadeImage, settings._fadeMask, settings._dialogBox, settings._dialogText,
      settings._okButton, settings._okButtonTransform);
  }

  /// Hides the fade panel, the mask, the dialog box and the OK button.
  void OnCreate() override;
  void OnFrame() override;

  /// A sequence is set (a destroyed one counts as none).
  bool IsRunning() const { return _currentSequence.Get() != nullptr; }
  /// Starts sequence in the Running state. Refused with one error line while another runs.
  void StartSequence(Sequence& sequence);
  Sequence* CurrentSequence() const { return _currentSequence.Get(); }
  /// The running sequence met its condition and is clearing.
  bool WaitingForClear() const { return _waitForClear; }

  engine::ui::RectNode* GetFadePanel() const { return settings._fadePanel.Get(); }
  engine::ui::Graphic* GetFadeImage() const { return settings._fadeImage.Get(); }
  engine::ui::RectNode* GetFadeMask() const { return settings._fadeMask.Get(); }
  engine::ui::RectNode* GetDialogBox() const { return settings._dialogBox.Get(); }
  engine::ui::Text* GetDialogText() const { return settings._dialogText.Get(); }
  engine::ui::Button* GetOKButton() const { return settings._okButton.Get(); }
  engine::ui::RectNode* GetOKButtonTransform() const { return settings._okButtonTransform.Get(); }

  /// Every UI piece set; the failure names the first one missing.
  engine::Status Validate() const;

 private:
  engine::Ref<Sequence> _currentSequence;
  bool _waitForClear = false;
};

class TutorialFlow : public engine::ComponentBase<TutorialFlow> {
 public:
  struct Settings {
    engine::Ref<TutorialManager> _tutorialManager;
    /// The steps, in the order they run.
    std::vector<engine::Ref<Sequence>> _tutorialSequences;
  };
  Settings settings;

  TutorialFlow() = default;
  /// The position in the list is runtime state: a copy starts at the first step.
  TutorialFlow(const TutorialFlow& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._tutorialManager, settings._tutorialSequences); }

  /// Validate(); on a failure, one error line and the flow disables itself.
  void OnCreate() override;
  /// Starts the next step when the manager is idle (see the top of this file).
  void OnFrame() override;

  /// Index of the next step to start.
  int TutorialIndex() const { return _tutorialIndex; }
  /// Every step was started or passed over and the manager released the last one.
  bool IsOver() const;
  /// The configuration check described at the top; the failure names the step.
  engine::Status Validate() const;

 private:
  int _tutorialIndex = 0;
};

}  // namespace Tutorials
