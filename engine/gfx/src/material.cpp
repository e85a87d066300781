/*
 * Keeps named shader values in a variant map and layers a material's own choices over its shader.
 * The typed getters go through Find and hand back a default when the name is missing or holds an
 * unsuitable type, so a wrong type is not reported. A material may have no shader, and the queries
 * about keywords, queue and pass state each handle that case.
 */
#include "engine/gfx/material.h"

namespace engine::gfx {

void PropertySheet::Set(std::string_view name, PropertyValue v) {
  auto it = values_.find(name);
  if (it != values_.end()) {
    it->second = std::move(v);
  } else {
    // An owning string is built just for a new name; overwriting a value looks it up by the view.
    values_.emplace(std::string(name), std::move(v));
  }
}

const PropertyValue* PropertySheet::Find(std::string_view name) const {
  auto it = values_.find(name);
  return it != values_.end() ? &it->second : nullptr;
}

float PropertySheet::GetFloat(std::string_view name, float fallback) const {
  const PropertyValue* v = Find(name);
  if (v == nullptr) return fallback;
  if (auto* f = std::get_if<float>(v)) return *f;
  if (auto* i = std::get_if<int>(v)) return static_cast<float>(*i);
  return fallback;
}

int PropertySheet::GetInt(std::string_view name, int fallback) const {
  const PropertyValue* v = Find(name);
  if (v == nullptr) return fallback;
  if (auto* i = std::get_if<int>(v)) return *i;
  // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
  if (auto* f = std::get_if<float>(v)) return static_cast<int>(*f);
  return fallback;
}

Vec4 PropertySheet::GetVector(std::string_view name, const Vec4& fallback) const {
  const PropertyValue* v = Find(name);
  if (auto* p = v != nullptr ? std::get_if<Vec4>(v) : nullptr) return *p;
  return fallback;
}

Mat4 PropertySheet::GetMatrix(std::string_view name, const Mat4& fallback) const {
  const PropertyValue* v = Find(name);
  if (auto* p = v != nullptr ? std::get_if<Mat4>(v) : nullptr) return *p;
  return fallback;
}

TextureBinding PropertySheet::GetTexture(std::string_view name) const {
  const PropertyValue* v = Find(name);
  if (auto* p = v != nullptr ? std::get_if<TextureBinding>(v) : nullptr) return *p;
  return {};
}

void PropertySheet::Remove(std::string_view name) {
  auto it = values_.find(name);
  if (it != values_.end()) values_.erase(it);
}

void PropertySheet::CopyFrom(const PropertySheet& other) {
  // This merges: names present in both take the other sheet's value, names found just here stay.
  for (const auto& [k, v] : other.values_) Set(k, v);
}

Material::Material(std::shared_ptr<Shader> shader, std::string name) : shader_(std::move(shader)), name_(std::move(name)) {}

void Material::EnableKeyword(std::string_view keyword) {
  if (keywords_.find(keyword) == keywords_.end()) keywords_.emplace(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
  auto it = keywords_.find(keyword);
  if (it != keywords_.end()) keywords_.erase(it);
}

bool Material::IsKeywordEnabled(std::string_view keyword) const { return keywords_.find(keyword) != keywords_.end(); }

KeywordSet Material::ActiveKeywords() const {
  KeywordSet out;
  // Keywords the shader does not use are left out, so that they don't ask for extra variants with
  // the same code. Without a shader all enabled keywords are returned.
  for (const auto& k : keywords_)
    if (shader_ == nullptr || shader_->UsesKeyword(k)) out.push_back(k);
  return out;  // std::set keeps them sorted
}

int Material::RenderQueue() const {
  // A negative queue_ means the material sets none and the shader decides.
  if (queue_ >= 0) return queue_;
  return shader_ != nullptr ? shader_->Queue() : ::engine::gfx::RenderQueue::Geometry;
}

PassState Material::EffectiveState(int pass) const {
  // A pass index out of range gives a default state, which the material's overrides below still
  // apply to.
  PassState s = shader_ != nullptr && pass >= 0 && pass < shader_->PassCount() ? shader_->Pass(pass) : PassState{};
  if (hasBlend_) s.blend = blend_;
  if (hasDepthWrite_) s.depthWrite = depthWrite_;
  if (hasCull_) s.cull = cull_;
  return s;
}

}  // namespace engine::gfx
