/*
 * Draws a frame from the mesh renderers, lights and cameras the runtime holds. OnRender publishes
 * the time, ambient and light globals, draws the shadow map at most once, then renders the active
 * cameras in depth order, all against that one map. A camera's visible renderers are split into
 * opaque and transparent lists, and recorded command lists run around those stages. A command list
 * is a queue of closures that touch the device only when executed; they share named temporary
 * targets through the camera's context. Camera matrices and pixel conversions depend on the target
 * size, which must be set first.
 */
#include "engine/gfx/scene_render.h"

#include <algorithm>
#include <cmath>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace engine::gfx {

// --- mesh renderer ------------------------------------------------------------------------

MeshRenderer::MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> material) {
  settings.mesh = std::move(m);
  if (material) settings.materials.push_back(std::move(material));
}

const std::shared_ptr<Material>& MeshRenderer::SharedMaterial() const {
  static const std::shared_ptr<Material> kNone;
  return settings.materials.empty() ? kNone : settings.materials.front();
}

// Grows the weight list with zeros on demand: setting index 3 on an empty list yields four
// entries, the first three 0. Negative indices are ignored.
void MeshRenderer::SetBlendShapeWeight(int index, float weight) {
  if (index < 0) return;
  if (static_cast<std::size_t>(index) >= settings.blendShapeWeights.size()) settings.blendShapeWeights.resize(static_cast<std::size_t>(index) + 1, 0.0f);
  settings.blendShapeWeights[static_cast<std::size_t>(index)] = weight;
}

float MeshRenderer::GetBlendShapeWeight(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < settings.blendShapeWeights.size() ? settings.blendShapeWeights[static_cast<std::size_t>(index)] : 0.0f;
}

Bounds MeshRenderer::WorldBounds() const {
  if (!settings.mesh) return Bounds{Transform().Position(), Vec3(0.0f)};
  return settings.mesh->GetBounds().Transformed(Transform().LocalToWorldMatrix());
}

// --- command lists ------------------------------------------------------------------------

TextureBinding CommandContext::Resolve(const std::string& name) const {
  // Temporaries win over globals, so a list's own target hides a global texture of the same name.
  auto it = temporaries.find(name);
  if (it != temporaries.end()) return TextureBinding{.target = it->second};
  return device.Globals().GetTexture(name);
}

RenderTarget CommandContext::Temporary(const std::string& name) const {
  auto it = temporaries.find(name);
  return it != temporaries.end() ? it->second : RenderTarget{};
}

void CommandList::GetTemporary(const std::string& name, RenderTargetDesc desc) {
  Add([name, desc](CommandContext& c) mutable {
    if (desc.width <= 0 || desc.height <= 0) {
      const IntRect r = c.camera.PixelRect();
      desc.width = std::max(1, r.width);
      desc.height = std::max(1, r.height);
    }
    // A second request under the same name hands the earlier target back first; overwriting the
    // map entry alone would lose the handle, and the pool would not get it back.
    if (auto it = c.temporaries.find(name); it != c.temporaries.end()) c.device.Pool().Release(it->second);
    c.temporaries[name] = c.device.Pool().Get(desc, name);
  });
}

void CommandList::ReleaseTemporary(const std::string& name) {
  Add([name](CommandContext& c) {
    if (auto it = c.temporaries.find(name); it != c.temporaries.end()) {
      c.device.Pool().Release(it->second);
      c.temporaries.erase(it);
    }
  });
}

void CommandList::Blit(const std::string& source, const std::string& dest, std::shared_ptr<Material> material, int pass) {
  // The name is checked at execution, since temporaries exist only while a camera renders. The
  // destination must be a temporary, while the source may also be a global texture, because it
  // goes through Resolve.
  Add([source, dest, material, pass, listName = name_](CommandContext& c) {
    const RenderTarget d = c.Temporary(dest);
    if (!ENGINE_CHECK(d, "gfx::CommandList '", listName, "': Blit into unknown temporary '", dest, "'")) return;
    c.device.Blit(c.Resolve(source), d, material.get(), pass);
  });
}

void CommandList::SetGlobalTexture(const std::string& globalName, const std::string& temporary) {
  Add([globalName, temporary](CommandContext& c) { c.device.Globals().SetTexture(globalName, c.Resolve(temporary)); });
}

