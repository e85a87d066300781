/*
 * Converts snapshots between their in-memory arrays and JSON, and decides whether a snapshot fits
 * a given simulation. Text goes through FromText to FromJson, which hands each slot to ReadSlot;
 * after that CheckShape reduces the result to sizes and formats and CheckSlots compares them with
 * the wanted shape. Reading is strict: missing members, unknown members and wrong byte counts are
 * failures whose message names the place. RivoSnapshotFormat links the numeric codes in the file
 * to texture layouts, and the byte counts are derived from it. Results are handed over after all
 * tests have passed, so a failed Load leaves the caller's snapshot as it was.
 */
#include "game/fluid/rivo_snapshot_file.h"

#include <string>

namespace RIVO {
namespace {

using engine::gfx::TextureFormat;
using Json = nlohmann::ordered_json;

// Builds the place shown in error messages. Nested calls lengthen it, so "a.json" with a slot name
// and then "SerializableSize" reads as a path of three parts joined by colons.
std::string Where(std::string_view where, std::string_view member) {
  std::string s(where);
  if (!member.empty()) s += std::string(": ") + std::string(member);
  return s;
}

const char* TypeName(const Json& j) { return j.type_name(); }

// An integer of a JSON number that holds one exactly (no fraction, no exponent beyond range).
bool IntegerIn(const Json& j, long long lo, long long hi, long long& out) {
  // Unsigned has to be tested first, because is_number_integer also accepts unsigned numbers. The
  // upper bound is compared before the cast, since a value above the signed range would turn
  // negative and could slip past it. This relies on hi not being negative.
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(hi)) return false;
    out = static_cast<long long>(v);
    return out >= lo;
  }
  // Covers negative numbers from parsed text and also values stored from a C++ int, as ToJson
  // does, so JSON from Capture can be given to Restore without going through text.
  if (j.is_number_integer()) {
    out = j.get<std::int64_t>();
    return out >= lo && out <= hi;
  }
  // Numbers parsed as floating point end here, even whole ones such as 1.0.
  return false;
}

