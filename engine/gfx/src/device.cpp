/*
 * Keeps GL textures and render targets in slot tables, lends reusable targets from a pool, directs
 * drawing to the active targets and reads pixels back. Handles pair a slot index with a
 * generation, and raising the generation makes old handles stale. Permanent and pooled targets are
 * both built by CreateTargetSlot and differ in the state their caller then sets. The active set
 * and its stack hold handles, which BindActive resolves to a framebuffer and records in boundFbo;
 * code that binds another framebuffer restores from that value. All of it needs the GL context to
 * be current.
 */
#include "engine/gfx/device.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "engine/core/check.h"
#include "internal.h"

namespace engine::gfx {

namespace {

std::string TargetLabel(const GraphicsDevice::Impl::TargetSlot& s, std::uint32_t index) {
  std::string label = "#" + std::to_string(index);
  if (!s.title.empty()) label += " '" + s.title + "'";
  return label;
}

std::string DescText(const RenderTargetDesc& d) {
  std::ostringstream out;
  out << d.width << "x" << d.height << " " << FormatName(d.format);
  return out.str();
}

}  // namespace

bool DeviceCaps::HasExtension(std::string_view name) const {
  return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

GraphicsDevice::GraphicsDevice() : impl_(std::make_unique<Impl>()) {}

GraphicsDevice::~GraphicsDevice() {
  // The read-back queue was built on this device, so it goes first, while the tables and the
  // context are still whole.
  readback_.reset();
  for (auto& [key, shader] : impl_->shaderCache) {
    for (auto& [vkey, program] : shader->Internal().variants) {
      if (program.id != 0) glDeleteProgram(program.id);
      // A material may keep the shader alive beyond the device, so the id is cleared to leave no
      // reference to a deleted program.
      program.id = 0;
    }
  }
  impl_->blitMaterial.reset();
  impl_->presentMaterial.reset();
  impl_->shaderCache.clear();
  impl_->blitShader.reset();
  for (auto& [key, fbo] : impl_->mrtFbos) glDeleteFramebuffers(1, &fbo);
  for (auto& t : impl_->targets)
    if (t.fbo != 0) glDeleteFramebuffers(1, &t.fbo);
  for (auto& t : impl_->textures)
    if (t.alive && t.gl != 0) glDeleteTextures(1, &t.gl);
  // Has to happen before the token is reset, because afterwards holders leave their GL names
  // undeleted.
  impl_->quad.GpuData().reset();
  // Anything still holding GL names (meshes, shaders held by materials) sees the token
  // expire and leaves the names to the dying context.
  impl_->token.reset();
}

Result<std::unique_ptr<GraphicsDevice>> GraphicsDevice::Create(const DeviceDesc& desc) {
  using R = Result<std::unique_ptr<GraphicsDevice>>;
  // glGetString returns null when no context is current, so it serves as the probe before any
  // other GL call.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr) return R::Failure("gfx::GraphicsDevice::Create(): no current GL context");
  GLint major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  if (major < 3) return R::Failure(std::string("gfx::GraphicsDevice::Create(): need OpenGL ES 3, got ") + version);
  std::unique_ptr<GraphicsDevice> device(new GraphicsDevice());
  device->desc_ = desc;
  DeviceCaps& caps = device->caps_;
  caps.version = version;
  caps.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &caps.maxDrawBuffers);
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &caps.maxTextureUnits);
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i)
    caps.extensions.emplace_back(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));
  caps.colorBufferFloat = caps.HasExtension("GL_EXT_color_buffer_float");
  // Renderable 32-bit float formats imply renderable half formats, so either extension is enough.
  caps.colorBufferHalfFloat = caps.colorBufferFloat || caps.HasExtension("GL_EXT_color_buffer_half_float");
  caps.floatLinear = caps.HasExtension("GL_OES_texture_float_linear");
  // Runs once the caps are filled and before anything is created from them, since CreateTexture
  // and the target checks below read these limits.
  detail::ApplyContextWorkarounds(caps);
  device->pool_.reset(new RenderTargetPool(*device));
  device->readback_ = std::make_unique<ReadbackQueue>(*device);
  device->impl_->quad = Mesh::Quad();
  if (!device->InitDefaults()) return R::Failure("gfx::GraphicsDevice::Create(): could not create the default textures");
  // Errors found here are logged and counted, but they do not make the creation fail.
  device->CheckErrors("GraphicsDevice::Create");
  return R(std::move(device));
}

// Makes the 1x1 white and black textures and the screen. The screen is an ordinary permanent
// target with its own framebuffer, so drawing to it goes through the same path as any other
// target. Needs the caps to be set.
bool GraphicsDevice::InitDefaults() {
  const std::uint8_t white[4] = {255, 255, 255, 255};
  const std::uint8_t black[4] = {0, 0, 0, 255};
  auto w = CreateTexture(TextureDesc{.filter = FilterMode::Point}, white);
  auto b = CreateTexture(TextureDesc{.filter = FilterMode::Point}, black);
  if (!w || !b) return false;
  white_ = w.Value();
  black_ = b.Value();
  auto screen = CreateRenderTarget(RenderTargetDesc{.width = std::max(1, desc_.screenWidth),
                                                    .height = std::max(1, desc_.screenHeight),
                                                    .format = TextureFormat::SRGBA8,
                                                    .depth = DepthFormat::Depth24},
                                   "Screen");
  if (!screen) return false;
  screen_ = screen.Value();
  // The active set is still empty here, which means the screen, so this binds the target just
  // made.
  BindActive();
  return true;
}

