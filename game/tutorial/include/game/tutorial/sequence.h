#pragma once
// Tutorial steps. A sequence is one step of the tutorial: a component on a scene object of the
// tutorial's UI, started by the TutorialManager (tutorial_manager.h), which polls CheckStatus
// once a frame until it holds, then calls Complete and waits for IsCompleted.
//
// A BlockSequence shows the action blocks on its own object (action_blocks.h): Init starts
// every block's entry action at once (each after its own delay, at least one frame), and the
// sequence is "inited" when all of them have ended; Complete runs every block's Clear at once
// and the sequence is completed when all of them have ended. Its routines run on its own
// component, so deactivating or destroying its object stops them.
//
// Only the manager calls Init, CheckStatus and Complete. A sequence may be started again after
// it completed: Init resets it and reads its blocks again.

#include <vector>

#include "engine/core/runtime.h"

namespace Tutorials {

class ActionBlock;
class TutorialManager;

class Sequence : public engine::Component {
 public:
  /// Stores the manager and clears the completed flag.
  virtual void Init(TutorialManager& tutorialManager);
  /// Whether the step's condition holds now; called once per frame while it runs.
  virtual bool CheckStatus();
  /// The condition held: ends the step (at once here; block sequences clear their blocks first).
  virtual void Complete();
  bool IsCompleted() const { return _isCompleted; }
  /// The manager that started it (null before its first Init or once that manager is gone).
  TutorialManager* Manager() const;

 protected:
  Sequence() = default;
  // The manager and the flags are runtime state: a copy starts as a step never run.
  Sequence(const Sequence& other) : engine::Component(other) {}

  engine::Ref<TutorialManager> _tutorialManager;
  bool _isCompleted = false;
};

class BlockSequence : public Sequence {
 public:
  /// Stores the manager, reads the ActionBlocks on this object (component order) and starts
  /// the routine "_Initialize": each block's Init, then each block's entry action.
  void Init(TutorialManager& tutorialManager) override;
  /// True once every block finished its entry action.
  bool CheckStatus() override { return _isInited; }
  /// Starts the routine "_Clear": every block's Clear; completed when all have ended.
  void Complete() override;
  bool IsInited() const { return _isInited; }
  const std::vector<engine::Ref<ActionBlock>>& ActionBlocks() const { return _actionBlocks; }

 protected:
  BlockSequence() = default;
  BlockSequence(const BlockSequence& other) : Sequence(other) {}

  std::vector<engine::Ref<ActionBlock>> _actionBlocks;
  bool _isInited = false;

 private:
  engine::Routine Initialize();
  engine::Routine Clear();
};

/// A step that ends a span of time after its blocks are shown.
class TimeSequence : public engine::ComponentBase<TimeSequence, BlockSequence> {
 public:
  struct Settings {
    /// Seconds the step stays once shown; it ends in the first frame the time shown exceeds it.
    float _time = 1.0f;
  };
  Settings settings;

  TimeSequence() = default;
  TimeSequence(const TimeSequence& other) : ComponentBase(other), settings(other.settings) {}

  /// The block sequence's Init, and the timer back to 0.
  void Init(TutorialManager& tutorialManager) override;
  /// False until the blocks are shown (the timer waits too); then adds the frame's time and
  /// holds once the timer is strictly greater than settings._time.
  bool CheckStatus() override;
  float Timer() const { return _timer; }

 private:
  float _timer = 0.0f;
};

}  // namespace Tutorials
