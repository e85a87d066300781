/*
 * Turns the command line into an Options value, or into one error message and no value.
 * ParseOptions walks the arguments once from left to right, and its value helper moves the shared
 * index past each value it hands out. Text is checked as it is read, so the first bad argument
 * ends the parse. The rule that ties two options together waits until the loop is over. Usage
 * holds the help text, whose option names, word lists and defaults are plain text and have to be
 * kept in step with the parser by hand.
 */
#include "options.h"

#include <charconv>

namespace miniva::app {
namespace {

// Succeeds only when the whole string is one decimal number: "12px" stops at 'p', short of the
// end, and fails. Empty text, leading spaces, a plus sign and numbers too big for int fail too. A
// minus sign passes, so callers check the range themselves.
bool ParseInt(const std::string& s, int& out) {
  const auto* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// "T", or "T,R,B,L": whole pixels, each 0 or more.
bool ParseInsets(const std::string& s, engine::ScreenInsets& out) {
  // Values are gathered here first, so that out stays untouched when the text is rejected.
  std::vector<int> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    int v = 0;
    // An empty piece fails in ParseInt, which rules out "10,,5" and also "44,": there start equals
    // the length, and substr gives an empty string rather than throwing.
    if (!ParseInt(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v) || v < 0 || v > 8192)
      return false;
    values.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // One value or four; two or three are refused. "44" sets only the top, while "44,0,20,8" gives
  // top 44, right 0, bottom 20, left 8.
  if (values.size() != 1 && values.size() != 4) return false;
  out = {};
  out.top = static_cast<float>(values[0]);
  if (values.size() == 4) {
    out.right = static_cast<float>(values[1]);
    out.bottom = static_cast<float>(values[2]);
    out.left = static_cast<float>(values[3]);
  }
  return true;
}

}  // namespace

std::string Usage() {
  return "usage: miniva [options]\n"
         "  --headless            run without a window (EGL surfaceless)\n"
         "  --autoplay            a scripted player plays whole levels (a saved piece first)\n"
         "  --autoplay-until STAGE  with --autoplay: quit the game, as a player does, after the\n"
         "                        work of STAGE (building, water, plant or items) in the first level\n"
         "  --frames N            run N frames, then exit\n"
         "  --levels N            levels the scripted player plays (default 1)\n"
         "  --seed N              seed of the random generator (default 1)\n"
         "  --repeatable          real time follows the frames' steps, not the wall clock, so a\n"
         "                        run repeats frame for frame on any machine\n"
         "  --size WxH            screen size in pixels (default 540x960)\n"
         "  --screenshots DIR     write PNG frames of what the camera shows into DIR\n"
         "  --safe-inset T[,R,B,L] pixels the screen keeps at its top (right, bottom, left)\n"
         "                        edges, as a phone's notch does; the UI keeps out of them\n"
         "  --fps                 show the frame-rate readout\n"
         "  --data-dir DIR        where the store, logs and pictures go (else MINIVA_DATA_DIR,\n"
         "                        else $XDG_DATA_HOME/miniva or ~/.local/share/miniva)\n"
         "  --resources DIR       folder holding assets/ and shaders/ (else MINIVA_RESOURCES)\n"
         "  --show WHAT           game (default), sandbox, ui or filler\n"
         "  --help                this text\n"
         "Exits non-zero when an error was logged.\n";
}

// Returns nullopt with error filled in at the first problem. When an option is repeated, the later
// value overwrites the earlier one.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A value is the next argument; one that starts with "--" is the next option, not a value
    // (so "--data-dir --headless" does not make a folder named "--headless"), and no option
    // takes an empty value.
    auto value = [&](const char* name) -> const std::string* {
      // Only a double dash marks an option, so "-5" is still taken as a value and gets the number
      // check's own message.
      if (i + 1 >= args.size() || args[i + 1].starts_with("--")) {
        error = std::string(name) + " needs a value";
        return nullptr;
      }
      if (args[i + 1].empty()) {
        error = std::string(name) + ": the value is empty";
        return nullptr;
      }
      // Moves the loop's index on, so the value is not read again as an option. The reference a
      // was bound before this and still names the option. The pointer looks into args and needs no
      // copy.
      return &args[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--repeatable") {
      o.repeatable = true;
    } else if (a == "--autoplay-until") {
      const std::string* v = value("--autoplay-until");
      if (!v) return std::nullopt;
      if (*v != "building" && *v != "water" && *v != "plant" && *v != "items") {
        error = "--autoplay-until: '" + *v + "' is not one of building, water, plant, items";
        return std::nullopt;
      }
      o.autoplayUntil = *v;
    } else if (a == "--fps") {
      o.showFrameRate = true;
    } else if (a == "--safe-inset") {
      const std::string* v = value("--safe-inset");
      if (!v) return std::nullopt;
      if (!ParseInsets(*v, o.safeInsets)) {
        error = "--safe-inset: '" + *v + "' is not TOP or TOP,RIGHT,BOTTOM,LEFT in whole pixels >= 0";
        return std::nullopt;
      }
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on after help, so a bad argument later in the line still gives an error
      // instead of the help text.
      o.help = true;
    } else if (a == "--frames" || a == "--levels" || a == "--seed") {
      const std::string* v = value(a.c_str());
      if (!v) return std::nullopt;
      int n = 0;
      // Zero is accepted for all three options.
      if (!ParseInt(*v, n) || n < 0) {
        error = a + ": '" + *v + "' is not a whole number >= 0";
        return std::nullopt;
      }
      // The frame budget of a run grows with the levels played; this keeps it in range.
      if (a == "--levels" && n > kMaxLevels) {
        error = a + ": '" + *v + "' is more than " + std::to_string(kMaxLevels) + " levels";
        return std::nullopt;
      }
      if (a == "--frames") o.frames = n;
      if (a == "--levels") o.levels = n;
      // n is not negative here, so the cast keeps its value; the largest seed is the largest int.
      if (a == "--seed") o.seed = static_cast<unsigned>(n);
    } else if (a == "--size") {
      const std::string* v = value("--size");
      if (!v) return std::nullopt;
      const auto x = v->find('x');
      int w = 0, h = 0;
      // The missing 'x' is tested first because npos + 1 would wrap to 0. "540x960" splits at
      // index 3 into 540 and 960; "540x960x2" fails, as "960x2" is not a whole number.
      if (x == std::string::npos || !ParseInt(v->substr(0, x), w) || !ParseInt(v->substr(x + 1), h) || w < 16 ||
          h < 16 || w > 8192 || h > 8192) {
        error = "--size: '" + *v + "' is not WIDTHxHEIGHT between 16 and 8192";
        return std::nullopt;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--screenshots") {
      const std::string* v = value("--screenshots");
      if (!v) return std::nullopt;
      o.screenshotDir = *v;
    } else if (a == "--data-dir") {
      const std::string* v = value("--data-dir");
      if (!v) return std::nullopt;
      o.dataDir = *v;
    } else if (a == "--resources") {
      const std::string* v = value("--resources");
      if (!v) return std::nullopt;
      o.resourceRoot = *v;
    } else if (a == "--show") {
      const std::string* v = value("--show");
      if (!v) return std::nullopt;
      if (*v != "game" && *v != "sandbox" && *v != "ui" && *v != "filler") {
        error = "--show: '" + *v + "' is not one of game, sandbox, ui, filler";
        return std::nullopt;
      }
      o.show = *v;
    } else {
      error = "unknown argument '" + a + "'";
      return std::nullopt;
    }
  }
  // Checked after the loop so that the two options may come in either order. The value helper
  // refuses empty text, so a non-empty string means the option was given.
  if (!o.autoplayUntil.empty() && !o.autoplay) {
    error = "--autoplay-until needs --autoplay (it says when the scripted player quits)";
    return std::nullopt;
  }
  return o;
}

}  // namespace miniva::app
