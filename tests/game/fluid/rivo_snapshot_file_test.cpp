// The liquid snapshot's file on the CPU: the format codes, a round trip through the text, what
// the strict reader refuses (naming the member), and the rule by which a snapshot fits a
// simulation; a refused load leaves the records it would have replaced untouched.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/fluid/rivo_snapshot_file.h"

namespace RIVO {
namespace {

using engine::gfx::TextureFormat;
using Json = nlohmann::ordered_json;

// Builds a record whose byte count agrees with its size and format: 3 x 2 in code 11 takes 3 * 2 *
// 16 = 96 bytes. The count must agree, because the reader refuses a record where it doesn't.
RivoSerializedTexture Texture(int code, int w, int h, std::uint8_t seed) {
  RivoSerializedTexture t;
  t.SerializableFormat = code;
  t.SerializableSize = {w, h};
  t.SerializableData.resize(static_cast<std::size_t>(w * h * RivoSnapshotFormat::BytesPerPixel(code)));
  // Steps of 7 wrap at 256 through the cast, and since 7 is odd no value repeats within 256
  // consecutive bytes. Records of the same shape with different seeds differ in every byte.
  for (std::size_t i = 0; i < t.SerializableData.size(); ++i)
    t.SerializableData[i] = static_cast<std::uint8_t>(seed + i * 7);
  return t;
}

// A 3 x 2 grid in the default formats (A 2 x 32-bit held as 4, B RGBA32F, C R32F, D E RGBA8,
// F R8) with four particle slots.
RivoSerializedSnapshot Sample() {
  RivoSerializedSnapshot s;
  // One code per slot, the six data textures first and then the six particle textures. The loop
  // below indexes this list up to kRivoSnapshotSlots, so a new slot needs an entry here too.
  const int codes[] = {11, 11, 14, 0, 0, 16, 11, 11, 14, 0, 0, 16};
  for (int k = 0; k < kRivoSnapshotSlots; ++k) {
    const bool particle = k >= kRivoFirstParticleSlot;
    // The slot number is the seed, so slots 0 and 1, alike in format and size, still start 0, 7,
    // 14 and 1, 8, 15. Slots swapped on the way through the text would therefore fail the
    // comparison.
    s[static_cast<std::size_t>(k)] = Texture(codes[k], particle ? 4 : 3, particle ? 1 : 2, static_cast<std::uint8_t>(k));
  }
  return s;
}

RivoSnapshotShape ShapeOf(const RivoSerializedSnapshot& s) { return RivoSnapshotFile::ShapeOf(s); }

TEST(RivoSnapshotFile, FormatCodesMapToTheirPixelLayoutsAndBack) {
  struct Case {
    int code;
    TextureFormat layout;
    int bytes;
  };
  constexpr Case kCases[] = {
      {0, TextureFormat::RGBA8, 4},    {2, TextureFormat::RGBA16F, 8}, {11, TextureFormat::RGBA32F, 16},
      {12, TextureFormat::RG32F, 8},   {13, TextureFormat::RG16F, 4},  {14, TextureFormat::R32F, 4},
      {15, TextureFormat::R16F, 2},    {16, TextureFormat::R8, 1},     {25, TextureFormat::RG8, 2},
  };
  // Checking both directions for each row makes the codes and layouts pair up one to one, so a
  // snapshot written from one of these layouts reads back into the same one.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_TRUE(RivoSnapshotFormat::IsKnown(c.code));
    EXPECT_EQ(RivoSnapshotFormat::LayoutOf(c.code), c.layout);
    EXPECT_EQ(RivoSnapshotFormat::CodeOf(c.layout), c.code);
    EXPECT_EQ(RivoSnapshotFormat::BytesPerPixel(c.code), c.bytes);
  }
  // Depth and unlisted codes read as 4 x 32-bit float; a layout without a code writes as 11.
  EXPECT_EQ(RivoSnapshotFormat::LayoutOf(1), TextureFormat::RGBA32F);
  // An unlisted code still gets a layout, so LayoutOf cannot tell a caller that the code is
  // unknown; IsKnown has to be asked for that.
  EXPECT_EQ(RivoSnapshotFormat::LayoutOf(7), TextureFormat::RGBA32F);
  EXPECT_FALSE(RivoSnapshotFormat::IsKnown(7));
  EXPECT_EQ(RivoSnapshotFormat::CodeOf(TextureFormat::SRGBA8), 11);
}

TEST(RivoSnapshotFile, TextRoundTripKeepsEverySlotAndTheMemberOrder) {
  RivoSerializedSnapshot s = Sample();
  // The empty record must still be written with all three members, since the loop below expects
  // them in each slot, and must come back equal to a default-constructed one.
  s[9] = RivoSerializedTexture{};  // a slot without a texture
  const std::string text = RivoSnapshotFile::ToText(s);
  auto back = RivoSnapshotFile::FromText(text, "RivoWater.json");
  ASSERT_TRUE(back.Ok()) << back.Error();
  EXPECT_TRUE(back.Value() == s);
  // An ordered_json keeps the members in the order of the text. The plain json type sorts them by
  // key, which would hide the order that was written.
  const Json json = Json::parse(text);
  int k = 0;
  for (const auto& [key, slot] : json.items()) {
    EXPECT_EQ(key, kRivoSnapshotSlotNames[static_cast<std::size_t>(k++)]);
    std::vector<std::string> members;
    for (const auto& [member, value] : slot.items()) members.push_back(member);
    EXPECT_EQ(members, (std::vector<std::string>{"SerializableData", "SerializableFormat", "SerializableSize"}));
  }
  EXPECT_EQ(json.at("CurrentRivoDataA").at("SerializableSize"), (Json{{"x", 3}, {"y", 2}}));
}

// Each case makes one change to a valid document, so the refusal can only come from that change.
TEST(RivoSnapshotFile, TheReaderRefusesAnythingButTheExactFormNamingTheMember) {
  const Json good = RivoSnapshotFile::ToJson(Sample());
  struct Case {
    const char* name;
    std::function<void(Json&)> damage;
    const char* says;
  };
  // Slot F is 3 x 2 in format 16, one byte per pixel, hence 6 bytes. Index 5 is its last byte, so
  // the reader has to check the whole array and not just its start; relabelled as format 0 the
  // same 6 bytes would have to be 3 * 2 * 4 = 24.
  const Case kCases[] = {
      {"unknown top member", [](Json& j) { j["Extra"] = 1; }, "\"Extra\": unknown member"},
      {"unknown slot member", [](Json& j) { j["CurrentRivoDataB"]["Pixels"] = 1; }, "CurrentRivoDataB: \"Pixels\": unknown member"},
      {"slot not an object", [](Json& j) { j["CurrentRivoDataC"] = 3; }, "CurrentRivoDataC: is number"},
      {"format not a whole number", [](Json& j) { j["CurrentRivoDataC"]["SerializableFormat"] = 14.5; }, "SerializableFormat"},
      {"format as text", [](Json& j) { j["CurrentRivoDataC"]["SerializableFormat"] = "14"; }, "SerializableFormat"},
      {"negative width", [](Json& j) { j["CurrentRivoDataA"]["SerializableSize"]["x"] = -3; }, "SerializableSize.x"},
      {"huge height", [](Json& j) { j["CurrentRivoDataA"]["SerializableSize"]["y"] = 20000; }, "SerializableSize.y"},
      {"size without y", [](Json& j) { j["CurrentRivoDataA"]["SerializableSize"].erase("y"); }, "SerializableSize.y: missing"},
      {"size with z", [](Json& j) { j["CurrentRivoDataA"]["SerializableSize"]["z"] = 1; }, "members other than x and y"},
      {"zero size with bytes", [](Json& j) { j["CurrentRivoDataF"]["SerializableSize"]["x"] = 0; }, "holds no pixel"},
      {"data not an array", [](Json& j) { j["CurrentRivoDataF"]["SerializableData"] = "AAEC"; }, "not an array"},
      {"negative byte", [](Json& j) { j["CurrentRivoDataF"]["SerializableData"][0] = -1; }, "SerializableData[0]"},
      {"fractional byte", [](Json& j) { j["CurrentRivoDataF"]["SerializableData"][5] = 1.5; }, "SerializableData[5]"},
      {"byte count for another format", [](Json& j) { j["CurrentRivoDataF"]["SerializableFormat"] = 0; }, "take 24"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The damage edits its argument in place; without a fresh copy the faults would pile up and an
    // earlier one could be reported instead.
    Json damaged = good;
    c.damage(damaged);
    auto read = RivoSnapshotFile::FromJson(damaged, "save.json");
    ASSERT_FALSE(read.Ok());
    EXPECT_NE(read.Error().find("save.json"), std::string::npos) << read.Error();
    EXPECT_NE(read.Error().find(c.says), std::string::npos) << read.Error();
  }
}

TEST(RivoSnapshotFile, ASnapshotFitsWhenEveryDataTextureMatchesAndParticlesComeAllOrNone) {
  const RivoSerializedSnapshot full = Sample();
  // Taken from the snapshot itself, so the two fit until a case changes one of them.
  const RivoSnapshotShape want = ShapeOf(full);
  struct Case {
    const char* name;
    // Gets the snapshot and the simulation's shape, so a case can alter either side.
    std::function<void(RivoSerializedSnapshot&, RivoSnapshotShape&)> change;
    const char* refusal;  // nullptr: fits
  };
  // Emptying all six particle slots on either side still fits, while emptying only slot 8 leaves 5
  // of 6 and is refused. A data slot such as 4 may not be empty, and its size and format must
  // match exactly: 32-bit floats (14) are not converted for a 16-bit texture (15).
  const Case kCases[] = {
      {"the same shape", [](auto&, auto&) {}, nullptr},
      {"no particles in the snapshot",
       [](auto& s, auto&) {
         for (int k = kRivoFirstParticleSlot; k < kRivoSnapshotSlots; ++k) s[static_cast<std::size_t>(k)] = {};
       },
       nullptr},
      {"no particles in the simulation",
       [](auto&, auto& w) {
         for (int k = kRivoFirstParticleSlot; k < kRivoSnapshotSlots; ++k) w[static_cast<std::size_t>(k)] = {};
       },
       nullptr},
      {"one particle texture missing", [](auto& s, auto&) { s[8] = {}; }, "5 of the 6 particle textures"},
      {"a data texture missing", [](auto& s, auto&) { s[4] = {}; }, "CurrentRivoDataE: holds no pixels"},
      {"a wider simulation", [](auto&, auto& w) { w[1].size.x = 4; }, "CurrentRivoDataB: 3x2 pixels, the simulation's texture is 4x2"},
      {"a half-float simulation", [](auto&, auto& w) { w[2].format = 15; }, "CurrentRivoDataC: format 14, the simulation's texture takes format 15"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RivoSerializedSnapshot s = full;
    RivoSnapshotShape w = want;
    c.change(s, w);
    const engine::Status fit = RivoSnapshotFile::CheckShape(s, w, "RivoLake.json");
    if (c.refusal == nullptr) {
      EXPECT_TRUE(fit.Ok()) << fit.Error();
    } else {
      ASSERT_FALSE(fit.Ok());
      EXPECT_NE(fit.Error().find(c.refusal), std::string::npos) << fit.Error();
    }
  }
}

TEST(RivoSnapshotFile, ARefusedLoadLeavesTheRecordsAsTheyWere) {
  const RivoSerializedSnapshot held = Sample();
  RivoSerializedSnapshot other = Sample();
  // Flips every bit of one byte, 3 to 252 in slot 3. The shape stays the same, so this text is
  // loadable, yet taking over its contents would show in the comparison with held.
  other[3].SerializableData[0] ^= 0xff;
  const std::string otherText = RivoSnapshotFile::ToText(other);
  RivoSnapshotShape wider = ShapeOf(held);
  // Only the wanted shape is wrong here, 9 x 9 against 3 x 2. The text parses, so this refusal
  // comes after reading, when the new records already exist.
  wider[0].size = {9, 9};

  RivoSerializedSnapshot records = held;
  EXPECT_FALSE(RivoSnapshotFile::Load(otherText, wider, records, "f").Ok());
  // Cut short by one character, the text fails in parsing, before any shape is compared.
  EXPECT_FALSE(RivoSnapshotFile::Load(otherText.substr(0, otherText.size() - 1), ShapeOf(held), records, "f").Ok());
  EXPECT_FALSE(RivoSnapshotFile::Load("", ShapeOf(held), records, "f").Ok());
  // Checked once after all three refusals, because a write by any of them would remain visible in
  // records.
  EXPECT_TRUE(records == held);
  // The same text loads with the matching shape, which shows that the first two refusals were due
  // to the shape and the cut and not to the text itself.
  ASSERT_TRUE(RivoSnapshotFile::Load(otherText, ShapeOf(held), records, "f").Ok());
  EXPECT_TRUE(records == other);
}

}  // namespace
}  // namespace RIVO