void CommandList::DrawMesh(std::shared_ptr<Mesh> mesh, const Mat4& matrix, std::shared_ptr<Material> material, int subMesh,
                           int pass) {
  Add([mesh, matrix, material, subMesh, pass](CommandContext& c) {
    if (mesh && material) c.device.DrawMeshImmediate(*mesh, matrix, *material, pass, subMesh);
  });
}

void CommandList::Execute(CommandContext& context) const {
  PassScope scope(context.device, name_);
  // Commands run in the order they were added, so a Blit must come after the GetTemporary that
  // creates its destination.
  for (const auto& command : commands_) command(context);
}

// --- camera -------------------------------------------------------------------------------

IntRect Camera::PixelRect() const {
  // Rounds the two edges instead of the width, so neighbouring viewports meet without a gap or
  // overlap. On a target 101 pixels wide, x 0 with width 0.5 covers 0 to 51 and x 0.5 with width
  // 0.5 covers 51 to 101, widths of 51 and 50. Clamping keeps the rectangle inside the target; a
  // viewport wholly outside it comes out empty.
  const float w = static_cast<float>(targetSize_.x), h = static_cast<float>(targetSize_.y);
  const int x0 = static_cast<int>(std::lround(math::Clamp01(settings.viewport.x) * w));
  const int y0 = static_cast<int>(std::lround(math::Clamp01(settings.viewport.y) * h));
  const int x1 = static_cast<int>(std::lround(math::Clamp01(settings.viewport.x + settings.viewport.width) * w));
  const int y1 = static_cast<int>(std::lround(math::Clamp01(settings.viewport.y + settings.viewport.height) * h));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

float Camera::Aspect() const {
  const IntRect r = PixelRect();
  return r.height > 0 ? static_cast<float>(r.width) / static_cast<float>(r.height) : 1.0f;
}

Mat4 Camera::ViewMatrix() const {
  const NodeTransform& t = Transform();
  const Vec3 p = t.Position();
  // The camera looks along its +z; GL's eye space looks down -z.
  return glm::lookAt(p, p + t.Forward(), t.Up());
}

Mat4 Camera::ProjectionMatrix() const {
  if (settings.orthographic) {
    const float h = settings.orthographicSize, w = h * Aspect();
    return glm::ortho(-w, w, -h, h, settings.nearClip, settings.farClip);
  }
  return glm::perspective(glm::radians(settings.fieldOfView), Aspect(), settings.nearClip, settings.farClip);
}

Ray Camera::RayThroughScreenPoint(const Vec2& screenPixel) const {
  // Unprojects the pixel at both clip distances, so the ray starts on the near plane and not at
  // the camera's position.
  const Vec3 nearP = ScreenToWorld(Vec3(screenPixel, settings.nearClip));
  const Vec3 farP = ScreenToWorld(Vec3(screenPixel, settings.farClip));
  return Ray{nearP, glm::normalize(farP - nearP)};
}

Vec3 Camera::WorldToScreen(const Vec3& world) const {
  const IntRect r = PixelRect();
  const Vec4 eye = ViewMatrix() * Vec4(world, 1.0f);
  const Vec4 clip = ProjectionMatrix() * eye;
  const Vec3 ndc = Vec3(clip) / (std::fabs(clip.w) > 1e-20f ? clip.w : 1e-20f);
  // The returned z is the distance along the camera's forward axis, negative behind the camera,
  // and is the z that ScreenToWorld expects back.
  return {static_cast<float>(r.x) + (ndc.x * 0.5f + 0.5f) * static_cast<float>(r.width),
          static_cast<float>(r.y) + (ndc.y * 0.5f + 0.5f) * static_cast<float>(r.height), -eye.z};
}

Vec3 Camera::ScreenToWorld(const Vec3& screen) const {
  const IntRect r = PixelRect();
  const float nx = (screen.x - static_cast<float>(r.x)) / std::max(1.0f, static_cast<float>(r.width)) * 2.0f - 1.0f;
  const float ny = (screen.y - static_cast<float>(r.y)) / std::max(1.0f, static_cast<float>(r.height)) * 2.0f - 1.0f;
  const Mat4 invProj = glm::inverse(ProjectionMatrix());
  // A point on the pixel's line in eye space, then scaled to the wanted distance.
  Vec4 eye = invProj * Vec4(nx, ny, -1.0f, 1.0f);
  eye /= eye.w;
  Vec3 e = Vec3(eye);
  // Orthographic lines of sight are parallel, so only z changes. In perspective they meet at the
  // eye, so the whole vector is scaled: with the near plane at 0.1 and a wanted distance of 5, e.z
  // is -0.1, the factor is 50 and e.z becomes -5.
  if (settings.orthographic) {
    e.z = -screen.z;
  } else {
    e *= screen.z / -e.z;
  }
  return Vec3(glm::inverse(ViewMatrix()) * Vec4(e, 1.0f));
}

void Camera::AddCommandList(CameraEvent event, std::shared_ptr<CommandList> list) {
  if (list) lists_[static_cast<int>(event)].push_back(std::move(list));
}

void Camera::RemoveCommandList(CameraEvent event, const std::shared_ptr<CommandList>& list) {
  auto& v = lists_[static_cast<int>(event)];
  v.erase(std::remove(v.begin(), v.end(), list), v.end());
}

// --- render system ------------------------------------------------------------------------

namespace {

// Tests the box's eight corners against the six clip planes and reports true only if all eight lie
// beyond one and the same plane. The test errs towards drawing: a large box whose corners fall
// outside different planes counts as visible even if it misses the frustum.
bool OutsideFrustum(const Bounds& b, const Mat4& viewProj) {
  int outside[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner = b.center + b.extents * Vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    const Vec4 c = viewProj * Vec4(corner, 1.0f);
    // Comparing with w before any divide keeps the test valid for corners behind the camera, where
    // w is negative.
    if (c.x < -c.w) ++outside[0];
    if (c.x > c.w) ++outside[1];
    if (c.y < -c.w) ++outside[2];
    if (c.y > c.w) ++outside[3];
    if (c.z < -c.w) ++outside[4];
    if (c.z > c.w) ++outside[5];
  }
  return std::any_of(std::begin(outside), std::end(outside), [](int n) { return n == 8; });
}

// A failure is logged here and comes back as null, which callers take as the feature being absent:
// no shadows, no depth-normals pass, no lit material.
std::shared_ptr<Material> LoadMaterial(GraphicsDevice& device, const char* path) {
  auto shader = device.LoadShader(path);
  if (!shader) {
    Log::Error(shader.Error());
    return nullptr;
  }
  return std::make_shared<Material>(shader.Value(), path);
}

}  // namespace

RenderSystem::RenderSystem(GraphicsDevice& device, RenderSystemDesc desc) : device_(device), desc_(desc) {
  shadowCaster_ = LoadMaterial(device_, "engine/ShadowCaster");
  depthNormals_ = LoadMaterial(device_, "engine/DepthNormals");
}

RenderSystem::~RenderSystem() {
  if (shadowMap_) device_.Pool().Release(shadowMap_);
}

std::shared_ptr<Material> RenderSystem::CreateLitMaterial(const Color& linearColor, bool transparent) {
  auto m = LoadMaterial(device_, "engine/Lit");
  if (!m) return nullptr;
  m->SetColor("_Color", linearColor);
  m->SetFloat("_Smoothness", 0.3f);
  if (transparent) {
    m->SetBlendMode(BlendMode::Alpha);
    m->SetDepthWrite(false);
    m->SetRenderQueue(RenderQueue::Transparent);
  }
  return m;
}

// Draws the submeshes of one renderer with its own materials, or with replacement for all of them,
// which is how the shadow and depth-normals passes reuse it. The mesh must be non-null; callers
// filter on that beforehand. The scratch vectors are filled only for morphed meshes and
// overwritten by the next one.
void RenderSystem::DrawRenderer(const MeshRenderer& r, const Material* replacement, std::vector<Vec3>& scratchV,
                                std::vector<Vec3>& scratchN) {
  const Mesh& mesh = *r.settings.mesh;
  const Mat4& world = r.Transform().LocalToWorldMatrix();
  const bool morph = mesh.BlendShapeCount() > 0 &&
                     std::any_of(r.BlendShapeWeights().begin(), r.BlendShapeWeights().end(), [](float w) { return w != 0.0f; });
  if (morph) mesh.Morph(r.BlendShapeWeights(), scratchV, scratchN);
  const int subMeshes = std::max(1, mesh.SubMeshCount());
  for (int s = 0; s < subMeshes; ++s) {
    const Material* m = replacement;
    if (m == nullptr) {
      if (r.settings.materials.empty()) return;
      // When there are fewer materials than submeshes the last one is repeated: 2 materials on 4
      // submeshes are used as 0, 1, 1, 1.
      m = r.settings.materials[std::min(static_cast<std::size_t>(s), r.settings.materials.size() - 1)].get();
    }
    if (m == nullptr) continue;
    if (morph) {
      device_.DrawMeshMorphed(mesh, scratchV, scratchN, world, *m, 0, s, &r.Properties());
    } else {
      device_.DrawMeshImmediate(mesh, world, *m, 0, s, &r.Properties());
    }
  }
}

// Wraps the active casters in one box, encloses that in a sphere, points an orthographic light
// view at it and draws the casters with the replacement material. _ShadowParams carries strength,
// bias, an on/off flag and the size of one texel.
void RenderSystem::RenderShadowMap(Runtime& runtime, const DirectionalLight& light) {
  auto renderers = runtime.FindAllByType<MeshRenderer>();
  bool any = false;
  Bounds box;
  // Fit the map to what casts: a renderer that casts nothing (the liquid, whose bounds span
  // its whole height range) would otherwise spread the map's texels over empty space.
  for (MeshRenderer* r : renderers) {
    if (!r->IsActiveAndEnabled() || !r->settings.mesh || !r->settings.castShadows) continue;
    const Bounds b = r->WorldBounds();
    if (!any) box = b;
    else box.Encapsulate(b);
    any = true;
  }
  GlobalShaderVariables& g = device_.Globals();
  const bool usable = any && shadowCaster_ && device_.IsRenderable(TextureFormat::R32F);
  g.SetVector("_ShadowParams", Vec4(light.settings.shadowStrength, light.settings.shadowBias, usable ? 1.0f : 0.0f,
                                    1.0f / static_cast<float>(desc_.shadowMapSize)));
  // Shaders still find a texture bound in this case, and the third component of _ShadowParams is 0
  // to mark the map as unused.
  if (!usable) {
    g.SetTexture("_ShadowMap", device_.WhiteTexture());
    return;
  }
  const RenderTargetDesc desc{.width = desc_.shadowMapSize, .height = desc_.shadowMapSize, .format = TextureFormat::R32F,
                              .depth = DepthFormat::Depth24, .filter = FilterMode::Point};
  if (!shadowMap_ || !device_.IsValid(shadowMap_)) shadowMap_ = device_.Pool().Get(desc, "ShadowMap");
  const Vec3 dir = glm::normalize(light.Transform().Forward());
  // A sphere around the box fits whatever the light's direction. The eye stands two radii back, so
  // casters lie between one and three radii away, and the planes at 0.5 and 3.5 radii leave room
  // at both ends. Extents (3, 4, 0) give radius 5, eye distance 10, casters from 5 to 15 and
  // planes at 2.5 and 17.5. The lower limit of 0.01 keeps a point-sized box from collapsing the
  // volume.
  const float radius = std::max(0.01f, glm::length(box.extents));
  // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
  // light switches from y to z.
  const Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  const Mat4 view = glm::lookAt(box.center - dir * radius * 2.0f, box.center, up);
  const Mat4 proj = glm::ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
  // Maps clip coordinates from -1..1 to 0..1, so _ShadowMatrix takes a world position straight to
  // texture coordinates and a depth in the same range.
  const Mat4 bias = glm::translate(Mat4(1.0f), Vec3(0.5f)) * glm::scale(Mat4(1.0f), Vec3(0.5f));
  g.SetMatrix("_ShadowMatrix", bias * proj * view);
  PassScope scope(device_, "ShadowMap");
  device_.PushActive(shadowMap_);
  device_.Clear(true, true, Color(1, 1, 1, 1));
  device_.SetViewProjection(view, proj, box.center - dir * radius * 2.0f);
  // This filter has to match the one that built the box above, or casters could fall outside the
  // fitted view.
  for (MeshRenderer* r : renderers) {
    if (!r->IsActiveAndEnabled() || !r->settings.mesh || !r->settings.castShadows) continue;
    DrawRenderer(*r, shadowCaster_.get(), morphV_, morphN_);
    ++stats_.shadowCasters;
  }
  device_.PopActive();
  g.SetTexture("_ShadowMap", shadowMap_);
}

// Sizes the camera, culls and sorts, draws the optional depth-normals pass, then the main pass,
// and finally gives back the pooled targets. The depth-normals pass comes first so that the main
// pass and the command lists can sample its texture.
void RenderSystem::RenderCamera(Runtime& runtime, Camera& camera) {
  PassScope scope(device_, "Camera " + camera.Object().Name());
  const IVec2 size = camera.settings.targetTexture ? device_.Describe(camera.settings.targetTexture) != nullptr
                                                ? IVec2(device_.Describe(camera.settings.targetTexture)->width,
                                                        device_.Describe(camera.settings.targetTexture)->height)
                                                : device_.ScreenSize()
                                          : device_.ScreenSize();
  // PixelRect reads this size, and the projection below depends on it through the aspect ratio, so
  // it must be set first.
  camera.SetTargetSize(size);
  const IntRect rect = camera.PixelRect();
  if (rect.Empty()) return;
  const Mat4 view = camera.ViewMatrix(), proj = camera.ProjectionMatrix();
  const Mat4 viewProj = proj * view;
  const Vec3 eye = camera.Transform().Position();

  std::vector<const MeshRenderer*> opaque, transparent;
  for (MeshRenderer* r : runtime.FindAllByType<MeshRenderer>()) {
    if (!r->IsActiveAndEnabled() || !r->settings.mesh || r->settings.materials.empty()) continue;
    if ((camera.settings.cullingMask & (1u << static_cast<unsigned>(r->Object().Layer()))) == 0) continue;
    if (OutsideFrustum(r->WorldBounds(), viewProj)) {
      ++stats_.renderersCulled;
      continue;
    }
    // The first material alone decides which list the whole renderer joins, even if other
    // submeshes differ.
    const auto& m = r->SharedMaterial();
    (m && m->IsTransparent() ? transparent : opaque).push_back(r);
  }
  auto distance = [&](const MeshRenderer* r) { return glm::length(r->WorldBounds().center - eye); };
  // Queue first, then nearest first, so near surfaces fill the depth buffer and pixels hidden
  // behind them can be rejected early. Ties keep the order in which they were found.
  std::stable_sort(opaque.begin(), opaque.end(), [&](const MeshRenderer* a, const MeshRenderer* b) {
    const int qa = a->SharedMaterial()->RenderQueue(), qb = b->SharedMaterial()->RenderQueue();
    return qa != qb ? qa < qb : distance(a) < distance(b);
  });
  // Farthest first within a queue, because blending needs what lies behind to be in the target
  // already.
  std::stable_sort(transparent.begin(), transparent.end(), [&](const MeshRenderer* a, const MeshRenderer* b) {
    const int qa = a->SharedMaterial()->RenderQueue(), qb = b->SharedMaterial()->RenderQueue();
    return qa != qb ? qa < qb : distance(a) > distance(b);
  });

  std::map<std::string, RenderTarget> temporaries;
  // One context serves all the lists of this camera, so a later list can read a temporary that an
  // earlier one created.
  CommandContext context{device_, camera, camera.settings.targetTexture, temporaries};
  // Command lists may switch the target, viewport or matrices, so this runs again after each of
  // them.
  auto bindCamera = [&] {
    device_.SetActive(camera.settings.targetTexture);
    device_.SetViewport(rect);
    device_.SetViewProjection(view, proj, eye);
  };

  if (camera.settings.depthNormals && depthNormals_) {
    PassScope dn(device_, "DepthNormals");
    camera.depthNormalsTarget_ = device_.Pool().Get(
        {.width = rect.width, .height = rect.height,
         .format = device_.IsRenderable(TextureFormat::RGBA16F) ? TextureFormat::RGBA16F : TextureFormat::RGBA8,
         .depth = DepthFormat::Depth24, .filter = FilterMode::Point},
        "CameraDepthNormals");
    device_.PushActive(camera.depthNormalsTarget_);
    device_.Clear(true, true, Color(0.5f, 0.5f, 1.0f, 1.0f));
    device_.SetViewProjection(view, proj, eye);
    device_.Globals().SetVector("_ProjectionParams", Vec4(1.0f, camera.settings.nearClip, camera.settings.farClip, 1.0f / camera.settings.farClip));
    for (const MeshRenderer* r : opaque) DrawRenderer(*r, depthNormals_.get(), morphV_, morphN_);
    device_.PopActive();
    device_.Globals().SetTexture("_CameraDepthNormalsTexture", camera.depthNormalsTarget_);
    device_.Globals().SetTexture("_CameraNormalsTexture", camera.depthNormalsTarget_);
  }

  device_.PushActive(camera.settings.targetTexture);
  bindCamera();
  if (camera.settings.clearFlags != ClearFlags::Nothing)
    device_.ClearArea(rect, camera.settings.clearFlags == ClearFlags::Color, true, camera.settings.backgroundColor);
  auto runLists = [&](CameraEvent e) {
    for (const auto& list : camera.CommandLists(e)) {
      list->Execute(context);
      bindCamera();
    }
  };
  runLists(CameraEvent::BeforeOpaque);
  for (const MeshRenderer* r : opaque) DrawRenderer(*r, nullptr, morphV_, morphN_);
  runLists(CameraEvent::AfterOpaque);
  for (const MeshRenderer* r : transparent) DrawRenderer(*r, nullptr, morphV_, morphN_);
  runLists(CameraEvent::AfterEverything);
  stats_.renderersDrawn += static_cast<int>(opaque.size() + transparent.size());
  device_.PopActive();

  for (auto& [name, target] : temporaries) device_.Pool().Release(target);
  // The pool may reuse the target once it is released, so the camera's handle and the two globals
  // that name it are dropped as well.
  if (camera.depthNormalsTarget_) {
    device_.Pool().Release(camera.depthNormalsTarget_);
    camera.depthNormalsTarget_ = {};
    device_.Globals().Remove("_CameraDepthNormalsTexture");
    device_.Globals().Remove("_CameraNormalsTexture");
  }
}

void RenderSystem::OnRender(Runtime& runtime) {
  stats_ = {};
  PassScope scope(device_, "RenderSystem");
  GlobalShaderVariables& g = device_.Globals();
  const float t = runtime.Time().Time();
  g.SetVector("_Time", Vec4(t / 20.0f, t, t * 2.0f, t * 3.0f));
  g.SetColor("_AmbientSky", desc_.ambientSky);
  g.SetColor("_AmbientGround", desc_.ambientGround);
  DirectionalLight* light = nullptr;
  for (DirectionalLight* l : runtime.FindAllByType<DirectionalLight>())
    if (l->IsActiveAndEnabled()) {
      light = l;
      break;
    }
  if (light != nullptr) {
    g.SetVector("_LightDirection", Vec4(glm::normalize(light->Transform().Forward()), 1.0f));
    g.SetVector("_LightColor", light->settings.color.ToVec4() * light->settings.intensity);
    if (light->settings.shadows) {
      RenderShadowMap(runtime, *light);
    } else {
      g.SetVector("_ShadowParams", Vec4(0.0f));
      g.SetTexture("_ShadowMap", device_.WhiteTexture());
    }
  } else {
    // w is 0 here and 1 when there is a light, which lets a shader tell the two cases apart.
    g.SetVector("_LightDirection", Vec4(0.0f, -1.0f, 0.0f, 0.0f));
    g.SetVector("_LightColor", Vec4(0.0f));
    g.SetVector("_ShadowParams", Vec4(0.0f));
    g.SetTexture("_ShadowMap", device_.WhiteTexture());
  }
  std::vector<Camera*> cameras;
  for (Camera* c : runtime.FindAllByType<Camera>())
    if (c->IsActiveAndEnabled()) cameras.push_back(c);
  // A higher depth draws later and so on top of earlier cameras that share its target; equal
  // depths keep the order found.
  std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->settings.depth < b->settings.depth; });
  for (Camera* c : cameras) {
    RenderCamera(runtime, *c);
    ++stats_.cameras;
  }
  device_.SetActive(RenderTarget{});
}

void RenderSystem::OnFrameEnd(Runtime&) { device_.EndFrame(); }

// --- screenshots --------------------------------------------------------------------------

Camera* FindMainCamera(const Runtime& runtime) {
  for (Camera* camera : runtime.FindAllByType<Camera>())
    if (camera->Enabled() && camera->Object().HasTag(kMainCameraTag)) return camera;
  return nullptr;
}

// A failed read is reported only in the log; the caller still gets a texture of screen size.
CpuTexture CaptureScreen(GraphicsDevice& device) {
  const IVec2 size = device.ScreenSize();
  CpuTexture out(size.x, size.y, TextureFormat::RGBA8);
  device.PushActive(device.ScreenTarget());
  if (Status s = device.ReadPixels({0, 0, size.x, size.y}, out); !s) Log::Error(s.Error());
  device.PopActive();
  return out;
}

Status SaveScreenshot(GraphicsDevice& device, const std::string& path) { return WritePng(CaptureScreen(device), path); }

}  // namespace engine::gfx
