/*
 * Turns the UI draw list into draw calls. Render rebuilds the list and binds the target; Draw then
 * fills one mesh per batch, picks its texture and material, and draws the batches in list order,
 * since without a depth test later ones cover earlier ones. AtlasTexture keeps a GPU copy of each
 * glyph atlas and refreshes it when the atlas version changes.
 */
#include "engine/ui_render/renderer.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/ui/font.h"

namespace engine::ui {

namespace {

// Colours arrive as authored (sRGB) and the screen target encodes what it stores, so the
// vertex colour is decoded first: an image of (0.5, 0.5, 0.5) ends up as byte 128.
constexpr const char* kUiShader = R"(
uniform mat4 _ObjectToWorld;
uniform mat4 _MatrixVP;
uniform sampler2D _MainTex;
#pragma blend alpha
#pragma zwrite off
#pragma ztest always
#pragma cull off
#pragma queue overlay
#pragma stage vertex
layout(location = 0) in vec3 a_position;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_uv0;
out vec2 v_uv;
out vec4 v_color;
vec3 SrgbToLinear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
void main() {
  v_uv = a_uv0.xy;
  v_color = vec4(SrgbToLinear(clamp(a_color.rgb, 0.0, 1.0)), a_color.a);
  gl_Position = _MatrixVP * _ObjectToWorld * vec4(a_position, 1.0);
}
#pragma stage fragment
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
#ifdef UI_ALPHA8
  o_color = vec4(v_color.rgb, v_color.a * texture(_MainTex, v_uv).r);
#else
  o_color = v_color * texture(_MainTex, v_uv);
#endif
}
)";

}  // namespace

UiRenderer::UiRenderer(gfx::GraphicsDevice& device) : device_(device) {
  auto shader = device_.CreateShader("engine/UI", kUiShader);
  if (!shader) {
    Log::Error("ui::UiRenderer: UI shader failed: " + shader.Error());
    // Leaves image_ null, which makes Ok() false and Draw do nothing.
    return;
  }
  image_ = std::make_shared<gfx::Material>(shader.Value(), "UI");
  text_ = std::make_shared<gfx::Material>(shader.Value(), "UI Text");
  // Both materials share one shader; the keyword makes this one take only coverage from the
  // texture and its colour from the vertices.
  text_->EnableKeyword("UI_ALPHA8");
}

UiRenderer::~UiRenderer() {
  // Uses device_, which is only a reference, so the device must outlive the renderer.
  for (auto& [atlas, entry] : atlases_) device_.DestroyTexture(entry.texture);
}

// Returns the stored texture while its version matches. Otherwise the texels are copied out and
// either uploaded into the same texture or, if the size changed or the handle is no longer valid,
// put into a new one.
gfx::TextureHandle UiRenderer::AtlasTexture(const GlyphAtlas& atlas) {
  AtlasEntry& e = atlases_[&atlas];
  if (e.texture && e.version == atlas.Version() && device_.IsValid(e.texture)) return e.texture;
  gfx::CpuTexture texels(atlas.Width(), atlas.Height(), gfx::TextureFormat::R8);
  std::copy(atlas.Texels().begin(), atlas.Texels().end(), texels.RawData().begin());
  if (!e.texture || e.width != atlas.Width() || e.height != atlas.Height() || !device_.IsValid(e.texture)) {
    if (e.texture) device_.DestroyTexture(e.texture);
    auto created = device_.CreateTexture(texels, gfx::FilterMode::Bilinear);
    if (!created) {
      Log::Error("ui::UiRenderer: glyph atlas texture: " + created.Error());
      // Clears the handle just destroyed, so the next call tries to create the texture again.
      e = {};
      return {};
    }
    e.texture = created.Value();
  } else if (auto s = device_.UploadTexture(e.texture, texels); !s) {
    Log::Error("ui::UiRenderer: glyph atlas upload: " + s.Error());
  }
  e.width = atlas.Width();
  e.height = atlas.Height();
  e.version = atlas.Version();
  ++stats_.atlasUploads;
  return e.texture;
}

void UiRenderer::OnRender(Runtime& runtime) { Render(runtime); }

void UiRenderer::Render(Runtime& runtime, gfx::RenderTarget target) {
  // Reset before the early return, so a frame with nothing to draw reports zeros. Draw itself only
  // adds to the counts.
  stats_ = {};
  BuildDrawList(runtime, list_);
  if (list_.batches.empty()) return;
  // Comes after the empty check, so each push is matched by the pop below.
  device_.PushActive(target ? target : device_.ScreenTarget());
  const Application& app = runtime.App();
  // The application's screen size sets the coordinates even when another target is passed.
  Draw(list_, Vec2(static_cast<float>(app.screenWidth), static_cast<float>(app.screenHeight)));
  device_.PopActive();
}

void UiRenderer::Draw(const UiDrawList& list, Vec2 screen) {
  if (!Ok()) return;
  gfx::PassScope scope(device_, "UI");
  // One unit is one pixel with the origin at the lower left, and the vertices' z of 0 lies inside
  // the -1 to 1 depth range.
  device_.SetViewProjection(Mat4(1.0f), glm::ortho(0.0f, screen.x, 0.0f, screen.y, -1.0f, 1.0f), Vec3(0.0f));
  while (meshes_.size() < list.batches.size()) meshes_.push_back(std::make_unique<gfx::Mesh>());
  std::vector<Vec3> positions;
  std::vector<Vec2> uvs;
  std::vector<Color> colors;
  gfx::PropertySheet overrides;
  for (std::size_t i = 0; i < list.batches.size(); ++i) {
    const UiBatch& b = list.batches[i];
    // Skipped batches keep their index, so their mesh slot simply goes unused.
    if (b.indices.empty()) continue;
    positions.clear();
    uvs.clear();
    colors.clear();
    for (const UiVertex& v : b.vertices) {
      positions.emplace_back(v.position, 0.0f);
      uvs.push_back(v.uv);
      colors.push_back(v.color);
    }
    // Meshes are reused by batch index from frame to frame, and the pool grows to the largest list
    // drawn.
    gfx::Mesh& mesh = *meshes_[i];
    mesh.Clear();
    // 32-bit indices let one batch hold more than 65,536 vertices.
    mesh.SetIndexFormat(gfx::IndexFormat::UInt32);
    mesh.SetVertices(positions);
    mesh.SetUVs(0, uvs);
    mesh.SetColors(colors);
    mesh.SetIndices(b.indices, 0, gfx::Topology::Triangles, false);
    gfx::TextureHandle texture = b.atlas != nullptr ? AtlasTexture(*b.atlas) : b.texture;
    // White leaves the vertex colour unchanged, so an untextured image draws as a plain coloured
    // shape. It also stands in when the atlas texture could not be created.
    if (!texture) texture = device_.WhiteTexture();
    overrides.Clear();
    // Set per draw because the default materials are shared between batches.
    overrides.SetTexture("_MainTex", texture);
    // A batch's own material wins even for text, and it then gets no UI_ALPHA8 keyword from here.
    const gfx::Material& material = b.material ? *b.material : (b.atlas != nullptr ? *text_ : *image_);
    device_.DrawMeshImmediate(mesh, Mat4(1.0f), material, 0, -1, &overrides);
    ++stats_.batches;
    stats_.triangles += static_cast<int>(b.indices.size() / 3);
  }
}

}  // namespace engine::ui
