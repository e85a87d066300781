/*
 * Supplies the drawing pieces the liquid's passes share: channel vectors, world bounds,
 * full-screen draws, drawing a texture over part of a target, copying part of a target out, and
 * sets of source and scratch targets. Both rectangle passes fetch their material, express the
 * pixel rectangle as fractions of the target's described size, set the uniforms, then draw between
 * BeginActive and EndActive. Without a device nothing is drawn. A RivoBuffer is filled with Set,
 * activated on its scratch targets, inverted onto its sources and finally emptied with ReleaseAll.
 */
#include "game/fluid/rivo_common.h"

#include <cmath>

#include "engine/core/check.h"
#include "game/fluid/rivo_context.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
namespace {

using engine::gfx::GraphicsDevice;
using engine::gfx::Material;
using engine::gfx::RenderTarget;
using VX::Common::VxHelper;
using VX::Common::VxRenderTextureManager;

// A target wins over a texture when the binding holds both. If neither can be described the size
// is 1 x 1 rather than zero, so dividing by it stays finite.
engine::Vec4 TextureSize(GraphicsDevice& device, const engine::gfx::TextureBinding& binding) {
  if (binding.target) {
    if (const auto* d = device.Describe(binding.target)) return {float(d->width), float(d->height), 0, 0};
  } else if (binding.texture) {
    if (const auto* d = device.Describe(binding.texture)) return {float(d->width), float(d->height), 0, 0};
  }
  return {1, 1, 0, 0};
}

}  // namespace

