/*
 * Plays the game by itself, feeding pointer and key events into the input as a person would. The
 * constructor queues the steps of one level, and Deliver runs them in order, calling the current
 * step's action each frame until it returns true or its time runs out. Before each step it gives
 * the tutorial's OK button a turn, so a dialog never has to be scripted. Steps keep their own
 * progress in shared state they capture, and hand each other facts through members: whether a
 * saved piece is continued, where the valley was dug, which step to jump to. Finishing a level
 * queues the next one or ends the run.
 */
#include "autoplay.h"

#include <cmath>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "game/level/stage_manager.h"
#include "game/presentation/rotation_blend.h"
#include "game/presentation/rotator.h"
#include "game/save/piece_save.h"
#include "game/scenes/controls.h"
#include "game/scenes/tutorial_content.h"
#include "game/shell/boot.h"
#include "game/terrain/terrain_builder.h"
#include "game/tutorial/action_blocks.h"
#include "game/tutorial/tutorial_manager.h"
#include "game/wrap_up/timeline_controller.h"
#include "game/wrap_up/wrap_up.h"

namespace miniva::app {

using engine::InputEvent;
using engine::Log;
using engine::Str;
using engine::Vec2;

namespace {

/// The tutorial as the player sees it: its flow and manager when one runs in the level, and the
/// step on screen.
struct TutorialView {
  const Tutorials::TutorialFlow* flow = nullptr;
  const Tutorials::TutorialManager* manager = nullptr;
  /// The running step, and whether its blocks have all come in and it has not begun to clear.
  const Tutorials::Sequence* step = nullptr;
  // True only when flow, manager and step are all set, so code that has tested it may dereference
  // them without further checks.
  bool shown = false;
};

// Gives back an entirely empty view when the flow is missing, disabled or has no manager, so a
// null flow tells callers that there is no tutorial to follow.
TutorialView ReadTutorial(const engine::Runtime& rt) {
  TutorialView v;
  v.flow = rt.FindByType<Tutorials::TutorialFlow>();
  if (v.flow == nullptr || !v.flow->Enabled()) return {};
  v.manager = v.flow->settings._tutorialManager.Get();
  if (v.manager == nullptr) return {};
  v.step = v.manager->CurrentSequence();
  // The cast of a null step gives null, so having no running step and having a step of another
  // kind both end as not shown.
  const auto* blocks = dynamic_cast<const Tutorials::BlockSequence*>(v.step);
  v.shown = blocks != nullptr && blocks->IsInited() && !v.manager->WaitingForClear();
  return v;
}

/// A level scene is up and its machine has entered a stage (its tutorial, if any, has begun).
bool LevelInPlay(const engine::Runtime& rt) {
  // While the scene is changing, the objects found may belong to the level being left, or not be
  // there yet, so the machine is not consulted until both the fade and the load are over.
  if (Tessarin::Mobile::FadeUI::IsFading() || Tessarin::Mobile::LevelLoader::IsLoading()) return false;
  const auto* machine = rt.FindByType<Tessarin::Miniva::StageManager>();
  return machine != nullptr && machine->CurrentStage() != Tessarin::Miniva::StageManager::Stages::None;
}

/// The position of the step named name in the flow, or -1.
int StepIndex(const TutorialView& v, std::string_view name) {
  // Reads the flow without a check, so the view must have one. The result is comparable with
  // TutorialIndex(): a smaller position is an earlier step.
  const auto& steps = v.flow->settings._tutorialSequences;
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (const Tutorials::Sequence* s = steps[i].Get(); s != nullptr && s->Object().Name() == name) return static_cast<int>(i);
  return -1;
}

/// What the dialog of the shown step says.
std::string DialogText(const TutorialView& v) {
  const engine::ui::Text* text = v.manager != nullptr ? v.manager->GetDialogText() : nullptr;
  return text != nullptr ? text->settings.text : std::string();
}

}  // namespace

AutoplayFeed::AutoplayFeed(engine::Runtime& runtime, AutoplayDesc desc) : runtime_(runtime), desc_(desc) { QueueLevel(); }

// Hands out one name per call, oldest first. The frame loop calls it until it is empty after each
// step of the runtime, so a picture shows the frame in which it was asked for.
std::optional<std::string> AutoplayFeed::TakePictureRequest() {
  if (pictures_.empty()) return std::nullopt;
  std::string name = std::move(pictures_.front());
  pictures_.erase(pictures_.begin());
  return name;
}

void AutoplayFeed::ReadTutorialStep(const std::string& name) {
  // Called from both the OK handling and the guided steps, and possibly on several frames, so the
  // last name read keeps a step from being logged and pictured twice in a row.
  if (lastRead_ == name) return;
  lastRead_ = name;
  const TutorialView v = ReadTutorial(runtime_);
  Log::Info(Str("autoplay: the tutorial shows '", name, "': \"", DialogText(v), "\""));
  char picture[96];
  // The running number keeps pictures of equally named steps in different levels apart, as in
  // "tutorial-03-" followed by the step's name. A name too long for the buffer is cut, not
  // overrun.
  std::snprintf(picture, sizeof picture, "tutorial-%02d-%s", ++tutorialPictures_, name.c_str());
  pictures_.emplace_back(picture);
}

// Returns true when it has used this frame, and Deliver then leaves the current step alone. A
// dialog takes up to three frames: one to read it, one to press, one to release.
bool AutoplayFeed::TapTutorialButtons(engine::Input& input) {
  // The release comes before any other check, so a press is followed by its release even if the
  // dialog has gone or a fade has begun in the meantime.
  if (okPressed_) {
    input.Enqueue(InputEvent::Up(*okPressed_));
    okPressed_.reset();
    return true;
  }
  // A pointer already held belongs to a step in the middle of a drag; a second press now would
  // break that gesture.
  if (input.PointerHeld() || Tessarin::Mobile::FadeUI::IsFading()) return false;
  const TutorialView v = ReadTutorial(runtime_);
  // The step tapped last may stay on screen for a while after its OK, so its name is remembered
  // and it is not pressed again.
  if (!v.shown || v.step->Object().Name() == okTapped_) return false;
  const engine::ui::Button* ok = v.manager->GetOKButton();
  if (ok == nullptr || !ok->Object().ActiveInTree()) return false;
  // Read the step first (its picture is of this frame, before the press), then press OK where
  // it shows, as a person would.
  if (lastRead_ != v.step->Object().Name()) {
    ReadTutorialStep(v.step->Object().Name());
    return true;
  }
  const auto centre = Tessarin::Miniva::Scenes::ControlCentre(runtime_, ok->Object().Name());
  if (!centre) return false;
  Log::Info(Str("autoplay: tap the tutorial's OK"));
  input.Enqueue(InputEvent::Down(*centre));
  okPressed_ = *centre;
  okTapped_ = v.step->Object().Name();
  return true;
}

AutoplayFeed::Step AutoplayFeed::TapAt(std::string what, Vec2 at) {
  // The flag lives behind a shared pointer because the action is stored in a copyable function:
  // each copy must see the same press. The other step builders keep their progress in the same
  // way.
  auto pressed = std::make_shared<bool>(false);
  return {std::move(what), 0, [at, pressed](std::uint64_t, engine::Input& input) {
            if (*pressed) {
              input.Enqueue(InputEvent::Up(at));
              return true;
            }
            input.Enqueue(InputEvent::Down(at));
            *pressed = true;
            return false;
          }};
}

// Makes a step that follows the tutorial when it is there and acts on its own when it is not. It
// waits for the named tutorial step, builds the real action from the highlighted rectangle with
// `follow`, and otherwise runs `plain`. Of the step that `follow` returns, only the action is
// used; the wait before the first call is that of `plain`.
AutoplayFeed::Step AutoplayFeed::Guided(std::string what, std::string_view tutorialStep,
                                        std::function<Step(engine::Rect)> follow, Step plain) {
  // Deciding and Waiting differ only in the log: a tutorial already past at the first look is
  // passed over silently, one that goes past while it was awaited is reported. From Following on,
  // the tutorial's progress no longer changes the choice, so a gesture once begun is carried
  // through to its release.
  enum class Phase { Deciding, Waiting, Following, Leaving, Plain };
  struct State {
    Phase phase = Phase::Deciding;
    std::optional<Step> inner;
  };
  auto state = std::make_shared<State>();
  auto fallback = std::make_shared<Step>(std::move(plain));
  const std::string name(tutorialStep);
  return {std::move(what), fallback->waitFrames,
          [this, state, fallback, name, follow = std::move(follow)](std::uint64_t since, engine::Input& input) {
            const TutorialView v = ReadTutorial(runtime_);
            const bool current = v.step != nullptr && v.step->Object().Name() == name;
            // Past it: the flow started a later step, or passed this one over.
            const bool past = v.flow == nullptr || (!current && v.flow->TutorialIndex() > StepIndex(v, name));
            switch (state->phase) {
              case Phase::Deciding:
              case Phase::Waiting:
                // Must come before `past` is used: with no level up there is no flow either, and
                // that would be taken for a level without a tutorial.
                if (!LevelInPlay(runtime_)) return false;
                if (past) {
                  if (state->phase == Phase::Waiting)
                    Log::Info(Str("autoplay: the tutorial went past '", name, "'"));
                  state->phase = Phase::Plain;
                  // Starts the plain action in this same frame. The phase is set first, so later
                  // frames go straight to it if it is not finished yet.
                  return fallback->act(since, input);
                }
                state->phase = Phase::Waiting;
                // An earlier step without an OK button (those are tapped) is on screen: this
                // player went on without it (a continued piece); it goes when its highlight does.
                if (v.shown && !current && StepIndex(v, v.step->Object().Name()) < StepIndex(v, name) &&
                    v.step->Object().GetComponent<Tutorials::ButtonActionBlock>() == nullptr) {
                  Log::Info(Str("autoplay: the tutorial shows '", v.step->Object().Name(), "', before '", name,
                                "'; go on without it"));
                  state->phase = Phase::Plain;
                  return fallback->act(since, input);
                }
                // Still to come, or its blocks are still moving in: the highlight is not read
                // until the step is fully shown.
                if (!current || !v.shown) return false;
                if (const engine::ui::RectNode* mask = v.manager->GetFadeMask()) {
                  // Usually the first reading of this step, since the OK handling reads just those
                  // steps that have an active OK button.
                  ReadTutorialStep(name);
                  const engine::Rect highlight = mask->ScreenRect();
                  Log::Info(Str("autoplay: follow it inside its highlight at ", highlight.x, ",", highlight.y, " ",
                                highlight.width, "x", highlight.height));
                  // The action is built once, from the highlight as it is now, and begins in the
                  // next frame, after the picture of the untouched step.
                  state->inner = follow(highlight);
                  state->phase = Phase::Following;
                }
                return false;
              case Phase::Following:
                // Finishing the gesture is not enough to finish the step: going on while the
                // tutorial still shows it could put the next gesture under the old highlight.
                if (state->inner->act(since, input)) state->phase = Phase::Leaving;
                return false;
              case Phase::Leaving:
                // Done once the step has gone (it clears when its keys were reported).
                return !current;
              case Phase::Plain:
                return fallback->act(since, input);
            }
            return true;
          }};
}

AutoplayFeed::Step AutoplayFeed::Tap(std::string what, std::string control, int waitFrames) {
  // A tap presses in one frame and releases in the next, at the control's centre; controls
  // behind the fade cover are not pressable, so it waits for the scene change to end.
  auto pressed = std::make_shared<std::optional<Vec2>>();
  return {std::move(what), waitFrames, [this, control, pressed](std::uint64_t, engine::Input& input) {
            if (*pressed) {
              // Releases at the point that was pressed rather than asking for the centre again,
              // since the control may have moved or vanished after the press.
              input.Enqueue(InputEvent::Up(**pressed));
              return true;
            }
            if (Tessarin::Mobile::FadeUI::IsFading()) return false;
            const auto centre = Tessarin::Miniva::Scenes::ControlCentre(runtime_, control);
            // A control that is not there yet is simply tried again next frame; Deliver's timeout
            // ends the wait if it never comes.
            if (!centre) return false;
            input.Enqueue(InputEvent::Down(*centre));
            *pressed = *centre;
            return false;
          }};
}

AutoplayFeed::Step AutoplayFeed::Start(std::string what) {
  // The menu's Continue when a piece is saved, else Play; pressed as Tap presses.
  auto pressed = std::make_shared<std::optional<Vec2>>();
  return {std::move(what), desc_.settleFrames, [this, pressed](std::uint64_t, engine::Input& input) {
            if (*pressed) {
              input.Enqueue(InputEvent::Up(**pressed));
              return true;
            }
            if (Tessarin::Mobile::FadeUI::IsFading()) return false;
            const auto play = Tessarin::Miniva::Scenes::ControlCentre(runtime_, "PlayButton");
            // Play is looked for even when Continue will be pressed: its presence tells that the
            // menu is up, and only then does a missing Continue mean that no piece is saved.
            if (!play) return false;
            const auto resume = Tessarin::Miniva::Scenes::ControlCentre(runtime_, "MenuContinueButton");
            continuing_ = resume.has_value();
            Log::Info(continuing_ ? "autoplay: the menu offers Continue: continue the saved piece" : "autoplay: press Play");
            input.Enqueue(InputEvent::Down(resume ? *resume : *play));
            *pressed = resume ? *resume : *play;
            return false;
          }};
}

AutoplayFeed::Step AutoplayFeed::PickUp(std::string what) {
  // A continued piece goes on from its stage: the player had done that stage's work when it
  // quit, so it picks up at the step that moves the machine on.
  return {std::move(what), 0, [this](std::uint64_t, engine::Input&) {
            // A new piece has nothing to pick up, so the step ends at once and the level is played
            // from its first stage.
            if (!continuing_) return true;
            if (Tessarin::Mobile::FadeUI::IsFading()) return false;
            const auto* machine = runtime_.FindByType<Tessarin::Miniva::StageManager>();
            const auto* save = Tessarin::Miniva::PieceSave::Find(runtime_);
            // Until the resume has been carried out, the machine's stage may not be the saved one,
            // and the jump would go to the wrong step.
            if (machine == nullptr || machine->CurrentStage() == Stages::None || (save != nullptr && save->ResumePending()))
              return false;
            const Stages stage = machine->CurrentStage();
            // The search starts at the current step because steps of levels already played stay in
            // the list with the same stages. A piece saved in Plant, for example, jumps to "Plant:
            // continue to Items", passing over all the Building and Water steps and any quit
            // queued before that point.
            for (std::size_t i = next_; i < steps_.size(); ++i) {
              if (steps_[i].stage == stage && steps_[i].advances) {
                // Deliver takes the jump when this step returns true. If no step matches, it stays
                // empty and the next step in line follows.
                jumpTo_ = i;
                break;
              }
            }
            Log::Info(Str("autoplay: the piece goes on in ", Tessarin::Miniva::StageName(stage)));
            continuing_ = false;
            return true;
          }};
}

void AutoplayFeed::QueueQuit(const std::string& prefix) {
  // As a player quits on the phone: the back key opens the quit dialog, "Leave" quits.
  auto pressed = std::make_shared<bool>(false);
  steps_.push_back({prefix + "press the back key", desc_.settleFrames, [pressed](std::uint64_t, engine::Input& input) {
                      if (*pressed) {
                        input.Enqueue(InputEvent::KeyUp(engine::Key::Escape));
                        return true;
                      }
                      if (Tessarin::Mobile::FadeUI::IsFading()) return false;
                      // The key goes down in one frame and up in the next, as a pointer tap does,
                      // so the game sees it held for a frame.
                      input.Enqueue(InputEvent::KeyDown(engine::Key::Escape));
                      *pressed = true;
                      return false;
                    }});
  Step leave = Tap(prefix + "leave the game", "QuitConfirmButton", desc_.settleFrames);
  // Wraps the tap so that its release also marks the run as quitting, after which Deliver sends
  // nothing more. The new action holds a copy of the old one, made before it is replaced; by
  // reference it would call itself.
  leave.act = [this, act = leave.act](std::uint64_t since, engine::Input& input) {
    if (!act(since, input)) return false;
    quitAsked_ = true;
    return true;
  };
  steps_.push_back(std::move(leave));
}

AutoplayFeed::Step AutoplayFeed::Sculpt(std::string what, int column, int row, float height) {
  // Press the tile's handle, then move towards the point that brings it to `height`, asking
  // again every frame (the point depends on the handle's distance from the camera).
  constexpr std::uint64_t kDragFrames = 24;
  auto state = std::make_shared<std::pair<std::uint64_t, Vec2>>(0, Vec2(0.0f));
  return {std::move(what), desc_.settleFrames, [this, column, row, height, state](std::uint64_t, engine::Input& input) {
            auto& [moved, last] = *state;
            // `moved` counts the frames of the gesture: 0 before the press, 1 to 24 while
            // dragging, 25 for the release.
            if (moved == 0) {
              const auto at = Tessarin::Miniva::HandleScreenPoint(runtime_, column, row);
              if (!at) return false;
              input.Enqueue(InputEvent::Down(*at));
              last = *at;
              moved = 1;
              return false;
            }
            if (moved <= kDragFrames) {
              if (const auto goal = Tessarin::Miniva::HandleScreenPointAtHeight(runtime_, column, row, height)) {
                // Covers a growing share of the distance that is left: 1/24 of it in the first
                // frame, half in the twelfth, all of it in the last. So the drag ends exactly on
                // the goal even though the goal shifts on the way.
                const float k = static_cast<float>(moved) / static_cast<float>(kDragFrames);
                last = last + (*goal - last) * k;
                input.Enqueue(InputEvent::Move(last));
              }
              ++moved;
              return false;
            }
            input.Enqueue(InputEvent::Up(last));
            // Kept from the first tile sculpted in the level, which is the valley; the hill raised
            // afterwards must not move the place to pour.
            if (!pourAt_) pourAt_ = last;
            return true;
          }};
}

AutoplayFeed::Step AutoplayFeed::Turn(std::string what, float degrees) {
  struct Stroke {
    std::optional<float> goal;
    std::optional<Vec2> start;
    Vec2 at{0.0f};
    bool down = false;
  };
  auto stroke = std::make_shared<Stroke>();
  return {std::move(what), desc_.settleFrames, [this, degrees, stroke](std::uint64_t, engine::Input& input) {
            using Tessarin::Miniva::Heading;
            auto* stand = runtime_.FindByType<Tessarin::Miniva::Rotator>();
            if (stand == nullptr || Tessarin::Mobile::FadeUI::IsFading()) return false;
            if (!Tessarin::Miniva::HandleScreenPoint(runtime_, 0, 0)) return false;  // the piece is not up yet
            const float width = static_cast<float>(runtime_.App().screenWidth);
            const float height = static_cast<float>(runtime_.App().screenHeight);
            // Set once, on the first frame the piece is up, so the goal stays put while the stand
            // turns. Worked out anew each frame it would keep running ahead.
            if (!stroke->goal) stroke->goal = Heading(stand->CurrentRotation()) + degrees;
            const float left = engine::math::SignedAngleDelta(Heading(stand->CurrentRotation()), *stroke->goal);
            // The step can end only here, with the pointer up. After each release the heading is
            // measured again, and another stroke begins if the stand is still half a degree or
            // more away.
            if (!stroke->down) {
              if (std::fabs(left) < 0.5f) return true;
              if (!stroke->start)
                for (float y = 0.9f; y > 0.5f && !stroke->start; y -= 0.02f)
                  for (float x : {0.5f, 0.2f, 0.8f})
                    if (stand->StartsTurnAt(Vec2(x * width, y * height))) {
                      stroke->start = Vec2(x * width, y * height);
                      break;
                    }
              // The search above runs down from the top of the screen and tries the middle before
              // the sides. The point found is kept, and each further stroke starts from it again.
              if (!stroke->start) return false;
              stroke->at = *stroke->start;
              input.Enqueue(InputEvent::Down(stroke->at));
              stroke->down = true;
              return false;
            }
            // One stroke may be too short for the whole turn: at a tenth of the width from either
            // edge the finger lifts and starts over. From the middle that allows 40% of the width
            // per stroke.
            if (std::fabs(left) < 0.5f || stroke->at.x < 0.1f * width || stroke->at.x > 0.9f * width) {
              input.Enqueue(InputEvent::Up(stroke->at));
              stroke->down = false;
              return false;
            }
            // A few pixels a frame, fewer near the goal: the stand turns by the pixels moved times
            // its sensitivity and the frame time.
            const float perPixel = std::max(stand->settings._sensitivity * runtime_.Time().DeltaTime(), 1e-4f);
            // If one pixel turns the stand by 0.5 degrees, 90 degrees left asks for 180 pixels and
            // is held to 6, while 1.5 degrees left moves just 3. A positive remainder moves the
            // finger to the left.
            stroke->at.x -= std::clamp(left / perPixel, -6.0f, 6.0f);
            input.Enqueue(InputEvent::Move(stroke->at));
            return false;
          }};
}

AutoplayFeed::Step AutoplayFeed::Pour(std::string what) {
  // Hold the pourer over the sculpted valley (or the middle of the screen) and sway a little.
  auto frames = std::make_shared<std::uint64_t>(0);
  return {std::move(what), desc_.settleFrames, [this, frames](std::uint64_t, engine::Input& input) {
            // No valley is known when a continued piece skipped the sculpting, hence the point
            // near the middle of the screen.
            const Vec2 centre = pourAt_.value_or(Vec2(static_cast<float>(runtime_.App().screenWidth) * 0.5f,
                                                     static_cast<float>(runtime_.App().screenHeight) * 0.45f));
            // Swings up to 12 pixels to either side, once there and back in about 79 frames,
            // starting from the centre.
            const float sway = 12.0f * std::sin(static_cast<float>(*frames) * 0.08f);
            const Vec2 at = centre + Vec2(sway, 0.0f);
            if (*frames == 0)
              input.Enqueue(InputEvent::Down(at));
            else if (*frames < static_cast<std::uint64_t>(desc_.pourFrames))
              input.Enqueue(InputEvent::Move(at));
            else {
              input.Enqueue(InputEvent::Up(at));
              return true;
            }
            ++*frames;
            return false;
          }};
}

AutoplayFeed::Step AutoplayFeed::DragCover(std::string what, std::optional<Vec2> from) {
  // Press where the cover shows on the screen (or at `from`), then draw the finger down a
  // little every frame until the stage machine has finished the level (the cover closed over
  // the piece).
  constexpr float kStep = 14.0f;
  auto at = std::make_shared<std::optional<Vec2>>();
  return {std::move(what), desc_.settleFrames, [this, at, from](std::uint64_t, engine::Input& input) {
            using Tessarin::Miniva::StageManager;
            const auto* machine = runtime_.FindByType<StageManager>();
            if (*at) {
              // Leaving the Done stage is the sign that the cover has closed, so the finger lifts
              // then, wherever it is. The drag has no length of its own; Deliver's timeout bounds
              // it.
              if (machine == nullptr || machine->CurrentStage() != StageManager::Stages::Done) {
                input.Enqueue(InputEvent::Up(**at));
                return true;
              }
              **at -= Vec2(0.0f, kStep);
              input.Enqueue(InputEvent::Move(**at));
              return false;
            }
            const auto* wrapUp = runtime_.FindByType<Tessarin::Miniva::WrapUp>();
            const engine::gfx::Camera* camera = engine::gfx::FindMainCamera(runtime_);
            const engine::SceneObject* cover = wrapUp != nullptr ? wrapUp->settings._cover.Get() : nullptr;
            // Checked even when `from` is given, so that the press does not land before the cover
            // is there to be taken.
            if (cover == nullptr || camera == nullptr || !cover->ActiveInTree()) return false;
            // A little above the cover's bottom edge: on the glass, in front of the piece.
            const engine::Vec3 s = camera->WorldToScreen(cover->Transform().PointToWorld(engine::Vec3(0.0f, 1.2f, 0.0f)));
            *at = from.value_or(Vec2(s.x, s.y));
            input.Enqueue(InputEvent::Down(**at));
            return false;
          }};
}

AutoplayFeed::Step AutoplayFeed::SwipeReveal(std::string what) {
  // Once the reveal holds, a swipe from the right to the left over most of the screen's width.
  constexpr int kFrames = 20;
  auto frames = std::make_shared<int>(-1);
  return {std::move(what), 0, [this, frames](std::uint64_t, engine::Input& input) {
            using State = Tessarin::Miniva::TimelineController::RevealState;
            const auto* reveal = runtime_.FindByType<Tessarin::Miniva::TimelineController>();
            const float w = static_cast<float>(runtime_.App().screenWidth);
            const float y = static_cast<float>(runtime_.App().screenHeight) * 0.3f;
            // Runs from 85% of the width at frame 0 to 15% at frame 20: on a screen 1000 pixels
            // wide, from 850 to 150 in moves of 35.
            auto x = [&](int f) { return w * (0.85f - 0.7f * static_cast<float>(f) / kFrames); };
            if (*frames < 0) {
              // A swipe begun before the reveal holds could go unnoticed, and this step would not
              // repeat it.
              if (reveal == nullptr || reveal->State() != State::Held) return false;
              input.Enqueue(InputEvent::Down(Vec2(x(0), y)));
              *frames = 0;
              return false;
            }
            if (*frames < kFrames) {
              input.Enqueue(InputEvent::Move(Vec2(x(++*frames), y)));
              return false;
            }
            input.Enqueue(InputEvent::Up(Vec2(x(kFrames), y)));
            return true;
          }};
}

// Appends one level's steps, from the menu back to the menu. The order matters beyond the play
// itself: PickUp jumps to the first step ahead that is marked as advancing the saved stage, so
// each stage's own work and its quit must stand before that step.
void AutoplayFeed::QueueLevel() {
  const int n = levelsPlayed_ + 1;
  auto level = [n](const std::string& s) { return Str("level ", n, ": ", s); };
  const int s = desc_.settleFrames;
  // Tags a step with its stage and whether it moves the machine on, which is what PickUp searches
  // by. Untagged steps, such as those of the quit, are not jumped to.
  auto in = [](Step step, Stages stage, bool advances = false) {
    step.stage = stage;
    step.advances = advances;
    return step;
  };
  // Quits once, in the first level, after the work of quitAfter's stage.
  auto quitAfter = [&](Stages stage) {
    if (n == 1 && desc_.quitAfter == stage) QueueQuit(level(Str(Tessarin::Miniva::StageName(stage), ": ")));
  };
  namespace scenes = Tessarin::Miniva::Scenes;
  steps_.push_back(Start(level("menu: press Play or Continue")));
  steps_.push_back(PickUp(level("continue where the piece was saved")));
  steps_.push_back(in(Turn(level("Building: turn the stand a quarter round"), 90.0f), Stages::Building));
  // The valley is dug where the tutorial points, when it does: the highlighted handle.
  const std::string valley = level("Building: lower a tile into a valley");
  steps_.push_back(in(Guided(valley, scenes::kTutorialDragHandle,
                             [this, valley](engine::Rect highlight) {
                               const auto tile = HandleInside(highlight);
                               if (!tile) {
                                 Log::Error("autoplay: no sculpt handle inside the tutorial's highlight");
                                 // A step must still be returned for Guided to hold, but it is not
                                 // acted on: Deliver stops at the failure from the next frame on.
                                 failed_ = true;
                                 return Sculpt(valley, 1, 1, -0.45f);
                               }
                               return Sculpt(valley, tile->first, tile->second, -0.45f);
                             },
                             Sculpt(valley, 1, 1, -0.45f)),
                      Stages::Building));
  steps_.push_back(in(Sculpt(level("Building: raise a corner tile into a hill"), 0, 0, 0.8f), Stages::Building));
  quitAfter(Stages::Building);
  const std::string next = level("Building: continue to Water");
  steps_.push_back(in(Guided(next, scenes::kTutorialPressNext,
                             [this, next](engine::Rect highlight) { return TapAt(next, highlight.Center()); },
                             Tap(next, "ContinueButton", s)),
                      Stages::Building, true));
  const std::string pour = level("Water: pour into the valley");
  steps_.push_back(in(Guided(pour, scenes::kTutorialPour,
                             [this, pour](engine::Rect highlight) {
                               // Checks that the tutorial points at the valley that was really
                               // dug. When nothing was sculpted in this run there is nothing to
                               // compare, and the pour goes ahead.
                               if (pourAt_ && !highlight.Contains(*pourAt_)) {
                                 Log::Error(Str("autoplay: the valley at ", pourAt_->x, ",", pourAt_->y,
                                                " lies outside the tutorial's highlight"));
                                 failed_ = true;
                               }
                               return Pour(pour);
                             },
                             Pour(pour)),
                      Stages::Water));
  quitAfter(Stages::Water);
  steps_.push_back(in(Tap(level("Water: continue to Plant"), "ContinueButton", s), Stages::Water, true));
  quitAfter(Stages::Plant);
  steps_.push_back(in(Tap(level("Plant: continue to Items"), "ContinueButton", s), Stages::Plant, true));
  quitAfter(Stages::Items);
  steps_.push_back(in(Tap(level("Items: done"), "ContinueButton", s), Stages::Items, true));
  const std::string cover = level("Done: drag the cover down over the piece");
  steps_.push_back(in(Guided(cover, scenes::kTutorialCloseCover,
                             [this, cover](engine::Rect highlight) { return DragCover(cover, highlight.Center()); },
                             DragCover(cover)),
                      Stages::Done, true));
  steps_.push_back(SwipeReveal(level("finished: swipe to open the gift")));
  steps_.push_back({level("finished; back at the menu"), 0, [this](std::uint64_t, engine::Input&) {
                      if (Tessarin::Mobile::FadeUI::IsFading()) return false;
                      if (!Tessarin::Miniva::Scenes::ControlCentre(runtime_, "PlayButton")) return false;
                      // Queues the next level's steps before Deliver moves on, so the step after
                      // this one is already the next level's first.
                      FinishLevel();
                      return true;
                    }});
}

std::optional<std::pair<int, int>> AutoplayFeed::HandleInside(engine::Rect highlight) const {
  // The handle a person would take: the one nearest the middle of the highlight.
  std::optional<std::pair<int, int>> best;
  float bestDistance = 0.0f;
  // Tries positions 0 to 15 both ways; those without a handle on screen give no point and are
  // skipped. On a tie the lower column, then the lower row, is kept.
  for (int column = 0; column < 16; ++column)
    for (int row = 0; row < 16; ++row) {
      const auto at = Tessarin::Miniva::HandleScreenPoint(runtime_, column, row);
      if (!at || !highlight.Contains(*at)) continue;
      const float d = glm::length(*at - highlight.Center());
      if (!best || d < bestDistance) {
        best = std::make_pair(column, row);
        bestDistance = d;
      }
    }
  return best;
}

void AutoplayFeed::FinishLevel() {
  // Counted before QueueLevel runs, which takes the new level's number from it. The pouring point
  // is cleared too, so that the next level's valley can set its own.
  ++levelsPlayed_;
  pourAt_.reset();
  if (levelsPlayed_ >= desc_.levels)
    done_ = true;
  else
    QueueLevel();
}

void AutoplayFeed::Deliver(std::uint64_t frame, engine::Input& input) {
  if (done_ || failed_ || quitAsked_ || next_ >= steps_.size()) return;
  if (TapTutorialButtons(input)) return;
  // Zero stands for not started, which is the first step's case; later steps get their start when
  // the one before them ends. Frames spent on the tutorial's OK count towards the running step's
  // time as well.
  if (stepStarted_ == 0) stepStarted_ = frame;
  Step& step = steps_[next_];
  const std::uint64_t since = frame - stepStarted_;
  if (since < static_cast<std::uint64_t>(step.waitFrames)) return;
  // With a wait of 30 and a timeout of 600, the action is called from frame 30 to 630 with values
  // 0 to 600, and frame 631 fails the run. No step can therefore hang it for good.
  if (since > static_cast<std::uint64_t>(step.waitFrames + desc_.stepTimeoutFrames)) {
    Log::Error(Str("autoplay: ", step.what, ": could not be done in ", since, " frames"));
    failed_ = true;
    return;
  }
  if (!announced_) {
    Log::Info(Str("autoplay: ", step.what));
    announced_ = true;
  }
  if (step.act(since - static_cast<std::uint64_t>(step.waitFrames), input)) {
    // Without a jump this is simply the next step. The jump is used once and cleared, or each
    // later step would return to the same place.
    next_ = jumpTo_.value_or(next_ + 1);
    jumpTo_.reset();
    stepStarted_ = frame;
    announced_ = false;
  }
}

}  // namespace miniva::app