// Reads one slot, testing the structure first, then the format and size, and the single bytes
// last. The output is assigned after the last test, so a failure leaves it unchanged.
engine::Status ReadSlot(const Json& j, std::string_view where, RivoSerializedTexture& out) {
  using engine::Status;
  if (!j.is_object()) return Status::Failure(std::string(where) + ": is " + TypeName(j) + ", not an object");
  for (const auto& [key, value] : j.items()) {
    (void)value;
    // Unknown members are refused rather than skipped, so a misspelt name is reported. Dumping the
    // key as JSON quotes and escapes it for the message.
    if (key != "SerializableData" && key != "SerializableFormat" && key != "SerializableSize")
      return Status::Failure(Where(where, Json(key).dump()) + ": unknown member");
  }
  const auto data = j.find("SerializableData");
  const auto format = j.find("SerializableFormat");
  const auto size = j.find("SerializableSize");
  if (data == j.end()) return Status::Failure(Where(where, "SerializableData") + ": missing");
  if (format == j.end()) return Status::Failure(Where(where, "SerializableFormat") + ": missing");
  if (size == j.end()) return Status::Failure(Where(where, "SerializableSize") + ": missing");

  long long code = 0;
  // The bound of 2^30 makes the cast to int exact; a larger number could otherwise wrap round to a
  // known code. The cast value is used only when the range test has succeeded.
  if (!IntegerIn(*format, 0, 1 << 30, code) || !RivoSnapshotFormat::IsKnown(static_cast<int>(code)))
    return Status::Failure(Where(where, "SerializableFormat") + ": " + format->dump() +
                           " is not a format code (0, 1, 2, 11, 12, 13, 14, 15, 16 or 25)");

  if (!size->is_object()) return Status::Failure(Where(where, "SerializableSize") + ": is " + TypeName(*size) + ", not an object");
  long long extent[2] = {0, 0};
  const char* axes[2] = {"x", "y"};
  for (int a = 0; a < 2; ++a) {
    const auto v = size->find(axes[a]);
    if (v == size->end()) return Status::Failure(Where(where, "SerializableSize.") + axes[a] + ": missing");
    if (!IntegerIn(*v, 0, kRivoSnapshotMaxSize, extent[a]))
      return Status::Failure(Where(where, "SerializableSize.") + axes[a] + ": " + v->dump() +
                             " is not a whole number from 0 to " + std::to_string(kRivoSnapshotMaxSize));
  }
  // Both x and y were found above, so a count of two proves that there is nothing else.
  if (size->size() != 2) return Status::Failure(Where(where, "SerializableSize") + ": members other than x and y");

  if (!data->is_array()) return Status::Failure(Where(where, "SerializableData") + ": is " + TypeName(*data) + ", not an array");
  // An empty array is valid with any size in range and means that the slot holds no pixels.
  // Whether that is acceptable depends on the simulation and is left to CheckSlots.
  if (!data->empty()) {
    if (extent[0] < 1 || extent[1] < 1)
      return Status::Failure(Where(where, "SerializableSize") + ": " + size->dump() + " holds no pixel but there are " +
                             std::to_string(data->size()) + " bytes");
    // With 256x128 pixels of ARGBHalf at 8 bytes each, the array must have 262144 entries.
    // Comparing the count here rejects a wrong array before its elements are read one by one.
    const unsigned long long expected = static_cast<unsigned long long>(extent[0]) *
                                        static_cast<unsigned long long>(extent[1]) *
                                        static_cast<unsigned long long>(RivoSnapshotFormat::BytesPerPixel(static_cast<int>(code)));
    if (data->size() != expected)
      return Status::Failure(Where(where, "SerializableData") + ": " + std::to_string(data->size()) + " bytes, but " +
                             std::to_string(extent[0]) + "x" + std::to_string(extent[1]) + " pixels of format " +
                             std::to_string(code) + " take " + std::to_string(expected));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(data->size());
  for (std::size_t i = 0; i < data->size(); ++i) {
    long long b = 0;
    // The range test makes the narrowing cast below exact; 256 is reported with its index instead
    // of becoming 0.
    if (!IntegerIn((*data)[i], 0, 255, b))
      return Status::Failure(Where(where, "SerializableData") + "[" + std::to_string(i) + "]: " + (*data)[i].dump() +
                             " is not a byte (a whole number from 0 to 255)");
    bytes.push_back(static_cast<std::uint8_t>(b));
  }
  out.SerializableData = std::move(bytes);
  out.SerializableFormat = static_cast<int>(code);
  out.SerializableSize = engine::IVec2(static_cast<int>(extent[0]), static_cast<int>(extent[1]));
  return {};
}

}  // namespace

// Gives the memory layout for a code. Codes without a case, Depth among them, take the
// four-channel float layout, so a caller that must reject unknown codes has to ask IsKnown first.
TextureFormat RivoSnapshotFormat::LayoutOf(int code) {
  switch (code) {
    case ARGB32: return TextureFormat::RGBA8;
    case ARGBHalf: return TextureFormat::RGBA16F;
    case ARGBFloat: return TextureFormat::RGBA32F;
    case RGFloat: return TextureFormat::RG32F;
    case RGHalf: return TextureFormat::RG16F;
    case RFloat: return TextureFormat::R32F;
    case RHalf: return TextureFormat::R16F;
    case R8: return TextureFormat::R8;
    case RG16: return TextureFormat::RG8;
    default: return TextureFormat::RGBA32F;
  }
}

// Undoes LayoutOf for the layouts listed. Others, such as SRGBA8, get ARGBFloat, so going from
// layout to code and back can change the layout; code that needs a storable layout makes use of
// this.
int RivoSnapshotFormat::CodeOf(TextureFormat layout) {
  switch (layout) {
    case TextureFormat::RGBA8: return ARGB32;
    case TextureFormat::RGBA16F: return ARGBHalf;
    case TextureFormat::RGBA32F: return ARGBFloat;
    case TextureFormat::RG32F: return RGFloat;
    case TextureFormat::RG16F: return RGHalf;
    case TextureFormat::R32F: return RFloat;
    case TextureFormat::R16F: return RHalf;
    case TextureFormat::R8: return R8;
    case TextureFormat::RG8: return RG16;
    default: return ARGBFloat;
  }
}

