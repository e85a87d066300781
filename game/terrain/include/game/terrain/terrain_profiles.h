#pragma once
// Terrain profiles as JSON data assets under "Terrain/Profiles", and the materials they name.
//
//   {
//     "Id": "Meadow",
//     "Tiles": [3, 4],
//     "Material": { "Shader": "Terrain/TerrainLit",
//                   "Colors": { "_GrassColor": [0.62, 0.82, 0.55] },
//                   "Floats": { "_Smoothness": 0.1 } },
//     "Blur": { "Shader": "Terrain/HeightBlur", "Floats": { "_BlurSigma": 1.6, "_BlurRadius": 4 } }
//   }
//
// Colours are authored as seen (sRGB) and set on the material in linear form. Tile counts are
// limited to those whose height texture holds whole tiles under the mesh's UVs: 2, 3, 4, 5.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/material.h"
#include "engine/gfx/types.h"
#include "engine/platform/json_asset.h"
#include "game/terrain/terrain_object.h"

namespace engine::gfx {
class GraphicsDevice;
}

namespace Tessarin::Miniva {

/// The resource folder of the terrain profiles.
inline constexpr const char* kTerrainProfileFolder = "Terrain/Profiles";

/// A material as data: a shader resource path, colours (sRGB as authored), floats, keywords.
struct MaterialDesc {
  std::string shader;
  std::map<std::string, engine::Color> colors;
  std::map<std::string, float> floats;
  std::vector<std::string> keywords;
  /// Draw with alpha blending in the transparent queue, without depth writes.
  bool transparent = false;
};

/// A terrain profile as stored: materials still as descriptions.
struct TerrainProfileData {
  std::string id;
  MaterialDesc material;
  MaterialDesc blur;
  std::vector<int> tiles;
};

/// Tile counts a profile may list.
bool IsSupportedTileCount(int tiles);

/// Reads a material description (fields "Shader", "Colors", "Floats", "Keywords", "Transparent").
MaterialDesc ReadMaterialDesc(const engine::JsonReader& in);
/// Reads one profile; throws engine::AssetError naming the file and field on a bad value
/// (a tile count outside 2..5 included) or an unknown field.
TerrainProfileData ReadTerrainProfile(const engine::JsonReader& in);
/// Every profile under "Terrain/Profiles", in resource-path order.
std::vector<engine::NamedAsset<TerrainProfileData>> LoadTerrainProfiles(const engine::Resources& resources);

/// The material the description names: shader loaded by resource path, values set.
engine::Result<std::shared_ptr<engine::gfx::Material>> CreateMaterial(engine::gfx::GraphicsDevice& device,
                                                                          const MaterialDesc& desc);
/// The profile with its materials; without a device the materials stay null. A material that
/// fails to load leaves its slot null and logs one error line naming the profile.
TerrainProfile MakeTerrainProfile(const TerrainProfileData& data, engine::gfx::GraphicsDevice* device);

}  // namespace Tessarin::Miniva