engine::Vec4 RivoCommon::ChannelToVector(RivoChannel channel) {
  switch (channel) {
    case RivoChannel::Red: return {1, 0, 0, 0};
    case RivoChannel::Green: return {0, 1, 0, 0};
    case RivoChannel::Blue: return {0, 0, 1, 0};
    case RivoChannel::Alpha: return {0, 0, 0, 1};
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer; the dot
  // product is then 0.
  return {0, 0, 0, 0};
}

// Transforms the three half-axes and sums their absolute components, which bounds the turned box
// without visiting its eight corners. Extents (2, 1, 1) turned 90 degrees about z give (0, 2, 0),
// (-1, 0, 0) and (0, 0, 1), so the result is (1, 2, 1).
engine::Bounds RivoCommon::CalculateWorldBounds(const engine::Mat4& localToWorld, const engine::Bounds& localBounds) {
  const engine::Vec3 center = engine::Vec3(localToWorld * engine::Vec4(localBounds.center, 1.0f));
  const engine::Vec3 e = localBounds.extents;
  // With w = 0 the matrix's translation stays out of the half-axes; only the centre, with w = 1,
  // moves.
  const engine::Vec3 x = engine::Vec3(localToWorld * engine::Vec4(e.x, 0, 0, 0));
  const engine::Vec3 y = engine::Vec3(localToWorld * engine::Vec4(0, e.y, 0, 0));
  const engine::Vec3 z = engine::Vec3(localToWorld * engine::Vec4(0, 0, e.z, 0));
  const engine::Vec3 extents = glm::abs(x) + glm::abs(y) + glm::abs(z);
  return engine::Bounds{center, extents};
}

const engine::gfx::Mesh& RivoCommon::GetQuadMesh() {
  static const engine::gfx::Mesh quad = engine::gfx::Mesh::Quad();
  return quad;
}

// Draws into whatever targets are active, so the caller must activate them first.
bool RivoCommon::Draw(const Material& material, int pass) {
  GraphicsDevice* device = VxHelper::Device();
  if (device == nullptr) return false;
  return device->DrawFullScreen(material, pass, {}, material.Name());
}

void RivoReplace::Replace(RenderTarget target, const engine::gfx::TextureBinding& replaceTexture,
                          const engine::Vec4& values) {
  GraphicsDevice* device = VxHelper::Device();
  if (device == nullptr || !target) return;
  const auto* desc = device->Describe(target);
  if (desc == nullptr) return;
  Replace(target, engine::IntRect{0, 0, desc->width, desc->height}, replaceTexture, values);
}

void RivoReplace::Replace(RenderTarget target, const engine::IntRect& rect,
                          const engine::gfx::TextureBinding& replaceTexture, const engine::Vec4& values) {
  GraphicsDevice* device = VxHelper::Device();
  if (device == nullptr || !target) return;
  Material* material = PassMaterial("RIVO/Replace", "Replace");
  const auto* desc = device->Describe(target);
  if (material == nullptr || desc == nullptr) return;
  engine::gfx::TextureBinding texture = replaceTexture;
  // An empty binding falls back to white, and this must precede TextureSize() below, which
  // measures the texture actually bound.
  if (!texture.texture && !texture.target) texture.texture = device->WhiteTexture();
  const float w = static_cast<float>(desc->width);
  const float h = static_cast<float>(desc->height);
  // In a 200 x 100 target, a rectangle at (50, 25) of size 100 x 50 gives offset (0.25, 0.25) and
  // scale (0.5, 0.5).
  material->SetVector("_ReplaceOffset", engine::Vec4(float(rect.x) / w, float(rect.y) / h, 0, 0));
  material->SetVector("_ReplaceScale", engine::Vec4(float(rect.width) / w, float(rect.height) / h, 0, 0));
  material->SetTexture("_ReplaceTexture", texture);
  material->SetVector("_ReplaceValues", values);
  material->SetVector("_ReplaceSize", TextureSize(*device, texture));
  VxHelper::BeginActive(target);
  RivoCommon::Draw(*material, 0);
  VxHelper::EndActive();
}

// The caller owns the returned pooled target and must hand it to ReleaseTemporary(). A null handle
// comes back when any step before the draw fails.
RenderTarget RivoCrop::CropToTemporary(RenderTarget source, const engine::IntRect& rect) {
  GraphicsDevice* device = VxHelper::Device();
  if (device == nullptr || !source) return {};
  Material* material = PassMaterial("RIVO/Crop", "Crop");
  const auto* desc = device->Describe(source);
  if (material == nullptr || desc == nullptr) return {};
  const float w = static_cast<float>(desc->width);
  const float h = static_cast<float>(desc->height);
  material->SetVector("_CropOffset", engine::Vec4(float(rect.x) / w, float(rect.y) / h, 0, 0));
  material->SetVector("_CropScale", engine::Vec4(float(rect.width) / w, float(rect.height) / h, 0, 0));
  material->SetTexture("_CropTexture", source);
  material->SetVector("_CropSize", engine::Vec4(w, h, 0, 0));
  engine::gfx::RenderTargetDesc cropDesc = *desc;
  cropDesc.width = rect.width;
  cropDesc.height = rect.height;
  RenderTarget result = VxRenderTextureManager::GetTemporary(cropDesc, "RivoCrop");
  if (!result) return {};
  VxHelper::BeginActive(result);
  RivoCommon::Draw(*material, 0);
  VxHelper::EndActive();
  return result;
}

// These sets are shared by the whole program, so one user must finish with ReleaseAll() before
// another fills the same set.
RivoBuffer RivoBuffer::Size1(1);
RivoBuffer RivoBuffer::Size4(4);

RivoBuffer::RivoBuffer(int size)
    : SourceTextures(static_cast<std::size_t>(size)),
      TempTextures(static_cast<std::size_t>(size)),
      ColorBuffers(static_cast<std::size_t>(size)),
      count_(size) {}

// Pairs source with a scratch target of the same descriptor. The slot's former scratch handle is
// overwritten, not returned to the pool, so call ReleaseAll() before filling a slot again.
void RivoBuffer::Set(int index, RenderTarget source) {
  if (!ENGINE_CHECK(index >= 0 && index < count_, "RivoBuffer::Set(): slot ", index, " of a set of ", count_)) return;
  GraphicsDevice* device = VxHelper::Device();
  const auto slot = static_cast<std::size_t>(index);
  SourceTextures.at(slot) = source;
  TempTextures.at(slot) = {};
  ColorBuffers.at(slot) = {};
  if (device == nullptr) return;
  const auto* desc = device->Describe(source);
  if (desc == nullptr) return;
  TempTextures[slot] = VxRenderTextureManager::GetTemporary(*desc, "RivoBuffer");
  ColorBuffers[slot] = TempTextures[slot];
}

void RivoBuffer::SetRenderTargets() {
  GraphicsDevice* device = VxHelper::Device();
  if (device == nullptr) return;
  device->SetActive(ColorBuffers, TempTextures.empty() ? RenderTarget{} : TempTextures[0]);
}

// Swaps direction: the sources become the draw targets, leaving the scratch targets free to be
// read. ColorBuffers keeps pointing at the sources afterwards, so SetRenderTargets() selects the
// scratch targets again only after a new Set().
void RivoBuffer::InvertAndSetRenderTargets() {
  GraphicsDevice* device = VxHelper::Device();
  for (std::size_t i = 0; i < ColorBuffers.size(); ++i) ColorBuffers[i] = SourceTextures[i];
  if (device == nullptr) return;
  device->SetActive(ColorBuffers, SourceTextures.empty() ? RenderTarget{} : SourceTextures[0]);
}

// Only scratch targets go back to the pool; source handles are merely forgotten. The slots end up
// null, so a second call does nothing.
void RivoBuffer::ReleaseAll() {
  for (std::size_t i = 0; i < TempTextures.size(); ++i) {
    TempTextures[i] = VxRenderTextureManager::ReleaseTemporary(TempTextures[i]);
    SourceTextures[i] = {};
    ColorBuffers[i] = {};
  }
}

}  // namespace RIVO
