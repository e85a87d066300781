/*
 * Plays one tutorial step from Init to completion. A plain sequence is done as soon as it is
 * asked, while a block sequence starts its object's action blocks side by side in one routine and
 * clears them in another. Both routines wait on a shared count of unfinished blocks. The owner
 * calls Init, polls CheckStatus until it is true, calls Complete once, then waits for the
 * completed flag, which a block sequence raises only after the last block has cleared.
 */
#include "game/tutorial/sequence.h"

#include <memory>

#include "game/tutorial/action_blocks.h"
#include "game/tutorial/tutorial_manager.h"

namespace Tutorials {

namespace {

// Runs one block's routine to its end and counts it off; the counter tells the sequence when
// every block it started has ended.
engine::Routine CountedOff(engine::Routine inner, std::shared_ptr<int> left) {
  co_await inner;
  --*left;
}

bool NoneLeft(const std::shared_ptr<int>& left) { return *left == 0; }

}  // namespace

// Sequence ----------------------------------------------------------------------------

void Sequence::Init(TutorialManager& tutorialManager) {
  _tutorialManager = tutorialManager.HandleAs<TutorialManager>();
  _isCompleted = false;
}

bool Sequence::CheckStatus() { return true; }

void Sequence::Complete() { _isCompleted = true; }

TutorialManager* Sequence::Manager() const { return _tutorialManager.Get(); }

// BlockSequence -----------------------------------------------------------------------

void BlockSequence::Init(TutorialManager& tutorialManager) {
  _tutorialManager = tutorialManager.HandleAs<TutorialManager>();
  _isCompleted = false;
  _isInited = false;
  _actionBlocks.clear();
  for (ActionBlock* block : Object().GetComponents<ActionBlock>()) _actionBlocks.push_back(block->HandleAs<ActionBlock>());
  StartRoutine("_Initialize", Initialize());
}

engine::Routine BlockSequence::Initialize() {
  auto left = std::make_shared<int>(0);
  // Every Init before any entry action: each DoAction waits its delay first, a frame at least.
  for (const engine::Ref<ActionBlock>& ref : _actionBlocks) {
    ActionBlock* block = ref.Get();
    TutorialManager* manager = Manager();
    if (block == nullptr || manager == nullptr) continue;
    block->Init(*manager);
    // Counted before the start, so a routine that ends at once cannot take the count below zero; a
    // start that returns 0 gives its count back.
    ++*left;
    if (StartRoutine(CountedOff(block->DoAction(), left)) == 0) --*left;
  }
  if (*left > 0) {
    engine::Until allEnded([left] { return NoneLeft(left); });
    co_await allEnded;
  }
  // Reached directly when no block was started, so an empty sequence does not hang.
  _isInited = true;
}

void BlockSequence::Complete() { StartRoutine("_Clear", Clear()); }

engine::Routine BlockSequence::Clear() {
  auto left = std::make_shared<int>(0);
  for (const engine::Ref<ActionBlock>& ref : _actionBlocks) {
    ActionBlock* block = ref.Get();
    if (block == nullptr) continue;
    ++*left;
    if (StartRoutine(CountedOff(block->Clear(), left)) == 0) --*left;
  }
  if (*left > 0) {
    engine::Until allEnded([left] { return NoneLeft(left); });
    co_await allEnded;
  }
  _isInited = false;
  Sequence::Complete();
}

// TimeSequence ------------------------------------------------------------------------

void TimeSequence::Init(TutorialManager& tutorialManager) {
  BlockSequence::Init(tutorialManager);
  _timer = 0.0f;
}

bool TimeSequence::CheckStatus() {
  // Time spent in the blocks' entry actions does not count. With _time 2 and frames of 0.5 s, the
  // fourth frame gives 2.0, which is not above 2, so the fifth completes it.
  if (!_isInited) return false;
  _timer += Time().DeltaTime();
  return _timer > settings._time;
}

}  // namespace Tutorials
