/*
 * Each block drives a piece of tutorial UI, and the animated ones share a path: Init puts the
 * piece in its starting pose and hides it, Action brings it in, Clear takes it out. The dialog,
 * fade and OK-button pieces belong to the TutorialManager and are shared between steps, so a
 * step's Init must come after the previous step's Clear has ended, or it would reset a piece still
 * on show. The routines start tweens on the runtime's TweenManager and wait for them by id.
 * Objects are held through handles and looked up again after a wait, as they may be destroyed
 * while a routine is suspended.
 */
#include "game/tutorial/action_blocks.h"

#include "engine/math/euler.h"
#include "engine/ui/tweens.h"
#include "game/tutorial/action_sequence.h"
#include "game/tutorial/tutorial_manager.h"

namespace Tutorials {

using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;

namespace {

// Compares the object's own flag, not whether it is active in the tree, so an object under an
// inactive parent still gets its flag changed.
void SetActive(engine::SceneObject& object, bool active) {
  if (object.ActiveFlag() != active) object.SetActive(active);
}

/// target's size as it shows, in origin's units (the same when both hang under one canvas).
Vec2 SizeAs(const ui::RectNode& origin, const ui::RectNode& target) {
  const Vec3 targetScale = target.Transform().WorldScale();
  const Vec3 originScale = origin.Transform().WorldScale();
  Vec2 size = target.Size() * Vec2(targetScale.x, targetScale.y);
  // A target of 100 x 40 at world scale 2 shows as 200 x 80, and for an origin at world scale 0.5
  // that is 400 x 160. An origin scaled to zero on either axis skips the division, which would
  // give an infinite size.
  if (originScale.x != 0.0f && originScale.y != 0.0f) size /= Vec2(originScale.x, originScale.y);
  return size;
}

}  // namespace

// ActionBlock -------------------------------------------------------------------------

void ActionBlock::Init(TutorialManager& tutorialManager) {
  _tutorialManager = tutorialManager.HandleAs<TutorialManager>();
}

TutorialManager* ActionBlock::Manager() const { return _tutorialManager.Get(); }

engine::TweenManager& ActionBlock::Tweens() const { return engine::TweenManager::Of(GetRuntime()); }

engine::Routine ActionBlock::DoAction() {
  // Seconds resumes in a later frame even for 0: the entry action never starts inside Init.
  co_await engine::Seconds(BlockSettings()._delay);
  // Awaited rather than started on its own, so this routine ends only when the entry action has.
  co_await Action();
}

// Returns without losing a frame when the tween is no longer running. It asks only whether the
// tween runs, so a caller can't tell a finished tween from one stopped early.
engine::Routine ActionBlock::WaitForTween(engine::TweenId tween) {
  engine::TweenManager& tweens = Tweens();
  while (tweens.IsRunning(tween)) co_await engine::NextFrame();
}

// Only the size is animated: origin jumps to target at once. The final size is measured once here,
// so a target that changes size during the tween is not followed by it.
engine::Tween ActionBlock::MoveAndExpandRectTween(ui::RectNode& origin, const ui::RectNode& target, float seconds) {
  // Anchors and pivot first, then the size: with target's anchors in place a size of zero is
  // a point whatever the anchors (stretched ones included), and it grows about target's pivot.
  origin.SetPivot(target.Pivot());
  origin.SetAnchors(target.AnchorMin(), target.AnchorMax());
  origin.SetSize(Vec2(0.0f));
  // Set last, so origin's pivot ends on target's whatever the pivot, anchor and size changes above
  // did to the position.
  origin.Transform().SetPosition(target.Transform().Position());
  const Vec2 size = SizeAs(origin, target);
  // The lambdas outlive this call, so they hold a handle and not the reference passed in.
  const engine::Ref<ui::RectNode> o = origin.HandleAs<ui::RectNode>();
  return Tweens().Start(seconds,
                        engine::BindProperty<Vec2>([o] { return o->Size(); }, [o](const Vec2& v) { o->SetSize(v); }, size),
                        {.owner = o});
}

// DialogActionBlock -------------------------------------------------------------------

void DialogActionBlock::Init(TutorialManager& tutorialManager) {
  ActionBlock::Init(tutorialManager);
  // This block's own rectangle is the model for the shared box: Action takes the box's place and
  // final size from it.
  if (auto* rect = GetComponent<ui::RectNode>()) _target = rect->HandleAs<ui::RectNode>();
  if (ui::RectNode* box = tutorialManager.GetDialogBox()) _dialogBox = box->HandleAs<ui::RectNode>();
  if (ui::Text* text = tutorialManager.GetDialogText()) _textContent = text->HandleAs<ui::Text>();
  if (ui::RectNode* box = _dialogBox.Get()) {
    box->SetAnchors(Vec2(0.5f), Vec2(0.5f));
    box->SetSize(Vec2(0.0f));
    SetActive(box->Object(), false);
  }
  // Written in Init, so the words are in place before the delay ends and Action shows the box.
  if (ui::Text* text = _textContent.Get()) text->settings.text = settings._text;
}

engine::Routine DialogActionBlock::Action() {
  ui::RectNode* box = _dialogBox.Get();
  const ui::RectNode* target = _target.Get();
  // With no box or no rectangle there is nothing to animate, and ending at once lets the sequence
  // count this block as done instead of stalling.
  if (box == nullptr || target == nullptr) co_return;
  // No wait lies between this and the reset to size zero in MoveAndExpandRectTween, so the box is
  // not drawn at an old size.
  SetActive(box->Object(), true);
  engine::Tween grow = MoveAndExpandRectTween(*box, *target, settings._time);
  // OutBack runs a little past the full size before it settles.
  grow.SetEase(engine::Ease::OutBack);
  co_await WaitForTween(grow.Id());
}

engine::Routine DialogActionBlock::Clear() {
  ui::RectNode* box = _dialogBox.Get();
  if (box == nullptr) co_return;
  const engine::Ref<ui::RectNode> b = _dialogBox;
  engine::Tween shrink = Tweens().Start(
      settings._time, engine::BindProperty<Vec2>([b] { return b->Size(); }, [b](const Vec2& v) { b->SetSize(v); }, Vec2(0.0f)),
      {.ease = engine::Ease::OutBack, .owner = b});
  co_await WaitForTween(shrink.Id());
  // Looked up again because `box` may dangle if the object was destroyed during the animation.
  if (ui::RectNode* still = _dialogBox.Get()) SetActive(still->Object(), false);
}

// FadeActionBlock ---------------------------------------------------------------------

void FadeActionBlock::Init(TutorialManager& tutorialManager) {
  ActionBlock::Init(tutorialManager);
  if (ui::Graphic* image = tutorialManager.GetFadeImage()) _background = image->HandleAs<ui::Graphic>();
  if (ui::RectNode* panel = tutorialManager.GetFadePanel()) _backgroundTransform = panel->HandleAs<ui::RectNode>();
  if (ui::RectNode* mask = tutorialManager.GetFadeMask()) _mask = mask->HandleAs<ui::RectNode>();
  ui::RectNode* mask = _mask.Get();
  if (const ui::RectNode* panel = _backgroundTransform.Get(); mask != nullptr && panel != nullptr) {
    // The mask starts on the panel's layout; Action replaces the pivot, anchors and size with
    // those of the highlight.
    mask->SetPivot(panel->Pivot());
    mask->SetAnchors(panel->AnchorMin(), panel->AnchorMax());
    mask->SetSizeOffset(panel->SizeOffset());
  }
  if (ui::Graphic* image = _background.Get()) {
    // Action's dim tween starts from the current alpha, so it has to be zero before the image is
    // shown.
    image->SetAlpha(0.0f);
    SetActive(image->Object(), false);
  }
  if (mask != nullptr) SetActive(mask->Object(), false);
  // Keeps OnAfterUpdate off the shared mask until this block's Action has placed it.
  _following = false;
}

void FadeActionBlock::OnAfterUpdate() {
  // While the step shows, the cut-out stays on its target, which may move (a handle on the
  // turning stand, a control that slides): its pivot follows at once, its size once it has
  // grown.
  if (!_following) return;
  ui::RectNode* mask = _mask.Get();
  const ui::RectNode* target = settings._target.Get();
  if (mask == nullptr || target == nullptr || !mask->Object().ActiveInTree()) return;
  mask->Transform().SetPosition(target->Transform().Position());
  // The opening tween owns the size while it runs; writing it here as well would jump the hole to
  // full size. Afterwards the size is measured every frame, so a target that is resized or
  // rescaled keeps a fitting hole.
  if (!Tweens().IsRunning(_opening)) mask->SetSize(SizeAs(*mask, *target));
}

// Both tweens are already running when this is called, so waiting for one after the other costs
// only the longer: 0.3 s and 0.5 s take 0.5 s, not 0.8 s.
engine::Routine FadeActionBlock::AnimateBoth(engine::TweenId a, engine::TweenId b) {
  co_await WaitForTween(a);
  co_await WaitForTween(b);
}

engine::Routine FadeActionBlock::Action() {
  ui::Graphic* image = _background.Get();
  ui::RectNode* mask = _mask.Get();
  const ui::RectNode* target = settings._target.Get();
  if (image == nullptr || mask == nullptr || target == nullptr) co_return;
  SetActive(image->Object(), true);
  SetActive(mask->Object(), true);
  engine::Tween open = MoveAndExpandRectTween(*mask, *target, settings._time);
  open.SetEase(kDefaultEase);
  // The id is stored and following switched on with no wait between, so OnAfterUpdate checks this
  // opening and not one from an earlier run.
  _opening = open.Id();
  _following = true;
  const engine::Tween dim = ui::TweenAlpha(Tweens(), *image, settings._alphaTarget, settings._time, {.ease = kDefaultEase});
  co_await AnimateBoth(open.Id(), dim.Id());
}

engine::Routine FadeActionBlock::Clear() {
  // Has to come first: OnAfterUpdate would otherwise pull the mask back to the target and, with
  // the opening tween over, overwrite the size the closing tween animates.
  _following = false;
  ui::Graphic* image = _background.Get();
  ui::RectNode* mask = _mask.Get();
  if (image == nullptr || mask == nullptr) co_return;
  // The mask collapses to a point at the image's position and grows to the image's size while the
  // dim fades out.
  engine::Tween open = MoveAndExpandRectTween(*mask, image->Rect(), settings._time);
  open.SetEase(kDefaultEase);
  const engine::Tween undim = ui::TweenAlpha(Tweens(), *image, 0.0f, settings._time, {.ease = kDefaultEase});
  co_await AnimateBoth(open.Id(), undim.Id());
  if (ui::Graphic* still = _background.Get()) SetActive(still->Object(), false);
  if (ui::RectNode* still = _mask.Get()) SetActive(still->Object(), false);
}

// ButtonActionBlock -------------------------------------------------------------------

void ButtonActionBlock::Init(TutorialManager& tutorialManager) {
  ActionBlock::Init(tutorialManager);
  if (auto* rect = GetComponent<ui::RectNode>()) _target = rect->HandleAs<ui::RectNode>();
  if (ui::RectNode* button = tutorialManager.GetOKButtonTransform()) _button = button->HandleAs<ui::RectNode>();
  if (ui::Button* ok = tutorialManager.GetOKButton()) {
    // The button is shared, so listeners from earlier steps, or from an earlier run of this one,
    // have to go or a single press would run their clicks too.
    ok->onClick.RemoveAllListeners();
    ok->onClick.AddListener(HandleAs<ButtonActionBlock>(), &ButtonActionBlock::OnClick);
  }
  ui::RectNode* button = _button.Get();
  const ui::RectNode* target = _target.Get();
  if (button == nullptr) return;
  button->SetAnchors(Vec2(0.5f), Vec2(0.5f));
  // This block animates scale, not size, so the button keeps its own dimensions and Action grows
  // it from zero.
  button->Transform().SetLocalScale(Vec3(0.0f));
  if (target != nullptr) {
    button->Transform().SetLocalPosition(target->Transform().LocalPosition());
    const Vec2 a = target->AnchorMin();
    const Vec2 size = target->Size();
    const float kx = a.x == 0.0f ? -1.0f : a.x;
    // For a target of 200 x 60, an anchor minimum of (0, 0) moves the button by (200, 0), (1, 0)
    // by (-200, 0) and (0.5, 0.5) by (-100, -30). Zero counts as -1 on x only; on y it gives no
    // shift.
    button->SetAnchoredPosition(button->AnchoredPosition() - Vec2(kx * size.x, a.y * size.y));
  }
  SetActive(button->Object(), false);
}

engine::Routine ButtonActionBlock::Action() {
  ui::RectNode* button = _button.Get();
  if (button == nullptr) co_return;
  SetActive(button->Object(), true);
  const engine::Tween pop = Tweens().Scale(button->Transform(), Vec3(1.0f), settings._time, {.ease = engine::Ease::OutBack});
  co_await WaitForTween(pop.Id());
}

engine::Routine ButtonActionBlock::Clear() {
  ui::RectNode* button = _button.Get();
  if (button == nullptr) co_return;
  // Leaves in a fifth of the entry time: 0.5 s in, 0.1 s out.
  const engine::Tween shrink = Tweens().Scale(button->Transform(), Vec3(0.0f), settings._time / 5.0f, {.ease = kDefaultEase});
  co_await WaitForTween(shrink.Id());
  if (ui::RectNode* still = _button.Get()) SetActive(still->Object(), false);
}

void ButtonActionBlock::OnClick() { StartRoutine("_Click", Click()); }

// The event fires only after the button has shrunk and been hidden. If the button is gone, Clear
// ends at once and the event is still invoked.
engine::Routine ButtonActionBlock::Click() {
  co_await Clear();
  settings._event.Invoke();
}

// TurnOnObjectsBlockTween -------------------------------------------------------------

void TurnOnObjectsBlockTween::Init(TutorialManager& tutorialManager) {
  ActionBlock::Init(tutorialManager);
  for (const engine::Ref<engine::SceneObject>& ref : settings._objectsToTurnOn) {
    if (engine::SceneObject* object = ref.Get()) {
      // Done in both modes, so the objects stay hidden until On runs, be it from Action or from
      // Clear. Empty or destroyed entries are skipped here and in On and Off.
      object->Transform().SetLocalScale(Vec3(0.0f));
      SetActive(*object, false);
    }
  }
}

engine::Routine TurnOnObjectsBlockTween::Action() {
  if (!settings._onClear) co_await On();
}

// With _onClear the objects appear as the step ends and stay, until another Init hides them.
// Without it they appear on entry and leave here.
engine::Routine TurnOnObjectsBlockTween::Clear() {
  if (settings._onClear)
    co_await On();
  else
    co_await Off();
}

engine::Routine TurnOnObjectsBlockTween::On() {
  for (const engine::Ref<engine::SceneObject>& ref : settings._objectsToTurnOn)
    if (engine::SceneObject* object = ref.Get()) SetActive(*object, true);
  // The tweens are all started before the first wait, so the objects pop together; waiting inside
  // the loop would play them one by one.
  std::vector<engine::TweenId> pops;
  for (const engine::Ref<engine::SceneObject>& ref : settings._objectsToTurnOn)
    if (engine::SceneObject* object = ref.Get())
      pops.push_back(Tweens().Scale(object->Transform(), Vec3(1.0f), settings._time, {.ease = engine::Ease::OutBounce}).Id());
  for (engine::TweenId id : pops) co_await WaitForTween(id);
}

engine::Routine TurnOnObjectsBlockTween::Off() {
  std::vector<engine::TweenId> shrinks;
  for (const engine::Ref<engine::SceneObject>& ref : settings._objectsToTurnOn)
    if (engine::SceneObject* object = ref.Get())
      shrinks.push_back(Tweens().Scale(object->Transform(), Vec3(0.0f), settings._time, {.ease = kDefaultEase}).Id());
  for (engine::TweenId id : shrinks) co_await WaitForTween(id);
  // Hidden only after the last shrink has ended, and looked up again since an object may have been
  // destroyed meanwhile.
  for (const engine::Ref<engine::SceneObject>& ref : settings._objectsToTurnOn)
    if (engine::SceneObject* object = ref.Get()) SetActive(*object, false);
}

// InstantiateTemplateBlock ------------------------------------------------------------

void InstantiateTemplateBlock::Instantiate() {
  const engine::SceneObject* source = settings._template.Get();
  if (source == nullptr) return;
  engine::Runtime& rt = GetRuntime();
  // With a target, the copy becomes its child at its origin with no rotation, and _position and
  // _rotation are ignored. The copy is not kept track of: Clear doesn't remove it, and running the
  // step again adds another.
  if (engine::SceneObject* parent = settings._target.Get()) {
    engine::SceneObject& copy = rt.Copy(*source, &parent->Transform());
    copy.Transform().SetLocalPosition(Vec3(0.0f));
    copy.Transform().SetLocalRotation(engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
    return;
  }
  (void)rt.Copy(*source, settings._position, engine::math::EulerToQuat(settings._rotation));
}

// _onClear decides which of Action and Clear makes the copy; the other ends at once, so a run
// makes one copy at most.
engine::Routine InstantiateTemplateBlock::Action() {
  if (settings._onClear) co_return;
  Instantiate();
  co_await engine::NextFrame();
}

engine::Routine InstantiateTemplateBlock::Clear() {
  if (!settings._onClear) co_return;
  Instantiate();
  co_await engine::NextFrame();
}

// KeyActionBlock ----------------------------------------------------------------------

void KeyActionBlock::Init(TutorialManager& tutorialManager) {
  ActionBlock::Init(tutorialManager);
  // Forgets an earlier report, so the key has to be reported anew during this step. A report made
  // before this Init is lost.
  ActionSequence::RemoveAction(settings._key);
}

engine::Routine KeyActionBlock::Action() { co_await engine::NextFrame(); }

engine::Routine KeyActionBlock::Clear() {
  // Taken off again, so a later step waiting for the same key doesn't find it already reported.
  ActionSequence::RemoveAction(settings._key);
  co_await engine::NextFrame();
}

// The report stays on the list until the key is removed, as Init and Clear do.
void KeyActionBlock::Complete() { ActionSequence::CompleteAction(settings._key); }

// ClearImageActionBlock ---------------------------------------------------------------

void ClearImageActionBlock::OnCreate() {
  // Only the image is disabled, so the object and its rectangle remain usable by other blocks on
  // it.
  if (auto* image = GetComponent<ui::Image>()) image->SetEnabled(false);
}

engine::Routine ClearImageActionBlock::Action() { co_await engine::NextFrame(); }

engine::Routine ClearImageActionBlock::Clear() { co_await engine::NextFrame(); }

}  // namespace Tutorials
