#pragma once
// A sculpting handle: one stands over each terrain tile and its vertical position is that
// tile's height. A press on its collider (layer 8) starts a drag; vertical pointer movement
// moves it within its limits and sends the height to the brush. All handles fade out while
// the player works and come back 5 s after the last press, or when the stage machine asks.

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/gfx/material.h"
#include "engine/math/types.h"

namespace engine {
class Collider;
namespace gfx {
class Camera;
class MeshRenderer;
}  // namespace gfx
}  // namespace engine

namespace Tessarin::Miniva {

class WorldTextureDisplacement;

class TextureHeightController : public engine::ComponentBase<TextureHeightController> {
 public:
  static constexpr const char* KEY_Color = "_Color";
  /// Alpha change per second.
  static constexpr float FADE_SPEED = 1.0f;
  /// Seconds after the last state change when the handles come back.
  static constexpr float INACTIVE_TIME = 5.0f;
  /// Physics layer of the handles' colliders, and the mask the press ray uses.
  static constexpr int kHandleLayer = 8;

  struct Settings {
    /// Lowest and highest height (its local vertical position) a drag may move the handle to.
    engine::Vec2 _limits{-0.5f, 1.0f};
    };

  TextureHeightController() = default;
  TextureHeightController(const TextureHeightController& other) : ComponentBase(other), settings(other.settings) {}

  Settings settings;

  void OnFrame() override;
  void OnDisable() override;

  /// Shows (true) or lets fade (false) every handle; stamps the current runtime's real time.
  static void ChangeState(bool isOn);
  /// The shared state of the current runtime's handles (off and 0 in a new runtime).
  static bool State();
  static double LastChange();

  /// Called once by the brush after every handle exists: remembers the receiver and the tile,
  /// finds collider, renderer and main camera, and sends the starting height.
  void Setup(WorldTextureDisplacement& worldTextureDisplacement, engine::Vec2 chunkIndex);
  /// Sends the current height again.
  void ForceUpdate() { UpdateTerrainChunk(); }

  engine::Vec2 ChunkIndex() const { return _chunkIndex; }
  engine::Vec2 Limits() const { return settings._limits; }
  void SetLimits(engine::Vec2 limits) { settings._limits = limits; }
  bool IsDown() const { return _isDown; }
  const engine::Color& CurrentColor() const { return _currentColor; }
  const engine::Color& OriginalColor() const { return _originalColor; }
  /// The handle's height as sent to the brush: its local vertical position.
  float Height() const;

 private:
  void UpdateTerrainChunk();
  void HandleMouse();
  void HandleColor();
  void ApplyColor();

  /// The handles' shared state: one per runtime, kept in its services.
  struct SharedState {
    bool _state = false;
    double _lastChange = 0.0;
  };
  static SharedState* Shared();

  engine::Ref<engine::Collider> _collider;
  engine::Ref<engine::gfx::Camera> _camera;
  engine::Vec2 _chunkIndex{0.0f};
  engine::Ref<WorldTextureDisplacement> _worldTextureDisplacement;
  engine::Vec2 _startPos{0.0f};
  bool _isDown = false;
  engine::Ref<engine::gfx::MeshRenderer> _renderer;
  engine::Color _originalColor = engine::Color::White();
  engine::Color _currentColor = engine::Color::White();
  engine::gfx::PropertySheet _materialPropertyBlock;
};

}  // namespace Tessarin::Miniva