// Lists the codes a file may contain. It has to be kept apart from LayoutOf, which answers for any
// number, and the error text in ReadSlot repeats the list in digits.
bool RivoSnapshotFormat::IsKnown(int code) {
  switch (code) {
    case ARGB32:
    case Depth:
    case ARGBHalf:
    case ARGBFloat:
    case RGFloat:
    case RGHalf:
    case RFloat:
    case RHalf:
    case R8:
    case RG16: return true;
    default: return false;
  }
}

// Goes through LayoutOf, so the size always matches the layout the bytes are loaded into.
// ARGBHalf, for instance, is four channels of two bytes, giving 8; an unlisted code counts as 16
// like its fallback layout.
int RivoSnapshotFormat::BytesPerPixel(int code) {
  switch (LayoutOf(code)) {
    case TextureFormat::R8: return 1;
    case TextureFormat::RG8:
    case TextureFormat::R16F: return 2;
    case TextureFormat::RGBA8:
    case TextureFormat::SRGBA8:
    case TextureFormat::RG16F:
    case TextureFormat::R32F: return 4;
    case TextureFormat::RGBA16F:
    case TextureFormat::RG32F: return 8;
    case TextureFormat::RGBA32F: return 16;
  }
  return 16;
}

// Writes all slots, including empty ones, because FromJson treats a missing slot as an error. The
// ordered JSON type keeps the members in slot order.
Json RivoSnapshotFile::ToJson(const RivoSerializedSnapshot& snapshot) {
  Json root = Json::object();
  for (int k = 0; k < kRivoSnapshotSlots; ++k) {
    const RivoSerializedTexture& slot = snapshot[static_cast<std::size_t>(k)];
    Json member = Json::object();
    // The library stores a byte vector as an array of numbers, so the bytes 0, 128 and 255 appear
    // as [0,128,255], which is the form ReadSlot expects.
    member["SerializableData"] = slot.SerializableData;
    member["SerializableFormat"] = slot.SerializableFormat;
    member["SerializableSize"] = Json{{"x", slot.SerializableSize.x}, {"y", slot.SerializableSize.y}};
    root[kRivoSnapshotSlotNames[static_cast<std::size_t>(k)]] = std::move(member);
  }
  return root;
}

std::string RivoSnapshotFile::ToText(const RivoSerializedSnapshot& snapshot) { return ToJson(snapshot).dump(); }

// Looks for unknown members first and then requires each slot by name, so the document must have
// exactly the known set. The first problem ends the reading, and no partly filled snapshot is
// returned.
engine::Result<RivoSerializedSnapshot> RivoSnapshotFile::FromJson(const Json& json, std::string_view where) {
  using R = engine::Result<RivoSerializedSnapshot>;
  if (!json.is_object()) return R::Failure(std::string(where) + ": the snapshot is " + TypeName(json) + ", not an object");
  for (const auto& [key, value] : json.items()) {
    (void)value;
    bool known = false;
    for (const char* name : kRivoSnapshotSlotNames) known = known || key == name;
    if (!known) return R::Failure(Where(where, Json(key).dump()) + ": unknown member");
  }
  RivoSerializedSnapshot out;
  for (int k = 0; k < kRivoSnapshotSlots; ++k) {
    const char* name = kRivoSnapshotSlotNames[static_cast<std::size_t>(k)];
    const auto slot = json.find(name);
    if (slot == json.end()) return R::Failure(Where(where, name) + ": missing");
    if (engine::Status s = ReadSlot(*slot, Where(where, name), out[static_cast<std::size_t>(k)]); !s)
      return R::Failure(s.Error());
  }
  return out;
}

