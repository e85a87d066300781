// The executable's options: a bad one is refused with a message naming it and exit code 2,
// before anything is made on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_miniva.h"

namespace {

namespace fs = std::filesystem;

// Runs the real program once per bad command line and checks its exit code, its message and the
// folder it ran in.
TEST(Options, BadOptionsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* args;
    const char* message;
  };
  // The arguments pass through a shell, so '' arrives as an empty argument. A following option
  // such as --headless is not taken as a value, but -3 is, and then fails as a number. Some
  // messages are only the start of the full text, since they are searched for in the output.
  constexpr Case kCases[] = {
      {"--data-dir --headless", "--data-dir needs a value"},
      {"--headless --data-dir", "--data-dir needs a value"},
      {"--data-dir ''", "--data-dir: the value is empty"},
      {"--screenshots ''", "--screenshots: the value is empty"},
      {"--resources --autoplay", "--resources needs a value"},
      {"--frames many", "--frames: 'many' is not a whole number >= 0"},
      {"--frames -3", "--frames: '-3' is not a whole number >= 0"},
      {"--levels 80000", "--levels: '80000' is more than 10000 levels"},
      {"--seed 99999999999", "--seed: '99999999999' is not a whole number >= 0"},
      {"--size 10x10", "--size: '10x10' is not WIDTHxHEIGHT between 16 and 8192"},
      {"--show everything", "--show: 'everything' is not one of"},
      {"--fly", "unknown argument '--fly'"},
      {"--autoplay --autoplay-until lunch", "--autoplay-until: 'lunch' is not one of building, water, plant, items"},
      {"--autoplay-until water", "--autoplay-until needs --autoplay"},
      {"--safe-inset 10,20", "--safe-inset: '10,20' is not TOP or TOP,RIGHT,BOTTOM,LEFT in whole pixels >= 0"},
      {"--safe-inset 0,0,-4,0", "--safe-inset: '0,0,-4,0' is not TOP"},
      {"--safe-inset notch", "--safe-inset: 'notch' is not TOP"},
      {"--headless --safe-inset", "--safe-inset needs a value"},
  };
  const fs::path out = fs::path(MINIVA_TEST_OUTPUT_DIR) / "e2e-options";
  // Files left by an earlier run would fail the folder check below.
  fs::remove_all(out);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    // The program runs inside this folder, so files made under relative paths would appear here
    // too. Each run overwrites the log.
    const e2e::RunResult run = e2e::RunMiniva(c.args, out);
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_NE(run.output.find(std::string("miniva: ") + c.message), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("usage: miniva"), std::string::npos);
    // Nothing but the run's own log appears in the folder it ran in.
    for (const auto& entry : fs::directory_iterator(out)) EXPECT_EQ(entry.path().filename(), "miniva.log");
  }
}

}  // namespace