bool GraphicsDevice::IsRenderable(TextureFormat f) const {
  // Half formats are tested first so that they ask for the weaker capability.
  if (IsHalfFormat(f)) return caps_.colorBufferHalfFloat;
  if (IsFloatFormat(f)) return caps_.colorBufferFloat;
  return true;
}

bool GraphicsDevice::IsFilterable(TextureFormat f) const {
  // OpenGL ES 3 filters half formats without an extension; only the 32-bit ones depend on
  // floatLinear.
  if (IsFloatFormat(f) && !IsHalfFormat(f)) return caps_.floatLinear;
  return true;
}

// --- textures ---------------------------------------------------------------------------

Result<TextureHandle> GraphicsDevice::CreateTexture(const TextureDesc& descIn, const void* texels) {
  // A copy, because the filter may be changed below; the slot stores the result, so Describe
  // reports the filter really in use.
  TextureDesc desc = descIn;
  if (desc.width < 1 || desc.height < 1 || desc.width > caps_.maxTextureSize || desc.height > caps_.maxTextureSize) {
    return Result<TextureHandle>::Failure("gfx::GraphicsDevice::CreateTexture(): size " + std::to_string(desc.width) +
                                          "x" + std::to_string(desc.height) + " outside 1.." +
                                          std::to_string(caps_.maxTextureSize));
  }
  // With linear filtering on a format that cannot be filtered, GL would treat the texture as
  // incomplete, so it falls back to point sampling.
  if (desc.filter == FilterMode::Bilinear && !IsFilterable(desc.format)) desc.filter = FilterMode::Point;
  detail::GlFormat gf = detail::ToGl(desc.format);
  GLuint gl = 0;
  glGenTextures(1, &gl);
  glBindTexture(GL_TEXTURE_2D, gl);
  int levels = 1;
  if (desc.mipmaps) {
    // Counts the halvings of the longer side down to 1: 256x64 takes eight of them and gets 9
    // levels.
    for (int s = std::max(desc.width, desc.height); s > 1; s /= 2) ++levels;
  }
  // The storage is immutable, so size and format are fixed for the life of the texture and
  // UploadTexture insists on a match.
  glTexStorage2D(GL_TEXTURE_2D, levels, gf.internalFormat, desc.width, desc.height);
  if (texels != nullptr) {
    // CPU rows have no padding. A 3 texel wide R8 row takes 3 bytes, while the default alignment
    // of 4 would step by 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, desc.width, desc.height, gf.format, gf.type, texels);
    if (desc.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  }
  GLint mag = desc.filter == FilterMode::Bilinear ? GL_LINEAR : GL_NEAREST;
  // The mipmapped modes belong to the minifying filter alone; without mipmaps it equals the
  // magnifying one.
  GLint min = desc.mipmaps ? (desc.filter == FilterMode::Bilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                           : mag;
  GLint wrap = desc.wrap == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glBindTexture(GL_TEXTURE_2D, 0);

  std::uint32_t slot;
  // A reused slot keeps the generation that was raised when its last texture was destroyed, so
  // handles to that texture do not match the new one.
  if (!impl_->freeTextureSlots.empty()) {
    slot = impl_->freeTextureSlots.back();
    impl_->freeTextureSlots.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(impl_->textures.size());
    impl_->textures.emplace_back();
  }
  Impl::TextureSlot& s = impl_->textures[slot];
  s.gl = gl;
  s.desc = desc;
  s.alive = true;
  // CreateTargetSlot sets this afterwards for the colour texture of a target, which DestroyTexture
  // then refuses to delete.
  s.ownedByTarget = false;
  ++stats_.texturesCreated;
  ++stats_.texturesAlive;
  return TextureHandle{slot, s.generation};
}

// Takes size and format from the CPU image and uploads all of it, without mipmaps.
Result<TextureHandle> GraphicsDevice::CreateTexture(const CpuTexture& texels, FilterMode filter, WrapMode wrap) {
  if (texels.Empty()) return Result<TextureHandle>::Failure("gfx::GraphicsDevice::CreateTexture(): empty CPU texture");
  return CreateTexture(TextureDesc{.width = texels.Width(), .height = texels.Height(), .format = texels.Format(),
                                   .filter = filter, .wrap = wrap},
                       texels.RawData().data());
}

Result<TextureHandle> GraphicsDevice::LoadTexture(const std::string& path, bool srgb) {
  auto image = ReadImageFile(path);
  if (!image) return Result<TextureHandle>::Failure(image.Error());
  CpuTexture& tex = image.Value();
  // Decoded images are RGBA8. For sRGB the same bytes are put into an SRGBA8 image without
  // conversion, so that sampling does the decoding.
  if (srgb) {
    CpuTexture s(tex.Width(), tex.Height(), TextureFormat::SRGBA8);
    std::memcpy(s.RawData().data(), tex.RawData().data(), tex.RawData().size());
    return CreateTexture(s);
  }
  return CreateTexture(tex);
}

Status GraphicsDevice::UploadTexture(TextureHandle texture, const CpuTexture& texels) {
  return UploadTexture(texture, texels, IntRect{0, 0, texels.Width(), texels.Height()});
}

// The region uses the same coordinates in the CPU image and in the texture, which is why both must
// agree in size and format. An empty region succeeds without a GL call, but only after the handle
// and the match were checked.
Status GraphicsDevice::UploadTexture(TextureHandle texture, const CpuTexture& texels, const IntRect& region) {
  Impl::TextureSlot* s = impl_->Tex(texture);
  if (s == nullptr) return Status::Failure("gfx::GraphicsDevice::UploadTexture(): stale texture handle");
  if (s->desc.width != texels.Width() || s->desc.height != texels.Height() || s->desc.format != texels.Format()) {
    return Status::Failure("gfx::GraphicsDevice::UploadTexture(): CPU texture is " + std::to_string(texels.Width()) +
                           "x" + std::to_string(texels.Height()) + " " + FormatName(texels.Format()) +
                           ", texture is " + std::to_string(s->desc.width) + "x" + std::to_string(s->desc.height) +
                           " " + FormatName(s->desc.format));
  }
  if (region.Empty()) return {};
  if (region.x < 0 || region.y < 0 || region.x + region.width > texels.Width() || region.y + region.height > texels.Height()) {
    return Status::Failure("gfx::GraphicsDevice::UploadTexture(): rectangle " + std::to_string(region.x) + "," +
                           std::to_string(region.y) + " " + std::to_string(region.width) + "x" +
                           std::to_string(region.height) + " is not inside the " + std::to_string(texels.Width()) + "x" +
                           std::to_string(texels.Height()) + " texture");
  }
  detail::GlFormat gf = detail::ToGl(s->desc.format);
  glBindTexture(GL_TEXTURE_2D, s->gl);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The rows of the rectangle are read straight out of the whole CPU image.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, texels.Width());
  // With the row length above, a region at (2, 1) in an 8 texel wide image starts reading at texel
  // 1 * 8 + 2 = 10.
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, region.x);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, region.y);
  glTexSubImage2D(GL_TEXTURE_2D, 0, region.x, region.y, region.width, region.height, gf.format, gf.type,
                  texels.RawData().data());
  // These settings belong to the context and outlast the call. CreateTexture sets only the
  // alignment, so a leftover row length would skew its uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  // Only level 0 was written, so the smaller levels are rebuilt from it.
  if (s->desc.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  return {};
}

