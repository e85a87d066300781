// Draw calls: uniforms from the property layers, fixed-function state, mesh upload.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/check.h"
#include "internal.h"

namespace engine::gfx {

namespace detail {
// Runs when the last reference to the mesh's GPU data goes. The delete calls need the context that
// made the names to be current. morphVbo stays 0 until the first morphed draw, which is fine here
// because glDeleteBuffers ignores zeros.
GpuMesh::~GpuMesh() {
  if (context.expired()) return;  // the context took its names with it
  if (vao != 0) glDeleteVertexArrays(1, &vao);
  GLuint buffers[3] = {vbo, ibo, morphVbo};
  glDeleteBuffers(3, buffers);
}
}  // namespace detail

namespace {

// Vertex attribute locations shared by the upload and draw code; shaders must declare their inputs
// at the same numbers. UV sets follow on from kUv0, so set 2 sits at location 6.
constexpr GLuint kPosition = 0, kNormal = 1, kTangent = 2, kColor = 3, kUv0 = 4;

// count is the number of array elements, not of floats: a vec3[2] passes 2 and reads six floats.
// Matrices go up untransposed, as glm already stores them by column.
void SetFloats(const detail::UniformInfo& u, const float* data, std::size_t count) {
  const GLsizei n = static_cast<GLsizei>(count);
  switch (u.type) {
    case GL_FLOAT: glUniform1fv(u.location, n, data); break;
    case GL_FLOAT_VEC2: glUniform2fv(u.location, n, data); break;
    case GL_FLOAT_VEC3: glUniform3fv(u.location, n, data); break;
    case GL_FLOAT_VEC4: glUniform4fv(u.location, n, data); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(u.location, n, GL_FALSE, data); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(u.location, n, GL_FALSE, data); break;
    default: break;
  }
}

// Floats per array element for a uniform type. 0 marks a type ApplyValue leaves alone, samplers
// among them. A type added here also needs a case in SetFloats or in the integer branch of
// ApplyValue, or its value is silently dropped.
int ComponentsOf(GLenum type) {
  switch (type) {
    case GL_FLOAT: case GL_INT: case GL_BOOL: case GL_UNSIGNED_INT: return 1;
    case GL_FLOAT_VEC2: case GL_INT_VEC2: return 2;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: return 3;
    case GL_FLOAT_VEC4: case GL_INT_VEC4: return 4;
    case GL_FLOAT_MAT3: return 9;
    case GL_FLOAT_MAT4: return 16;
    default: return 0;
  }
}

bool IsSampler(GLenum type) {
  return type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_SHADOW || type == GL_INT_SAMPLER_2D ||
         type == GL_UNSIGNED_INT_SAMPLER_2D;
}

// Writes value into a uniform of any float, int or matrix type; what does not fit is zero.
void ApplyValue(const detail::UniformInfo& u, const PropertyValue* value) {
  // Works in two steps: the value is first spread into a zeroed float buffer shaped like the
  // uniform, then that buffer is uploaded with the call for the uniform's type. A null value still
  // uploads zeros, because a program keeps its uniforms between draws and would otherwise show the
  // last draw's value.
  const int comps = ComponentsOf(u.type);
  if (comps == 0) return;
  const std::size_t total = static_cast<std::size_t>(comps) * static_cast<std::size_t>(u.size);
  std::vector<float> buf(total, 0.0f);
  if (value != nullptr) {
    if (auto* f = std::get_if<float>(value)) {
      // A scalar fills only the first component, so 2.0 given to a vec3 arrives as (2, 0, 0).
      buf[0] = *f;
    } else if (auto* i = std::get_if<int>(value)) {
      buf[0] = static_cast<float>(*i);
    } else if (auto* v = std::get_if<Vec4>(value)) {
      // The shorter side wins: a vec2 uniform takes x and y, and a float takes just x.
      for (int k = 0; k < std::min(comps, 4); ++k) buf[static_cast<std::size_t>(k)] = (*v)[k];
    } else if (auto* m = std::get_if<Mat4>(value)) {
      if (comps == 16) std::memcpy(buf.data(), glm::value_ptr(*m), 64);
      // A mat3 uniform takes the upper-left 3x3 of the matrix, dropping translation. Nine packed
      // floats make the 36 bytes.
      if (comps == 9) {
        const Mat3 m3(*m);
        std::memcpy(buf.data(), glm::value_ptr(m3), 36);
      }
    } else if (auto* fa = std::get_if<std::vector<float>>(value)) {
      // Float lists fit only scalar uniforms. Five values for a float[8] fill the first five
      // elements and leave the last three at zero; extra values are cut off.
      if (comps == 1) std::copy_n(fa->begin(), std::min(fa->size(), total), buf.begin());
    } else if (auto* va = std::get_if<std::vector<Vec4>>(value)) {
      // Elements are packed at the uniform's own width, not at four floats each. For a vec3[2],
      // the z of element 1 lands at 1 * 3 + 2 = 5 and each w is dropped.
      for (std::size_t e = 0; e < std::min(va->size(), static_cast<std::size_t>(u.size)); ++e)
        for (int k = 0; k < std::min(comps, 4); ++k)
          buf[e * static_cast<std::size_t>(comps) + static_cast<std::size_t>(k)] = (*va)[e][k];
    } else if (auto* ma = std::get_if<std::vector<Mat4>>(value)) {
      if (comps == 16)
        for (std::size_t e = 0; e < std::min(ma->size(), static_cast<std::size_t>(u.size)); ++e)
          std::memcpy(buf.data() + e * 16, glm::value_ptr((*ma)[e]), 64);
    }
  }
  // Integer and bool uniforms need the integer upload calls, so the floats are converted first.
  // The cast truncates toward zero: 2.7 becomes 2, and 0.5 given to a bool becomes 0, which is
  // false.
  switch (u.type) {
    case GL_INT: case GL_BOOL: case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4: case GL_UNSIGNED_INT: {
      std::vector<GLint> ints(total);
      for (std::size_t k = 0; k < total; ++k) ints[k] = static_cast<GLint>(buf[k]);
      const GLsizei n = u.size;
      if (u.type == GL_INT_VEC2) glUniform2iv(u.location, n, ints.data());
      else if (u.type == GL_INT_VEC3) glUniform3iv(u.location, n, ints.data());
      else if (u.type == GL_INT_VEC4) glUniform4iv(u.location, n, ints.data());
      else if (u.type == GL_UNSIGNED_INT) {
        std::vector<GLuint> uints(ints.begin(), ints.end());
        glUniform1uiv(u.location, n, uints.data());
      } else glUniform1iv(u.location, n, ints.data());
      break;
    }
    default: SetFloats(u, buf.data(), static_cast<std::size_t>(u.size));
  }
}

// Sets depth, blend and cull state in full on each call, so nothing carries over from the previous
// draw's pass. Full-screen draws ignore the pass state entirely: they cover the target without
// testing or writing depth, blending or culling.
void ApplyPassState(const PassState& s, bool fullScreen) {
  if (fullScreen) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    return;
  }
  // OpenGL writes no depth while the depth test is disabled. The test may therefore be turned off
  // only when the pass doesn't write depth either; Always with depthWrite keeps it enabled and
  // uses GL_ALWAYS.
  if (s.depthTest == DepthTest::Always && !s.depthWrite) {
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
    GLenum f = GL_LEQUAL;
    switch (s.depthTest) {
      case DepthTest::Always: f = GL_ALWAYS; break;
      case DepthTest::Less: f = GL_LESS; break;
      case DepthTest::LessEqual: f = GL_LEQUAL; break;
      case DepthTest::Equal: f = GL_EQUAL; break;
      case DepthTest::Greater: f = GL_GREATER; break;
    }
    glDepthFunc(f);
  }
  glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
  switch (s.blend) {
    case BlendMode::Off: glDisable(GL_BLEND); break;
    case BlendMode::Alpha:
      glEnable(GL_BLEND);
      // Colour is weighted by source alpha, but alpha itself uses GL_ONE so that coverage
      // accumulates correctly. Drawing alpha 0.5 over 0 stores 0.5; weighting it by itself would
      // store 0.25.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::Premultiplied:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::Additive:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
  }
  if (s.cull == CullMode::Off) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(s.cull == CullMode::Back ? GL_BACK : GL_FRONT);
  }
}

