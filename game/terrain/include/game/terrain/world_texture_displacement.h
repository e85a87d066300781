#pragma once
// The sculpting brush: tile heights kept in an 8-bit height texture (one block of pixels per
// tile), blurred by a GPU pass into a smooth height field that displaces the terrain's
// vertices, plus the marker of the pressed tile and the selection fade, all published as
// global shader variables for the terrain's materials. Added to the terrain at run time by
// TerrainObject's start routine, which calls Init once.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/gfx/material.h"
#include "engine/gfx/types.h"
#include "game/terrain/sculpt_texture.h"

namespace engine::gfx {
class GraphicsDevice;
}

namespace Tessarin::Miniva {

class TerrainObject;
class TextureHeightController;

class WorldTextureDisplacement : public engine::ComponentBase<WorldTextureDisplacement> {
 public:
  /// Global shader variable names.
  static constexpr const char* KEY_WorldDisplacement = "_WorldDisplacement";
  static constexpr const char* KEY_WorldMarker = "_WorldMarker";
  static constexpr const char* KEY_WorldSelection = "_WorldSelection";
  static constexpr const char* KEY_WorldDisplacementBlurred = "_WorldDisplacementBlurred";

  struct Settings {
    /// Height steps a tile's height snaps to.
    int _snappingSteps = 32;
    };

  WorldTextureDisplacement() = default;
  WorldTextureDisplacement(const WorldTextureDisplacement& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;

  void OnFrame() override;
  void OnDestroy() override;

  /// One-time set-up: textures, globals, one handle per tile copied from controller (the
  /// handle template, active during the call), then the textures wiped flat. blurMaterial
  /// may be null (the mesh then never moves). Needs a TerrainObject on the same object (else
  /// refused, ENGINE_CHECK).
  void Init(engine::SceneObject& controller, std::shared_ptr<engine::gfx::Material> blurMaterial,
            float heightMultiplier);
  /// Paints tile (column, row) = (id.x, id.y) with a handle height and displaces the mesh.
  /// Indices outside the grid are refused (ENGINE_CHECK).
  void SetControllerHeight(engine::Vec2 id, float height);
  /// Marks tile id as the selected tile.
  void PaintMarker(engine::Vec2 id);
  void SetSelected(bool isSelected) { _selecting = isSelected; }

  SculptTexture& GetWorldHeightTexture() { return _worldHeight; }
  SculptTexture& GetWorldMarkerTexture() { return _worldMarker; }
  SculptTexture& GetWorldHeightBlurredTexture() { return _worldHeightBlurred; }

  /// Assigns a height texture before Init; Init then keeps it and only sets clamp addressing.
  void AssignWorldHeightTexture(SculptTexture texture) { _worldHeight = std::move(texture); }

  bool IsSelecting() const { return _selecting; }
  float Selection() const { return _selection; }
  int TexSize() const { return texsize; }
  int TilePixelSize() const { return _tilePixelSize; }
  float HeightMultiplier() const { return _heightMultiplier; }
  int SnappingSteps() const { return settings._snappingSteps; }
  /// The handles in creation order (row by row, columns ascending).
  const std::vector<engine::Ref<TextureHeightController>>& Controllers() const { return _controllers; }
  /// The handle of tile (column, row), or null.
  TextureHeightController* ControllerAt(int column, int row) const;
  TerrainObject* Terrain() const;
  /// The blur's render target (null before Init or without a device).
  engine::gfx::RenderTarget TempTexture() const { return _tempTexture; }
  /// Displacements run since Init began, for tests and benchmarks.
  int DisplaceCount() const { return _displaceCount; }

 private:
  friend class TextureHeightController;

  void InitializeControllers(engine::SceneObject& controller);
  void PaintHeightTile(int x, int y, float height);
  void Displace();
  void WipeTexture(SculptTexture& tex, const engine::Color& pixelcolor);
  void Blur(engine::gfx::GraphicsDevice& device);
  void PublishSelection();
  void PublishTextures();
  engine::gfx::GraphicsDevice* Device() const;
  void ReportAction(const std::string& key) const;

  engine::Ref<TerrainObject> m_terrainObject;
  float _heightMultiplier = 1.0f;
  int texsize = 30;
  SculptTexture _worldHeight;
  SculptTexture _worldMarker;
  SculptTexture _worldHeightBlurred;
  engine::gfx::RenderTarget _tempTexture;
  int _tilePixelSize = 0;
  std::shared_ptr<engine::gfx::Material> _blurMaterial;
  std::vector<engine::Ref<TextureHeightController>> _controllers;
  bool _selecting = false;
  float _selection = 0.0f;
  int _displaceCount = 0;
  std::vector<engine::Vec3> _displaced;
};

}  // namespace Tessarin::Miniva
