#pragma once
// Scene rendering on the engine core: mesh renderers, cameras with command lists, one
// directional light with a shadow map, and the RenderSystem that draws every camera by
// depth in the runtime's render phase. Screen pixels have their origin at the bottom left.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/math/bounds.h"
#include "engine/math/ray.h"

namespace engine::gfx {

/// Camera rays are the engine's rays, so they go straight into physics queries.
using Ray = engine::Ray;

/// Draws a mesh with one material per sub-mesh (the last one repeats), with the object's
/// transform, a per-renderer property block and blend-shape weights (0..100).
class MeshRenderer : public ComponentBase<MeshRenderer> {
 public:
  struct Settings {
    std::shared_ptr<Mesh> mesh;
    std::vector<std::shared_ptr<Material>> materials;
    bool castShadows = true;
    bool receiveShadows = true;
    /// Per-renderer overrides, applied over the materials' values.
    PropertySheet properties;
    /// Blend-shape weights (0..100) by shape index.
    std::vector<float> blendShapeWeights;
  };
  Settings settings;

  MeshRenderer() = default;
  MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material);
  MeshRenderer(const MeshRenderer& other) = default;

  /// The first material (shared: changes affect every renderer using it).
  const std::shared_ptr<Material>& SharedMaterial() const;
  void SetSharedMaterial(std::shared_ptr<Material> material) { settings.materials = {std::move(material)}; }
  PropertySheet& Properties() { return settings.properties; }
  const PropertySheet& Properties() const { return settings.properties; }
  void SetOverrides(const PropertySheet& block) { settings.properties = block; }
  void GetOverrides(PropertySheet& outBlock) const { outBlock = settings.properties; }
  void SetBlendShapeWeight(int index, float weight);
  float GetBlendShapeWeight(int index) const;
  const std::vector<float>& BlendShapeWeights() const { return settings.blendShapeWeights; }
  /// The mesh's bounds moved to world space.
  Bounds WorldBounds() const;
};

enum class ClearFlags { Color, Depth, Nothing };
/// Points of a camera's frame where command lists run.
enum class CameraEvent { BeforeOpaque, AfterOpaque, AfterEverything };

class Camera;

/// What a command sees while it runs: the device, the camera, the list's named temporaries.
struct CommandContext {
  GraphicsDevice& device;
  const Camera& camera;
  RenderTarget cameraTarget;  ///< null: the screen
  std::map<std::string, RenderTarget>& temporaries;
  /// A named temporary, else a global texture of that name, else nothing.
  TextureBinding Resolve(const std::string& name) const;
  RenderTarget Temporary(const std::string& name) const;
};

/// Recorded GPU work a camera runs at one of its events. Temporaries declared by the list are
/// released when the camera finishes its frame.
class CommandList {
 public:
  explicit CommandList(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

  /// Any work; the other calls are shorthands for common commands.
  void Add(std::function<void(CommandContext&)> command) { commands_.push_back(std::move(command)); }
  /// A pooled target by name; width/height <= 0 mean the camera's pixel size.
  void GetTemporary(const std::string& name, RenderTargetDesc desc);
  void ReleaseTemporary(const std::string& name);
  /// Copies source (a temporary or global texture name) into a temporary, through material if given.
  void Blit(const std::string& source, const std::string& dest, std::shared_ptr<Material> material = nullptr, int pass = 0);
  /// Exposes a temporary as a global shader texture.
  void SetGlobalTexture(const std::string& globalName, const std::string& temporary);
  void DrawMesh(std::shared_ptr<Mesh> mesh, const Mat4& matrix, std::shared_ptr<Material> material, int subMesh = -1,
                int pass = 0);
  void Clear() { commands_.clear(); }
  bool Empty() const { return commands_.empty(); }
  void Execute(CommandContext& context) const;

 private:
  std::string name_;
  std::vector<std::function<void(CommandContext&)>> commands_;
};

class Camera : public ComponentBase<Camera> {
 public:
  struct Settings {
    bool orthographic = false;
    float fieldOfView = 60.0f;        ///< vertical, degrees
    float orthographicSize = 5.0f;    ///< half of the view height, world units
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    Rect viewport{0.0f, 0.0f, 1.0f, 1.0f};  ///< normalised, origin bottom-left
    ClearFlags clearFlags = ClearFlags::Color;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    float depth = 0.0f;               ///< cameras render in increasing depth
    std::uint32_t cullingMask = 0xffffffffu;
    RenderTarget targetTexture;       ///< null: the screen
    bool depthNormals = false;        ///< render "_CameraDepthNormalsTexture" before the opaque pass
  };
  Settings settings;

  Camera() = default;
  /// The target size, the command lists and the frame's textures are runtime state (the
  /// systems that added lists add them to the copy when they want them there).
  Camera(const Camera& other) : ComponentBase(other), settings(other.settings) {}

