#pragma once
// Shared by the saved piece's tests: participants that
// stand for the stages' (a list of small numbers, and a liquid snapshot kept on the CPU), and a
// level scene whose builder connects the save as the game's does, over the stage machine with
// tools that record every call.

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/data_directory.h"
#include "game/fluid/rivo_snapshot_file.h"
#include "game/level/stage_manager.h"
#include "game/save/piece_save.h"
#include "shell_test_support.h"

namespace savetest {

namespace fs = std::filesystem;
using CallLog = std::vector<std::string>;
using Json = nlohmann::ordered_json;
using Tessarin::Miniva::PieceSave;
using Tessarin::Miniva::SaveParticipant;
using Tessarin::Miniva::StageManager;
using Stages = StageManager::Stages;

/// A part of a few numbers 0..99 ("Values"), checked strictly, that records its checks and
/// restores in a shared log.
class NumbersPart final : public SaveParticipant {
 public:
  NumbersPart(std::string key, Phase phase, std::shared_ptr<CallLog> log, std::vector<int> start)
      : key_(std::move(key)), phase_(phase), log_(std::move(log)), values(std::move(start)) {}

  std::string Key() const override { return key_; }
  Phase RestorePhase() const override { return phase_; }
  bool Ready() const override { return ready; }
  engine::Result<Json> Write() override {
    if (failWrite) return engine::Result<Json>::Failure("the numbers cannot be read");
    return Json{{"Values", values}};
  }
  engine::Status Check(const Json& part) const override {
    if (log_) log_->push_back("Check " + key_);
    if (!part.is_object() || part.size() != 1 || !part.contains("Values")) return engine::Status::Failure("not {\"Values\": [...]}");
    const Json& v = part["Values"];
    if (!v.is_array() || v.size() != values.size())
      return engine::Status::Failure("Values: not " + std::to_string(values.size()) + " numbers");
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!v[i].is_number_integer() || v[i].get<int>() < 0 || v[i].get<int>() > 99)
        return engine::Status::Failure("Values[" + std::to_string(i) + "]: " + v[i].dump() + " is not 0..99");
    return {};
  }
  void Restore(const Json& part) override {
    if (log_) log_->push_back("Restore " + key_);
    values = part["Values"].get<std::vector<int>>();
  }
  std::string Readout() const override {
    std::string s = "values";
    for (int v : values) s += " " + std::to_string(v);
    return s;
  }

  bool ready = true;
  bool failWrite = false;

 private:
  std::string key_;
  Phase phase_;
  std::shared_ptr<CallLog> log_;

 public:
  std::vector<int> values;  // the state the part saves and restores
};

/// The liquid's part on the CPU: a snapshot read and checked against a fixed simulation shape
/// with the same reader the game's liquid participant uses.
class SnapshotPart final : public SaveParticipant {
 public:
  SnapshotPart(RIVO::RivoSerializedSnapshot start, RIVO::RivoSnapshotShape shape)
      : held(std::move(start)), shape_(shape) {}
  std::string Key() const override { return "Liquid"; }
  engine::Result<Json> Write() override { return RIVO::RivoSnapshotFile::ToJson(held); }
  engine::Status Check(const Json& part) const override {
    auto read = RIVO::RivoSnapshotFile::FromJson(part, "Liquid");
    if (!read) return engine::Status::Failure(read.Error());
    return RIVO::RivoSnapshotFile::CheckShape(read.Value(), shape_, "Liquid");
  }
  void Restore(const Json& part) override { held = RIVO::RivoSnapshotFile::FromJson(part, "Liquid").Value(); }

  RIVO::RivoSerializedSnapshot held;

 private:
  RIVO::RivoSnapshotShape shape_;
};

/// A 3 x 2 grid's snapshot in the default formats, without particles, every byte different.
inline RIVO::RivoSerializedSnapshot SampleSnapshot(std::uint8_t seed) {
  RIVO::RivoSerializedSnapshot s;
  const int codes[] = {11, 11, 14, 0, 0, 16};
  for (int k = 0; k < 6; ++k) {
    auto& t = s[static_cast<std::size_t>(k)];
    t.SerializableFormat = codes[k];
    t.SerializableSize = {3, 2};
    t.SerializableData.resize(static_cast<std::size_t>(6 * RIVO::RivoSnapshotFormat::BytesPerPixel(codes[k])));
    for (std::size_t i = 0; i < t.SerializableData.size(); ++i)
      t.SerializableData[i] = static_cast<std::uint8_t>(seed + 13 * k + 3 * i);
  }
  return s;
}

/// Records every call the stage machine makes into the stages into a shared log.
class RecordingTools final : public Tessarin::Miniva::StageTools {
 public:
  explicit RecordingTools(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void FindTools(engine::Runtime&) override {}
  void ChangeHeightControllerState(bool) override {}
  void SetMeshCollider() override { log_->push_back("SetMeshCollider"); }
  void SetMeshColliderOff() override { log_->push_back("SetMeshColliderOff"); }
  void SetSimulating(bool s) override { log_->push_back(s ? "Simulating(true)" : "Simulating(false)"); }
  void ActivateSimulationObject() override {}
  void UpdateGround() override { log_->push_back("UpdateGround"); }
  void MarkAsDirty() override {}
  void PreparePlanting() override { log_->push_back("Planting.Prepare"); }
  void ClearPlanting() override { log_->push_back("Planting.Clear"); }
  void ClearAllItems() override { log_->push_back("Placement.ClearAll"); }
  void ForceRotation(float) override { log_->push_back("Rotator.Force"); }
  void StartAutoRotation() override {}
  void KeepPictureOfPiece(int) override {}

 private:
  std::shared_ptr<CallLog> log_;
};

/// The game's scenes (with the data directory of shelltest's fixture); the level scene's content
/// registers the given participants.
class SaveLevelTest : public shelltest::ShellServicesTest {
 protected:
  fs::path SaveFile() const { return dataDir / Tessarin::Miniva::SaveFile::kFileName; }

  /// The game on a fresh fixture (a new run of the program), with this test's data directory.
  PieceSave& NewGame(std::vector<std::shared_ptr<SaveParticipant>> participants) {
    Tessarin::Miniva::Scenes::MinivaBuildOptions options;
    options.makeStageTools = [this](engine::Runtime&, engine::Scene&) { return std::make_shared<RecordingTools>(calls); };
    // As the level's content does: BuildLevelScene has connected the save to the machine.
    options.buildLevelContent = [participants](engine::Runtime& rt, engine::Scene&,
                                               const Tessarin::Miniva::Scenes::LevelSceneParts&) {
      for (const auto& p : participants) PieceSave::Of(rt).Register(p);
    };
    Game(options);
    Rt().Services().Set(std::make_shared<engine::Resources>(MINIVA_RESOURCE_ROOT));
    return PieceSave::Of(Rt());
  }

  /// Opens the level scene as Play does and steps until its machine is in Building.
  StageManager& OpenLevel() {
    Rt().Scenes().LoadImmediate(2);
    EXPECT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(0); }));
    StageManager& machine = shelltest::Must(Rt().FindByType<StageManager>());
    EXPECT_TRUE(StepUntil([&] { return machine.CurrentStage() != Stages::None; }));
    fixture->StepFrames(2);
    return machine;
  }

  Json ReadSave() const {
    std::ifstream in(SaveFile());
    return Json::parse(in);
  }

  std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
};

}  // namespace savetest