// (Re)uploads the mesh when it changed since the last draw.
detail::GpuMesh* EnsureUploaded(const Mesh& mesh, const std::shared_ptr<int>& token) {
  // The GPU copy is cached on the mesh and tied to a context by the token. A copy from another
  // context is dropped and rebuilt, as its names mean nothing here. If only the version differs,
  // the same names are kept and their contents replaced.
  auto& gpu = mesh.GpuData();
  if (gpu && gpu->context.lock() != token) gpu.reset();
  if (gpu && gpu->version == mesh.Version()) return gpu.get();
  if (!gpu) {
    gpu = std::make_shared<detail::GpuMesh>();
    gpu->context = token;
    glGenVertexArrays(1, &gpu->vao);
    glGenBuffers(1, &gpu->vbo);
    glGenBuffers(1, &gpu->ibo);
  }
  const std::size_t n = mesh.Vertices().size();
  std::vector<std::uint8_t> data;
  // Adds a block to the end of the shared vertex data and returns the byte offset where it starts,
  // which becomes the attribute pointer.
  auto append = [&](const void* p, std::size_t bytes) {
    const std::size_t at = data.size();
    data.resize(at + bytes);
    if (bytes) std::memcpy(data.data() + at, p, bytes);
    return at;
  };
  struct Stream {
    GLuint location;
    int comps;
    std::size_t offset;
    bool present;
  };
  std::vector<Stream> streams;
  // Streams are stored one after another, not interleaved. With 4 vertices, positions take bytes 0
  // to 47, normals start at 48 and tangents at 96; without normals, tangents move up to 48.
  // Positions must stay first, since DrawInternal restores their pointer with offset 0.
  streams.push_back({kPosition, 3, append(mesh.Vertices().data(), n * sizeof(Vec3)), n > 0});
  // An optional stream counts only if it has one entry per vertex. Any other length is treated as
  // absent, which keeps the GPU from reading past the stream's end.
  const bool hasN = mesh.Normals().size() == n && n > 0;
  streams.push_back({kNormal, 3, hasN ? append(mesh.Normals().data(), n * sizeof(Vec3)) : 0, hasN});
  // Kept so that DrawInternal can put the normal pointer back after a morphed draw.
  gpu->hasNormals = hasN;
  gpu->normalOffset = streams.back().offset;
  const bool hasT = mesh.Tangents().size() == n && n > 0;
  streams.push_back({kTangent, 4, hasT ? append(mesh.Tangents().data(), n * sizeof(Vec4)) : 0, hasT});
  const bool hasC = mesh.Colors().size() == n && n > 0;
  streams.push_back({kColor, 4, hasC ? append(mesh.Colors().data(), n * sizeof(Color)) : 0, hasC});
  for (int set = 0; set < Mesh::kMaxUvSets; ++set) {
    const bool has = mesh.UVs(set).size() == n && n > 0;
    streams.push_back({kUv0 + static_cast<GLuint>(set), 4, has ? append(mesh.UVs(set).data(), n * sizeof(Vec4)) : 0, has});
  }
  // The VAO must be bound before the attribute calls, which record their state in it. Each
  // glVertexAttribPointer also captures the buffer bound to GL_ARRAY_BUFFER at that moment.
  glBindVertexArray(gpu->vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu->vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size()), data.data(), GL_STATIC_DRAW);
  for (const Stream& s : streams) {
    if (s.present) {
      glEnableVertexAttribArray(s.location);
      glVertexAttribPointer(s.location, s.comps, GL_FLOAT, GL_FALSE, 0,
                            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(s.offset)));
    } else {
      // Needed on re-upload: a stream the mesh has since lost would still be enabled in the VAO
      // from the previous version.
      glDisableVertexAttribArray(s.location);
    }
  }
  gpu->subMeshes.clear();
  const bool wide = mesh.GetIndexFormat() == IndexFormat::UInt32;
  gpu->indexType = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  std::vector<std::uint8_t> indices;
  // All submeshes share one index buffer and are told apart by byte offset. With 16-bit indices, a
  // first submesh of 6 indices puts the second at byte 12.
  for (int s = 0; s < mesh.SubMeshCount(); ++s) {
    const auto& src = mesh.Indices(s);
    const std::size_t at = indices.size();
    if (wide) {
      indices.resize(at + src.size() * 4);
      std::memcpy(indices.data() + at, src.data(), src.size() * 4);
    } else {
      indices.resize(at + src.size() * 2);
      // The mesh holds 32-bit indices, so the narrow format is converted one by one. Each index
      // must be below 65536 to survive the cast.
      for (std::size_t i = 0; i < src.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(src[i]);
        std::memcpy(indices.data() + at + i * 2, &v, 2);
      }
    }
    GLenum mode = GL_TRIANGLES;
    if (mesh.SubMeshTopology(s) == Topology::Lines) mode = GL_LINES;
    if (mesh.SubMeshTopology(s) == Topology::Points) mode = GL_POINTS;
    gpu->subMeshes.push_back({at, static_cast<GLsizei>(src.size()), mode});
  }
  // The element buffer binding is part of the VAO, so this must happen while the mesh's VAO is
  // bound, and the VAO is unbound straight after so later buffer work can't alter it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size()), indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  // Recorded last, once the buffers match the mesh; the next draw of the same version then returns
  // early.
  gpu->version = mesh.Version();
  return gpu.get();
}

}  // namespace