  /// Pixel size of what the camera renders into (set by the renderer; the screen size until then).
  IVec2 TargetSize() const { return targetSize_; }
  void SetTargetSize(IVec2 size) { targetSize_ = size; }
  /// The viewport in pixels of the target.
  IntRect PixelRect() const;
  float Aspect() const;
  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix() const;
  /// A ray from the camera through a screen pixel position (origin bottom-left).
  Ray RayThroughScreenPoint(const Vec2& screenPixel) const;
  /// Screen pixels (x, y) and the distance in front of the camera (z).
  Vec3 WorldToScreen(const Vec3& world) const;
  /// The world point at screen pixel (x, y) and distance z in front of the camera.
  Vec3 ScreenToWorld(const Vec3& screen) const;

  void AddCommandList(CameraEvent event, std::shared_ptr<CommandList> list);
  void RemoveCommandList(CameraEvent event, const std::shared_ptr<CommandList>& list);
  const std::vector<std::shared_ptr<CommandList>>& CommandLists(CameraEvent event) const {
    return lists_[static_cast<int>(event)];
  }
  /// The depth-and-normals texture of the current frame (view-space normal * 0.5 + 0.5 in rgb,
  /// linear depth / far in a); null outside the camera's frame or when not requested.
  RenderTarget DepthNormalsTexture() const { return depthNormalsTarget_; }

 private:
  friend class RenderSystem;
  IVec2 targetSize_{540, 960};
  std::vector<std::shared_ptr<CommandList>> lists_[3];
  RenderTarget depthNormalsTarget_;
};

/// The one light the default lit material uses; light travels along the object's forward.
class DirectionalLight : public ComponentBase<DirectionalLight> {
 public:
  struct Settings {
    Color color{1.0f, 0.96f, 0.88f, 1.0f};  ///< linear
    float intensity = 1.0f;
    bool shadows = true;
    float shadowStrength = 0.8f;
    float shadowBias = 0.002f;
  };
  Settings settings;

  DirectionalLight() = default;
  DirectionalLight(const DirectionalLight& other) = default;
};

struct RenderSystemDesc {
  Color ambientSky{0.42f, 0.48f, 0.58f, 1.0f};     ///< linear ambient from above
  Color ambientGround{0.25f, 0.22f, 0.20f, 1.0f};  ///< linear ambient from below
  int shadowMapSize = 1024;
};

struct RenderStats {
  int cameras = 0;
  int renderersDrawn = 0;
  int renderersCulled = 0;
  int shadowCasters = 0;
};

/// Renders every enabled camera by depth in OnRender (the runtime's render phase), and
/// ends the GPU frame (read-back poll, pool ageing) in OnFrameEnd. Window and headless alike.
class RenderSystem : public FrameSystem {
 public:
  RenderSystem(GraphicsDevice& device, RenderSystemDesc desc = {});
  ~RenderSystem() override;
  void OnRender(Runtime& runtime) override;
  void OnFrameEnd(Runtime& runtime) override;
  int Order() const override { return 100; }

  GraphicsDevice& Device() { return device_; }
  const RenderStats& LastFrame() const { return stats_; }
  /// The default lit material's shader ("engine/Lit"): _Color (linear), _MainTex, _Smoothness.
  std::shared_ptr<Material> CreateLitMaterial(const Color& linearColor, bool transparent = false);
  /// Renders one camera now (OnRender calls this for each camera).
  void RenderCamera(Runtime& runtime, Camera& camera);

 private:
  void RenderShadowMap(Runtime& runtime, const DirectionalLight& light);
  void DrawRenderer(const MeshRenderer& r, const Material* replacement, std::vector<Vec3>& scratchV,
                    std::vector<Vec3>& scratchN);
  GraphicsDevice& device_;
  RenderSystemDesc desc_;
  RenderStats stats_;
  RenderTarget shadowMap_;
  std::shared_ptr<Material> shadowCaster_;
  std::shared_ptr<Material> depthNormals_;
  std::vector<Vec3> morphV_, morphN_;
};

/// The tag of the main camera's object.
inline constexpr const char* kMainCameraTag = "MainCamera";
/// The main camera: the first enabled camera on an active object tagged kMainCameraTag in the
/// loaded scenes, or nullptr.
Camera* FindMainCamera(const Runtime& runtime);

/// Reads the screen target (what the cameras drew this frame) into an RGBA8 texture with alpha.
CpuTexture CaptureScreen(GraphicsDevice& device);
/// CaptureScreen and write it as PNG; the error names the path.
Status SaveScreenshot(GraphicsDevice& device, const std::string& path);

}  // namespace engine::gfx