void GraphicsDevice::DestroyTexture(TextureHandle texture) {
  Impl::TextureSlot* s = impl_->Tex(texture);
  if (s == nullptr) return;
  if (!ENGINE_CHECK(!s->ownedByTarget, "gfx::GraphicsDevice::DestroyTexture(): the texture belongs to a render target"))
    return;
  // The cache is keyed by GL names, and GL may hand out a deleted name again. An entry left behind
  // could then match a new texture while its framebuffer was built with the old one.
  impl_->ForgetFbosUsing(s->gl);
  glDeleteTextures(1, &s->gl);
  s->gl = 0;
  s->alive = false;
  // Makes the remaining copies of the handle stale before the slot can be given out again.
  ++s->generation;
  --stats_.texturesAlive;
  impl_->freeTextureSlots.push_back(texture.index);
}

bool GraphicsDevice::IsValid(TextureHandle texture) const { return const_cast<Impl&>(*impl_).Tex(texture) != nullptr; }

// The pointer leads into the slot table, so don't keep it across a call that creates or destroys
// textures. A stale handle gives null.
const TextureDesc* GraphicsDevice::Describe(TextureHandle texture) const {
  auto* s = const_cast<Impl&>(*impl_).Tex(texture);
  return s != nullptr ? &s->desc : nullptr;
}

// A key lists the colour textures and then the depth texture, so a match on either kind drops the
// framebuffer.
void GraphicsDevice::Impl::ForgetFbosUsing(GLuint texture) {
  for (auto it = mrtFbos.begin(); it != mrtFbos.end();) {
    if (std::find(it->first.begin(), it->first.end(), texture) != it->first.end()) {
      glDeleteFramebuffers(1, &it->second);
      // Deleting the bound framebuffer makes GL bind 0, and boundFbo has to follow.
      if (boundFbo == it->second) boundFbo = 0;
      it = mrtFbos.erase(it);
    } else {
      ++it;
    }
  }
}

// --- render targets -----------------------------------------------------------------------

namespace {

// Runs before any GL object exists, so a rejected descriptor leaves nothing to undo. The caller's
// name goes into the message.
Status ValidateTargetDesc(const GraphicsDevice& device, const RenderTargetDesc& d, std::string_view where) {
  const int max = device.Caps().maxTextureSize;
  if (d.width < 1 || d.height < 1 || d.width > max || d.height > max) {
    return Status::Failure(std::string(where) + ": size " + std::to_string(d.width) + "x" + std::to_string(d.height) +
                           " outside 1.." + std::to_string(max));
  }
  if (!device.IsRenderable(d.format))
    return Status::Failure(std::string(where) + ": format " + FormatName(d.format) + " is not renderable on this device");
  return {};
}

}  // namespace

