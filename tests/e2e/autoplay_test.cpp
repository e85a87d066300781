// Runs the executable as a player would run it headless and checks what a player keeps:
// the stored level, the analytics event log, the piece saved when quitting in the middle of a
// level, and that no error was logged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "engine/platform/key_value_store.h"

namespace {

namespace fs = std::filesystem;

struct ProcessResult {
  int exitCode = -1;
  std::string output;
};

ProcessResult RunMiniva(const std::string& args, const fs::path& outDir) {
  fs::create_directories(outDir);
  const fs::path log = outDir / "miniva.log";
  const std::string cmd = std::string("'") + MINIVA_EXE + "' " + args + " > '" + log.string() + "' 2>&1";
  ProcessResult r;
  const int status = std::system(cmd.c_str());
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  std::ostringstream text;
  text << in.rdbuf();
  r.output = text.str();
  return r;
}

std::vector<nlohmann::json> ReadEvents(const fs::path& file) {
  std::vector<nlohmann::json> events;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) events.push_back(nlohmann::json::parse(line));
  return events;
}

TEST(Autoplay, PlaysALevelStoresTheNextLevelAndReturnsToTheMenu) {
  const fs::path out = fs::path(MINIVA_TEST_OUTPUT_DIR) / "e2e-autoplay";
  fs::remove_all(out);
  const fs::path data = out / "data";
  const ProcessResult run = RunMiniva("--headless --autoplay --levels 2 --data-dir '" + data.string() + "' --screenshots '" +
                                (out / "screenshots").string() + "'",
                            out);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
  for (const char* step : {"level 1: menu: press Play", "level 1: Building: turn the stand a quarter round",
                           "level 1: Building: lower a tile into a valley",
                           "level 1: Building: continue to Water", "level 1: Water: pour into the valley",
                           "level 1: Done: drag the cover down over the piece", "level 1: finished: swipe to open the gift",
                           "level 2: Done: drag the cover down over the piece", "level 2: finished; back at the menu"})
    EXPECT_NE(run.output.find(step), std::string::npos) << step;

  engine::KeyValueStore store({.file = data / "prefs.sqlite"});
  EXPECT_EQ(store.GetInt("Game::Level", 1), 3) << "two finished pieces raise the level twice";
  EXPECT_EQ(store.GetString("UserId", "").size(), 36u);

  const auto events = ReadEvents(data / "analytics" / "events.jsonl");
  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(e.at("name").get<std::string>());
  const std::vector<std::string> oneLevel{"Tessarin_LevelStarted",   "Tessarin_StageStarted",  "Tessarin_StageCompleted",
                                          "Tessarin_StageStarted",   "Tessarin_StageCompleted", "Tessarin_StageStarted",
                                          "Tessarin_StageCompleted", "Tessarin_StageStarted",  "Tessarin_StageCompleted",
                                          "Tessarin_StageCompleted", "Tessarin_LevelCompleted"};
  std::vector<std::string> expected{"Tessarin_GameStarted"};
  expected.insert(expected.end(), oneLevel.begin(), oneLevel.end());
  expected.insert(expected.end(), oneLevel.begin(), oneLevel.end());
  EXPECT_EQ(names, expected);
  ASSERT_GE(events.size(), 2u);
  // Parameters keep their order: the user id first, then the level.
  const auto& started = events[1].at("parameters");
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started.begin().key(), "CustomUserId");
  EXPECT_EQ(started.at("Level"), 1);
  EXPECT_EQ(events.back().at("parameters").at("Level"), 2);
  EXPECT_TRUE(fs::exists(out / "screenshots")) << "frames of the run are kept for a person to look at";

  // The first level's tutorial: each step the player could follow was shown, read (with its
  // picture) and followed inside its highlight; the steps pointing at what this game does not
  // have yet were passed over; it was stored as seen and the second level has none of it.
  const std::size_t level2 = run.output.find("level 2: menu");
  ASSERT_NE(level2, std::string::npos);
  const std::string first = run.output.substr(0, level2), second = run.output.substr(level2);
  const char* followed[] = {"TutorialWelcome", "TutorialDragHandle", "TutorialPressNext", "TutorialPour", "TutorialCloseCover"};
  int n = 0;
  for (const char* step : followed) {
    SCOPED_TRACE(step);
    EXPECT_NE(first.find(std::string("the tutorial shows '") + step + "'"), std::string::npos);
    char picture[96];
    std::snprintf(picture, sizeof picture, "tutorial-%02d-%s.png", ++n, step);
    EXPECT_TRUE(fs::is_regular_file(out / "screenshots" / picture)) << picture;
  }
  EXPECT_NE(first.find("tap the tutorial's OK"), std::string::npos);
  std::size_t inside = 0;
  for (std::size_t at = first.find("follow it inside its highlight"); at != std::string::npos;
       at = first.find("follow it inside its highlight", at + 1))
    ++inside;
  EXPECT_EQ(inside, 4u) << "the handle, Next, the pour and the cover's control";
  for (const char* passed : {"'TutorialSpraySeeds' passed over", "'TutorialPlaceItem' passed over", "'TutorialOpenChest' passed over"})
    EXPECT_NE(first.find(passed), std::string::npos) << passed;
  EXPECT_NE(first.find("the tutorial was seen"), std::string::npos);
  EXPECT_EQ(store.GetInt("Tutorial::Seen", 0), 1);
  EXPECT_EQ(second.find("the tutorial shows"), std::string::npos) << "not shown again";
  EXPECT_EQ(second.find("TutorialFlow"), std::string::npos);
}