engine::Result<RivoSerializedSnapshot> RivoSnapshotFile::FromText(std::string_view text, std::string_view where) {
  using R = engine::Result<RivoSerializedSnapshot>;
  // An empty file gets a message of its own instead of the parser's complaint about unexpected end
  // of input.
  if (text.empty()) return R::Failure(std::string(where) + ": the file is empty");
  Json json;
  try {
    // The parser reports bad syntax by throwing; the exception is turned into a failure here so
    // that callers deal with results alone.
    json = Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return R::Failure(std::string(where) + ": not JSON (" + e.what() + ")");
  }
  return FromJson(json, where);
}

// Reduces a snapshot to what CheckSlots needs. A slot without pixels is marked not present but
// keeps its code and size, which are then not compared.
RivoSnapshotShape RivoSnapshotFile::ShapeOf(const RivoSerializedSnapshot& snapshot) {
  RivoSnapshotShape shape;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const RivoSerializedTexture& t = snapshot[i];
    shape[i] = {.present = !t.Empty(), .format = t.SerializableFormat, .size = t.SerializableSize};
  }
  return shape;
}

// Decides whether the slots in have can be written over those in want. Other textures the
// simulation has must be given, particle textures may be left out as a whole, and whatever is
// given must match in size and format code.
engine::Status RivoSnapshotFile::CheckSlots(const RivoSnapshotShape& have, const RivoSnapshotShape& want,
                                            std::string_view where) {
  using engine::Status;
  int particlesGiven = 0, particlesWanted = 0;
  for (int k = 0; k < kRivoSnapshotSlots; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const RivoSnapshotSlotShape& w = want[i];
    const RivoSnapshotSlotShape& h = have[i];
    const std::string member = Where(where, kRivoSnapshotSlotNames[i]);
    // The simulation has no texture here, so extra data is ignored; Write skips such a slot later.
    if (!w.present) continue;
    if (k >= kRivoFirstParticleSlot) {
      // Counted before the presence test, so the total includes particle textures that were left
      // out.
      ++particlesWanted;
      if (!h.present) continue;
      ++particlesGiven;
    } else if (!h.present) {
      return Status::Failure(member + ": holds no pixels, but the simulation's texture must be restored");
    }
    if (h.size != w.size)
      return Status::Failure(member + ": " + std::to_string(h.size.x) + "x" + std::to_string(h.size.y) +
                             " pixels, the simulation's texture is " + std::to_string(w.size.x) + "x" +
                             std::to_string(w.size.y));
    if (h.format != w.format)
      return Status::Failure(member + ": format " + std::to_string(h.format) +
                             ", the simulation's texture takes format " + std::to_string(w.format));
  }
  // Particle textures describe the same particles, so mixing restored and current ones would not
  // fit together. If the simulation has six, then 0 or 6 given are accepted and 2 are refused;
  // with 0 its present particle textures stay.
  if (particlesGiven != 0 && particlesGiven != particlesWanted)
    return Status::Failure(std::string(where) + ": " + std::to_string(particlesGiven) + " of the " +
                           std::to_string(particlesWanted) + " particle textures hold pixels (all or none)");
  return {};
}

engine::Status RivoSnapshotFile::CheckShape(const RivoSerializedSnapshot& snapshot, const RivoSnapshotShape& shape,
                                            std::string_view where) {
  return CheckSlots(ShapeOf(snapshot), shape, where);
}

// Parses and checks into a local result and moves it out last, so ioSnapshot keeps its old content
// on failure.
engine::Status RivoSnapshotFile::Load(std::string_view text, const RivoSnapshotShape& shape,
                                      RivoSerializedSnapshot& ioSnapshot, std::string_view where) {
  auto read = FromText(text, where);
  if (!read) return engine::Status::Failure(read.Error());
  if (engine::Status s = CheckShape(read.Value(), shape, where); !s) return s;
  ioSnapshot = std::move(read.Value());
  return {};
}

}  // namespace RIVO