// Creates the GL objects of a target in a fresh slot; state is set by the caller.
// desc and title are taken by value: callers may pass the descriptor or title of an
// existing slot, which the slot vector's growth below would move away.
static Result<std::uint32_t> CreateTargetSlot(GraphicsDevice& device, GraphicsDevice::Impl& impl,
                                              const RenderTargetDesc desc, std::string_view titleIn,
                                              std::string_view where) {
  const std::string titleCopy(titleIn);
  const std::string_view title = titleCopy;
  if (Status v = ValidateTargetDesc(device, desc, where); !v) return Result<std::uint32_t>::Failure(v.Error());
  auto color = device.CreateTexture(TextureDesc{.width = desc.width, .height = desc.height, .format = desc.format,
                                                .filter = desc.filter, .wrap = desc.wrap, .mipmaps = desc.mipmaps});
  if (!color) return Result<std::uint32_t>::Failure(color.Error());
  // Slot 0 means no depth texture; DestroyTargetSlot skips it.
  std::uint32_t depthSlot = 0;
  GLuint depthGl = 0;
  if (desc.depth != DepthFormat::None) {
    GLuint gl = 0;
    glGenTextures(1, &gl);
    glBindTexture(GL_TEXTURE_2D, gl);
    glTexStorage2D(GL_TEXTURE_2D, 1, detail::DepthInternalFormat(desc.depth), desc.width, desc.height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!impl.freeTextureSlots.empty()) {
      depthSlot = impl.freeTextureSlots.back();
      impl.freeTextureSlots.pop_back();
    } else {
      depthSlot = static_cast<std::uint32_t>(impl.textures.size());
      impl.textures.emplace_back();
    }
    // The slot is filled only after the table has grown, since growth can move the entries. The
    // colour slot is looked up later for the same reason.
    auto& ds = impl.textures[depthSlot];
    ds.gl = gl;
    // TextureFormat has no depth entry, so the depth texture is described as R32F with point
    // filtering whatever its real depth format.
    ds.desc = TextureDesc{.width = desc.width, .height = desc.height, .format = TextureFormat::R32F,
                          .filter = FilterMode::Point};
    ds.alive = true;
    ds.ownedByTarget = true;
    depthGl = gl;
    // CreateTexture has already counted the colour texture; the depth texture is made here
    // directly, so it is counted by hand.
    const_cast<DeviceStats&>(device.Stats()).texturesCreated += 1;
    const_cast<DeviceStats&>(device.Stats()).texturesAlive += 1;
  }
  auto& cs = impl.textures[color.Value().index];
  cs.ownedByTarget = true;
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, cs.gl, 0);
  if (depthGl != 0) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthGl, 0);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Goes back to the framebuffer BindActive last recorded, so creating a target in the middle of a
  // pass does not redirect the drawing.
  glBindFramebuffer(GL_FRAMEBUFFER, impl.boundFbo);
  std::uint32_t slot;
  if (!impl.freeTargetSlots.empty()) {
    slot = impl.freeTargetSlots.back();
    impl.freeTargetSlots.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(impl.targets.size());
    impl.targets.emplace_back();
  }
  auto& ts = impl.targets[slot];
  // The slot is filled in completely even if the framebuffer turned out incomplete, so that the
  // failure path below can release everything through the normal destruction.
  ts.desc = desc;
  ts.color = color.Value().index;
  ts.depth = depthSlot;
  ts.fbo = fbo;
  ts.title = std::string(title);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.*s: framebuffer incomplete (0x%04X) for %s '%.*s'", static_cast<int>(where.size()),
                  where.data(), static_cast<unsigned>(status), DescText(desc).c_str(), static_cast<int>(title.size()),
                  title.data());
    // DestroyRenderTarget accepts only permanent targets, so the state has to be set before the
    // call.
    ts.state = GraphicsDevice::Impl::TargetState::Permanent;
    device.DestroyRenderTarget(impl.TargetHandle(slot));
    return Result<std::uint32_t>::Failure(buf);
  }
  return slot;
}

Result<RenderTarget> GraphicsDevice::CreateRenderTarget(const RenderTargetDesc& desc, std::string_view title) {
  auto slot = CreateTargetSlot(*this, *impl_, desc, title, "gfx::GraphicsDevice::CreateRenderTarget()");
  if (!slot) return Result<RenderTarget>::Failure(slot.Error());
  impl_->targets[slot.Value()].state = Impl::TargetState::Permanent;
  return impl_->TargetHandle(slot.Value());
}

