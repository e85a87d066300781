// A bounded, seeded mutation run over the two loaders the game reads outside files with: the
// liquid snapshot's and the saved piece's (with a snapshot inside, as the game writes it).
// Damaged texts are byte flips, changed digits, truncations, spliced pieces and random JSON. Every load either
// succeeds or is refused, and a refusal changes nothing: the records, the parts and the stage
// machine stay exactly as they were. The run is short enough for every build; the sanitizer
// builds run it under AddressSanitizer and UndefinedBehaviorSanitizer. MINIVA_FUZZ_CASES and
// MINIVA_FUZZ_SEED make a longer or another run by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "game/save/save_file.h"
#include "save_test_support.h"

namespace savetest {
namespace {

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

/// A random JSON value built from the words both files use, nested up to depth levels.
Json RandomJson(std::mt19937& rng, int depth) {
  static const char* const kWords[] = {"CurrentRivoDataA", "CurrentParticleDataF", "SerializableData",
                                       "SerializableFormat", "SerializableSize", "x", "y", "Format", "Version",
                                       "Level", "Stage", "Parts", "Liquid", "Ground", "Values", "Miniva piece", ""};
  const int kind = static_cast<int>(rng() % (depth > 0 ? 9 : 6));
  switch (kind) {
    case 0: return nullptr;
    case 1: return rng() % 2 == 0;
    case 2: return static_cast<int>(rng() % 600) - 100;
    case 3: return static_cast<double>(rng()) / 1e3 - 2e6;
    case 4: return std::uint64_t{rng()} << 33;
    case 5: return kWords[rng() % std::size(kWords)];
    case 6:
    case 7: {
      Json o = Json::object();
      for (int n = static_cast<int>(rng() % 6); n > 0; --n) o[kWords[rng() % std::size(kWords)]] = RandomJson(rng, depth - 1);
      return o;
    }
    default: {
      Json a = Json::array();
      for (int n = static_cast<int>(rng() % 8); n > 0; --n) a.push_back(RandomJson(rng, depth - 1));
      return a;
    }
  }
}

/// text damaged in one of five ways, chosen by i.
std::string Mutate(const std::string& text, const Json& sample, std::mt19937& rng, int i) {
  std::string out = text;
  switch (i % 5) {
    case 4: {
      // A digit changed into another: most such texts are still well-formed, some numbers leave
      // their range, some get a leading zero.
      for (int tries = 0; tries < 64; ++tries) {
        char& c = out[rng() % out.size()];
        if (c >= '0' && c <= '9') {
          c = static_cast<char>('0' + rng() % 10);
          break;
        }
      }
      return out;
    }
    case 0:
      for (int flips = 1 + static_cast<int>(rng() % 3); flips > 0; --flips)
        out[rng() % out.size()] = static_cast<char>(rng());
      return out;
    case 1: out.resize(rng() % out.size()); return out;
    case 2: {
      // A piece of the text moved elsewhere: members and brackets out of place.
      const std::size_t from = rng() % out.size(), length = 1 + rng() % 24, to = rng() % out.size();
      const std::string piece = out.substr(from, length);
      out.insert(to, piece);
      return out;
    }
    default: {
      // Random JSON, or the right frame with one member replaced by random JSON.
      if (rng() % 2 == 0) return RandomJson(rng, 6).dump();
      Json j = sample;
      std::vector<std::string> keys;
      for (const auto& [key, value] : j.items()) keys.push_back(key);
      j[keys[rng() % keys.size()]] = RandomJson(rng, 4);
      return j.dump();
    }
  }
}

TEST(LoaderFuzz, DamagedSnapshotsLoadOrLeaveTheRecordsUntouched) {
  const int cases = EnvInt("MINIVA_FUZZ_CASES", 600);
  std::mt19937 rng(static_cast<unsigned>(EnvInt("MINIVA_FUZZ_SEED", 27)));
  const RIVO::RivoSerializedSnapshot sample = SampleSnapshot(5);
  const RIVO::RivoSnapshotShape shape = RIVO::RivoSnapshotFile::ShapeOf(sample);
  const std::string text = RIVO::RivoSnapshotFile::ToText(sample);
  const Json json = Json::parse(text);
  int refused = 0, loaded = 0;
  for (int i = 0; i < cases; ++i) {
    const std::string damaged = Mutate(text, json, rng, i);
    RIVO::RivoSerializedSnapshot records = SampleSnapshot(99);
    const RIVO::RivoSerializedSnapshot before = records;
    if (RIVO::RivoSnapshotFile::Load(damaged, shape, records, "RivoWater.json").Ok()) {
      EXPECT_TRUE(RIVO::RivoSnapshotFile::CheckShape(records, shape, "loaded").Ok());
      ++loaded;
    } else {
      ++refused;
      ASSERT_TRUE(records == before) << "case " << i << " changed the records it refused";
    }
  }
  EXPECT_GT(refused, cases / 2);
  EXPECT_GT(loaded, 0);
}

class LoaderFuzzSave : public SaveLevelTest {};

TEST_F(LoaderFuzzSave, DamagedSavesResumeOrChangeNothing) {
  const int cases = EnvInt("MINIVA_FUZZ_CASES", 600) / 3;
  std::mt19937 rng(static_cast<unsigned>(EnvInt("MINIVA_FUZZ_SEED", 27)) + 1);
  Tessarin::Miniva::SavedPiece piece;
  piece.stage = Stages::Water;
  piece.parts["Ground"] = Json{{"Values", {4, 5, 6}}};
  piece.parts["Liquid"] = RIVO::RivoSnapshotFile::ToJson(SampleSnapshot(1));
  const std::string text = Tessarin::Miniva::SaveFile::ToText(piece);
  const Json json = Json::parse(text);
  const RIVO::RivoSerializedSnapshot freshLiquid = SampleSnapshot(50);
  const RIVO::RivoSnapshotShape shape = RIVO::RivoSnapshotFile::ShapeOf(freshLiquid);

  std::shared_ptr<NumbersPart> ground;
  std::shared_ptr<SnapshotPart> liquid;
  StageManager* machine = nullptr;
  auto openLevel = [&] {
    fixture.reset();
    ground = std::make_shared<NumbersPart>("Ground", SaveParticipant::Phase::BeforeStages, calls, std::vector<int>{1, 2, 3});
    liquid = std::make_shared<SnapshotPart>(freshLiquid, shape);
    NewGame({ground, liquid});
    machine = &OpenLevel();
  };
  openLevel();
  int refused = 0, resumed = 0;
  for (int i = 0; i < cases; ++i) {
    std::ofstream(SaveFile(), std::ios::binary | std::ios::trunc) << Mutate(text, json, rng, i);
    PieceSave& save = PieceSave::Of(Rt());
    calls->clear();
    logs.Clear();
    save.RequestResume();
    const bool read = save.PendingPiece() != nullptr;
    const bool ok = read && save.ReadyToResume() && save.Resume().Ok();
    ASSERT_FALSE(save.ResumePending());
    if (ok) {
      ++resumed;
      openLevel();  // a fresh level for the next case
      continue;
    }
    ++refused;
    SCOPED_TRACE(i);
    ASSERT_EQ(machine->CurrentStage(), Stages::Building);
    ASSERT_EQ(ground->values, (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(liquid->held == freshLiquid);
    ASSERT_EQ(std::count_if(calls->begin(), calls->end(), [](const std::string& s) { return s.rfind("Check", 0) != 0; }), 0)
        << "only checks ran";
    ASSERT_EQ(logs.Count(engine::LogLevel::Error), 1);
  }
  // The run covers both outcomes.
  EXPECT_GT(refused, cases / 2);
  EXPECT_GT(resumed, 0);
}

}  // namespace
}  // namespace savetest
