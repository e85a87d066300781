/*
 * Reads terrain profiles from JSON and turns them into the materials and tile counts
 * LevelGenerator chooses from. Reading is strict and needs no graphics device: an unsupported tile
 * count or an unread field is refused. Creating a profile's materials is lenient: a failure is
 * logged and leaves a null material in the profile.
 */
#include "game/terrain/terrain_profiles.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/gfx/device.h"

namespace Tessarin::Miniva {

// The texture sizes for these counts hold whole tiles (8 / 2, 30 / 3, 32 / 4, 50 / 5), whereas 6
// tiles on 64 texels would leave 4 over.
bool IsSupportedTileCount(int tiles) { return tiles >= 2 && tiles <= 5; }

MaterialDesc ReadMaterialDesc(const engine::JsonReader& in) {
  MaterialDesc desc;
  desc.shader = in.String("Shader");
  if (in.Has("Colors")) {
    const engine::JsonReader colors = in.Object("Colors");
    for (const auto& item : colors.Json().items()) desc.colors[item.key()] = colors.ColorField(item.key());
  }
  if (in.Has("Floats")) {
    const engine::JsonReader floats = in.Object("Floats");
    for (const auto& item : floats.Json().items()) desc.floats[item.key()] = floats.Float(item.key());
  }
  if (in.Has("Keywords"))
    for (const engine::JsonReader& k : in.Array("Keywords")) desc.keywords.push_back(k.AsString());
  desc.transparent = in.Bool("Transparent", false);
  // Has to come after the last read, or fields still to be read would count as unread.
  in.RejectUnread();
  return desc;
}

TerrainProfileData ReadTerrainProfile(const engine::JsonReader& in) {
  TerrainProfileData data;
  data.id = in.String("Id");
  data.material = ReadMaterialDesc(in.Object("Material"));
  data.blur = ReadMaterialDesc(in.Object("Blur"));
  for (const engine::JsonReader& t : in.Array("Tiles")) {
    const int tiles = t.AsInt();
    if (!IsSupportedTileCount(tiles))
      t.Fail("tile count " + std::to_string(tiles) + " is not one of 2, 3, 4, 5 (the height texture must hold whole tiles)");
    data.tiles.push_back(tiles);
  }
  // LevelGenerator::Generate throws on a profile with no tile counts, so an empty list is refused
  // at load time.
  if (data.tiles.empty()) in.Field("Tiles").Fail("needs at least one tile count");
  in.RejectUnread();
  return data;
}

std::vector<engine::NamedAsset<TerrainProfileData>> LoadTerrainProfiles(const engine::Resources& resources) {
  return engine::LoadAllJsonAssets(resources, kTerrainProfileFolder, ReadTerrainProfile);
}

engine::Result<std::shared_ptr<engine::gfx::Material>> CreateMaterial(engine::gfx::GraphicsDevice& device,
                                                                          const MaterialDesc& desc) {
  auto shader = device.LoadShader(desc.shader);
  if (!shader.Ok()) return engine::Result<std::shared_ptr<engine::gfx::Material>>::Failure(shader.Error());
  auto material = std::make_shared<engine::gfx::Material>(shader.Value(), desc.shader);
  for (const auto& [name, color] : desc.colors) material->SetColor(name, color.ToLinear());
  for (const auto& [name, value] : desc.floats) material->SetFloat(name, value);
  for (const std::string& keyword : desc.keywords) material->EnableKeyword(keyword);
  if (desc.transparent) {
    material->SetBlendMode(engine::gfx::BlendMode::Alpha);
    // Without depth writes, a transparent surface does not hide things behind it that are drawn
    // later.
    material->SetDepthWrite(false);
    material->SetRenderQueue(engine::gfx::RenderQueue::Transparent);
  }
  return material;
}

TerrainProfile MakeTerrainProfile(const TerrainProfileData& data, engine::gfx::GraphicsDevice* device) {
  TerrainProfile profile{.Id = data.id, .Material = nullptr, .Blur = nullptr, .Tiles = data.tiles};
  if (device == nullptr) return profile;
  auto material = CreateMaterial(*device, data.material);
  if (material.Ok())
    profile.Material = material.Value();
  else
    engine::Log::Error("terrain profile '" + data.id + "': Material: " + material.Error());
  // With a null Blur, heights are still painted but never reach the mesh, since only the blurred
  // texture displaces it.
  auto blur = CreateMaterial(*device, data.blur);
  if (blur.Ok())
    profile.Blur = blur.Value();
  else
    engine::Log::Error("terrain profile '" + data.id + "': Blur: " + blur.Error());
  return profile;
}

}  // namespace Tessarin::Miniva
