// The saved piece: written at each stage change and on quit, deleted when the piece is
// finished, resumed in the documented order (checks, ground, stages, the rest) in a later run,
// and refused whole, with nothing changed and one error line naming the file, when anything in
// it is wrong.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/check.h"
#include "game/save/save_file.h"
#include "save_test_support.h"

namespace savetest {
namespace {

using Phase = SaveParticipant::Phase;
using Tessarin::Miniva::SavedPiece;

// Both participants record into the fixture's call log, so one list shows how their checks and
// restores interleave with the stage machine's calls.
class PieceSaveTest : public SaveLevelTest {
 protected:
  // Restored before the stages. NumbersPart::Check asks for as many values as the part holds, so a
  // planted save needs three numbers here unless a test starts Ground with another count.
  std::shared_ptr<NumbersPart> Ground(std::vector<int> v = {1, 2, 3}) {
    return std::make_shared<NumbersPart>("Ground", Phase::BeforeStages, calls, std::move(v));
  }
  std::shared_ptr<NumbersPart> Plants(std::vector<int> v = {7, 8}) {
    return std::make_shared<NumbersPart>("Plants", Phase::AfterStages, calls, std::move(v));
  }
  // Writes the file without going through PieceSave, so a test can plant a save that no run has
  // played. The temporary stream closes at the end of the statement, which flushes the text before
  // anything reads it.
  void WriteSave(const SavedPiece& piece) {
    std::ofstream(SaveFile(), std::ios::binary | std::ios::trunc) << Tessarin::Miniva::SaveFile::ToText(piece);
  }
  // The level has to equal the one the stage machine stores, or the resume is refused; a test that
  // sets another level passes it here.
  static SavedPiece Piece(Stages stage, std::vector<int> ground, std::vector<int> plants, int level = 1) {
    SavedPiece p;
    p.level = level;
    p.stage = stage;
    p.parts["Ground"] = Json{{"Values", ground}};
    p.parts["Plants"] = Json{{"Values", plants}};
    return p;
  }
};

TEST_F(PieceSaveTest, TheSaveFollowsEveryStageChangeAndTheQuitAndGoesWhenThePieceIsFinished) {
  StageManager::SetLevel(4);
  auto ground = Ground(), plants = Plants();
  PieceSave& save = NewGame({ground, plants});
  StageManager& machine = OpenLevel();
  ASSERT_EQ(machine.CurrentStage(), Stages::Building);
  ASSERT_TRUE(fs::exists(SaveFile())) << "written on entering Building";
  EXPECT_EQ(ReadSave().at("Stage"), 1);
  EXPECT_EQ(ReadSave().at("Level"), 4);

  // Changed between two writes, so the stage change has to ask the part for its values again to
  // get 5 6 7 into the file.
  ground->values = {5, 6, 7};
  machine.NextStage();
  Json json = ReadSave();
  EXPECT_EQ(json.at("Stage"), 2);
  EXPECT_EQ(json.at("Parts").at("Ground").at("Values"), (Json{5, 6, 7}));
  std::vector<std::string> parts;
  for (const auto& [key, value] : json.at("Parts").items()) parts.push_back(key);
  EXPECT_EQ(parts, (std::vector<std::string>{"Ground", "Plants"})) << "in registration order";
  machine.PrevStage();
  EXPECT_EQ(ReadSave().at("Stage"), 1) << "a step back is a change too";

  // No stage change follows this edit, so 9 9 can reach the file through OnQuit alone.
  plants->values = {9, 9};
  save.OnQuit();
  EXPECT_EQ(ReadSave().at("Parts").at("Plants").at("Values"), (Json{9, 9}));
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "Plants: values 9 9")) << "the readout follows each write";

  while (machine.CurrentStage() != Stages::Done) machine.NextStage();
  EXPECT_EQ(ReadSave().at("Stage"), 5);
  machine.NextStage();  // the cover closes: the piece is finished
  EXPECT_FALSE(fs::exists(SaveFile()));
  // A quit after the finish must not bring the deleted file back, or the next run would find a
  // save of a piece that is already done.
  save.OnQuit();
  EXPECT_FALSE(fs::exists(SaveFile())) << "nothing left to save after the piece";
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 0);
}