// Stores the camera values in the frame layer, where they serve later draws until the next call.
// The product applies view first, then projection. DrawInternal searches this layer after the
// material, so a material property of the same name takes precedence.
void GraphicsDevice::SetViewProjection(const Mat4& view, const Mat4& projection, const Vec3& cameraPosition) {
  PropertySheet& f = impl_->frameVars;
  f.SetMatrix("_MatrixV", view);
  f.SetMatrix("_MatrixP", projection);
  f.SetMatrix("_MatrixVP", projection * view);
  f.SetMatrix("_MatrixInvV", glm::inverse(view));
  f.SetVector("_WorldSpaceCameraPos", cameraPosition);
}

// Shared path behind the public draw calls. It picks the shader variant, sets state, resolves each
// uniform through the property layers, uploads the mesh if needed and issues one draw per submesh.
// Empty vertices mean a plain draw. It returns false if the shader, pass or variant is unusable,
// before touching any GL state here.
bool GraphicsDevice::DrawInternal(const Mesh& mesh, std::span<const Vec3> vertices, std::span<const Vec3> normals,
                                  const Mat4& objectToWorld, const Material& material, int pass, int subMesh,
                                  const PropertySheet* overrides, bool fullScreen, const TextureBinding* source,
                                  std::string_view drawName) {
  const std::shared_ptr<Shader>& shader = material.GetShader();
  if (!ENGINE_CHECK(shader != nullptr, "gfx: material '", material.Name(), "' has no shader (", drawName, ")")) return false;
  if (!ENGINE_CHECK(pass >= 0 && pass < shader->PassCount(), "gfx: ", shader->Name(), " has no pass ", pass, " (",
                    drawName, ")"))
    return false;
  detail::Program* program = shader->Internal().GetVariant(pass, material.ActiveKeywords());
  // A variant that failed to build is logged once, not on every draw that tries to use it.
  if (program == nullptr || !program->error.empty()) {
    if (program != nullptr && !program->errorReported) {
      detail::LogError(program->error);
      program->errorReported = true;
    }
    return false;
  }
  glUseProgram(program->id);
  ApplyPassState(material.EffectiveState(pass), fullScreen);

  // This layer is reused from draw to draw, so each per-draw value has to be set again or removed.
  PropertySheet& draw = impl_->drawVars;
  draw.SetMatrix("_ObjectToWorld", objectToWorld);
  draw.SetMatrix("_WorldToObject", glm::inverse(objectToWorld));
  // Packs width, height and their reciprocals: an 800x600 target gives (800, 600, 0.00125,
  // 0.00167). The max avoids dividing by zero for an empty size.
  const IVec2 size = ActiveSize();
  draw.SetVector("_ScreenParams", Vec4(static_cast<float>(size.x), static_cast<float>(size.y),
                                       1.0f / static_cast<float>(std::max(1, size.x)),
                                       1.0f / static_cast<float>(std::max(1, size.y))));
  if (source != nullptr && (source->texture || source->target)) {
    draw.SetTexture("_MainTex", *source);
    // A texture handle wins over a target; for a target, the depth flag chooses which of its
    // textures is read.
    TextureHandle t = source->texture ? source->texture : (source->depth ? DepthTexture(source->target) : ColorTexture(source->target));
    if (const TextureDesc* d = Describe(t))
      draw.SetVector("_MainTex_TexelSize", Vec4(1.0f / static_cast<float>(d->width), 1.0f / static_cast<float>(d->height),
                                                static_cast<float>(d->width), static_cast<float>(d->height)));
  } else {
    // Clears what an earlier blit left behind. This layer is searched first, so a leftover
    // _MainTex would hide the material's own.
    draw.Remove("_MainTex");
    draw.Remove("_MainTex_TexelSize");
  }
  // Search order, strongest first: the first layer holding the name supplies the value. A per-call
  // override thus beats the material, which beats frame values and globals. overrides may be null
  // and is skipped.
  const PropertySheet* layers[] = {&draw, overrides, &material, &impl_->frameVars, &globals_};
  GLint unit = 0;
  for (const detail::UniformInfo& u : program->uniforms) {
    const PropertyValue* value = nullptr;
    for (const PropertySheet* layer : layers) {
      if (layer == nullptr) continue;
      if ((value = layer->Find(u.name)) != nullptr) break;
    }
    if (IsSampler(u.type)) {
      // White is the fallback for a sampler with no value, a value that isn't a texture binding,
      // or an empty binding. A released texture also falls back to white, but is logged.
      GLuint gl = impl_->textures[white_.index].gl;
      if (auto* b = value != nullptr ? std::get_if<TextureBinding>(value) : nullptr) {
        TextureHandle t = b->texture;
        if (!t && b->target) t = b->depth ? DepthTexture(b->target) : ColorTexture(b->target);
        if (Impl::TextureSlot* s = impl_->Tex(t)) {
          gl = s->gl;
        } else if (b->texture || b->target) {
          detail::LogError("gfx: '" + u.name + "' of " + shader->Name() + " refers to a released texture (" +
                           std::string(drawName) + ")");
        }
      }
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      glBindTexture(GL_TEXTURE_2D, gl);
      // Samplers take units 0, 1, 2 and so on in the order the program lists them. The sampler
      // uniform holds the unit number, not the texture name.
      glUniform1i(u.location, unit);
      ++unit;
      continue;
    }
    ApplyValue(u, value);
  }

  detail::GpuMesh* gpu = EnsureUploaded(mesh, impl_->token);
  // Must follow EnsureUploaded, which leaves VAO 0 bound whenever it uploads.
  glBindVertexArray(gpu->vao);
  // Missing streams read constant defaults; these are context state, not VAO state.
  glVertexAttrib4f(kNormal, 0.0f, 0.0f, 1.0f, 0.0f);
  glVertexAttrib4f(kTangent, 1.0f, 0.0f, 0.0f, 1.0f);
  glVertexAttrib4f(kColor, 1.0f, 1.0f, 1.0f, 1.0f);
  for (GLuint k = 0; k < 4; ++k) glVertexAttrib4f(kUv0 + k, 0.0f, 0.0f, 0.0f, 1.0f);
  const bool morphed = !vertices.empty();
  if (morphed) {
    // The morph buffer belongs to the mesh's GPU data and is created on the first morphed draw.
    if (gpu->morphVbo == 0) glGenBuffers(1, &gpu->morphVbo);
    glBindBuffer(GL_ARRAY_BUFFER, gpu->morphVbo);
    const std::size_t vb = vertices.size() * sizeof(Vec3), nb = normals.size() * sizeof(Vec3);
    // Passing null allocates fresh storage, so the driver needn't wait for an earlier draw still
    // reading the old contents. Normals follow the positions: 4 vertices take 48 bytes, so normals
    // start at 48.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vb + nb), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vb), vertices.data());
    if (nb) glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vb), static_cast<GLsizeiptr>(nb), normals.data());
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Without morphed normals the attribute is left alone, and the draw uses the mesh's own
    // normals or the constant default.
    if (nb) {
      glEnableVertexAttribArray(kNormal);
      glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(vb)));
    }
  }
  // A negative subMesh draws them all: with three submeshes, -1 gives 0 to 2, while 2 gives just
  // the last. An index past the end draws nothing and is not reported as a failure.
  const int first = subMesh < 0 ? 0 : subMesh;
  const int last = subMesh < 0 ? static_cast<int>(gpu->subMeshes.size()) - 1 : subMesh;
  for (int s = first; s <= last && s < static_cast<int>(gpu->subMeshes.size()); ++s) {
    const auto& r = gpu->subMeshes[static_cast<std::size_t>(s)];
    if (r.count == 0) continue;
    glDrawElements(r.mode, r.count, gpu->indexType, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(r.offsetBytes)));
    ++stats_.drawCalls;
  }
  if (morphed) {
    // Point the VAO back at the mesh's own streams for the next plain draw.
    glBindBuffer(GL_ARRAY_BUFFER, gpu->vbo);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    // The morphed draw may have enabled the normal attribute on a mesh that has none. It must be
    // disabled again, or later plain draws would read stale morph data in place of the constant
    // normal.
    if (gpu->hasNormals) {
      glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, 0,
                            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(gpu->normalOffset)));
    } else {
      glDisableVertexAttribArray(kNormal);
    }
  }
  glBindVertexArray(0);
  // With checking on, the result also reflects GL errors, labelled with the current scope and draw
  // name, such as "scope/Blit".
  if (desc_.checkErrors) {
    std::string scope = CurrentScope();
    return CheckErrors(scope.empty() ? std::string(drawName) : scope + "/" + std::string(drawName));
  }
  return true;
}

