/*
 * Turns handle heights into a displaced terrain mesh. A new height is snapped, painted as a block
 * into _worldHeight and uploaded; the blur draws that texture into a temporary target and reads it
 * back into _worldHeightBlurred, from which Displace moves the vertices. Init has to run first: it
 * creates the textures, publishes them as shader globals, builds the handles and leaves the ground
 * flat. Separately, _worldMarker shows the chosen tile and OnFrame ramps the published selection
 * value. Without a graphics device the blur is skipped, so the mesh stays flat.
 */
#include "game/terrain/world_texture_displacement.h"

#include <cstdio>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"
#include "game/terrain/terrain_heights.h"
#include "game/terrain/terrain_object.h"
#include "game/terrain/texture_height_controller.h"

namespace Tessarin::Miniva {

using engine::Log;
using engine::Str;
using engine::Vec2;
using engine::Vec3;
namespace gfx = engine::gfx;

namespace {

void ColorBytes(const engine::Color& c, std::uint8_t out[4]) {
  out[0] = TerrainHeights::ChannelByte(c.r);
  out[1] = TerrainHeights::ChannelByte(c.g);
  out[2] = TerrainHeights::ChannelByte(c.b);
  out[3] = TerrainHeights::ChannelByte(c.a);
}

std::string VectorName(int column, int row) {
  char text[48];
  std::snprintf(text, sizeof text, "(%.1f, %.1f)", static_cast<double>(column), static_cast<double>(row));
  return text;
}

}  // namespace

gfx::GraphicsDevice* WorldTextureDisplacement::Device() const {
  auto* render = GetRuntime().FindSystem<gfx::RenderSystem>();
  return render != nullptr ? &render->Device() : nullptr;
}

void WorldTextureDisplacement::Init(engine::SceneObject& controller, std::shared_ptr<gfx::Material> blurMaterial,
                                    float heightMultiplier) {
  _blurMaterial = std::move(blurMaterial);
  _heightMultiplier = heightMultiplier;
  TerrainObject* terrain = GetComponent<TerrainObject>();
  if (terrain == nullptr) {
    ENGINE_CHECK(terrain != nullptr, "WorldTextureDisplacement::Init(): '", Object().Name(),
                 "' has no TerrainObject on the same object");
    return;
  }
  m_terrainObject = terrain->HandleAs<TerrainObject>();
  const int tilesX = terrain->GetTilesX(), tilesY = terrain->GetTilesY();

  texsize = TerrainHeights::TextureSizeForTiles(tilesX).texsize;
  _worldMarker.Create(tilesX, tilesY, gfx::FilterMode::Point, gfx::WrapMode::Clamp);
  // A height texture that already holds pixels keeps its own size, which is why _tilePixelSize
  // comes from its real width and not from texsize. A width of 50 with 5 tiles gives 10 texels per
  // tile.
  if (_worldHeight.Empty())
    _worldHeight.Create(texsize, texsize, gfx::FilterMode::Bilinear, gfx::WrapMode::Clamp);
  else
    _worldHeight.SetWrap(gfx::WrapMode::Clamp);
  _worldHeightBlurred.Create(texsize, texsize, gfx::FilterMode::Bilinear, gfx::WrapMode::Clamp);
  _tilePixelSize = _worldHeight.Width() / tilesX;

  gfx::GraphicsDevice* device = Device();
  if (device != nullptr)
    _tempTexture = device->Pool().Get(gfx::RenderTargetDesc{.width = texsize, .height = texsize},
                                      "WorldTextureDisplacement._tempTexture");

  std::uint8_t neutral[4];
  // Sample 0.5 is the middle that maps to zero offset; as a byte it becomes 128, the even
  // neighbour of 127.5.
  ColorBytes(engine::Color(0.5f, 0.0f, 0.0f, 1.0f), neutral);
  _worldHeight.FillBytes(neutral);
  _worldHeightBlurred.FillBytes(neutral);
  // The GPU copies exist from here on, so that the globals can name them.
  _worldHeight.Upload(device, "_worldHeight");
  _worldMarker.Upload(device, "_worldMarker");
  _worldHeightBlurred.Upload(device, "_worldHeightBlurred");

  PublishSelection();
  // Done once: later uploads keep the same GPU textures, because size and wrap no longer change,
  // so the globals stay current.
  PublishTextures();

  InitializeControllers(controller);

  // After the handles' first paint: every level starts flat whatever height the handles
  // stand at; their heights stay in the tile records until a handle is moved.
  WipeTexture(_worldMarker, engine::Color(0.0f, 0.0f, 0.0f, 1.0f));
  // The unblurred heights are wiped too, as the next blur starts from them and would bring back
  // the first paint. Each wipe also displaces the mesh, and the last one leaves it flat.
  WipeTexture(_worldHeight, engine::Color(0.5f, 0.5f, 0.5f, 1.0f));
  WipeTexture(_worldHeightBlurred, engine::Color(0.5f, 0.5f, 0.5f, 1.0f));
}

// Makes one copy of the template per tile. The copies are all in place before the first Setup
// runs, because Setup calls back into this object.
void WorldTextureDisplacement::InitializeControllers(engine::SceneObject& controller) {
  _controllers.clear();
  TerrainObject* terrainPtr = m_terrainObject.Get();
  if (terrainPtr == nullptr) return;
  TerrainObject& terrain = *terrainPtr;
  engine::NodeTransform* parent = controller.Transform().Parent();
  const float tile = terrain.GetTileSizeOS();
  const Vec3 size = terrain.GetWorldSizeOS();
  // Tile centres on the bottom of the source bounds, in the terrain's own frame: the handles
  // stand over their tiles however the terrain (the stand it turns with) is placed and turned.
  const Vec3 first(tile / 2 - size.x / 2, -size.y / 2, tile / 2 - size.z / 2);
  const engine::Quat rotation = Transform().Rotation();
  std::vector<Vec2> indices;
  for (int row = 0; row < terrain.GetTilesY(); ++row) {
    for (int column = 0; column < terrain.GetTilesX(); ++column) {
      const Vec3 position =
          Transform().PointToWorld(first + Vec3(tile * static_cast<float>(column), 0.0f, tile * static_cast<float>(row)));
      engine::SceneObject& copy = GetRuntime().Copy(controller, position, rotation, parent);
      auto& handle = copy.AddComponent<TextureHeightController>();
      copy.SetName(VectorName(column, row));
      // Added row by row, the order ControllerAt relies on for its index.
      _controllers.push_back(handle.HandleAs<TextureHeightController>());
      indices.emplace_back(static_cast<float>(column), static_cast<float>(row));
    }
  }
  for (std::size_t i = 0; i < _controllers.size(); ++i)
    if (TextureHeightController* handle = _controllers[i].Get()) handle->Setup(*this, indices[i]);
}

// Runs the whole chain, from painting through the blur to a full mesh update, even when the height
// is unchanged.
void WorldTextureDisplacement::SetControllerHeight(Vec2 id, float height) {
  PaintHeightTile(static_cast<int>(id.x), static_cast<int>(id.y), height);
  Displace();
}

void WorldTextureDisplacement::PaintHeightTile(int x, int y, float height) {
  TerrainObject* terrain = m_terrainObject.Get();
  if (terrain == nullptr) return;
  WorldChunkGrid& chunks = terrain->GetWorldChunks();
  // The tests stand in this order so that chunks[0] is read only when the grid has at least one
  // column.
  const bool inside =
      x >= 0 && y >= 0 && x < static_cast<int>(chunks.size()) && y < static_cast<int>(chunks[0].size());
  if (!ENGINE_CHECK(inside, "WorldTextureDisplacement::SetControllerHeight(): tile (", x, ", ", y, ") is outside the ",
                    terrain->GetTilesX(), " x ", terrain->GetTilesY(), " grid"))
    return;
  WorldChunk& chunk = chunks[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
  const float h = TerrainHeights::StoredHeight(height, settings._snappingSteps);
  // The record keeps both the exact height and the snapped sample; only the sample is painted.
  chunk.HeightWorldSpace = height;
  chunk.HeightChunkSpace = h;

  const std::uint8_t block[4] = {TerrainHeights::ChannelByte(h), 0, 0, 255};
  // Tile (2, 1) at 10 texels per tile covers texels 20 to 29 in x and 10 to 19 in y.
  _worldHeight.FillBlockBytes(x * _tilePixelSize, y * _tilePixelSize, _tilePixelSize, _tilePixelSize, block);
  gfx::GraphicsDevice* device = Device();
  // The blur reads the GPU copy, so the upload has to come before it.
  _worldHeight.Upload(device, "_worldHeight");
  if (_blurMaterial && device != nullptr) Blur(*device);
}

void WorldTextureDisplacement::Blur(gfx::GraphicsDevice& device) {
  if (!device.IsValid(_tempTexture)) return;
  gfx::PassScope scope(device, "WorldTextureDisplacement.Blur");
  device.PushActive(_tempTexture);
  device.DrawFullScreen(*_blurMaterial, 0, gfx::TextureBinding{.texture = _worldHeight.Gpu()},
                        "WorldTextureDisplacement.Blur");
  const engine::Status read =
      device.ReadPixels(engine::IntRect{0, 0, texsize, texsize}, _worldHeightBlurred.Pixels(), 0, 0);
  // Popped before the status is checked, so a failed read does not leave the temporary target
  // active.
  device.PopActive();
  if (!read.Ok()) {
    Log::Error(Str("WorldTextureDisplacement.Blur: ", read.Error()));
    return;
  }
  // The materials sample "_WorldDisplacementBlurred" too; keep the GPU copy equal to the
  // heights the mesh was displaced by.
  _worldHeightBlurred.Upload(&device, "_worldHeightBlurred");
}

// Offsets start from the original vertices, not the current ones, so repeated calls do not add up.
void WorldTextureDisplacement::Displace() {
  TerrainObject* terrain = m_terrainObject.Get();
  if (terrain == nullptr) return;
  const std::vector<engine::Color>& colors = terrain->GetWorldColors();
  const std::vector<Vec2>& uv = terrain->GetWorldUV();
  const std::vector<Vec3>& rest = terrain->GetWorldOriginalVertex();
  const int count = std::min<int>(terrain->GetWorldVertexAmount(), static_cast<int>(rest.size()));
  // Copied whole so that the array has the full length SetWorldData demands, even where count
  // stops earlier.
  _displaced = terrain->GetWorldVertex();
  const gfx::CpuTexture& blurred = _worldHeightBlurred.Pixels();
  for (int i = 0; i < count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    float a = 1.0f;
    // Red in the vertex colour holds a vertex back: 1 pins it, and 0.25 leaves a = 0.75. With
    // sample 1 and multiplier 1, that vertex rises by 0.75.
    if (k < colors.size() && colors[k].r > 0.0f) a = 1.0f - colors[k].r;
    const float r = blurred.GetPixelBilinear(uv[k].x, uv[k].y).r;
    _displaced[k] = rest[k] + Vec3(0.0f, a * TerrainHeights::SampleToOffset(r, _heightMultiplier), 0.0f);
  }
  terrain->SetWorldData(colors, uv, _displaced);
  ++_displaceCount;
}

void WorldTextureDisplacement::WipeTexture(SculptTexture& tex, const engine::Color& pixelcolor) {
  std::uint8_t bytes[4];
  ColorBytes(pixelcolor, bytes);
  tex.FillBytes(bytes);
  tex.Upload(Device(), "wipe");
  Displace();
}

// The marker texture has one texel per tile. Wiping it first leaves a single white texel, so no
// more than one tile is marked.
void WorldTextureDisplacement::PaintMarker(Vec2 id) {
  WipeTexture(_worldMarker, engine::Color(0.0f, 0.0f, 0.0f, 1.0f));
  const std::uint8_t white[4] = {255, 255, 255, 255};
  _worldMarker.FillBlockBytes(static_cast<int>(id.x), static_cast<int>(id.y), 1, 1, white);
  _worldMarker.Upload(Device(), "_worldMarker");
}

void WorldTextureDisplacement::OnFrame() {
  const float dt = Time().DeltaTime();
  // _selection moves towards 1 or 0 at 2 per second, about half a second for the full way, and is
  // published only while it changes.
  if (_selecting) {
    if (_selection < 1.0f) {
      _selection += 2.0f * dt;
      PublishSelection();
    }
  } else if (_selection > 0.0f) {
    _selection -= 2.0f * dt;
    PublishSelection();
  }
}

void WorldTextureDisplacement::PublishSelection() {
  if (gfx::GraphicsDevice* device = Device()) device->Globals().SetFloat(KEY_WorldSelection, _selection);
}

void WorldTextureDisplacement::PublishTextures() {
  gfx::GraphicsDevice* device = Device();
  if (device == nullptr) return;
  device->Globals().SetTexture(KEY_WorldDisplacement, _worldHeight.Gpu());
  device->Globals().SetTexture(KEY_WorldMarker, _worldMarker.Gpu());
  device->Globals().SetTexture(KEY_WorldDisplacementBlurred, _worldHeightBlurred.Gpu());
}

TerrainObject* WorldTextureDisplacement::Terrain() const { return m_terrainObject.Get(); }

TextureHeightController* WorldTextureDisplacement::ControllerAt(int column, int row) const {
  const TerrainObject* terrain = m_terrainObject.Get();
  if (terrain == nullptr || column < 0 || row < 0 || column >= terrain->GetTilesX() || row >= terrain->GetTilesY())
    return nullptr;
  // Column 2, row 1 in a grid 5 wide is index 7. The bounds test has to come first, because column
  // 6 in row 0 would otherwise name a handle of row 1.
  const auto index = static_cast<std::size_t>(row * terrain->GetTilesX() + column);
  return index < _controllers.size() ? _controllers[index].Get() : nullptr;
}

void WorldTextureDisplacement::ReportAction(const std::string& key) const {
  if (const TerrainObject* terrain = m_terrainObject.Get(); terrain != nullptr && terrain->settings._completeAction)
    terrain->settings._completeAction(key);
}

void WorldTextureDisplacement::OnDestroy() {
  // The handles sit under the template's parent, which need not belong to this object, so they are
  // destroyed one by one.
  for (const auto& controller : _controllers)
    if (TextureHeightController* handle = controller.Get()) GetRuntime().Destroy(handle->Object());
  _controllers.clear();
  if (gfx::GraphicsDevice* device = Device()) {
    auto& globals = device->Globals();
    const std::pair<const char*, SculptTexture*> published[] = {{KEY_WorldDisplacement, &_worldHeight},
                                                               {KEY_WorldMarker, &_worldMarker},
                                                               {KEY_WorldDisplacementBlurred, &_worldHeightBlurred}};
    for (const auto& [name, texture] : published) {
      // A global is removed only if it still holds this object's texture, so one set by another
      // instance survives. The comparison comes before ReleaseGpu, which clears the handle.
      if (globals.GetTexture(name).texture == texture->Gpu()) globals.Remove(name);
      texture->ReleaseGpu(device);
    }
    if (_tempTexture) device->Pool().Release(_tempTexture);
    _tempTexture = {};
  }
}

}  // namespace Tessarin::Miniva
