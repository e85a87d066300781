#pragma once
// The level content's parts of the saved piece (game/save): the sculpted ground and the liquid.
//
//   "Terrain" (restored before the stages):
//     { "Profile": "Meadow",            // the terrain profile the level was built with
//       "Tiles": 3,                     // tiles along each side
//       "Heights": [h00, h10, h20, h01, ...] }  // the handles' world heights, row by row
//   "Liquid" (restored after them): the simulation's snapshot, in the form of the liquid's
//     snapshot file (game/fluid/rivo_snapshot_file.h).
//
// A resumed level is built on the saved profile and tile count (SavedTerrainLayout); the
// handles are then set to the saved heights, which the brush paints as it paints a drag, so
// the stage machine's Water entry captures the same ground; the liquid is restored into the
// simulation after it. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/handle.h"
#include "game/save/save_participant.h"

namespace RIVO {
class RivoSnapshot;
}

namespace Tessarin::Miniva {

class LevelGenerator;
class TerrainObject;

namespace Scenes {

class TerrainSavePart final : public SaveParticipant {
 public:
  TerrainSavePart(engine::Ref<TerrainObject> terrain, engine::Ref<LevelGenerator> generator)
      : terrain_(terrain), generator_(generator) {}
  std::string Key() const override { return "Terrain"; }
  Phase RestorePhase() const override { return Phase::BeforeStages; }
  /// The terrain's handles exist (its start routine has run).
  bool Ready() const override;
  engine::Result<nlohmann::ordered_json> Write() override;
  /// The same profile and tile count as the level was built with, and one height per tile
  /// within its handle's limits.
  engine::Status Check(const nlohmann::ordered_json& part) const override;
  void Restore(const nlohmann::ordered_json& part) override;
  /// "tiles 3x3, heights h00 h10 ..." from the live handles (4 decimals).
  std::string Readout() const override;

 private:
  engine::Ref<TerrainObject> terrain_;
  engine::Ref<LevelGenerator> generator_;
};

class LiquidSavePart final : public SaveParticipant {
 public:
  explicit LiquidSavePart(engine::Ref<RIVO::RivoSnapshot> snapshot) : snapshot_(snapshot) {}
  std::string Key() const override { return "Liquid"; }
  /// The simulation has started (its textures exist).
  bool Ready() const override;
  engine::Result<nlohmann::ordered_json> Write() override;
  engine::Status Check(const nlohmann::ordered_json& part) const override;
  void Restore(const nlohmann::ordered_json& part) override;
  /// "volume V over C columns", the total liquid read back from the simulation's depth texture.
  std::string Readout() const override;

 private:
  engine::Ref<RIVO::RivoSnapshot> snapshot_;
};

/// The profile and tile count a saved "Terrain" part names.
struct SavedTerrainLayout {
  std::string profile;
  int tiles = 0;
};
/// Reads them from a saved piece's parts; the message names the field when they are missing.
engine::Result<SavedTerrainLayout> ReadSavedTerrainLayout(const nlohmann::ordered_json& parts);

}  // namespace Scenes
}  // namespace Tessarin::Miniva
