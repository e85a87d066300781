#pragma once
// The GPU device: capabilities, textures, render targets and their temporary pool, the
// active target stack, shader cache, global shader variables, passes and immediate draws,
// read-back. One per GL context, main thread only; create it with the context current
// and destroy it before the context.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/readback.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/types.h"
#include "engine/math/bounds.h"
#include "engine/math/types.h"

namespace engine::gfx {

struct DeviceCaps {
  std::string renderer;          ///< GL_RENDERER
  std::string version;           ///< GL_VERSION
  int maxTextureSize = 0;
  int maxDrawBuffers = 0;
  int maxTextureUnits = 0;
  bool colorBufferFloat = false;      ///< EXT_color_buffer_float: 16F and 32F targets
  bool colorBufferHalfFloat = false;  ///< EXT_color_buffer_half_float (16F only)
  bool floatLinear = false;           ///< OES_texture_float_linear: 32F bilinear
  bool asyncReadback = true;          ///< pixel buffers and fences (core ES 3.0)
  std::vector<std::string> extensions;
  bool HasExtension(std::string_view name) const;
};

struct DeviceDesc {
  /// The root of the program's engine::Resources (the folder holding shaders/ and assets/),
  /// handed down; shader paths are resolved below it. Empty: shader files do not load.
  std::string resourceRoot;
  /// Check glGetError after each pass and report it with the pass's name. Costs a sync on
  /// some drivers: on in tests and debug builds, off in release.
  bool checkErrors = true;
  /// Size of the offscreen screen target cameras draw into when they have no target.
  int screenWidth = 540;
  int screenHeight = 960;
};

struct DeviceStats {
  std::uint64_t texturesCreated = 0;  ///< GL textures made since start (render targets included)
  std::uint64_t texturesAlive = 0;
  std::uint64_t drawCalls = 0;
  std::uint64_t glErrors = 0;         ///< GL errors reported since start
};

/// Colour targets (1..4) and the target whose depth is used; an empty list means the screen.
struct ActiveTargets {
  std::vector<RenderTarget> colors;
  RenderTarget depth;
  bool IsScreen() const { return colors.empty(); }
};

class GraphicsDevice;

/// Temporary render targets by descriptor. A released target goes back to the pool and is
/// handed out again for the same descriptor; releasing a handle twice (or a stale one) is
/// refused with an error line. Contents of a target fresh from the pool are undefined.
class RenderTargetPool {
 public:
  /// A target for desc (reused when one is free). A null handle when desc is invalid or the
  /// format cannot be rendered (with an error line).
  RenderTarget Get(const RenderTargetDesc& desc, std::string_view title = {});
  /// Returns target to the pool; false (and an error line) for a null, stale, permanent or
  /// already released handle. A null handle is accepted silently (returns true).
  bool Release(RenderTarget target);
  /// GL textures the pool has created since start (colour and depth).
  std::uint64_t CreatedTextureCount() const { return created_; }
  int FreeCount() const;
  int InUseCount() const { return inUse_; }
  /// Destroys free targets not handed out in the last maxAgeFrames frames (0: all free ones).
  void Trim(int maxAgeFrames = 0);
  /// Called by the device at each frame boundary.
  void AdvanceFrame() { ++frame_; }

 private:
  friend class GraphicsDevice;
  explicit RenderTargetPool(GraphicsDevice& device) : device_(device) {}
  GraphicsDevice& device_;
  std::vector<std::uint32_t> free_;  // slot indices
  std::uint64_t created_ = 0;
  std::uint64_t frame_ = 0;
  int inUse_ = 0;
};

/// Names a stretch of GPU work; GL errors found at its end are reported with the name.
class PassScope {
 public:
  PassScope(GraphicsDevice& device, std::string_view name);
  ~PassScope();
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  GraphicsDevice& device_;
};

class GraphicsDevice {
 public:
  /// Needs a current GLES 3.x context. Fails when the context is below ES 3.0.
  static Result<std::unique_ptr<GraphicsDevice>> Create(const DeviceDesc& desc = {});
  ~GraphicsDevice();
  GraphicsDevice(const GraphicsDevice&) = delete;
  GraphicsDevice& operator=(const GraphicsDevice&) = delete;