TEST(Autoplay, SettingsPersistAcrossRuns) {
  const fs::path out = fs::path(MINIVA_TEST_OUTPUT_DIR) / "e2e-settings";
  fs::remove_all(out);
  const fs::path data = out / "data";
  {
    fs::create_directories(data);
    engine::KeyValueStore store({.file = data / "prefs.sqlite"});
    store.SetInt("Settings::Sound", 0);
    store.SetInt("Player::Coins", 41);
  }
  const ProcessResult run = RunMiniva("--headless --frames 60 --data-dir '" + data.string() + "'", out);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  engine::KeyValueStore store({.file = data / "prefs.sqlite"});
  EXPECT_EQ(store.GetInt("Settings::Sound", 1), 0);
  EXPECT_EQ(store.GetInt("Player::Coins", 0), 41);
}

/// The readout after the last line of output that contains marker ("PieceSave: wrote" or
/// "PieceSave: resumed"): what follows the first " | " of that line; empty when there is none.
std::string LastReadout(const std::string& output, const std::string& marker) {
  std::string found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(marker) == std::string::npos) continue;
    const auto bar = line.find(" | ");
    found = bar == std::string::npos ? std::string() : line.substr(bar + 3);
  }
  return found;
}

/// The numbers after "heights " and "volume " in a readout.
std::vector<double> Heights(const std::string& readout) {
  std::vector<double> out;
  const auto at = readout.find("heights ");
  if (at == std::string::npos) return out;
  std::istringstream in(readout.substr(at + 8, readout.find(" |", at) - at - 8));
  for (double h; in >> h;) out.push_back(h);
  return out;
}
double Volume(const std::string& readout) {
  std::smatch m;
  if (!std::regex_search(readout, m, std::regex("volume ([0-9.]+)"))) return -1.0;
  return std::stod(m[1]);
}

