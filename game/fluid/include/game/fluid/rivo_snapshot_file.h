#pragma once
// The liquid snapshot as text: the twelve texture slots of a simulation (data textures A to F,
// particle textures A to F) as raw pixel bytes with their format code and size, written and read
// as one JSON object. CPU only (no GL): RivoSnapshot (rivo_snapshot.h) moves the pixels between
// the simulation and these records; the saved piece embeds the same object.
//
//   { "CurrentRivoDataA": { "SerializableData": [0, 0, 128, 63, ...],   // bytes 0..255
//                           "SerializableFormat": 12,                   // format code
//                           "SerializableSize": { "x": 81, "y": 81 } },
//     ... the other eleven slots, in index order ...
//     "CurrentParticleDataF": { "SerializableData": [], ... } }           // no texture
//
// The bytes are the pixels bottom row first, each row left to right, packed in the CPU layout of
// the code (RivoSnapshotFormat). Reading is strict: every slot and member must be there, nothing
// else may be, every number must be an integer in its range and the byte count must be what the
// size and format make; anything else is refused with a message naming the file and the member.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/result.h"
#include "engine/gfx/types.h"
#include "engine/math/types.h"

namespace RIVO {

/// The format codes of the snapshot file and the CPU pixel layouts they stand for.
struct RivoSnapshotFormat {
  static constexpr int ARGB32 = 0;     ///< 4 x 8-bit, bytes in the order alpha, red, green, blue
  static constexpr int Depth = 1;      ///< depth only; read as 4 x 32-bit float
  static constexpr int ARGBHalf = 2;   ///< RGBA 16-bit floats
  static constexpr int ARGBFloat = 11; ///< RGBA 32-bit floats
  static constexpr int RGFloat = 12;
  static constexpr int RGHalf = 13;
  static constexpr int RFloat = 14;
  static constexpr int RHalf = 15;
  static constexpr int R8 = 16;
  static constexpr int RG16 = 25;      ///< 2 x 8-bit

  /// The CPU layout of a code; RGBA 32-bit float for the depth code and for any code not listed.
  static engine::gfx::TextureFormat LayoutOf(int code);
  /// The code of a CPU layout; ARGBFloat for a layout without a code of its own.
  static int CodeOf(engine::gfx::TextureFormat layout);
  /// Whether code is one of the codes above.
  static bool IsKnown(int code);
  /// Bytes of one pixel in the file for code (that of LayoutOf(code)).
  static int BytesPerPixel(int code);
};

inline constexpr int kRivoSnapshotSlots = 12;
/// The members of the file in index order: data textures A to F, then particle textures A to F.
inline constexpr std::array<const char*, kRivoSnapshotSlots> kRivoSnapshotSlotNames = {
    "CurrentRivoDataA",     "CurrentRivoDataB",     "CurrentRivoDataC",     "CurrentRivoDataD",
    "CurrentRivoDataE",     "CurrentRivoDataF",     "CurrentParticleDataA", "CurrentParticleDataB",
    "CurrentParticleDataC", "CurrentParticleDataD", "CurrentParticleDataE", "CurrentParticleDataF"};
/// Slots 0..5 are the data textures, 6..11 the particle textures.
inline constexpr int kRivoFirstParticleSlot = 6;

/// The saved fields of one slot.
struct RivoSerializedTexture {
  /// Raw pixels (see the top of this file); empty when the slot had no texture.
  std::vector<std::uint8_t> SerializableData;
  /// Format code of the pixels (RivoSnapshotFormat).
  int SerializableFormat = 0;
  /// Width and height in pixels.
  engine::IVec2 SerializableSize{0, 0};
  bool Empty() const { return SerializableData.empty(); }
  bool operator==(const RivoSerializedTexture&) const = default;
};

using RivoSerializedSnapshot = std::array<RivoSerializedTexture, kRivoSnapshotSlots>;

/// What a simulation can take into one slot: whether it has a texture there, and then the code
/// and size the slot's pixels must have.
struct RivoSnapshotSlotShape {
  bool present = false;
  int format = 0;
  engine::IVec2 size{0, 0};
};
using RivoSnapshotShape = std::array<RivoSnapshotSlotShape, kRivoSnapshotSlots>;

/// Largest width or height a snapshot slot may claim.
inline constexpr int kRivoSnapshotMaxSize = 16384;

class RivoSnapshotFile {
 public:
  /// The snapshot as one JSON object, members in index order.
  static nlohmann::ordered_json ToJson(const RivoSerializedSnapshot& snapshot);
  /// ToJson as compact UTF-8 text.
  static std::string ToText(const RivoSerializedSnapshot& snapshot);

  /// Reads a snapshot object; where names the file (or the member holding the object) in messages.
  static engine::Result<RivoSerializedSnapshot> FromJson(const nlohmann::ordered_json& json, std::string_view where);
  /// Parses text and reads it; empty or malformed text is refused.
  static engine::Result<RivoSerializedSnapshot> FromText(std::string_view text, std::string_view where);

  /// Whether snapshot fits a simulation of shape: every data texture the simulation has must be
  /// in the snapshot with its size and format code; a particle slot without pixels is left out
  /// (the simulation keeps those particles) but the particle textures come all or none; pixels
  /// for a slot the simulation has no texture for are left out.
  static engine::Status CheckShape(const RivoSerializedSnapshot& snapshot, const RivoSnapshotShape& shape,
                                   std::string_view where);
  /// The same rule between what a snapshot holds (present: the slot has pixels of that code and
  /// size) and what a simulation takes; for copies held elsewhere (the GPU copies).
  static engine::Status CheckSlots(const RivoSnapshotShape& have, const RivoSnapshotShape& want, std::string_view where);
  /// What snapshot holds, in the form CheckSlots takes.
  static RivoSnapshotShape ShapeOf(const RivoSerializedSnapshot& snapshot);
  /// Reads text and checks it against shape; only when both pass is ioSnapshot replaced, so a
  /// refused text leaves it exactly as it was.
  static engine::Status Load(std::string_view text, const RivoSnapshotShape& shape, RivoSerializedSnapshot& ioSnapshot,
                             std::string_view where);
};

}  // namespace RIVO