// Draws the whole quad mesh with an identity transform. An empty source leaves _MainTex to the
// lower layers, so the material can supply it.
bool GraphicsDevice::DrawFullScreen(const Material& material, int pass, TextureBinding source, std::string_view passName,
                                    const PropertySheet* overrides) {
  return DrawInternal(impl_->quad, {}, {}, Mat4(1.0f), material, pass, -1, overrides, true, &source, passName);
}

bool GraphicsDevice::DrawMeshImmediate(const Mesh& mesh, const Mat4& objectToWorld, const Material& material, int pass,
                                 int subMesh, const PropertySheet* overrides) {
  return DrawInternal(mesh, {}, {}, objectToWorld, material, pass, subMesh, overrides, false, nullptr,
                      mesh.Name().empty() ? "DrawMeshImmediate" : mesh.Name());
}

bool GraphicsDevice::DrawMeshMorphed(const Mesh& mesh, std::span<const Vec3> vertices, std::span<const Vec3> normals,
                                     const Mat4& objectToWorld, const Material& material, int pass, int subMesh,
                                     const PropertySheet* overrides) {
  // The morphed positions are drawn with the mesh's own indices and other streams, so they must
  // match it vertex for vertex.
  if (!ENGINE_CHECK(vertices.size() == mesh.Vertices().size(),
                    "gfx::GraphicsDevice::DrawMeshMorphed(): vertex count differs from the mesh's"))
    return false;
  return DrawInternal(mesh, vertices, normals, objectToWorld, material, pass, subMesh, overrides, false, nullptr,
                      mesh.Name().empty() ? "DrawMeshMorphed" : mesh.Name());
}

