#pragma once
// The saved piece as text: one JSON object in the data directory, written whole at each stage
// change and on quit and read when the player continues.
//
//   { "Format": "Miniva piece", "Version": 1,
//     "Level": 3,                 // the stored level number the piece belongs to
//     "Stage": 2,                 // StageManager::Stages, Building (1) .. Done (5)
//     "Parts": { "Terrain": {...}, "Liquid": {...}, ... } }   // one member per participant
//
// Each part is what its participant writes (save_participant.h), in the order they were
// registered. Reading is strict about the frame: every member above must be there and nothing
// else; the parts themselves are checked by their participants. CPU only.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/result.h"
#include "game/level/stage_manager.h"

namespace Tessarin::Miniva {

struct SavedPiece {
  std::int32_t level = 1;
  StageManager::Stages stage = StageManager::Stages::Building;
  /// One member per participant key.
  nlohmann::ordered_json parts = nlohmann::ordered_json::object();
};

class SaveFile {
 public:
  /// The file's name in the data directory.
  static constexpr const char* kFileName = "Piece.json";
  static constexpr const char* kFormat = "Miniva piece";
  static constexpr int kVersion = 1;

  static std::string ToText(const SavedPiece& piece);
  /// Parses and reads text; empty, malformed or unknown text is refused with a message that
  /// begins with where (the file) and names the member.
  static engine::Result<SavedPiece> FromText(std::string_view text, std::string_view where);
  /// Whether key may name a part: 1 to 64 ASCII letters, digits or '_'.
  static bool IsPartKey(std::string_view key);
};

}  // namespace Tessarin::Miniva