// Shared end of permanent targets and trimmed pool targets. It does not check the state, so
// callers must have made sure that the target may go.
static void DestroyTargetSlot(GraphicsDevice::Impl& impl, DeviceStats& stats, std::uint32_t index) {
  auto& t = impl.targets[index];
  for (std::uint32_t texSlot : {t.color, t.depth}) {
    if (texSlot == 0) continue;
    auto& s = impl.textures[texSlot];
    // Has to come before the name is deleted and zeroed, because the cached framebuffers are found
    // by it.
    impl.ForgetFbosUsing(s.gl);
    glDeleteTextures(1, &s.gl);
    s.gl = 0;
    s.alive = false;
    s.ownedByTarget = false;
    ++s.generation;
    --stats.texturesAlive;
    impl.freeTextureSlots.push_back(texSlot);
  }
  if (impl.boundFbo == t.fbo) impl.boundFbo = 0;
  glDeleteFramebuffers(1, &t.fbo);
  // Resets every field of the slot except the generation, which moves on by one so that old
  // handles stay stale when the slot is reused.
  t = GraphicsDevice::Impl::TargetSlot{.generation = t.generation + 1};
  impl.freeTargetSlots.push_back(index);
}

void GraphicsDevice::DestroyRenderTarget(RenderTarget target) {
  Impl::TargetSlot* t = impl_->Target(target);
  if (t == nullptr) return;
  // A pooled target is also tracked by the pool's free list and in-use count, which destroying it
  // here would bypass.
  if (!ENGINE_CHECK(t->state == Impl::TargetState::Permanent, "gfx::GraphicsDevice::DestroyRenderTarget(): target ",
                    TargetLabel(*t, target.index), " belongs to the pool; release it to the pool instead"))
    return;
  DestroyTargetSlot(*impl_, stats_, target.index);
}

bool GraphicsDevice::IsValid(RenderTarget target) const { return const_cast<Impl&>(*impl_).Target(target) != nullptr; }

const RenderTargetDesc* GraphicsDevice::Describe(RenderTarget target) const {
  auto* t = const_cast<Impl&>(*impl_).Target(target);
  return t != nullptr ? &t->desc : nullptr;
}

// The texture handle carries the current generation of the texture slot. It goes stale when a
// pooled target is released, so fetch it again after each Get.
TextureHandle GraphicsDevice::ColorTexture(RenderTarget target) const {
  auto* t = const_cast<Impl&>(*impl_).Target(target);
  return t != nullptr ? impl_->TexHandle(t->color) : TextureHandle{};
}

TextureHandle GraphicsDevice::DepthTexture(RenderTarget target) const {
  auto* t = const_cast<Impl&>(*impl_).Target(target);
  return t != nullptr ? impl_->TexHandle(t->depth) : TextureHandle{};
}

