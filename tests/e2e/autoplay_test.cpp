// Runs the executable as a player would run it headless and checks what a player keeps:
// the stored level, the analytics event log, and that no error was logged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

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
  for (const char* step : {"level 1: menu: press Play", "level 1: Building: lower a tile into a valley",
                           "level 1: Building: continue to Water", "level 1: Water: pour into the valley",
                           "level 1: Done: close the cover", "level 2: finished; back at the menu"})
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

}  // namespace
