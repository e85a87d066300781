/*
 * Builds a small fixed scene and, outside the web build, renders it without a window and saves the
 * picture. The builder only creates objects and needs a renderer for the materials; the frames are
 * stepped by its caller. The headless path sets up context, device and runtime in that order and
 * takes them down in reverse, returning a failed Status if the context or the device cannot be
 * made.
 */
#include "sandbox/renderer_sandbox.h"

#include <cstdlib>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/context.h"
#include "engine/math/euler.h"
#include "engine/platform/resources.h"

namespace engine::sandbox {

using gfx::Camera;
using gfx::DirectionalLight;
using gfx::Mesh;
using gfx::MeshRenderer;

RendererSandbox BuildRendererSandbox(Runtime& runtime, gfx::RenderSystem& renderer) {
  RendererSandbox s;
  // Takes colours in sRGB and converts them to linear for the material. Each call wraps its mesh
  // in a shared pointer of its own, so the two spheres share no geometry. The returned pointer
  // does not own the object.
  auto add = [&](const char* name, Mesh mesh, const Color& srgb, bool transparent, Vec3 position, Vec3 scale) {
    SceneObject& o = runtime.CreateObject(name);
    o.Transform().SetLocalPosition(position);
    o.Transform().SetLocalScale(scale);
    Color linear = srgb.ToLinear();
    auto material = renderer.CreateLitMaterial(linear, transparent);
    o.AddComponent<MeshRenderer>(std::make_shared<Mesh>(std::move(mesh)), material);
    return &o;
  };
  s.ground = add("Ground", Mesh::Plane(8.0f, 4), Color(0.72f, 0.84f, 0.62f), false, Vec3(0.0f), Vec3(1.0f));
  s.cube = add("Cube", Mesh::Cube(), Color(0.95f, 0.66f, 0.55f), false, Vec3(-1.1f, 0.6f, 0.3f), Vec3(1.2f));
  s.sphere = add("Sphere", Mesh::Sphere(32, 20), Color(0.55f, 0.70f, 0.95f), false, Vec3(1.2f, 0.7f, -0.4f), Vec3(1.4f));
  s.glass = add("Glass", Mesh::Sphere(32, 20), Color(0.45f, 0.90f, 0.85f, 0.45f), true, Vec3(0.2f, 0.55f, 1.6f), Vec3(1.1f));

  SceneObject& light = runtime.CreateObject("Light");
  light.Transform().SetLocalRotation(math::EulerToQuat(Vec3(50.0f, -30.0f, 0.0f)));
  light.AddComponent<DirectionalLight>();
  s.light = &light;

  SceneObject& cam = runtime.CreateObject("Camera");
  const Vec3 eye(0.0f, 6.2f, 7.4f);
  cam.Transform().SetLocalPosition(eye);
  // The view direction is (0, -5.8, -7.4), a tilt of about 38 degrees below the horizontal.
  cam.Transform().SetLocalRotation(math::FacingRotation(Vec3(0.0f, 0.4f, 0.0f) - eye));
  Camera& camera = cam.AddComponent<Camera>();
  camera.settings.fieldOfView = 50.0f;
  camera.settings.backgroundColor = Color(0.80f, 0.88f, 0.96f).ToLinear();
  s.camera = &cam;
  return s;
}

#ifndef __EMSCRIPTEN__
engine::Status RenderSandboxToPng(const std::string& path, const HeadlessSandboxDesc& desc) {
  auto context = gfx::CreateHeadlessContext();
  if (!context) return engine::Status::Failure(context.Error());
  const std::string root =
      engine::ResolveResourceRoot({.overrideRoot = desc.resourceRoot, .fallbackRoot = MINIVA_RESOURCE_ROOT}).string();
  auto device = gfx::GraphicsDevice::Create(
      {.resourceRoot = root, .checkErrors = true, .screenWidth = desc.width, .screenHeight = desc.height});
  if (!device) return engine::Status::Failure(device.Error());
  // Declared outside the block so that the outcome survives the runtime's destruction.
  engine::Status result;
  {
    // The render system is built on the device, so the block ends the runtime before the device is
    // released.
    Runtime runtime;
    auto& renderer = runtime.AddSystem(std::make_unique<gfx::RenderSystem>(*device.Value()));
    BuildRendererSandbox(runtime, renderer);
    // Zero or negative counts still render one frame, so there is a picture to save. The fixed
    // step makes 45 frames one second of scene time, however long rendering takes.
    for (int i = 0; i < std::max(1, desc.frames); ++i) runtime.StepFrame(1.0f / 45.0f);
    result = gfx::SaveScreenshot(*device.Value(), path);
  }
  // Released by hand while the context, which lives until the function returns, still exists.
  device.Value().reset();
  return result;
}
#endif

}  // namespace engine::sandbox