void GraphicsDevice::GenerateMipmaps(RenderTarget target) {
  auto* t = impl_->Target(target);
  // Only level 0 is attached to the framebuffer, so after drawing the smaller levels hold old data
  // until this is called. Targets without mipmaps have nothing to rebuild.
  if (t == nullptr || !t->desc.mipmaps) return;
  glBindTexture(GL_TEXTURE_2D, impl_->textures[t->color].gl);
  glGenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// --- pool ---------------------------------------------------------------------------------

RenderTarget RenderTargetPool::Get(const RenderTargetDesc& descIn, std::string_view title) {
  // A copy: callers often pass the descriptor of a live target, which a new slot may move.
  const RenderTargetDesc desc = descIn;
  // A free target is reused only if its descriptor is equal in every field; otherwise a new one is
  // created. Nothing is cleared, so a reused target still holds its previous pixels and the user
  // must clear or overwrite it.
  auto& impl = *device_.impl_;
  // Searching from the back takes the target released last, which lets the others grow old enough
  // for Trim.
  for (auto it = free_.rbegin(); it != free_.rend(); ++it) {
    auto& t = impl.targets[*it];
    if (!(t.desc == desc)) continue;
    std::uint32_t index = *it;
    // base() of a reverse iterator points one element further on, so it is advanced first. For the
    // last element, rbegin().base() is end(), and after the step it is the element itself.
    free_.erase(std::next(it).base());
    t.state = GraphicsDevice::Impl::TargetState::PooledInUse;
    t.lastUsedFrame = frame_;
    t.title = std::string(title);
    ++inUse_;
    return impl.TargetHandle(index);
  }
  auto slot = CreateTargetSlot(device_, impl, desc, title, "gfx::RenderTargetPool::Get()");
  if (!slot) {
    // Failure is logged and gives a null handle, which Release accepts without complaint.
    detail::LogError(slot.Error());
    return {};
  }
  auto& t = impl.targets[slot.Value()];
  t.state = GraphicsDevice::Impl::TargetState::PooledInUse;
  t.lastUsedFrame = frame_;
  // Counts textures rather than targets: one with depth adds 2.
  created_ += desc.depth != DepthFormat::None ? 2 : 1;
  ++inUse_;
  return impl.TargetHandle(slot.Value());
}

// Returns true for a null handle or a successful release, and false after a failed check, in which
// case the pool is unchanged.
bool RenderTargetPool::Release(RenderTarget target) {
  if (!target) return true;
  auto& impl = *device_.impl_;
  // Must come first, because the index is used to reach the slot right after.
  if (!ENGINE_CHECK(target.index < impl.targets.size(), "gfx::RenderTargetPool::Release(): unknown target #",
                    target.index))
    return false;
  auto& t = impl.targets[target.index];
  // The generation is compared here too, so that a stale handle whose slot now holds a permanent
  // target is reported as stale by the next check and not as permanent.
  if (!ENGINE_CHECK(!(t.state == GraphicsDevice::Impl::TargetState::Permanent && t.generation == target.generation),
                    "gfx::RenderTargetPool::Release(): target ", TargetLabel(t, target.index),
                    " is permanent, not from the pool"))
    return false;
  if (!ENGINE_CHECK(t.state == GraphicsDevice::Impl::TargetState::PooledInUse && t.generation == target.generation,
                    "gfx::RenderTargetPool::Release(): target #", target.index,
                    " was already released (double release or stale handle)"))
    return false;
  // The GL objects stay alive with the same names, so framebuffers cached for these textures
  // remain usable when the target is lent again.
  t.state = GraphicsDevice::Impl::TargetState::PooledFree;
  t.lastUsedFrame = frame_;
  // New generations for the target and its textures: copies of the old handles go stale.
  ++t.generation;
  if (t.color != 0) ++impl.textures[t.color].generation;
  if (t.depth != 0) ++impl.textures[t.depth].generation;
  free_.push_back(target.index);
  --inUse_;
  return true;
}

int RenderTargetPool::FreeCount() const { return static_cast<int>(free_.size()); }

// Looks only at released targets, so those in use are not touched. An age of 0 destroys every free
// one; with 3, a target released in frame 10 goes once the frame counter reaches 13.
void RenderTargetPool::Trim(int maxAgeFrames) {
  auto& impl = *device_.impl_;
  for (auto it = free_.begin(); it != free_.end();) {
    auto& t = impl.targets[*it];
    if (maxAgeFrames == 0 || frame_ - t.lastUsedFrame >= static_cast<std::uint64_t>(maxAgeFrames)) {
      DestroyTargetSlot(impl, device_.stats_, *it);
      it = free_.erase(it);
    } else {
      ++it;
    }
  }
}

// --- active targets -----------------------------------------------------------------------

void GraphicsDevice::BindActive() {
  // Makes GL follow the active set: framebuffer, draw buffers and viewport. Handles are resolved
  // anew on each call, so a target that was destroyed or released since is noticed here and the
  // screen takes its place.
  GLuint fbo = 0;
  int drawBuffers = 1;
  if (active_.colors.size() <= 1) {
    RenderTarget t = active_.IsScreen() ? screen_ : active_.colors[0];
    Impl::TargetSlot* s = impl_->Target(t);
    if (s == nullptr) {
      detail::LogError("gfx::GraphicsDevice: the active render target was released or destroyed; using the screen");
      // Emptying the set selects the screen and keeps the next call from logging the same stale
      // handle again.
      active_ = {};
      s = impl_->Target(screen_);
    }
    fbo = s != nullptr ? s->fbo : 0;
  } else {
    // The key holds the GL names of the colours in attachment order and then the depth name or 0.
    // Colours 5 and 6 with depth 9 give {5, 6, 9}.
    std::vector<GLuint> key;
    for (RenderTarget t : active_.colors) {
      Impl::TargetSlot* s = impl_->Target(t);
      if (s == nullptr) {
        detail::LogError("gfx::GraphicsDevice: a render target of the active set was released; using the screen");
        active_ = {};
        // The set is empty now, so the nested call takes the first branch and does not recurse
        // further.
        BindActive();
        return;
      }
      key.push_back(impl_->textures[s->color].gl);
    }
    GLuint depthGl = 0;
    if (Impl::TargetSlot* d = impl_->Target(active_.depth); d != nullptr && d->depth != 0)
      depthGl = impl_->textures[d->depth].gl;
    key.push_back(depthGl);
    auto found = impl_->mrtFbos.find(key);
    if (found == impl_->mrtFbos.end()) {
      glGenFramebuffers(1, &fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      // The last entry of the key is the depth texture, so the loop stops one short.
      for (std::size_t i = 0; i + 1 < key.size(); ++i)
        glFramebufferTexture2D(GL_FRAMEBUFFER, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, key[i], 0);
      if (depthGl != 0) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthGl, 0);
      GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
      if (status != GL_FRAMEBUFFER_COMPLETE) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "gfx::GraphicsDevice::SetActive(): MRT framebuffer incomplete (0x%04X)",
                      static_cast<unsigned>(status));
        detail::LogError(buf);
      }
      impl_->mrtFbos.emplace(std::move(key), fbo);
    } else {
      fbo = found->second;
    }
    drawBuffers = static_cast<int>(active_.colors.size());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  // CreateTargetSlot rebinds this value and ReadPixels reads from it, so it must be updated with
  // every change of the active framebuffer.
  impl_->boundFbo = fbo;
  static const GLenum kBuffers[8] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                     GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5,
                                     GL_COLOR_ATTACHMENT6, GL_COLOR_ATTACHMENT7};
  // Draw buffers are part of a framebuffer's state, and a new one writes only to attachment 0, so
  // a set of several colours has to enable the others.
  glDrawBuffers(drawBuffers, kBuffers);
  // The viewport is reset to the full size on each activation, so a custom SetViewport has to come
  // after it.
  IVec2 size = ActiveSize();
  glViewport(0, 0, size.x, size.y);
}

