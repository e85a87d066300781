#pragma once
// Private state shared by the module's sources.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/gfx/device.h"
#include "gl.h"

namespace engine::gfx {

namespace detail {
void LogInfo(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);

struct GlFormat {
  GLenum internalFormat;
  GLenum format;
  GLenum type;
};
GlFormat ToGl(TextureFormat f);
GLenum DepthInternalFormat(DepthFormat d);
const char* GlErrorName(GLenum e);

struct UniformInfo {
  std::string name;  // without a trailing "[0]"
  GLint location = -1;
  GLenum type = 0;
  GLint size = 1;
};

struct Program {
  GLuint id = 0;
  std::string error;  // non-empty: the variant failed and stays failed
  bool errorReported = false;
  std::vector<UniformInfo> uniforms;
};

/// Lifetime token of a GL context: objects that may outlive the device check it before
/// deleting GL names.
using ContextToken = std::shared_ptr<int>;

struct GpuMesh {
  std::weak_ptr<int> context;
  GLuint vao = 0;
  GLuint vbo = 0;
  GLuint ibo = 0;
  GLuint morphVbo = 0;  // positions and normals of the last morph
  std::uint64_t version = 0;
  GLenum indexType = GL_UNSIGNED_SHORT;
  bool hasNormals = false;
  std::size_t normalOffset = 0;
  struct Range {
    std::size_t offsetBytes;
    GLsizei count;
    GLenum mode;
  };
  std::vector<Range> subMeshes;
  ~GpuMesh();
};

// What differs between ES 3.2 and WebGL 2, and driver workarounds (driver_workarounds.cpp).
void ApplyContextWorkarounds(const DeviceCaps& caps);
/// The first lines of every shader stage: the #version line and what the language lacks.
const char* ShaderPreamble();
struct ContextVersion {
  int major;
  int minor;
};
/// The GL ES version a window context asks for.
ContextVersion RequestedContextVersion();
/// Alpha bits asked of the window's framebuffer.
int DefaultFramebufferAlphaBits();
/// Copies the first `bytes` of the buffer bound to target into out; false when GL failed.
bool ReadBuffer(GLenum target, std::size_t bytes, void* out);
/// Whether a fence can signal while the program waits inside one call (glFinish,
/// glClientWaitSync); where not, a wait for every read-back reads them without their fences.
bool FencesSignalWithinACall();
}  // namespace detail

struct Shader::Impl {
  GraphicsDevice* device = nullptr;
  std::weak_ptr<int> context;
  std::string name;
  std::string file;
  std::string common;  // code shared by every pass and stage
  int commonLine = 1;
  struct PassSource {
    PassState state;
    std::string vertex;
    int vertexLine = 1;
    std::string fragment;
    int fragmentLine = 1;
  };
  std::vector<PassSource> passes;
  int queue = RenderQueue::Geometry;
  std::string allText;    // the file and everything it includes
  std::vector<std::string> sources;  // GLSL source-string names: [0] the file, then its includes
  std::map<std::string, detail::Program> variants;  // key: pass index + keywords
  detail::Program* GetVariant(int pass, const KeywordSet& keywords);
  ~Impl();
};

struct GraphicsDevice::Impl {
  struct TextureSlot {
    GLuint gl = 0;
    TextureDesc desc;
    std::uint32_t generation = 1;
    bool alive = false;
    bool ownedByTarget = false;
  };
  enum class TargetState { Unused, Permanent, PooledInUse, PooledFree };
  struct TargetSlot {
    RenderTargetDesc desc;
    std::uint32_t color = 0;  // texture slots
    std::uint32_t depth = 0;
    GLuint fbo = 0;
    std::uint32_t generation = 1;
    TargetState state = TargetState::Unused;
    std::uint64_t lastUsedFrame = 0;
    std::string title;
  };
  detail::ContextToken token = std::make_shared<int>(0);
  std::vector<TextureSlot> textures{1};  // slot 0 is the null handle
  std::vector<std::uint32_t> freeTextureSlots;
  std::vector<TargetSlot> targets{1};
  std::vector<std::uint32_t> freeTargetSlots;
  std::map<std::vector<GLuint>, GLuint> mrtFbos;  // colour textures + depth -> FBO
  std::unordered_map<std::string, std::shared_ptr<Shader>> shaderCache;
  std::shared_ptr<Shader> blitShader;
  std::unique_ptr<Material> blitMaterial;
  std::unique_ptr<Material> presentMaterial;
  Mesh quad;
  PropertySheet frameVars;   // camera matrices
  PropertySheet drawVars;    // per-draw built-ins
  GLuint boundFbo = 0;

  TextureSlot* Tex(TextureHandle h) {
    if (h.index == 0 || h.index >= textures.size()) return nullptr;
    TextureSlot& s = textures[h.index];
    return (s.alive && s.generation == h.generation) ? &s : nullptr;
  }
  TargetSlot* Target(RenderTarget h) {
    if (h.index == 0 || h.index >= targets.size()) return nullptr;
    TargetSlot& s = targets[h.index];
    bool live = s.state == TargetState::Permanent || s.state == TargetState::PooledInUse;
    return (live && s.generation == h.generation) ? &s : nullptr;
  }
  TextureHandle TexHandle(std::uint32_t slot) const {
    return slot == 0 ? TextureHandle{} : TextureHandle{slot, textures[slot].generation};
  }
  RenderTarget TargetHandle(std::uint32_t slot) const { return RenderTarget{slot, targets[slot].generation}; }
  void ForgetFbosUsing(GLuint texture);
};

}  // namespace engine::gfx
