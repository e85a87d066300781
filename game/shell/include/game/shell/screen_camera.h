#pragma once
// Screen layout helpers that work through a camera: an anchor that keeps a 3D object at a fixed
// screen position in front of the camera, and two camera set-up components. Their own target
// (game::shell_camera) because they link the renderer; the rest of the shell does not.

#include <cstdint>
#include <optional>

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "engine/ui/rect_node.h"

namespace Tessarin::Mobile {

/// Puts its node `_distance` in front of the camera, on the ray through a screen point: a
/// corner, an edge's middle or the centre of the view, or the position of a UI rectangle.
class ScreenAnchor : public engine::ComponentBase<ScreenAnchor> {
 public:
  enum class UpdateType : std::int32_t { Start = 0, Update = 1 };
  enum class AnchorType : std::int32_t {
    None = 0, Center = 1, Top = 2, Bottom = 3, Left = 4, Right = 5,
    TopRight = 6, TopLeft = 7, BottomRight = 8, BottomLeft = 9, Target = 10,
  };

  struct Settings {
    /// Null: the main camera, else any camera of the loaded scenes.
    engine::Ref<engine::gfx::Camera> _camera;
    /// World units along the ray.
    float _distance = 10.0f;
    UpdateType _updateType = UpdateType::Start;
    AnchorType _anchorType = AnchorType::None;
    /// For Target: a rectangle of a screen-space canvas, whose world position is in pixels.
    engine::Ref<engine::ui::RectNode> _target;
  };

  ScreenAnchor() = default;
  ScreenAnchor(const ScreenAnchor& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._camera, settings._target); }

  /// Finds the camera; without any it disables itself.
  void OnCreate() override { Setup(); }
  void OnFirstFrame() override;
  void OnFrame() override;

  /// The viewport point of an anchor type ((0.5, 0.5) for Center); nothing for None and Target.
  static std::optional<engine::Vec2> ViewportPoint(AnchorType type);
  /// Places the node as its anchor type says now.
  void PositionUpdate();
  engine::gfx::Camera* CameraUsed() const { return _camera.Get(); }

 private:
  void Setup();
  engine::Ref<engine::gfx::Camera> _camera;
};

/// Sets the world camera of the UI canvas on its object to the main camera, at creation.
class FindCanvasCamera : public engine::ComponentBase<FindCanvasCamera> {
 public:
  FindCanvasCamera() = default;
  FindCanvasCamera(const FindCanvasCamera&) = default;
  void OnCreate() override;
};

}  // namespace Tessarin::Mobile

/// Asks a camera for the depth textures its materials read. The renderer makes one such texture,
/// depth and normals together (Camera::Settings::depthNormals): Depth and DepthNormals both ask
/// for it; MotionVectors is not made, which is said once in a warning line.
class DepthTextureModeChanger : public engine::ComponentBase<DepthTextureModeChanger> {
 public:
  enum DepthTextureMode : std::uint8_t { None = 0, Depth = 1, DepthNormals = 2, MotionVectors = 4 };

  struct Settings {
    /// Null: the main camera (looked for again every frame until there is one).
    engine::Ref<engine::gfx::Camera> _camera;
    /// Flags of DepthTextureMode.
    std::uint8_t _mode = None;
  };

  DepthTextureModeChanger() = default;
  DepthTextureModeChanger(const DepthTextureModeChanger& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._camera); }

  void OnEnable() override { Apply(); }
  void OnFrame() override {
    if (!_wasSet) Apply();
  }
  bool WasSet() const { return _wasSet; }

 private:
  void Apply();
  bool _wasSet = false;
};
