/*
 * Plays a list of tutorial steps one at a time. The manager owns the running step and takes it
 * through two phases, polling its status and then waiting for it to clear, before letting go of
 * it. The flow checks the whole setup at creation, then, whenever the manager is idle, picks the
 * next step by whether its highlight is shown, hidden or missing and hands it over. The flow's
 * index is the next step to consider, so it is already past the one being played.
 */
#include "game/tutorial/tutorial_manager.h"

#include <set>
#include <string>

#include "engine/core/log.h"
#include "game/tutorial/action_blocks.h"
#include "game/tutorial/action_keys.h"
#include "game/tutorial/action_sequence.h"
#include "game/tutorial/highlight.h"

namespace Tutorials {

using engine::Log;
using engine::Str;

namespace {

template <class T>
void Hide(const engine::Ref<T>& ref) {
  // Null is tolerated because OnCreate hides the pieces without checking them; Validate is what
  // reports an unset one.
  if (T* t = ref.Get(); t != nullptr && t->Object().ActiveFlag()) t->Object().SetActive(false);
}

std::string StepName(const engine::Ref<Sequence>& step, std::size_t index) {
  const Sequence* s = step.Get();
  // The index counts from 0 and the message from 1: index 0 reads "step 1", followed by the
  // object's name in quotes if the step exists.
  return s != nullptr ? Str("step ", index + 1, " '", s->Object().Name(), "'") : Str("step ", index + 1);
}

}  // namespace

// TutorialManager ---------------------------------------------------------------------

void TutorialManager::OnCreate() {
  Hide(settings._fadePanel);
  Hide(settings._fadeMask);
  Hide(settings._dialogBox);
  Hide(settings._okButtonTransform);
}

void TutorialManager::OnFrame() {
  Sequence* sequence = _currentSequence.Get();
  if (sequence == nullptr) return;
  // While clearing, CheckStatus is not asked again; a second true would call Complete twice and
  // start a second clearing routine. Completion is therefore noticed a frame after Complete at the
  // earliest, even for a sequence that completes at once.
  if (_waitForClear) {
    if (sequence->IsCompleted()) {
      _currentSequence = {};
      _waitForClear = false;
    }
    return;
  }
  if (sequence->CheckStatus()) {
    sequence->Complete();
    _waitForClear = true;
  }
}

void TutorialManager::StartSequence(Sequence& sequence) {
  if (IsRunning()) {
    Log::Error("TutorialManager: Cannot start a new TutorialSequence while another one is running");
    return;
  }
  // Set before Init, so the sequence is already the current one while its blocks are being
  // started.
  _currentSequence = sequence.HandleAs<Sequence>();
  // A sequence destroyed while it cleared leaves the flag set; the new one starts Running, so
  // that it is checked and cleared in its own time, not taken for one already clearing.
  _waitForClear = false;
  sequence.Init(*this);
}

engine::Status TutorialManager::Validate() const {
  const std::pair<bool, const char*> pieces[] = {
      {settings._fadePanel.Get() != nullptr, "_fadePanel"},   {settings._fadeImage.Get() != nullptr, "_fadeImage"},
      {settings._fadeMask.Get() != nullptr, "_fadeMask"},     {settings._dialogBox.Get() != nullptr, "_dialogBox"},
      {settings._dialogText.Get() != nullptr, "_dialogText"}, {settings._okButton.Get() != nullptr, "_okButton"},
      {settings._okButtonTransform.Get() != nullptr, "_okButtonTransform"}};
  // Stops at the first unset piece in table order, so one failure is reported at a time.
  for (const auto& [set, name] : pieces)
    if (!set) return engine::Status::Failure(Str("TutorialManager '", Object().Name(), "': ", name, " is not set"));
  return engine::Status();
}

// TutorialFlow ------------------------------------------------------------------------

void TutorialFlow::OnCreate() {
  if (engine::Status ok = Validate(); !ok) {
    Log::Error(ok.Error());
    // A flow with a bad setup is switched off as a whole, rather than played up to the step that
    // cannot work.
    SetEnabled(false);
  }
}

engine::Status TutorialFlow::Validate() const {
  const std::string flow = Str("TutorialFlow '", Object().Name(), "': ");
  const TutorialManager* manager = settings._tutorialManager.Get();
  if (manager == nullptr) return engine::Status::Failure(flow + "_tutorialManager is not set");
  if (engine::Status pieces = manager->Validate(); !pieces) return engine::Status::Failure(flow + pieces.Error());

  // The tutorial's own keys: those its key blocks report.
  std::set<std::string> ownKeys;
  // Gathered over all steps before any is checked, since a step may wait for a key reported by a
  // block of a later one. Null steps are skipped here and reported by the next loop.
  for (const engine::Ref<Sequence>& ref : settings._tutorialSequences)
    if (const Sequence* step = ref.Get())
      for (const KeyActionBlock* block : step->Object().GetComponents<KeyActionBlock>()) ownKeys.insert(block->settings._key);

  for (std::size_t i = 0; i < settings._tutorialSequences.size(); ++i) {
    const engine::Ref<Sequence>& ref = settings._tutorialSequences[i];
    const std::string step = flow + StepName(ref, i);
    const Sequence* s = ref.Get();
    if (s == nullptr) return engine::Status::Failure(step + " is not set");
    for (const KeyActionBlock* block : s->Object().GetComponents<KeyActionBlock>())
      if (block->settings._key.empty()) return engine::Status::Failure(step + ": a key block has no key");

    const engine::ui::RectNode* highlight = nullptr;
    // The first fade block with a target decides the step's highlight; fade blocks without one are
    // passed over.
    for (const FadeActionBlock* fade : s->Object().GetComponents<FadeActionBlock>())
      if (highlight == nullptr) highlight = fade->settings._target.Get();
    if (highlight == nullptr) return engine::Status::Failure(step + " has no target (no fade block with a _target)");
    // A target without a TutorialTarget component is accepted; only one that has the component
    // needs an anchor name.
    if (const auto* target = highlight->GetComponent<TutorialTarget>(); target != nullptr && target->settings._anchor.empty())
      return engine::Status::Failure(step + ": its target follows no anchor name");

    if (const auto* action = dynamic_cast<const ActionSequence*>(s)) {
      // Waiting for one key out of an empty list can never succeed, while an empty list without
      // that flag passes this check.
      if (action->settings._waitOnlyForOne && action->settings._actionKeys.empty())
        return engine::Status::Failure(step + " waits for one of no keys, so it could never complete");
      for (const std::string& key : action->settings._actionKeys)
        if (!ActionKeys::IsGameKey(key) && !ownKeys.contains(key))
          return engine::Status::Failure(step + ": unknown action key \"" + key + "\"");
    }
  }
  return engine::Status();
}

void TutorialFlow::OnFrame() {
  const auto count = static_cast<int>(settings._tutorialSequences.size());
  TutorialManager* manager = settings._tutorialManager.Get();
  // One step at a time: nothing is chosen until the manager has let go of the last one.
  if (_tutorialIndex >= count || manager == nullptr || manager->IsRunning()) return;

  // Pass over steps that point at nothing in the scene and find the next one to show.
  while (_tutorialIndex < count) {
    // Each turn breaks, returns or moves the index forward, so the loop ends. With step 1 missing,
    // step 2 hidden and step 3 shown, the index goes 0, 1, then jumps to 2, where the next turn
    // finds the step shown and stops.
    Sequence* step = settings._tutorialSequences[static_cast<std::size_t>(_tutorialIndex)].Get();
    const TutorialTarget::State state = step != nullptr ? HighlightState(*step) : TutorialTarget::State::Missing;
    if (state == TutorialTarget::State::Shown) break;
    if (state == TutorialTarget::State::Missing) {
      Log::Info(Str("TutorialFlow '", Object().Name(), "': ",
                    StepName(settings._tutorialSequences[static_cast<std::size_t>(_tutorialIndex)],
                             static_cast<std::size_t>(_tutorialIndex)),
                    " passed over: the scene has nothing it points at"));
      ++_tutorialIndex;
      continue;
    }
    // Hidden: wait for it, unless a later step's highlight is on screen already.
    int later = _tutorialIndex + 1;
    for (; later < count; ++later) {
      const Sequence* next = settings._tutorialSequences[static_cast<std::size_t>(later)].Get();
      if (next != nullptr && HighlightState(*next) == TutorialTarget::State::Shown) break;
    }
    // Nothing later is shown either, so the index stays on the hidden step and the search repeats
    // next frame.
    if (later >= count) return;
    Log::Info(Str("TutorialFlow '", Object().Name(), "': on to ",
                  StepName(settings._tutorialSequences[static_cast<std::size_t>(later)], static_cast<std::size_t>(later)),
                  ", which is on screen; steps before it passed over"));
    _tutorialIndex = later;
  }
  if (_tutorialIndex >= count) return;
  // Not null here: a null step counts as missing, and the loop breaks only on a shown one.
  Sequence* step = settings._tutorialSequences[static_cast<std::size_t>(_tutorialIndex)].Get();
  // Advanced before the start, so the same step is not picked again once the manager is idle.
  ++_tutorialIndex;
  manager->StartSequence(*step);
}

bool TutorialFlow::IsOver() const {
  const TutorialManager* manager = settings._tutorialManager.Get();
  // The index reaches the end when the last step starts, not when it finishes: with three steps it
  // is 3 while the third still plays, hence the question to the manager. An empty list is over as
  // soon as nothing runs.
  return _tutorialIndex >= static_cast<int>(settings._tutorialSequences.size()) &&
         (manager == nullptr || !manager->IsRunning());
}

}  // namespace Tutorials