// A null handle selects the screen. A stale one fails the check and leaves the current targets
// active.
void GraphicsDevice::SetActive(RenderTarget target) {
  if (!ENGINE_CHECK(!target || impl_->Target(target) != nullptr, "gfx::GraphicsDevice::SetActive(): stale render target #",
                    target.index))
    return;
  active_ = {};
  // The screen's own handle is stored as the empty set, so the set stays valid when SetScreenSize
  // replaces the screen target.
  if (target && !(target == screen_)) {
    active_.colors.push_back(target);
    active_.depth = target;
  }
  BindActive();
}

// Everything is checked before the active set is touched, so a failure leaves the previous targets
// bound.
Status GraphicsDevice::SetActive(std::span<const RenderTarget> colors, RenderTarget depthFrom) {
  const char* where = "gfx::GraphicsDevice::SetActive()";
  if (colors.empty() || colors.size() > 4 || static_cast<int>(colors.size()) > caps_.maxDrawBuffers)
    return Status::Failure(std::string(where) + ": need 1..4 colour targets, got " + std::to_string(colors.size()));
  const RenderTargetDesc* first = Describe(colors[0]);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const RenderTargetDesc* d = Describe(colors[i]);
    // For i = 0 this also covers first, which is the same descriptor, so first is not null when
    // its size is compared.
    if (d == nullptr) return Status::Failure(std::string(where) + ": colour target " + std::to_string(i) + " is stale");
    if (d->width != first->width || d->height != first->height)
      return Status::Failure(std::string(where) + ": colour target " + std::to_string(i) + " differs in size");
  }
  if (depthFrom && Describe(depthFrom) == nullptr) return Status::Failure(std::string(where) + ": depth target is stale");
  active_.colors.assign(colors.begin(), colors.end());
  active_.depth = depthFrom;
  BindActive();
  return {};
}

// The old set is saved even if the new target is refused, so each push still pairs with one
// PopActive.
void GraphicsDevice::PushActive(RenderTarget target) {
  stack_.push_back(active_);
  SetActive(target);
}

void GraphicsDevice::PushActive(std::span<const RenderTarget> colors, RenderTarget depthFrom) {
  stack_.push_back(active_);
  // The set was already pushed, so the failure is only logged and the matching PopActive stays
  // correct.
  if (Status s = SetActive(colors, depthFrom); !s) detail::LogError(s.Error());
}

void GraphicsDevice::PopActive() {
  if (!ENGINE_CHECK(!stack_.empty(), "gfx::GraphicsDevice::PopActive(): no PushActive to match")) return;
  // Saved handles may have gone stale in the meantime; BindActive detects that and falls back to
  // the screen.
  active_ = stack_.back();
  stack_.pop_back();
  BindActive();
}

IVec2 GraphicsDevice::ActiveSize() const {
  // The colours of a set all have the same size, so the first one speaks for them.
  RenderTarget t = active_.IsScreen() ? screen_ : active_.colors[0];
  const RenderTargetDesc* d = Describe(t);
  return d != nullptr ? IVec2(d->width, d->height) : IVec2(0, 0);
}

void GraphicsDevice::SetViewport(const IntRect& r) { glViewport(r.x, r.y, r.width, r.height); }

namespace {
// Opens the write masks a clear needs and sets its values; the bits to pass to glClear.
GLbitfield PrepareClear(bool color, bool depth, const Color& c, float depthValue) {
  GLbitfield bits = 0;
  if (color) {
    // glClear obeys the write masks, so a mask left closed by earlier drawing would suppress the
    // clear. They stay open afterwards.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(c.r, c.g, c.b, c.a);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    glDepthMask(GL_TRUE);
    glClearDepthf(depthValue);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  return bits;
}
}  // namespace

void GraphicsDevice::Clear(bool color, bool depth, const Color& c, float depthValue) {
  const GLbitfield bits = PrepareClear(color, depth, c, depthValue);
  // The scissor test also limits glClear; a rectangle left enabled would clear only part of the
  // target.
  glDisable(GL_SCISSOR_TEST);
  if (bits != 0) glClear(bits);
}

void GraphicsDevice::ClearArea(const IntRect& r, bool color, bool depth, const Color& c, float depthValue) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x, r.y, r.width, r.height);
  const GLbitfield bits = PrepareClear(color, depth, c, depthValue);
  if (bits != 0) glClear(bits);
  // The test is switched off again so that later drawing is not cut to this rectangle.
  glDisable(GL_SCISSOR_TEST);
}

// --- screen -------------------------------------------------------------------------------

IVec2 GraphicsDevice::ScreenSize() const {
  const RenderTargetDesc* d = Describe(screen_);
  return d != nullptr ? IVec2(d->width, d->height) : IVec2(0, 0);
}

void GraphicsDevice::SetScreenSize(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  // Sizes below 1 were raised to 1 before the comparison. An unchanged size returns early and
  // keeps the screen's contents; a real change starts with a new target.
  if (ScreenSize() == IVec2(width, height)) return;
  RenderTargetDesc desc = *Describe(screen_);
  desc.width = width;
  desc.height = height;
  // The new screen is created before the old one is destroyed, so on failure the old one stays in
  // use.
  auto created = CreateRenderTarget(desc, "Screen");
  if (!created) {
    detail::LogError(created.Error());
    return;
  }
  DestroyRenderTarget(screen_);
  screen_ = created.Value();
  for (auto& saved : stack_)
    if (saved.IsScreen()) saved = {};
  // Destroying the old screen may have removed the bound framebuffer, so the active set is bound
  // again, now with the new screen_.
  BindActive();
}