// A null material selects the built-in blit shader, loaded on first use and kept. A failed load
// isn't remembered, so the next call tries again. Without dest, the draw goes to whichever target
// is already active.
bool GraphicsDevice::Blit(TextureBinding source, RenderTarget dest, const Material* material, int pass) {
  if (material == nullptr) {
    if (!impl_->blitMaterial) {
      auto shader = LoadShader("engine/Blit");
      if (!shader) {
        detail::LogError(shader.Error());
        return false;
      }
      impl_->blitMaterial = std::make_unique<Material>(shader.Value(), "Blit");
    }
    material = impl_->blitMaterial.get();
  }
  if (dest) PushActive(dest);
  const bool ok = DrawFullScreen(*material, pass, source, "Blit");
  // Runs whether or not the draw succeeded, keeping pushes and pops balanced.
  if (dest) PopActive();
  return ok;
}

// Copies colour attachment 0 only; depth and further attachments are not touched. If the sizes
// differ, the image is stretched to fill dest with nearest sampling.
bool GraphicsDevice::CopyTarget(RenderTarget source, RenderTarget dest) {
  Impl::TargetSlot* s = impl_->Target(source);
  Impl::TargetSlot* d = impl_->Target(dest);
  if (s == nullptr || d == nullptr) {
    detail::LogError("gfx::GraphicsDevice::CopyTarget(): stale source or destination");
    return false;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->fbo);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  const GLenum buf = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &buf);
  glBlitFramebuffer(0, 0, s->desc.width, s->desc.height, 0, 0, d->desc.width, d->desc.height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  BindActive();
  return desc_.checkErrors ? CheckErrors("CopyTarget") : true;
}

// Draws the screen target's colour into the window's back buffer through the present shader, at
// the given size. The shader is loaded on first use; if that fails, the error is logged and
// nothing is drawn.
void GraphicsDevice::PresentToDefaultFramebuffer(int width, int height) {
  if (!impl_->presentMaterial) {
    auto shader = LoadShader("engine/Present");
    if (!shader) {
      detail::LogError(shader.Error());
      return;
    }
    impl_->presentMaterial = std::make_unique<Material>(shader.Value(), "Present");
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Keeps the recorded binding in step with the direct glBindFramebuffer call above.
  impl_->boundFbo = 0;
  const GLenum back = GL_BACK;
  glDrawBuffers(1, &back);
  glViewport(0, 0, width, height);
  const TextureBinding screen{.target = screen_};
  DrawInternal(impl_->quad, {}, {}, Mat4(1.0f), *impl_->presentMaterial, 0, -1, nullptr, true, &screen, "Present");
  BindActive();
}

}  // namespace engine::gfx
