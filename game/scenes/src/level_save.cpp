/*
 * Turns the sculpted ground and the liquid into two parts of the saved piece and puts them back.
 * Both parts follow one path: Ready tells whether the live objects are there to work with, Write
 * produces JSON, Check tests JSON against the level as built, and Restore applies JSON that Check
 * has accepted. The ground is kept as one height per sculpt handle, while the liquid's data is
 * left to its snapshot. The parts look their objects up again on every call, since these may be
 * gone by then.
 */
#include "game/scenes/level_save.h"

#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/gfx/device.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/rivo_snapshot.h"
#include "game/fluid/vx_helper.h"
#include "game/terrain/terrain_object.h"
#include "game/terrain/texture_height_controller.h"
#include "game/terrain/world_texture_displacement.h"

namespace Tessarin::Miniva::Scenes {

namespace {

using engine::Status;
using Json = nlohmann::ordered_json;

// The buffer cuts the text at 63 characters. Fixed(0.5, 2) gives "0.50".
std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

/// The handles of terrain row by row, or empty when any of them is missing.
std::vector<TextureHeightController*> Handles(const TerrainObject& terrain) {
  std::vector<TextureHeightController*> out;
  const WorldTextureDisplacement* brush = terrain.Displacement();
  if (brush == nullptr) return out;
  // The count along x serves for rows and columns alike. With 3 tiles the list has 9 entries, and
  // the handle at column 1, row 2 has index 2 * 3 + 1 = 7.
  const int n = terrain.GetTilesX();
  for (int row = 0; row < n; ++row)
    for (int column = 0; column < n; ++column) {
      TextureHeightController* handle = brush->ControllerAt(column, row);
      // One gap empties the whole list: leaving it out would shift every later handle, and saved
      // heights would land on the wrong tiles.
      if (handle == nullptr) return {};
      out.push_back(handle);
    }
  return out;
}

}  // namespace

// --- the ground --------------------------------------------------------------------------------

bool TerrainSavePart::Ready() const {
  const TerrainObject* terrain = terrain_.Get();
  return terrain != nullptr && terrain->IsSculptReady() && !Handles(*terrain).empty();
}

engine::Result<Json> TerrainSavePart::Write() {
  const TerrainObject* terrain = terrain_.Get();
  const LevelGenerator* generator = generator_.Get();
  if (terrain == nullptr) return engine::Result<Json>::Failure("the terrain is gone");
  Json heights = Json::array();
  // A height carries no tile of its own. Its place in the array is its only link to a handle, so
  // Check and Restore must walk Handles in this same order.
  for (const TextureHeightController* handle : Handles(*terrain)) heights.push_back(handle->Height());
  Json part = Json::object();
  // Without a generator the name is written empty. Check makes the same substitution, so the two
  // still compare equal.
  part["Profile"] = generator != nullptr ? generator->GeneratedProfile() : std::string();
  part["Tiles"] = terrain->GetTilesX();
  part["Heights"] = std::move(heights);
  return part;
}

Status TerrainSavePart::Check(const Json& part) const {
  const TerrainObject* terrain = terrain_.Get();
  if (terrain == nullptr) return Status::Failure("the terrain is gone");
  if (!part.is_object()) return Status::Failure("is " + std::string(part.type_name()) + ", not an object");
  for (const auto& [key, value] : part.items()) {
    (void)value;
    // Dumping the key as JSON quotes and escapes it for the message.
    if (key != "Profile" && key != "Tiles" && key != "Heights") return Status::Failure(Json(key).dump() + ": unknown member");
  }
  // The reader expects the object holding all parts, so this part is wrapped again under its
  // "Terrain" member.
  auto layout = ReadSavedTerrainLayout(Json{{"Terrain", part}});
  if (!layout) return Status::Failure(layout.Error());
  const LevelGenerator* generator = generator_.Get();
  const std::string built = generator != nullptr ? generator->GeneratedProfile() : std::string();
  // Heights only fit the ground they were made on, so profile and tile count must match the level
  // already built; Restore changes neither.
  if (layout.Value().profile != built)
    return Status::Failure("Profile: \"" + layout.Value().profile + "\", the level was built on \"" + built + "\"");
  if (layout.Value().tiles != terrain->GetTilesX())
    return Status::Failure("Tiles: " + std::to_string(layout.Value().tiles) + ", the level has " +
                           std::to_string(terrain->GetTilesX()));
  const auto handles = Handles(*terrain);
  const auto heights = part.find("Heights");
  if (heights == part.end()) return Status::Failure("Heights: missing");
  if (!heights->is_array() || heights->size() != handles.size())
    return Status::Failure("Heights: not " + std::to_string(handles.size()) + " numbers");
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const Json& h = (*heights)[i];
    const engine::Vec2 limits = handles[i]->Limits();
    // The type is tested first because get<double> throws on anything but a number. Both limits
    // are included: with limits 0 and 1.5, a height of 1.5 passes, while 1.6 at index 4 gives
    // "Heights[4]: 1.6 is not a height from 0.00 to 1.50".
    if (!h.is_number() || !std::isfinite(h.get<double>()) || h.get<double>() < limits.x || h.get<double>() > limits.y)
      return Status::Failure("Heights[" + std::to_string(i) + "]: " + h.dump() + " is not a height from " +
                             Fixed(limits.x, 2) + " to " + Fixed(limits.y, 2));
  }
  return {};
}