// A player sculpts, pours and quits through the quit dialog; the next start offers Continue,
// which brings back the same ground and the same liquid at the Water stage, and the piece
// can be finished from there.
TEST(Autoplay, AQuitPieceComesBackWithItsGroundAndLiquid) {
  const fs::path out = fs::path(MINIVA_TEST_OUTPUT_DIR) / "e2e-resume";
  fs::remove_all(out);
  const fs::path data = out / "data";
  const ProcessResult quit =
      RunMiniva("--headless --autoplay --autoplay-until water --data-dir '" + data.string() + "'", out / "run1");
  ASSERT_EQ(quit.exitCode, 0) << quit.output;
  EXPECT_EQ(quit.output.find("[error]"), std::string::npos) << quit.output;
  for (const char* step : {"level 1: Water: pour into the valley", "level 1: Water: press the back key",
                           "level 1: Water: leave the game"})
    EXPECT_NE(quit.output.find(step), std::string::npos) << step;
  EXPECT_EQ(quit.output.find("Water: continue to Plant"), std::string::npos) << "it quit in Water";

  // The save the quit wrote, and the state the game read out when it wrote it.
  const fs::path file = data / "Piece.json";
  ASSERT_TRUE(fs::is_regular_file(file));
  std::ifstream in(file);
  const auto save = nlohmann::ordered_json::parse(in);
  EXPECT_EQ(save.at("Stage"), 2);
  EXPECT_EQ(save.at("Level"), 1);
  const std::string written = LastReadout(quit.output, "PieceSave: wrote");
  ASSERT_FALSE(written.empty()) << quit.output;
  const std::vector<double> groundAtQuit = Heights(written);
  const auto& saved = save.at("Parts").at("Terrain").at("Heights");
  ASSERT_EQ(groundAtQuit.size(), saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) EXPECT_NEAR(groundAtQuit[i], saved[i].get<double>(), 5e-5) << i;
  EXPECT_GT(*std::max_element(groundAtQuit.begin(), groundAtQuit.end()), 0.5) << "the hill was sculpted";
  const double volumeAtQuit = Volume(written);
  EXPECT_GT(volumeAtQuit, 0.5) << "liquid was poured: " << written;

  const ProcessResult resume = RunMiniva("--headless --autoplay --data-dir '" + data.string() + "'", out / "run2");
  ASSERT_EQ(resume.exitCode, 0) << resume.output;
  EXPECT_EQ(resume.output.find("[error]"), std::string::npos) << resume.output;
  EXPECT_NE(resume.output.find("the menu offers Continue"), std::string::npos);
  EXPECT_NE(resume.output.find("the piece goes on in Water"), std::string::npos);
  const std::string resumed = LastReadout(resume.output, "PieceSave: resumed");
  ASSERT_FALSE(resumed.empty()) << resume.output;
  // Read back from the live ground and the simulation's depth texture right after the resume.
  EXPECT_EQ(Heights(resumed), groundAtQuit);
  EXPECT_EQ(Volume(resumed), volumeAtQuit);
  EXPECT_EQ(resumed, written);

  // The continued piece was finished: the level went up and nothing is left to continue.
  EXPECT_NE(resume.output.find("level 1: finished; back at the menu"), std::string::npos);
  EXPECT_FALSE(fs::exists(file));
  engine::KeyValueStore store({.file = data / "prefs.sqlite"});
  EXPECT_EQ(store.GetInt("Game::Level", 1), 2);
}

// A damaged save does not stop the game: Continue is refused with one error line naming the
// file (so the run's exit code says an error was logged), and the level is played as a new piece.
TEST(Autoplay, ADamagedSaveIsRefusedAndTheGameGoesOn) {
  const fs::path out = fs::path(MINIVA_TEST_OUTPUT_DIR) / "e2e-damaged-save";
  fs::remove_all(out);
  const fs::path data = out / "data";
  fs::create_directories(data);
  std::ofstream(data / "Piece.json") << "{\"Format\": \"Miniva piece\", \"Version\": 1, \"Lev";
  const ProcessResult run = RunMiniva("--headless --autoplay --data-dir '" + data.string() + "'", out);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  std::size_t errors = 0;
  for (std::size_t at = run.output.find("[error]"); at != std::string::npos; at = run.output.find("[error]", at + 1))
    ++errors;
  EXPECT_EQ(errors, 1u) << run.output;
  EXPECT_NE(run.output.find((data / "Piece.json").string() + ": not JSON"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("a new piece starts"), std::string::npos);
  EXPECT_NE(run.output.find("level 1: finished; back at the menu"), std::string::npos) << run.output;
  engine::KeyValueStore store({.file = data / "prefs.sqlite"});
  EXPECT_EQ(store.GetInt("Game::Level", 1), 2);
}

}  // namespace
