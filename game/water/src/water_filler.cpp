/*
 * Runs a water flood over a height image and hands its levels to a material as a texture. OnCreate
 * builds the flood and a CPU copy of its levels; each frame then reads a tap, advances the flood,
 * writes the changed rectangle into that copy and sends the same rectangle to the GPU. The GPU
 * texture may appear later than the CPU copy, so the code that uses it checks for it first.
 * Without a usable height map there is no flood, and frames do nothing.
 */
#include "game/water/water_filler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/input.h"

namespace Tessarin::Miniva {

using engine::Color;
using engine::IntRect;
using engine::Vec2;
namespace gfx = engine::gfx;

namespace {

constexpr const char* kWaterHeight = "_waterHeight";

// The pixel accessors return references, so their empty case needs a vector that outlives the
// call.
const std::vector<Color> kNoPixels;

gfx::Camera* MainCamera(const engine::Runtime& runtime) {
  for (gfx::Camera* camera : runtime.FindAllByType<gfx::Camera>())
    if (camera->Enabled() && camera->Object().HasTag(kWaterFillerCameraTag)) return camera;
  return nullptr;
}

// Clamping comes before the cast because levels may pass 1: unclamped, 1.2 would give 306 and wrap
// to 50. Rounding sends 0.5, which is 127.5, to 128.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

gfx::GraphicsDevice* WaterFiller::Device() const {
  auto* renderer = GetRuntime().FindSystem<gfx::RenderSystem>();
  return renderer != nullptr ? &renderer->Device() : nullptr;
}

void WaterFiller::OnCreate() {
  if (!settings.heightMap || settings.heightMap->Empty()) {
    engine::Log::Error("WaterFiller on '" + Object().Name() + "': heightMap is not set or empty");
    return;
  }
  const int width = settings.heightMap->Width();
  const int height = settings.heightMap->Height();
  flood.emplace(width, height, settings.heightMap->GetPixels());
  waterGrid = std::make_shared<gfx::CpuTexture>(width, height, gfx::TextureFormat::RGBA8);
  // The whole grid is filled before EnsureTexture, which passes its bytes as the texture's first
  // contents.
  WriteLevels({0, 0, width, height});
  EnsureTexture();
}

// A filler made before the runtime had a renderer gets its GPU copy in its first frame with one.
void WaterFiller::EnsureTexture() {
  // One failed creation sets textureFailed, so the error is not tried and logged again every
  // frame.
  if (waterTexture || textureFailed) return;
  gfx::GraphicsDevice* device = Device();
  if (device == nullptr) return;
  // The texture starts from the current grid, so levels that changed while there was no device are
  // already in it.
  auto texture = device->CreateTexture(gfx::TextureDesc{.width = waterGrid->Width(),
                                                        .height = waterGrid->Height(),
                                                        .format = gfx::TextureFormat::RGBA8,
                                                        .filter = gfx::FilterMode::Bilinear,
                                                        .wrap = gfx::WrapMode::Clamp,
                                                        .mipmaps = false},
                                       waterGrid->RawData().data());
  if (!texture) {
    engine::Log::Error("WaterFiller on '" + Object().Name() + "': " + texture.Error());
    textureFailed = true;
    return;
  }
  waterTexture = texture.Value();
  ++uploadCount;
  BindToMaterial();
}

void WaterFiller::OnFrame() {
  if (!flood) return;
  EnsureTexture();
  const WaterFloodSettings speed{.fillRatePerFrame = settings.fillRatePerFrame,
                                 .addVelocity = settings.addVelocity,
                                 .maxRecursionDepth = settings.maxRecursionDepth};
  // False means a tap that fell outside the usable pixels; no level changed, so there is nothing
  // to write or send.
  if (!flood->Frame(ReadTap(), speed)) return;
  // Taking the rectangle also empties it, so the next frame covers only newer changes. WriteLevels
  // must precede Upload, which reads the grid.
  const IntRect dirty = flood->TakeDirtyRect();
  if (!dirty.Empty()) {
    WriteLevels(dirty);
    Upload(dirty);
  }
  // Binding again also reaches a material assigned after the texture was made.
  BindToMaterial();
}

void WaterFiller::OnDestroy() {
  if (!waterTexture) return;
  if (gfx::GraphicsDevice* device = Device()) device->DestroyTexture(waterTexture);
  waterTexture = {};
}

// A missing input, camera, physics world or hit all count as no tap, and the flood still advances
// that frame. The hit's UV is passed on as it is; the flood turns it into a pixel.
std::optional<Vec2> WaterFiller::ReadTap() const {
  const engine::Runtime& runtime = GetRuntime();
  const engine::Input* input = engine::Input::Find(runtime);
  if (input == nullptr || !input->PointerPressed()) return std::nullopt;
  const gfx::Camera* camera = MainCamera(runtime);
  auto* world = runtime.FindSystem<engine::PhysicsWorld>();
  if (camera == nullptr || world == nullptr) return std::nullopt;
  const std::optional<engine::RayHit> hit =
      world->CastRay(camera->RayThroughScreenPoint(input->PointerPosition()), engine::kUnlimited, engine::layers::kDefault);
  if (!hit) return std::nullopt;
  return hit->textureCoord;
}

void WaterFiller::WriteLevels(const IntRect& rect) {
  const std::vector<Color>& levels = flood->WaterPixels();
  const std::size_t width = static_cast<std::size_t>(flood->Width());
  std::uint8_t* texels = waterGrid->RawData().data();
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width;
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      // Texels are packed row by row at four bytes each: in a grid 4 wide, x 2 and y 1 give i = 6,
      // so bytes 24 to 27.
      const std::size_t i = row + static_cast<std::size_t>(x);
      const Color& c = levels[i];
      std::uint8_t* t = texels + 4 * i;
      t[0] = Byte(c.r);
      t[1] = Byte(c.g);
      t[2] = Byte(c.b);
      t[3] = Byte(c.a);
    }
  }
}

// Only the rectangle of changed levels goes up; the rest of the texture already matches.
void WaterFiller::Upload(const IntRect& dirty) {
  if (!waterTexture) return;
  gfx::GraphicsDevice* device = Device();
  if (device == nullptr) return;
  const engine::Status status = device->UploadTexture(waterTexture, *waterGrid, dirty);
  if (!status) {
    engine::Log::Error("WaterFiller on '" + Object().Name() + "': " + status.Error());
    return;
  }
  ++uploadCount;
}

void WaterFiller::BindToMaterial() {
  if (settings.waterMaterial && waterTexture) settings.waterMaterial->SetTexture(kWaterHeight, waterTexture);
}

const std::vector<Color>& WaterFiller::HeightPixels() const { return flood ? flood->HeightPixels() : kNoPixels; }
const std::vector<Color>& WaterFiller::WaterPixels() const { return flood ? flood->WaterPixels() : kNoPixels; }
const PriorityQueue<FloodEntry, FloodComparer>* WaterFiller::PixelsToProcess() const {
  return flood ? &flood->PixelsToProcess() : nullptr;
}

}  // namespace Tessarin::Miniva
