/*
 * Converts a saved piece to JSON text and back. FromText works from the outside in: syntax, then
 * the exact set of members, then format and version, then the values, stopping at the first
 * failure with a message that starts with the file. Part contents pass through unexamined; only
 * their names are checked.
 */
#include "game/save/save_file.h"

namespace Tessarin::Miniva {
namespace {

using Json = nlohmann::ordered_json;
using Stages = StageManager::Stages;

// Accepts integers within lo..hi; 3.0 is refused because it parses as a float. The parser stores
// non-negative integers as unsigned, so these are compared with hi before the cast, and a huge
// value cannot wrap to a negative one. hi must therefore not be negative.
bool WholeNumber(const Json& j, long long lo, long long hi, long long& out) {
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(hi)) return false;
    out = static_cast<long long>(v);
    return out >= lo;
  }
  if (!j.is_number_integer()) return false;
  out = j.get<std::int64_t>();
  return out >= lo && out <= hi;
}

}  // namespace

bool SaveFile::IsPartKey(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  for (const char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string SaveFile::ToText(const SavedPiece& piece) {
  // The ordered JSON type keeps insertion order, so the members appear in the text as assigned
  // here.
  Json root = Json::object();
  root["Format"] = kFormat;
  root["Version"] = kVersion;
  root["Level"] = piece.level;
  root["Stage"] = static_cast<int>(piece.stage);
  root["Parts"] = piece.parts;
  return root.dump();
}

engine::Result<SavedPiece> SaveFile::FromText(std::string_view text, std::string_view where) {
  using R = engine::Result<SavedPiece>;
  const std::string at(where);
  if (text.empty()) return R::Failure(at + ": the file is empty");
  Json root;
  try {
    root = Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return R::Failure(at + ": not JSON (" + e.what() + ")");
  }
  if (!root.is_object()) return R::Failure(at + ": the save is " + std::string(root.type_name()) + ", not an object");
  for (const auto& [key, value] : root.items()) {
    (void)value;
    if (key != "Format" && key != "Version" && key != "Level" && key != "Stage" && key != "Parts")
      return R::Failure(at + ": " + Json(key).dump() + ": unknown member");
  }
  // Once this passes, the root[...] lookups below find existing members; on an absent one they
  // would insert a null.
  for (const char* member : {"Format", "Version", "Level", "Stage", "Parts"})
    if (!root.contains(member)) return R::Failure(at + ": " + member + ": missing");

  const Json& format = root["Format"];
  if (!format.is_string() || format.get<std::string>() != kFormat)
    return R::Failure(at + ": Format: " + format.dump() + " is not \"" + kFormat + "\"");
  long long version = 0;
  if (!WholeNumber(root["Version"], 1, 1 << 30, version))
    return R::Failure(at + ": Version: " + root["Version"].dump() + " is not a version number");
  if (version != kVersion)
    return R::Failure(at + ": Version: " + std::to_string(version) + ", this game reads version " +
                      std::to_string(kVersion));
  SavedPiece piece;
  long long level = 0;
  if (!WholeNumber(root["Level"], 1, INT32_MAX, level))
    return R::Failure(at + ": Level: " + root["Level"].dump() + " is not a level number (1 or more)");
  piece.level = static_cast<std::int32_t>(level);
  long long stage = 0;
  // None (0) is refused, as Write never saves in that stage; the range check also makes the enum
  // cast below valid.
  if (!WholeNumber(root["Stage"], static_cast<int>(Stages::Building), static_cast<int>(Stages::Done), stage))
    return R::Failure(at + ": Stage: " + root["Stage"].dump() + " is not a stage of a piece (1 Building .. 5 Done)");
  piece.stage = static_cast<Stages>(stage);
  Json& parts = root["Parts"];
  if (!parts.is_object()) return R::Failure(at + ": Parts: is " + std::string(parts.type_name()) + ", not an object");
  for (const auto& [key, value] : parts.items()) {
    (void)value;
    if (!IsPartKey(key)) return R::Failure(at + ": Parts: " + Json(key).dump() + " is no part name");
  }
  // Moved only after all names have passed, as the last use of root.
  piece.parts = std::move(parts);
  return piece;
}

}  // namespace Tessarin::Miniva