// --- read-back ----------------------------------------------------------------------------

Status GraphicsDevice::ReadPixels(const IntRect& rect, CpuTexture& out, int destX, int destY) {
  const char* where = "gfx::GraphicsDevice::ReadPixels()";
  IVec2 size = ActiveSize();
  if (rect.Empty() || rect.x < 0 || rect.y < 0 || rect.x + rect.width > size.x || rect.y + rect.height > size.y)
    return Status::Failure(std::string(where) + ": rectangle outside the active target");
  if (destX < 0 || destY < 0 || destX + rect.width > out.Width() || destY + rect.height > out.Height())
    return Status::Failure(std::string(where) + ": rectangle does not fit the CPU texture at (" + std::to_string(destX) +
                           ", " + std::to_string(destY) + ")");
  RenderTarget t = active_.IsScreen() ? screen_ : active_.colors[0];
  // The source format decides how GL is asked for pixels: float targets are read as floats, the
  // others as bytes. The CPU format only decides how the result is stored.
  const bool isFloat = IsFloatFormat(Describe(t)->format);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->boundFbo);
  // With several colour targets active, only the first is read.
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const std::size_t n = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height);
  if (!isFloat && (out.Format() == TextureFormat::RGBA8 || out.Format() == TextureFormat::SRGBA8)) {
    std::vector<std::uint8_t> bytes(n * 4);
    glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    auto raw = out.RawData();
    for (int row = 0; row < rect.height; ++row) {
      // GL returns the bottom row first, as CpuTexture stores it, so no flip is needed. With an 8
      // pixel wide output and the destination (2, 1), the first row starts at byte (1 * 8 + 2) * 4
      // = 40.
      std::memcpy(raw.data() + (static_cast<std::size_t>(destY + row) * out.Width() + destX) * 4,
                  bytes.data() + static_cast<std::size_t>(row) * rect.width * 4, static_cast<std::size_t>(rect.width) * 4);
    }
  } else if (isFloat) {
    std::vector<float> f(n * 4);
    glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_FLOAT, f.data());
    for (int row = 0; row < rect.height; ++row)
      for (int col = 0; col < rect.width; ++col) {
        const float* p = &f[(static_cast<std::size_t>(row) * rect.width + col) * 4];
        // SetPixel converts to the output's format, so an 8-bit output clamps the values to 0..1
        // and missing channels are dropped.
        out.SetPixel(destX + col, destY + row, Color(p[0], p[1], p[2], p[3]));
      }
  } else {
    std::vector<std::uint8_t> bytes(n * 4);
    glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    for (int row = 0; row < rect.height; ++row)
      for (int col = 0; col < rect.width; ++col) {
        const std::uint8_t* p = &bytes[(static_cast<std::size_t>(row) * rect.width + col) * 4];
        out.SetPixel(destX + col, destY + row, Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f));
      }
  }
  // GL keeps errors until they are fetched, so one raised earlier and not yet checked is reported
  // here too. By now the pixels have already been written to out.
  if (!CheckErrors("ReadPixels")) return Status::Failure(std::string(where) + ": GL error while reading");
  return {};
}

void GraphicsDevice::EndFrame() {
  readback_->Poll();
  pool_->AdvanceFrame();
}

// --- errors -------------------------------------------------------------------------------

bool GraphicsDevice::CheckErrors(std::string_view scope) {
  // GL can hold several errors at once, so this empties the queue and reports them in a single
  // message. True means there were none.
  GLenum e = glGetError();
  if (e == GL_NO_ERROR) return true;
  std::string names = detail::GlErrorName(e);
  // Limits the loop to 16 errors in all, because a broken context may go on returning errors
  // without end.
  int guard = 0;
  while ((e = glGetError()) != GL_NO_ERROR && ++guard < 16) names += std::string(", ") + detail::GlErrorName(e);
  // Counts failed checks, not single errors.
  ++stats_.glErrors;
  detail::LogError("gfx: GL error " + names + " in '" + std::string(scope) + "'");
  return false;
}

// Joins the open scopes from the outermost inwards, so "Shadow" inside "Frame" gives
// "Frame/Shadow". Without an open scope the result is empty.
std::string GraphicsDevice::CurrentScope() const {
  std::string path;
  for (const auto& s : scopes_) {
    if (!path.empty()) path += "/";
    path += s;
  }
  return path;
}

// Scopes must end in the reverse order of their creation, as local objects do, because the
// destructor removes whichever name is last.
PassScope::PassScope(GraphicsDevice& device, std::string_view name) : device_(device) {
  device_.scopes_.emplace_back(name);
}

PassScope::~PassScope() {
  // The check comes before the pop so that the path still includes this scope. Inner scopes end
  // first and fetch their own errors, so an error is reported under the innermost scope around it.
  if (device_.desc_.checkErrors) device_.CheckErrors(device_.CurrentScope());
  device_.scopes_.pop_back();
}

}  // namespace engine::gfx
