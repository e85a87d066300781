#pragma once
// Blurred normals for the shaders of the scene. On the camera's object, it makes the camera
// render its depth-and-normals texture and adds a command list ("Blur Normals CommandBuffer")
// that runs after the camera's scene passes: the camera's "_CameraNormalsTexture" is copied
// into a temporary "_TempRT", drawn through blurMaterial into the temporary
// "_BlurredNormalsTexture" (camera size, no depth, bilinear), and that target is bound as the
// global texture "_BlurredNormals" for the rest of the camera's frame.
//
// The commands, the declaration of the blurred target among them, are recorded again before
// every frame the camera draws and cleared after it, so "_BlurredNormals" holds this frame's
// blurred normals in every frame. After the frame the global is removed: the pooled target
// has gone back to the pool, and nothing may sample it.

#include <memory>
#include <string_view>

#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"

class ScreenNormalBlur : public engine::ComponentBase<ScreenNormalBlur> {
 public:
  static constexpr std::string_view kCommandListName = "Blur Normals CommandBuffer";
  static constexpr std::string_view kBlurredTargetName = "_BlurredNormalsTexture";
  static constexpr std::string_view kTempTargetName = "_TempRT";
  static constexpr std::string_view kGlobalName = "_BlurredNormals";

  struct Settings {
    /// The blur (shaders/Presentation/NormalBlur: _BlurRadius, _DepthFalloff). Null: the copy
    /// is bound unblurred.
    std::shared_ptr<engine::gfx::Material> blurMaterial;
    /// Not used by the code (kept for content that names it).
    engine::gfx::RenderTarget blurredNormalsTexture;
  };
  Settings settings;

  ScreenNormalBlur() = default;
  /// The command list and the camera it is on are runtime state: a copy makes its own.
  ScreenNormalBlur(const ScreenNormalBlur& other) : ComponentBase(other), settings(other.settings) {}

  /// Makes the command list, asks the camera on this object (else the main camera) for its
  /// depth-and-normals texture and attaches the list after the camera's scene passes.
  void OnCreate() override;
  /// Starts clearing the commands after each frame.
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  /// Records the frame's commands (runs after every per-frame update, before rendering).
  void OnAfterUpdate() override;

  const std::shared_ptr<engine::gfx::CommandList>& CommandBuffer() const { return cmdBuffer; }
  engine::gfx::Camera* TargetCamera() const { return camera_.Get(); }

  /// Blur material over shaders/Presentation/NormalBlur of device, with the default radius.
  static engine::Result<std::shared_ptr<engine::gfx::Material>> CreateBlurMaterial(engine::gfx::GraphicsDevice& device);

 private:
  void Record();
  std::shared_ptr<engine::gfx::CommandList> cmdBuffer;
  engine::Ref<engine::gfx::Camera> camera_;
};