  const DeviceCaps& Caps() const { return caps_; }
  const DeviceDesc& Desc() const { return desc_; }
  const DeviceStats& Stats() const { return stats_; }
  /// Whether the format can be a colour target (16F/32F need the float colour-buffer extensions).
  bool IsRenderable(TextureFormat format) const;
  /// Whether bilinear filtering works (32F needs OES_texture_float_linear).
  bool IsFilterable(TextureFormat format) const;

  // --- textures -------------------------------------------------------------------------
  /// A texture, optionally with initial texels (tight rows in the format's CPU layout,
  /// bottom row first). A non-filterable float format falls back to point filtering.
  Result<TextureHandle> CreateTexture(const TextureDesc& desc, const void* texels = nullptr);
  /// A texture with the CPU texture's size, format and texels.
  Result<TextureHandle> CreateTexture(const CpuTexture& texels, FilterMode filter = FilterMode::Bilinear,
                                      WrapMode wrap = WrapMode::Clamp);
  /// Loads an image file (PNG, JPEG...) as RGBA8, or as SRGBA8 when srgb.
  Result<TextureHandle> LoadTexture(const std::string& path, bool srgb = false);
  /// Replaces the texels; the CPU texture must have the texture's size and format.
  Status UploadTexture(TextureHandle texture, const CpuTexture& texels);
  /// Replaces only the texels inside region (pixels, origin bottom-left) with those of the
  /// CPU texture, which has the texture's size and format. An empty region does nothing.
  Status UploadTexture(TextureHandle texture, const CpuTexture& texels, const IntRect& region);
  void DestroyTexture(TextureHandle texture);
  bool IsValid(TextureHandle texture) const;
  /// The descriptor, or nullptr for a stale handle.
  const TextureDesc* Describe(TextureHandle texture) const;
  /// 1x1 textures: white (1,1,1,1), black (0,0,0,1); a variable without a texture reads white.
  TextureHandle WhiteTexture() const { return white_; }
  TextureHandle BlackTexture() const { return black_; }

  // --- render targets -------------------------------------------------------------------
  /// A permanent target, destroyed with DestroyRenderTarget. Error when the size exceeds the
  /// maximum texture size or the format is not renderable.
  Result<RenderTarget> CreateRenderTarget(const RenderTargetDesc& desc, std::string_view title = {});
  void DestroyRenderTarget(RenderTarget target);
  bool IsValid(RenderTarget target) const;
  /// The descriptor, or nullptr for a stale handle.
  const RenderTargetDesc* Describe(RenderTarget target) const;
  TextureHandle ColorTexture(RenderTarget target) const;
  TextureHandle DepthTexture(RenderTarget target) const;
  RenderTargetPool& Pool() { return *pool_; }
  /// Generates mip levels of a target made with mipmaps.
  void GenerateMipmaps(RenderTarget target);

  // --- active target --------------------------------------------------------------------
  /// Makes target active (a null handle: the screen target); sets the viewport to it.
  void SetActive(RenderTarget target);
  /// Binds up to 4 colour targets of one size at once, with depthFrom's depth (may be null).
  Status SetActive(std::span<const RenderTarget> colors, RenderTarget depthFrom = {});
  const ActiveTargets& Active() const { return active_; }
  /// Saves the active targets, then activates target. Pair with PopActive; calls nest.
  void PushActive(RenderTarget target);
  void PushActive(std::span<const RenderTarget> colors, RenderTarget depthFrom = {});
  /// Restores the targets saved by the matching PushActive (misuse: error line, no change).
  void PopActive();
  int ActiveDepth() const { return static_cast<int>(stack_.size()); }
  /// Size in pixels of the active targets.
  IVec2 ActiveSize() const;
  /// Viewport in pixels of the active target (origin bottom-left); reset by SetActive.
  void SetViewport(const IntRect& pixels);
  void Clear(bool color, bool depth, const Color& c = Color::Clear(), float depthValue = 1.0f);
  /// Clear limited to a pixel rectangle of the active target (a camera's viewport).
  void ClearArea(const IntRect& pixels, bool color, bool depth, const Color& c = Color::Clear(), float depthValue = 1.0f);

  // --- screen ---------------------------------------------------------------------------
  /// The offscreen sRGB colour + depth target standing for the screen, headless or not.
  RenderTarget ScreenTarget() const { return screen_; }
  IVec2 ScreenSize() const;
  /// Resizes the screen target (no-op when unchanged).
  void SetScreenSize(int width, int height);
  /// Copies the screen target to the default framebuffer of size (width, height) (window mode).
  void PresentToDefaultFramebuffer(int width, int height);

