#pragma once
// The water filler component: a level image over a ground height image, raised where the player
// taps a textured collider and spread by the priority flood, handed to a water material.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/material.h"
#include "engine/gfx/types.h"
#include "engine/math/types.h"
#include "game/water/water_flood.h"

namespace engine::gfx {
class GraphicsDevice;
}

namespace Tessarin::Miniva {

/// The tag of the camera whose pointer rays tap the filler.
inline constexpr const char* kWaterFillerCameraTag = "MainCamera";

/// Keeps `waterGrid`, a level image of `heightMap`'s size, and floods it from taps. At creation the
/// levels start at the ground. Each frame: a primary press casts a ray from the main camera (the
/// first enabled camera tagged "MainCamera") through the pointer against the default query layers;
/// the hit's texture coordinate picks the pixel to raise by `addVelocity` (border pixels and
/// misses of the image are refused, and such a frame ends at once); then the flood takes up to
/// min(`settings.fillRatePerFrame`, `settings.maxRecursionDepth`) pixels. Only the pixels that changed are written
/// into `waterGrid`, and the GPU copy bound to `waterMaterial` as "_waterHeight" is uploaded only
/// in frames that changed something. The GPU copy exists when the runtime has a RenderSystem.
class WaterFiller : public engine::ComponentBase<WaterFiller> {
 public:
  struct Settings {
    /// Ground height image (brightness = height); read once, at creation. Must be set by then.
    std::shared_ptr<const engine::gfx::CpuTexture> heightMap;
    /// Receives the level texture as "_waterHeight" (may be null: nothing is bound).
    std::shared_ptr<engine::gfx::Material> waterMaterial;
    /// Most pixels taken from the flood queue in one frame.
    int fillRatePerFrame = 1;
    /// Level (brightness) added by one tap.
    float addVelocity = 0.1f;
    /// A second per-frame cap on pixels taken from the queue.
    int maxRecursionDepth = 500;
  };

  WaterFiller() = default;
  /// Copies the configuration; the copy builds its own images and flood at its creation.
  WaterFiller(const WaterFiller& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;

  void OnCreate() override;
  void OnFrame() override;
  void OnDestroy() override;

  /// The level image: RGBA8, no mip chain, `heightMap`'s size, levels written as (L, L, L, 1)
  /// bytes. Null before creation (or when creation found no height map).
  const std::shared_ptr<engine::gfx::CpuTexture>& GetWaterTexture() const { return waterGrid; }
  /// The GPU copy of the level image bound as "_waterHeight"; null without a RenderSystem.
  engine::gfx::TextureHandle WaterTextureHandle() const { return waterTexture; }

  /// The ground pixels, row-major from the bottom row (empty before creation).
  const std::vector<engine::Color>& HeightPixels() const;
  /// The current levels, same layout (empty before creation).
  const std::vector<engine::Color>& WaterPixels() const;
  /// The flood front; null before creation.
  const PriorityQueue<FloodEntry, FloodComparer>* PixelsToProcess() const;
  /// Times the level image went to the GPU (creation included): once per frame that changed it.
  std::uint64_t UploadCount() const { return uploadCount; }

 private:
  std::optional<engine::Vec2> ReadTap() const;
  void WriteLevels(const engine::IntRect& rect);
  void EnsureTexture();
  void Upload(const engine::IntRect& dirty);
  void BindToMaterial();
  engine::gfx::GraphicsDevice* Device() const;

  std::shared_ptr<engine::gfx::CpuTexture> waterGrid;
  std::optional<WaterFlood> flood;
  engine::gfx::TextureHandle waterTexture;
  bool textureFailed = false;
  std::uint64_t uploadCount = 0;
};

}  // namespace Tessarin::Miniva
