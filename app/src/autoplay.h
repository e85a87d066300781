#pragma once
// The scripted player of --autoplay: plays whole levels through the input layer, pressing,
// dragging and pouring as a person would, and says what it does in the log. When the menu
// offers Continue (a piece was saved) it continues that piece from the stage it was saved in;
// with quitAfter it quits the game, as a player does, once it has done that stage's work.
// While the tutorial shows, it follows it as a person would: it reads each step (and asks for
// its picture), taps a step's OK button, and does what a step highlights there, inside the
// highlight: the handle under it, the control under it, the pour into it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/math/bounds.h"
#include "engine/platform/input.h"
#include "game/level/stage_manager.h"

namespace miniva::app {

struct AutoplayDesc {
  int levels = 1;
  /// Frames the player waits after each action before the next.
  int settleFrames = 30;
  /// Frames the pour is held in the Water stage.
  int pourFrames = 135;
  /// Gives up (with an error line) when one step takes longer than this.
  int stepTimeoutFrames = 45 * 40;
  /// After the work of this stage of the first level (Building: the sculpting, Water: the
  /// pour; the other stages have none), the back key opens the quit dialog and "Leave" quits.
  std::optional<Tessarin::Miniva::StageManager::Stages> quitAfter;
};

/// An input feed that plays the game's stages in order. Done() once the level count was
/// played and the menu is back, or once it has asked the game to quit; Failed() when a step
/// could not be done in time.
class AutoplayFeed : public engine::InputFeed {
 public:
  AutoplayFeed(engine::Runtime& runtime, AutoplayDesc desc);
  void Deliver(std::uint64_t frame, engine::Input& input) override;
  bool Done() const { return done_ || (quitAsked_ && runtime_.App().quitRequested); }
  bool Failed() const { return failed_; }
  int LevelsPlayed() const { return levelsPlayed_; }
  /// The name of a picture to take of the frame just stepped ("tutorial-01-TutorialWelcome"),
  /// once; nullopt when none is wanted.
  std::optional<std::string> TakePictureRequest();

 private:
  /// One step: `act` is called every frame from `waitFrames` on with the frames since then;
  /// it returns true when the step is over.
  /// The stage a step belongs to, and whether it is the one that moves the machine on (where a
  /// continued piece picks up).
  using Stages = Tessarin::Miniva::StageManager::Stages;
  struct Step {
    std::string what;
    int waitFrames = 0;
    std::function<bool(std::uint64_t sinceStart, engine::Input& input)> act;
    Stages stage = Stages::None;
    bool advances = false;
  };
  void QueueLevel();
  Step Tap(std::string what, std::string control, int waitFrames);
  Step Start(std::string what);
  Step PickUp(std::string what);
  Step Sculpt(std::string what, int column, int row, float height);
  /// Drags on empty space beside the piece until the stand has turned by `degrees`
  /// (positive: leftwards drags), taking hold again at the start when a stroke nears the
  /// screen's edge.
  Step Turn(std::string what, float degrees);
  Step Pour(std::string what);
  /// Taps a screen point (pixels), as Tap does a control's centre.
  Step TapAt(std::string what, engine::Vec2 at);
  /// Follows the tutorial's step named tutorialStep when the tutorial shows it: waits until it
  /// is shown, reads it, does follow(highlight in screen pixels), then waits until the step is
  /// gone. Does plain when the tutorial is off or went past that step.
  Step Guided(std::string what, std::string_view tutorialStep, std::function<Step(engine::Rect)> follow, Step plain);
  /// Taps the OK button of a shown tutorial step (once per step) while no gesture is under way;
  /// true while it is busy with that.
  bool TapTutorialButtons(engine::Input& input);
  void ReadTutorialStep(const std::string& name);
  /// The tile (column, row) whose handle shows inside highlight, nearest its middle.
  std::optional<std::pair<int, int>> HandleInside(engine::Rect highlight) const;
  void QueueQuit(const std::string& prefix);
  /// Presses the wrap-up's cover and drags it down until it has closed over the piece.
  Step DragCover(std::string what, std::optional<engine::Vec2> from = std::nullopt);
  /// Waits for the reveal to hold, then swipes to the left across most of the screen.
  Step SwipeReveal(std::string what);
  void FinishLevel();

  engine::Runtime& runtime_;
  AutoplayDesc desc_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::uint64_t stepStarted_ = 0;
  bool announced_ = false;
  std::optional<engine::Vec2> pourAt_;
  bool continuing_ = false;
  bool quitAsked_ = false;
  std::optional<std::size_t> jumpTo_;
  std::optional<engine::Vec2> okPressed_;
  std::string okTapped_;
  std::string lastRead_;
  int tutorialPictures_ = 0;
  std::vector<std::string> pictures_;
  int levelsPlayed_ = 0;
  bool done_ = false;
  bool failed_ = false;
};

}  // namespace miniva::app