// Two ways a write is held back: a part that is not ready gives an Info line and the next change
// tries again, while a part whose Write fails gives an error and leaves the file alone.
TEST_F(PieceSaveTest, NothingIsWrittenBeforeEveryPartIsSetUpOrWhenAPartCannotBeRead) {
  auto ground = Ground(), plants = Plants();
  plants->ready = false;
  PieceSave& save = NewGame({ground, plants});
  StageManager& machine = OpenLevel();
  EXPECT_FALSE(fs::exists(SaveFile()));
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "'Plants' is not set up yet"));
  plants->ready = true;
  machine.NextStage();
  ASSERT_TRUE(fs::exists(SaveFile()));
  const Json before = ReadSave();

  ground->values = {0, 0, 0};
  ground->failWrite = true;
  EXPECT_FALSE(save.Write().Ok());
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "part 'Ground': the numbers cannot be read"));
  EXPECT_EQ(ReadSave(), before) << "the last good save stays";
}

TEST_F(PieceSaveTest, ALaterRunResumesThePieceInOrderWithoutReportingItsStagesAgain) {
  {
    NewGame({Ground(), Plants()});
    WriteSave(Piece(Stages::Plant, {4, 5, 6}, {11, 12}));
  }
  // Ends the first run before the second begins. The parts created next start from their defaults,
  // so 4 5 6 and 11 12 can come from the file alone.
  fixture.reset();
  auto ground = Ground(), plants = Plants();
  PieceSave& save = NewGame({ground, plants});
  ASSERT_TRUE(save.Exists());
  save.RequestResume();
  const std::size_t events = analytics->Events().size();
  StageManager& machine = OpenLevel();
  EXPECT_FALSE(save.ResumePending());
  EXPECT_EQ(machine.CurrentStage(), Stages::Plant);
  // Both checks come before the first restore, so a bad part is found while nothing has changed
  // yet. Ground follows because its phase is BeforeStages, then the calls the machine makes on its
  // way to Plant, then Plants.
  EXPECT_EQ(*calls, (CallLog{"Check Ground", "Check Plants", "Restore Ground", "SetMeshCollider", "Simulating(true)",
                             "UpdateGround", "Planting.Prepare", "Restore Plants"}));
  EXPECT_EQ(ground->values, (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(plants->values, (std::vector<int>{11, 12}));
  std::vector<std::string> names;
  for (std::size_t i = events; i < analytics->Events().size(); ++i) names.push_back(analytics->Events()[i].name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Tessarin_StageCompleted"), 0) << "those stages were played before";
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "PieceSave: resumed"));
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "Ground: values 4 5 6"));
  EXPECT_EQ(ReadSave().at("Stage"), 3) << "the resume wrote nothing over the save";

  // Playing on saves as before.
  machine.NextStage();
  EXPECT_EQ(ReadSave().at("Stage"), 4);
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 0);
}

TEST_F(PieceSaveTest, APartMissingFromTheSaveKeepsTheNewLevelsStateAndAnUnknownPartIsIgnored) {
  SavedPiece piece = Piece(Stages::Water, {1, 1, 1}, {});
  piece.parts.erase("Plants");
  piece.parts["Chests"] = Json{{"Left", 3}};
  NewGame({});
  WriteSave(piece);
  fixture.reset();
  auto ground = Ground(), plants = Plants({3, 4});
  PieceSave& save = NewGame({ground, plants});
  save.RequestResume();
  StageManager& machine = OpenLevel();
  EXPECT_EQ(machine.CurrentStage(), Stages::Water);
  EXPECT_EQ(ground->values, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(plants->values, (std::vector<int>{3, 4}));
  // A part without saved data is not asked to check anything, and its starting 3 4 stands.
  EXPECT_EQ(std::count(calls->begin(), calls->end(), "Check Plants"), 0);
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 0);
}

