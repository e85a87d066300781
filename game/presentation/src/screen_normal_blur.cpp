/*
 * Publishes a blurred copy of the camera's normals as a global texture for other shaders.
 * OnCreate() attaches one command list to the camera, OnAfterUpdate() refills it every frame
 * through Record(), and a routine empties it and removes the global at the end of the frame. The
 * list object stays the same from creation to OnDestroy(), which needs it to detach.
 */
#include "game/presentation/screen_normal_blur.h"

#include "engine/core/check.h"

namespace {

engine::gfx::Camera* MainCamera(engine::Runtime& runtime) {
  // A tagged object without a camera does not end the search; a camera found by type is taken
  // instead.
  if (engine::SceneObject* tagged = runtime.FindByTag("MainCamera"))
    if (auto* c = tagged->GetComponent<engine::gfx::Camera>()) return c;
  return runtime.FindByType<engine::gfx::Camera>();
}

engine::Routine ClearEveryFrame(engine::Ref<ScreenNormalBlur> self) {
  for (;;) {
    co_await engine::EndOfFrame();
    // The component may be destroyed during the wait, so the reference is resolved again after
    // each one and the routine ends when it is gone.
    ScreenNormalBlur* blur = self.Get();
    if (blur == nullptr) co_return;
    blur->CommandBuffer()->Clear();
    // The blurred target went back to the pool with the camera's frame.
    if (auto* renderer = blur->GetRuntime().FindSystem<engine::gfx::RenderSystem>())
      renderer->Device().Globals().Remove(ScreenNormalBlur::kGlobalName);
  }
}

}  // namespace

engine::Result<std::shared_ptr<engine::gfx::Material>> ScreenNormalBlur::CreateBlurMaterial(
    engine::gfx::GraphicsDevice& device) {
  auto shader = device.LoadShader("Presentation/NormalBlur");
  if (!shader) return engine::Result<std::shared_ptr<engine::gfx::Material>>::Failure(shader.Error());
  auto m = std::make_shared<engine::gfx::Material>(shader.Value(), "Normal Blur");
  m->SetFloat("_BlurRadius", 3.0f);
  m->SetFloat("_DepthFalloff", 200.0f);
  return m;
}

void ScreenNormalBlur::OnCreate() {
  cmdBuffer = std::make_shared<engine::gfx::CommandList>(std::string(kCommandListName));
  engine::gfx::Camera* camera = GetComponent<engine::gfx::Camera>();
  if (camera == nullptr) camera = MainCamera(GetRuntime());
  if (!ENGINE_CHECK(camera != nullptr, "ScreenNormalBlur::OnCreate(): '", Object().Name(), "' finds no camera") ||
      camera == nullptr)
    return;
  camera_ = camera->HandleAs<engine::gfx::Camera>();
  // Record() reads the camera's normals, so the camera has to be told to produce them.
  camera->settings.depthNormals = true;
  // After the opaque and transparent passes, where full-screen effects would follow.
  camera->AddCommandList(engine::gfx::CameraEvent::AfterEverything, cmdBuffer);
}

// The routine gets a name so that OnDisable() can stop it.
void ScreenNormalBlur::OnEnable() { StartRoutine("_ClearAfterRender", ClearEveryFrame(HandleAs<ScreenNormalBlur>())); }

void ScreenNormalBlur::OnDisable() {
  StopRoutine("_ClearAfterRender");
  // With the routine stopped, nothing else would empty the list, and the attached camera would
  // still hold the last recorded commands.
  if (cmdBuffer) cmdBuffer->Clear();
}

void ScreenNormalBlur::OnDestroy() {
  // The camera can be destroyed first, in which case there is nothing to detach from.
  if (engine::gfx::Camera* camera = camera_.Get()) camera->RemoveCommandList(engine::gfx::CameraEvent::AfterEverything, cmdBuffer);
}

void ScreenNormalBlur::OnAfterUpdate() { Record(); }

void ScreenNormalBlur::Record() {
  // Either is missing when OnCreate() has not run or found no camera.
  if (!cmdBuffer || !camera_) return;
  using engine::gfx::RenderTargetDesc;
  cmdBuffer->Clear();
  const RenderTargetDesc desc{.width = 0, .height = 0, .format = engine::gfx::TextureFormat::RGBA8,
                              .depth = engine::gfx::DepthFormat::None, .filter = engine::gfx::FilterMode::Bilinear};
  // Declared with the blur, every frame: a declaration recorded once would be gone with the
  // first frame's commands, and the later blurs would draw into no target.
  cmdBuffer->GetTemporary(std::string(kBlurredTargetName), desc);
  cmdBuffer->GetTemporary(std::string(kTempTargetName), desc);
  // The normals are first copied into the temporary target, so that the blur reads one target and
  // writes another. The global is set last, once the blurred target has its content.
  cmdBuffer->Blit("_CameraNormalsTexture", std::string(kTempTargetName));
  cmdBuffer->Blit(std::string(kTempTargetName), std::string(kBlurredTargetName), settings.blurMaterial);
  cmdBuffer->SetGlobalTexture(std::string(kGlobalName), std::string(kBlurredTargetName));
}
