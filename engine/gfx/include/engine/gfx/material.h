#pragma once
// Shader variables: a property sheet (name -> value), materials (a shader, a sheet and
// keywords), per-renderer overrides and the device's global variables. Values are applied
// just before each draw; a variable nobody set reads 0 (textures read white).

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/gfx/shader.h"
#include "engine/gfx/types.h"
#include "engine/math/types.h"

namespace engine::gfx {

/// A texture variable: a texture or the colour (or depth) of a render target, resolved at
/// draw time so that pooled targets can be swapped under it.
struct TextureBinding {
  TextureHandle texture;
  RenderTarget target;
  int colorIndex = 0;   ///< which colour of an MRT set (always 0 for plain targets)
  bool depth = false;   ///< bind the target's depth texture instead of its colour
  bool operator==(const TextureBinding&) const = default;
};

using PropertyValue =
    std::variant<float, int, Vec4, Mat4, TextureBinding, std::vector<float>, std::vector<Vec4>, std::vector<Mat4>>;

/// Name -> value. Vectors of 2 or 3 components are stored as Vec4; the shader's uniform
/// type decides how much of a value it takes.
class PropertySheet {
 public:
  void SetFloat(std::string_view name, float v) { Set(name, v); }
  void SetInt(std::string_view name, int v) { Set(name, v); }
  void SetVector(std::string_view name, const Vec4& v) { Set(name, v); }
  void SetVector(std::string_view name, const Vec3& v) { Set(name, Vec4(v, 0.0f)); }
  void SetVector(std::string_view name, const Vec2& v) { Set(name, Vec4(v, 0.0f, 0.0f)); }
  void SetColor(std::string_view name, const Color& c) { Set(name, c.ToVec4()); }
  void SetMatrix(std::string_view name, const Mat4& m) { Set(name, m); }
  void SetTexture(std::string_view name, TextureHandle t) { Set(name, TextureBinding{.texture = t}); }
  void SetTexture(std::string_view name, RenderTarget t) { Set(name, TextureBinding{.target = t}); }
  void SetTexture(std::string_view name, const TextureBinding& b) { Set(name, b); }
  void SetFloatArray(std::string_view name, std::span<const float> v) { Set(name, std::vector<float>(v.begin(), v.end())); }
  void SetVectorArray(std::string_view name, std::span<const Vec4> v) { Set(name, std::vector<Vec4>(v.begin(), v.end())); }
  void SetMatrixArray(std::string_view name, std::span<const Mat4> v) { Set(name, std::vector<Mat4>(v.begin(), v.end())); }

  bool Has(std::string_view name) const { return values_.find(name) != values_.end(); }
  /// The value or nullptr.
  const PropertyValue* Find(std::string_view name) const;
  float GetFloat(std::string_view name, float fallback = 0.0f) const;
  int GetInt(std::string_view name, int fallback = 0) const;
  Vec4 GetVector(std::string_view name, const Vec4& fallback = Vec4(0.0f)) const;
  Mat4 GetMatrix(std::string_view name, const Mat4& fallback = Mat4(1.0f)) const;
  TextureBinding GetTexture(std::string_view name) const;
  void Remove(std::string_view name);
  void Clear() { values_.clear(); }
  bool Empty() const { return values_.empty(); }
  void CopyFrom(const PropertySheet& other);
  const std::map<std::string, PropertyValue, std::less<>>& Values() const { return values_; }

 private:
  void Set(std::string_view name, PropertyValue v);
  std::map<std::string, PropertyValue, std::less<>> values_;
};

/// Per-renderer overrides: win over the material's values for one renderer.
/// The device's global variables: used where neither the draw nor the material sets a name.
using GlobalShaderVariables = PropertySheet;

/// A shader with its variables and keywords. Copying makes an independent material.
class Material : public PropertySheet {
 public:
  explicit Material(std::shared_ptr<Shader> shader, std::string name = {});

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::shared_ptr<Shader>& GetShader() const { return shader_; }
  void SetShader(std::shared_ptr<Shader> shader) { shader_ = std::move(shader); }

  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  void SetKeyword(std::string_view keyword, bool enabled) { enabled ? EnableKeyword(keyword) : DisableKeyword(keyword); }
  bool IsKeywordEnabled(std::string_view keyword) const;
  /// The enabled keywords the shader uses, sorted: the variant key.
  KeywordSet ActiveKeywords() const;

  /// The shader's queue unless overridden (-1 = use the shader's).
  int RenderQueue() const;
  void SetRenderQueue(int queue) { queue_ = queue; }
  /// Blend and depth-write overrides for every pass (transparent variants of a lit shader).
  void SetBlendMode(BlendMode mode) { blend_ = mode; hasBlend_ = true; }
  void SetDepthWrite(bool on) { depthWrite_ = on; hasDepthWrite_ = true; }
  void SetCullMode(CullMode mode) { cull_ = mode; hasCull_ = true; }
  /// The pass's state with this material's overrides applied.
  PassState EffectiveState(int pass) const;
  /// True for queues drawn after the opaque ones, sorted back to front.
  bool IsTransparent() const { return RenderQueue() >= ::engine::gfx::RenderQueue::Transparent; }
  /// The pass index by name (-1 if none).
  int FindPass(std::string_view name) const { return shader_ ? shader_->FindPass(name) : -1; }

 private:
  std::shared_ptr<Shader> shader_;
  std::string name_;
  std::set<std::string, std::less<>> keywords_;
  int queue_ = -1;
  BlendMode blend_ = BlendMode::Off;
  bool depthWrite_ = true;
  CullMode cull_ = CullMode::Back;
  bool hasBlend_ = false, hasDepthWrite_ = false, hasCull_ = false;
};

}  // namespace engine::gfx
