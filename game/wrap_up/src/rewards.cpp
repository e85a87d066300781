/*
 * Moves reward cards through a timed flight, deals catalogue items out to them and reveals a row
 * of objects by a clock. A card reads its path when created, then a coroutine started in its first
 * frame places the object once per frame; the flag set at the coroutine's end hands the object
 * over to OnFrame for the spin. The picker calls Setup on the cards in list order and draws from a
 * local list that shrinks with each draw. The manager's row stays hidden until StartAnimation arms
 * its clock.
 */
#include "game/wrap_up/rewards.h"

#include <memory>

#include "engine/core/transform.h"
#include "engine/platform/random.h"
#include "game/catalogue/game_item.h"
#include "game/catalogue/resources_handler.h"

namespace Tessarin::Miniva {

namespace {

// An empty reference is skipped, so callers need no check for absent effects. SetActive runs only
// when the flag differs, which lets the flight loop ask for the trails every frame.
void Show(const engine::Ref<engine::SceneObject>& object, bool on) {
  if (engine::SceneObject* o = object.Get(); o != nullptr && o->ActiveFlag() != on) o->SetActive(on);
}

engine::Vec3 WorldPosition(const engine::Ref<engine::SceneObject>& object) {
  const engine::SceneObject* o = object.Get();
  return o != nullptr ? o->Transform().Position() : engine::Vec3(0.0f);
}

}  // namespace

// RewardBehaviour --------------------------------------------------------------------------

void RewardBehaviour::OnCreate() {
  // Read once: moving the points after creation does not bend the path. A missing point counts as
  // the world origin.
  _startPos = WorldPosition(settings._startPoint);
  _midPos = WorldPosition(settings._middlePoint);
  _endPos = WorldPosition(settings._endPoint);
  Show(settings._fx, false);
  Show(settings._followTrail1, false);
  Show(settings._followTrail2, false);
}

void RewardBehaviour::OnFirstFrame() { StartRoutine("_RewardIntroEnumerator", RewardIntroEnumerator()); }

void RewardBehaviour::OnFrame() {
  if (!_rotate) return;
  if (engine::SceneObject* o = settings._rewardObject.Get())
    o->Transform().Rotate(engine::Vec3(0.0f, kSpinSpeed * Time().DeltaTime(), 0.0f));
}

GameItem& RewardBehaviour::Setup(const ItemDescription& itemDescription) {
  engine::SceneObject* parent = settings._rewardParent.Get();
  GameItem& item = itemDescription.Instantiate(parent != nullptr ? &parent->Transform() : nullptr);
  item.RemoveShadows();
  if (engine::ui::Text* label = settings._text.Get()) label->settings.text = itemDescription.Name;
  return item;
}

// At a = 0.5 the weights are 0.125 for the start, 0.75 for the middle and 0.125 for the end, so
// the path bends towards the middle point without passing through it.
engine::Vec3 RewardBehaviour::Bezier(const engine::Vec3& p0, const engine::Vec3& p1, const engine::Vec3& p3, float a) {
  const float b = 1.0f - a;
  return b * b * b * p0 + 3.0f * b * b * a * p1 + 3.0f * b * a * a * p1 + a * a * a * p3;
}

engine::Routine RewardBehaviour::RewardIntroEnumerator() {
  const float duration = settings._introTime;
  auto place = [this](float a) {
    if (engine::SceneObject* o = settings._rewardObject.Get()) {
      o->Transform().SetPosition(Bezier(_startPos, _midPos, _endPos, a));
      o->Transform().SetLocalScale(engine::Vec3(a + 0.1f));
    }
  };
  float t = 0.0f;
  while (t <= duration) {
    // A flight time of 0 still runs the loop once, at progress 1, so the burst shows and nothing
    // divides by zero.
    const float progress = duration > 0.0f ? t / duration : 1.0f;
    place(settings._animCurve.Evaluate(progress));
    Show(settings._followTrail1, true);
    Show(settings._followTrail2, true);
    // Compares elapsed time, not the curve's output: a 5 second flight bursts at 4 seconds.
    if (progress >= kBurstAt && !_fxTrigger) {
      _fxTrigger = true;
      Show(settings._fx, true);
    }
    co_await engine::NextFrame();
    t += Time().DeltaTime();
  }
  // The last frame of the flight fell short of its end by up to a frame: land exactly there.
  place(settings._animCurve.Evaluate(1.0f));
  _rotate = true;
}

// RewardPicker -----------------------------------------------------------------------------

void RewardPicker::OnFirstFrame() {
  ResourcesHandler::ItemList items = ResourcesHandler::Items();
  for (const engine::Ref<RewardBehaviour>& card : settings._rewards) {
    RewardBehaviour* reward = card.Get();
    if (reward == nullptr) continue;
    if (items.empty()) {
      GetRuntime().Destroy(reward->Object());
      continue;
    }
    const int index = engine::Random::Shared().Range(0, static_cast<int>(items.size()));
    reward->Setup(*items[static_cast<std::size_t>(index)]);
    // Removing the drawn entry keeps the items different: with three cards and two items, the
    // third card finds the list empty.
    items.erase(items.begin() + index);
  }
}

// RewardManager ----------------------------------------------------------------------------

void RewardManager::OnCreate() {
  for (const auto& r : settings._rewards) Show(r, false);
}

// A full delay on the clock makes the first object due at once. A later call resets the clock but
// not the index, so the row carries on.
void RewardManager::StartAnimation() { _t = settings._delayTime; }

void RewardManager::OnFrame() {
  const auto count = static_cast<std::int32_t>(settings._rewards.size());
  if (_t < 0.0f || _currentIndex >= count) return;
  _t += Time().DeltaTime();
  // A long frame shows every object it covers.
  while (_t >= settings._delayTime && _currentIndex < count) {
    // Subtracting keeps the remainder: a clock at 0.14 plus a 0.30 second frame makes 0.44, which
    // shows three objects and leaves 0.02.
    _t -= settings._delayTime;
    Show(settings._rewards[static_cast<std::size_t>(_currentIndex)], true);
    ++_currentIndex;
  }
}

}  // namespace Tessarin::Miniva