  // --- shaders ----------------------------------------------------------------------------
  /// The program at resourceRoot/shaders/<path>.glsl, parsed once and cached by path.
  Result<std::shared_ptr<Shader>> LoadShader(std::string_view resourcePath);
  /// A program from text (not cached); name is used in messages.
  Result<std::shared_ptr<Shader>> CreateShader(std::string_view name, std::string_view source);
  /// Shader variants compiled since start, over every program.
  std::uint64_t VariantCompileCount() const { return variantCompiles_; }
  GlobalShaderVariables& Globals() { return globals_; }

  // --- drawing ----------------------------------------------------------------------------
  /// Camera matrices for the draws that follow (_MatrixV, _MatrixP, _MatrixVP, _WorldSpaceCameraPos).
  void SetViewProjection(const Mat4& view, const Mat4& projection, const Vec3& cameraPosition);
  /// Draws the quad over the active target(s) with pass of material: no depth test, no
  /// blending, no culling. source (if any) is bound as "_MainTex". False if nothing was drawn.
  bool DrawFullScreen(const Material& material, int pass = 0, TextureBinding source = {},
                      std::string_view passName = "FullScreen", const PropertySheet* overrides = nullptr);
  /// Copies source into dest (null: the active target) through the engine's blit shader, or
  /// through material when given.
  bool Blit(TextureBinding source, RenderTarget dest = {}, const Material* material = nullptr, int pass = 0);
  /// Copies colour 0 of source into dest with glBlitFramebuffer (same size: exact copy).
  bool CopyTarget(RenderTarget source, RenderTarget dest);
  /// Draws sub-mesh subMesh (-1: all) with objectToWorld into the active target at once.
  bool DrawMeshImmediate(const Mesh& mesh, const Mat4& objectToWorld, const Material& material, int pass = 0,
                   int subMesh = -1, const PropertySheet* overrides = nullptr);
  /// Like DrawMeshImmediate with explicit positions and normals replacing the mesh's (blend shapes).
  bool DrawMeshMorphed(const Mesh& mesh, std::span<const Vec3> vertices, std::span<const Vec3> normals,
                       const Mat4& objectToWorld, const Material& material, int pass, int subMesh,
                       const PropertySheet* overrides);

  // --- read-back --------------------------------------------------------------------------
  /// Reads rect of the active target's colour 0 into outTexture at (destX, destY); outTexture
  /// keeps its format (converted) and must be large enough. Synchronous: stalls the GPU.
  Status ReadPixels(const IntRect& rect, CpuTexture& outTexture, int destX = 0, int destY = 0);
  ReadbackQueue& Readback() { return *readback_; }
  /// The frame boundary: completes read-backs, ages the pool.
  void EndFrame();

  // --- errors -----------------------------------------------------------------------------
  /// Reports pending GL errors (one line naming scope) and returns false if there were any.
  bool CheckErrors(std::string_view scope);
  /// The innermost PassScope name ("" outside scopes).
  std::string CurrentScope() const;

  struct Impl;
  Impl& Internal() { return *impl_; }

 private:
  friend class RenderTargetPool;
  friend class PassScope;
  friend class ReadbackQueue;
  friend struct Shader::Impl;
  GraphicsDevice();
  bool InitDefaults();
  void BindActive();
  bool DrawInternal(const Mesh& mesh, std::span<const Vec3> vertices, std::span<const Vec3> normals,
                    const Mat4& objectToWorld, const Material& material, int pass, int subMesh,
                    const PropertySheet* overrides, bool fullScreen, const TextureBinding* source,
                    std::string_view drawName);

  DeviceDesc desc_;
  DeviceCaps caps_;
  DeviceStats stats_;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<RenderTargetPool> pool_;
  std::unique_ptr<ReadbackQueue> readback_;
  GlobalShaderVariables globals_;
  ActiveTargets active_;
  std::vector<ActiveTargets> stack_;
  std::vector<std::string> scopes_;
  TextureHandle white_;
  TextureHandle black_;
  RenderTarget screen_;
  std::uint64_t variantCompiles_ = 0;
};

}  // namespace engine::gfx
