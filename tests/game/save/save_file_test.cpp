// The saved piece's frame: a round trip keeps the level, the stage and every part in order;
// part names are plain words. (What the reader refuses is in piece_save_test.cpp, where a
// refused file is also shown to change nothing.)
#include <gtest/gtest.h>

#include "game/save/save_file.h"

namespace {

using Json = nlohmann::ordered_json;
using Tessarin::Miniva::SavedPiece;
using Tessarin::Miniva::SaveFile;
using Stages = Tessarin::Miniva::StageManager::Stages;

TEST(SaveFile, ARoundTripKeepsTheFrameAndThePartsInOrder) {
  SavedPiece piece;
  piece.level = 12;
  piece.stage = Stages::Items;
  piece.parts["Terrain"] = Json{{"Tiles", 3}};
  piece.parts["Liquid"] = Json::object();
  piece.parts["Items"] = Json::array({1, 2});
  const std::string text = SaveFile::ToText(piece);
  const Json json = Json::parse(text);
  std::vector<std::string> members;
  for (const auto& [key, value] : json.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"Format", "Version", "Level", "Stage", "Parts"}));
  auto back = SaveFile::FromText(text, "Piece.json");
  ASSERT_TRUE(back.Ok()) << back.Error();
  EXPECT_EQ(back.Value().level, 12);
  EXPECT_EQ(back.Value().stage, Stages::Items);
  EXPECT_EQ(back.Value().parts, piece.parts);
  std::vector<std::string> parts;
  for (const auto& [key, value] : back.Value().parts.items()) parts.push_back(key);
  EXPECT_EQ(parts, (std::vector<std::string>{"Terrain", "Liquid", "Items"}));
}

TEST(SaveFile, PartNamesArePlainWords) {
  for (const char* key : {"Terrain", "Placed_Items", "Plants2", "x"}) EXPECT_TRUE(SaveFile::IsPartKey(key)) << key;
  for (const char* key : {"", "../Liquid", "a b", "Ter-rain", "\xc3\xa9t\xc3\xa9"}) EXPECT_FALSE(SaveFile::IsPartKey(key)) << key;
  EXPECT_TRUE(SaveFile::IsPartKey(std::string(64, 'a')));
  EXPECT_FALSE(SaveFile::IsPartKey(std::string(65, 'a')));
}

}  // namespace
