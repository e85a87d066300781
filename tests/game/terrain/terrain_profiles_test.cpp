// Terrain profiles as data assets: the shipped files load, bad files name their field.
#include <gtest/gtest.h>

#include "engine/platform/resources.h"
#include "game/terrain/terrain_profiles.h"

namespace Tessarin::Miniva {
namespace {

// These tests read terrain profiles twice over: the first loads the real assets through
// LoadTerrainProfiles and builds a TerrainProfile from each, the others parse small JSON texts
// held in memory. Broken profiles must throw an AssetError carrying both file and field path, and
// a material description must keep its values under their own names.
TEST(TerrainProfiles, TheShippedProfilesLoadWithSupportedTileCountsAndTheTerrainShaders) {
  const engine::Resources resources(MINIVA_RESOURCE_ROOT);
  const auto profiles = LoadTerrainProfiles(resources);
  // Without a minimum count an empty result would skip the loop and pass.
  ASSERT_GE(profiles.size(), 2u);
  for (const auto& asset : profiles) {
    SCOPED_TRACE(asset.path);
    const TerrainProfileData& p = asset.value;
    EXPECT_EQ(p.id, asset.Name());
    // Stops here on an empty list, since the tile loop below would then check nothing.
    ASSERT_FALSE(p.tiles.empty());
    for (int t : p.tiles) EXPECT_TRUE(IsSupportedTileCount(t)) << t;
    EXPECT_EQ(p.material.shader, "Terrain/TerrainLit");
    EXPECT_EQ(p.blur.shader, "Terrain/HeightBlur");
    EXPECT_TRUE(p.material.colors.count("_GrassColor"));
    EXPECT_GT(p.blur.floats.at("_BlurSigma"), 0.0f);
    const TerrainProfile made = MakeTerrainProfile(p, nullptr);
    EXPECT_EQ(made.Tiles, p.tiles);
    EXPECT_EQ(made.Material, nullptr) << "no device, no material";
  }
}

struct BadProfile {
  const char* json;
  const char* field;
};

// Each entry breaks one thing. The expected path goes as deep as the fault: 6 is the second tile,
// so index 1 is named, while an empty list or an absent block is named as a whole.
constexpr BadProfile kBad[] = {
    {R"({"Id": "X", "Tiles": [3, 6], "Material": {"Shader": "a"}, "Blur": {"Shader": "b"}})", "Tiles[1]"},
    {R"({"Id": "X", "Tiles": [], "Material": {"Shader": "a"}, "Blur": {"Shader": "b"}})", "Tiles"},
    {R"({"Id": "X", "Tiles": [3], "Material": {"Shader": "a", "Colours": {}}, "Blur": {"Shader": "b"}})",
     "Material.Colours"},
    {R"({"Id": "X", "Tiles": [3], "Material": {"Shader": "a", "Colors": {"_C": "red"}}, "Blur": {"Shader": "b"}})",
     "Material.Colors._C"},
    {R"({"Id": "X", "Tiles": [3], "Material": {"Shader": "a"}})", "Blur"},
};

TEST(TerrainProfiles, ABadProfileNamesTheFileAndTheField) {
  for (const BadProfile& bad : kBad) {
    SCOPED_TRACE(bad.json);
    // The path is only a label for the in-memory text; the error must hand it back.
    const engine::JsonDocument doc = engine::JsonDocument::Parse(bad.json, "assets/Terrain/Profiles/X.json");
    try {
      ReadTerrainProfile(doc.Root());
      // Reached only when no exception was thrown.
      ADD_FAILURE() << "accepted";
    } catch (const engine::AssetError& e) {
      EXPECT_EQ(e.File(), "assets/Terrain/Profiles/X.json");
      EXPECT_EQ(e.Field(), bad.field) << e.what();
    }
  }
}

TEST(TerrainProfiles, ColoursAndFloatsAreReadByName) {
  const engine::JsonDocument doc = engine::JsonDocument::Parse(
      R"({"Shader": "Terrain/TerrainLit", "Colors": {"_A": [1, 0.5, 0], "_B": [0, 0, 1, 0.5]},
          "Floats": {"_S": 0.25}, "Keywords": ["K"], "Transparent": true})",
      "m.json");
  const MaterialDesc d = ReadMaterialDesc(doc.Root());
  EXPECT_EQ(d.shader, "Terrain/TerrainLit");
  // Three numbers leave alpha at 1; the four in _B set it to 0.5.
  EXPECT_EQ(d.colors.at("_A"), engine::Color(1.0f, 0.5f, 0.0f, 1.0f));
  EXPECT_EQ(d.colors.at("_B"), engine::Color(0.0f, 0.0f, 1.0f, 0.5f));
  EXPECT_FLOAT_EQ(d.floats.at("_S"), 0.25f);
  EXPECT_EQ(d.keywords, std::vector<std::string>{"K"});
  EXPECT_TRUE(d.transparent);
}

}  // namespace
}  // namespace Tessarin::Miniva