// Every fault of the file, of its frame and of a part: nothing is restored, the machine plays a
// new piece from Building, one error line names the file, and the next change writes over it.
TEST_F(PieceSaveTest, AnyFaultRefusesTheWholeSaveAndTheLevelStartsANewPiece) {
  // The valid save the cases are made from: level 2 matches SetLevel below and the value counts
  // match Ground and Plants, so each case fails for its own change.
  const std::string good = Tessarin::Miniva::SaveFile::ToText(Piece(Stages::Items, {4, 5, 6}, {11, 12}, 2));
  Json j = Json::parse(good);
  auto with = [&](const std::function<void(Json&)>& change) {
    Json c = j;
    change(c);
    return c.dump();
  };
  struct Case {
    const char* name;
    // nullopt leaves no file at all, while an empty string makes a file of zero bytes; the two are
    // told apart by their messages.
    std::optional<std::string> text;
    const char* says;
  };
  // Cutting nine characters from the end leaves the JSON unclosed. The last case puts 100 just
  // past the 0..99 that NumbersPart accepts and keeps the count at two, so the range test is what
  // refuses it.
  const Case kCases[] = {
      {"missing", std::nullopt, "does not exist"},
      {"empty", std::string(), "the file is empty"},
      {"truncated", good.substr(0, good.size() - 9), "not JSON"},
      {"malformed", std::string("{\"Format\": \"Miniva piece\",}"), "not JSON"},
      {"another format", with([](Json& c) { c["Format"] = "Other"; }), "Format"},
      {"a newer version", with([](Json& c) { c["Version"] = 2; }), "this game reads version 1"},
      {"no stage", with([](Json& c) { c.erase("Stage"); }), "Stage: missing"},
      {"a stage outside the piece", with([](Json& c) { c["Stage"] = 0; }), "Stage: 0"},
      {"an unknown member", with([](Json& c) { c["Coins"] = 5; }), "\"Coins\": unknown member"},
      {"a bad part name", with([](Json& c) { c["Parts"]["../x"] = 1; }), "is no part name"},
      {"another level", with([](Json& c) { c["Level"] = 1; }), "belongs to level 1, the stored level is 2"},
      {"a part its participant refuses", with([](Json& c) { c["Parts"]["Plants"]["Values"][1] = 100; }),
       "Parts.Plants: Values[1]: 100 is not 0..99"},
  };
  StageManager::SetLevel(2);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case is a run of its own. The call log is emptied in place because the fixture, the
    // parts and the tools share the same list.
    fixture.reset();
    calls->clear();
    auto ground = Ground(), plants = Plants();
    PieceSave& save = NewGame({ground, plants});
    // Each case ends by saving a new piece, so a file left by the one before must not stand in for
    // this case's own.
    fs::remove(SaveFile());
    if (c.text) std::ofstream(SaveFile(), std::ios::binary) << *c.text;
    save.RequestResume();
    logs.Clear();
    StageManager& machine = OpenLevel();
    EXPECT_FALSE(save.ResumePending());
    EXPECT_EQ(machine.CurrentStage(), Stages::Building);
    // rfind with position 0 tests for a prefix. Check entries are allowed, since a refused part is
    // found by its check; a Restore entry would mean a part was changed.
    EXPECT_EQ(std::count_if(calls->begin(), calls->end(), [](const std::string& s) { return s.rfind("Restore", 0) == 0; }), 0);
    EXPECT_EQ(ground->values, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(plants->values, (std::vector<int>{7, 8}));
    EXPECT_EQ(logs.Count(engine::LogLevel::Error), 1);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, SaveFile().string()));
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, c.says));
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "a new piece starts"));
    machine.NextStage();
    EXPECT_EQ(ReadSave().at("Stage"), 2) << "the new piece is saved over the refused one";
  }
}

TEST_F(PieceSaveTest, AResumeThatCannotStartGivesUpAfterItsTimeout) {
  NewGame({});
  WriteSave(Piece(Stages::Water, {1, 2, 3}, {7, 8}));
  fixture.reset();
  auto ground = Ground(), plants = Plants();
  plants->ready = false;
  PieceSave& save = NewGame({ground, plants});
  save.RequestResume();
  StageManager& machine = OpenLevel();
  // The two steps bracket the time limit: the resume still waits after 9 seconds and has given up
  // by 10.5, plus the few frames OpenLevel took.
  fixture->StepSeconds(9.0f);
  EXPECT_TRUE(save.ResumePending());
  fixture->StepSeconds(1.5f);
  EXPECT_FALSE(save.ResumePending());
  EXPECT_EQ(machine.CurrentStage(), Stages::Building);
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "waiting for Plants"));
  EXPECT_EQ(ground->values, (std::vector<int>{1, 2, 3}));
}

TEST_F(PieceSaveTest, PlayDiscardsTheSaveAndParticipantsNeedDistinctPlainKeys) {
  PieceSave& save = NewGame({});
  WriteSave(Piece(Stages::Water, {1, 2, 3}, {7, 8}));
  EXPECT_TRUE(save.Exists());
  save.Discard();
  EXPECT_FALSE(save.Exists());

  std::vector<std::string> refused;
  // Collects the refusals as messages. Registering nullptr adds the third, which is counted but
  // not matched by text; the size is asserted first because the lines after it index the list.
  engine::ScopedCheckHandler handler([&](const engine::CheckFailure& f) { refused.push_back(f.message); });
  EXPECT_TRUE(save.Register(Ground()));
  EXPECT_FALSE(save.Register(Ground()));
  EXPECT_FALSE(save.Register(std::make_shared<NumbersPart>("../Liquid", Phase::AfterStages, calls, std::vector<int>{})));
  EXPECT_FALSE(save.Register(nullptr));
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_NE(refused[0].find("'Ground' is taken"), std::string::npos);
  EXPECT_NE(refused[1].find("'../Liquid' is no part key"), std::string::npos);
}

}  // namespace
}  // namespace savetest
