#pragma once
// Command-line options of the miniva executable.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/runtime.h"

namespace miniva::app {

/// The most levels one run plays (--levels).
inline constexpr int kMaxLevels = 10000;

struct Options {
  bool headless = false;
  bool autoplay = false;
  /// --autoplay-until: "building", "water", "plant" or "items": the scripted player quits the
  /// game (back key, "Leave") after that stage's work in the first level; empty: it does not.
  std::string autoplayUntil;
  /// Frames to run before exiting; unset runs until quit (window) or the autoplay ends.
  std::optional<int> frames;
  int levels = 1;
  unsigned seed = 1;
  /// --repeatable: real time follows the frames' steps instead of the wall clock, so a run
  /// of the scripted player gives the same frames on any machine (whatever waits on real
  /// time, such as the sculpt handles' fade, waits as many frames).
  bool repeatable = false;
  int width = 540;
  int height = 960;
  std::string dataDir;
  std::string screenshotDir;
  std::string resourceRoot;
  /// Pixels the screen keeps at its edges, simulating a phone's notch and rounded corners (the
  /// desktop window is safe everywhere); the UI keeps out of them.
  engine::ScreenInsets safeInsets;
  /// Show the frame-rate readout.
  bool showFrameRate = false;
  /// What to show: "game", "sandbox" (renderer), "ui" (UI sandbox), "filler" (water filler demo).
  std::string show = "game";
  bool help = false;
};

/// Parses argv; on a bad argument returns nothing and fills error with what was wrong.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
std::string Usage();

}  // namespace miniva::app