// Expects a part that Check has accepted: at() throws when "Heights" is missing, and the values
// are not tested again.
void TerrainSavePart::Restore(const Json& part) {
  TerrainObject* terrain = terrain_.Get();
  if (terrain == nullptr) return;
  const auto handles = Handles(*terrain);
  const Json& heights = part.at("Heights");
  // Each handle stands where the player left it and sends its height to the brush, as at the
  // end of a drag.
  for (std::size_t i = 0; i < handles.size() && i < heights.size(); ++i) {
    TextureHeightController* handle = handles[i];
    const engine::Vec3 at = handle->Transform().Position();
    // Only y changes, so the handle stays over its tile. The move must come before ForceUpdate,
    // which sends the new height on.
    handle->Transform().SetPosition(engine::Vec3(at.x, heights[i].get<float>(), at.z));
    handle->ForceUpdate();
  }
}

std::string TerrainSavePart::Readout() const {
  const TerrainObject* terrain = terrain_.Get();
  if (terrain == nullptr) return {};
  const int n = terrain->GetTilesX();
  std::string s = "tiles " + std::to_string(n) + "x" + std::to_string(n) + ", heights";
  for (const TextureHeightController* handle : Handles(*terrain)) s += " " + Fixed(handle->Height(), 4);
  return s;
}

// Needs nothing but the JSON, so ResumedProfiles can call it before any terrain exists, to choose
// the ground to build.
engine::Result<SavedTerrainLayout> ReadSavedTerrainLayout(const Json& parts) {
  using R = engine::Result<SavedTerrainLayout>;
  const auto terrain = parts.find("Terrain");
  if (terrain == parts.end()) return R::Failure("Terrain: missing");
  if (!terrain->is_object()) return R::Failure("Terrain: not an object");
  const auto profile = terrain->find("Profile");
  if (profile == terrain->end() || !profile->is_string()) return R::Failure("Profile: missing or not text");
  const auto tiles = terrain->find("Tiles");
  // The range is tested on the 64-bit value, before narrowing to int: 4294967297 could otherwise
  // pass as 1. A count written as 3.0 is refused, since it is not an integer in JSON.
  if (tiles == terrain->end() || !tiles->is_number_integer() || tiles->get<std::int64_t>() < 1 ||
      tiles->get<std::int64_t>() > 64)
    return R::Failure("Tiles: missing or not a tile count");
  return SavedTerrainLayout{profile->get<std::string>(), static_cast<int>(tiles->get<std::int64_t>())};
}

// --- the liquid --------------------------------------------------------------------------------

bool LiquidSavePart::Ready() const {
  const RIVO::RivoSnapshot* snapshot = snapshot_.Get();
  const RIVO::RivoSimulation* sim = snapshot != nullptr ? snapshot->Simulation() : nullptr;
  return sim != nullptr && sim->Activated();
}

engine::Result<Json> LiquidSavePart::Write() {
  RIVO::RivoSnapshot* snapshot = snapshot_.Get();
  if (snapshot == nullptr) return engine::Result<Json>::Failure("the liquid's snapshot is gone");
  return snapshot->Capture();
}

Status LiquidSavePart::Check(const Json& part) const {
  const RIVO::RivoSnapshot* snapshot = snapshot_.Get();
  if (snapshot == nullptr) return Status::Failure("the liquid's snapshot is gone");
  return snapshot->Check(part, "the snapshot");
}

// There is no result to return, so a failure is only logged and the caller carries on.
void LiquidSavePart::Restore(const Json& part) {
  RIVO::RivoSnapshot* snapshot = snapshot_.Get();
  if (snapshot == nullptr) return;
  // Check has accepted the part: only the device refusing a copy can stop it now.
  if (Status s = snapshot->Restore(part, "the snapshot"); !s)
    engine::Log::Error("LiquidSavePart: the liquid could not be restored: " + s.Error());
}

std::string LiquidSavePart::Readout() const {
  const RIVO::RivoSnapshot* snapshot = snapshot_.Get();
  const RIVO::RivoSimulation* sim = snapshot != nullptr ? snapshot->Simulation() : nullptr;
  engine::gfx::GraphicsDevice* device = VX::Common::VxHelper::Device();
  // Without an active simulation and a device there is nothing to read back, and the readout is
  // empty.
  if (sim == nullptr || !sim->Activated() || device == nullptr) return {};
  const engine::gfx::RenderTarget depth = sim->CurrentRivoDataC();
  const auto* desc = device->Describe(depth);
  if (desc == nullptr) return {};
  engine::gfx::CpuTexture texels(desc->width, desc->height, engine::gfx::TextureFormat::RGBA32F);
  // ReadPixels reads the active target. It is popped before the status is looked at, so a failed
  // read also leaves the previous target in place.
  device->PushActive(depth);
  const Status read = device->ReadPixels(engine::IntRect{0, 0, desc->width, desc->height}, texels);
  device->PopActive();
  if (!read) return "volume unknown (" + read.Error() + ")";
  // Summed in double, so that small columns are not lost to rounding against a large total.
  double total = 0.0;
  for (const engine::Color& c : texels.GetPixels()) total += c.r;
  // The red channel's sum times the volume of one column: 100 texels of 0.5 at 0.01 per column
  // give 50 * 0.01, shown as "volume 0.500000 over 100 columns".
  return "volume " + Fixed(total * sim->VolumePerColumn(), 6) + " over " + std::to_string(desc->width * desc->height) +
         " columns";
}

}  // namespace Tessarin::Miniva::Scenes
