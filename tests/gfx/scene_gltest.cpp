// Scene rendering: cameras, layers, depth order, command lists, transparency, depth-normals,
// blend shapes on renderers and the sandbox picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "gl_environment.h"
#include "sandbox/renderer_sandbox.h"

namespace engine::gfx {
namespace {

using testing::GlTest;

// Renders small scenes through the whole runtime and checks single pixels of the result. SetUp
// creates a runtime with a render system on the shared device; a test adds cameras and quads,
// calls StepFrame() to draw, and then reads the screen or the statistics of the last frame. The
// default camera shows 8 world units on 32 pixels, so one unit is 4 pixels and the world origin
// lies at pixel (16, 16); the expected positions follow from that. The runtime owns the objects
// and the render system, so the references and renderer_ end with it in TearDown, before the
// shared device is checked for errors.
class SceneTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (device_ == nullptr) return;
    device_->SetScreenSize(32, 32);
    runtime_ = std::make_unique<Runtime>();
    renderer_ = &runtime_->AddSystem(std::make_unique<RenderSystem>(*device_));
    auto unlit = device_->LoadShader("engine/Unlit");
    ASSERT_TRUE(unlit.Ok()) << unlit.Error();
    unlit_ = unlit.Value();
  }
  void TearDown() override {
    runtime_.reset();
    GlTest::TearDown();
  }
  // An orthographic camera at z = 10 looking toward -z, seeing x, y in -4..4.
  Camera& AddCamera(const char* name = "Camera") {
    SceneObject& o = runtime_->CreateObject(name);
    o.Transform().SetLocalPosition(Vec3(0, 0, 10));
    o.Transform().SetLocalRotation(math::FacingRotation(Vec3(0, 0, -1)));
    Camera& c = o.AddComponent<Camera>();
    c.settings.orthographic = true;
    c.settings.orthographicSize = 4.0f;
    c.settings.backgroundColor = Color(0, 0, 0, 1);
    c.settings.nearClip = 0.1f;
    c.settings.farClip = 100.0f;
    return c;
  }
  std::shared_ptr<Material> Flat(const Color& c, bool transparent = false) {
    auto m = std::make_shared<Material>(unlit_);
    m->SetColor("_Color", c);
    // Without depth writes a transparent quad cannot hide another one behind it, and the queue
    // places it after the opaque quads it blends over.
    if (transparent) {
      m->SetBlendMode(BlendMode::Alpha);
      m->SetDepthWrite(false);
      m->SetRenderQueue(RenderQueue::Transparent);
    }
    return m;
  }
  // A quad facing +z (toward the camera) of the given size at a position.
  SceneObject& AddQuad(const char* name, Vec3 pos, float size, std::shared_ptr<Material> m) {
    SceneObject& o = runtime_->CreateObject(name);
    o.Transform().SetLocalPosition(pos);
    o.Transform().SetLocalScale(Vec3(size, size, 1));
    o.AddComponent<MeshRenderer>(quad_, std::move(m));
    return o;
  }
  // Captures the whole screen for each call. Pixel (0, 0) is the bottom left corner.
  Color ScreenPixel(int x, int y) { return CaptureScreen(*device_).GetPixel(x, y); }

  std::unique_ptr<Runtime> runtime_;
  RenderSystem* renderer_ = nullptr;
  std::shared_ptr<Shader> unlit_;
  std::shared_ptr<Mesh> quad_ = std::make_shared<Mesh>(Mesh::Quad());
};

TEST_F(SceneTest, CameraMapsWorldToScreenPixelsFromTheBottomLeftAndBack) {
  Camera& cam = AddCamera();
  // No frame is rendered in this test, so the pixel size that the conversions need is set by hand.
  cam.SetTargetSize({32, 32});
  const Vec3 s = cam.WorldToScreen(Vec3(-4, -4, 0));
  EXPECT_NEAR(s.x, 0.0f, 1e-4f);
  EXPECT_NEAR(s.y, 0.0f, 1e-4f);
  // The z of a screen point is the distance along the view: 10 from the camera at z = 10 to the
  // plane z = 0.
  EXPECT_NEAR(s.z, 10.0f, 1e-4f);
  // (2 + 4) * 4 pixels per unit = 24. The ray below goes the other way, from pixel 24 back to x =
  // 2.
  EXPECT_NEAR(cam.WorldToScreen(Vec3(2, 0, 0)).x, 24.0f, 1e-4f);
  const Ray ray = cam.RayThroughScreenPoint(Vec2(24, 16));
  EXPECT_NEAR(ray.direction.z, -1.0f, 1e-5f);
  EXPECT_NEAR(ray.origin.x, 2.0f, 1e-4f);
  // Perspective: a point goes to the screen and comes back at the same distance.
  cam.settings.orthographic = false;
  cam.settings.viewport = Rect{0.5f, 0.0f, 0.5f, 1.0f};
  const Vec3 world(1.0f, -0.5f, 2.0f);
  const Vec3 screen = cam.WorldToScreen(world);
  EXPECT_GE(screen.x, 16.0f) << "inside the right half viewport";
  const Vec3 back = cam.ScreenToWorld(screen);
  EXPECT_NEAR(glm::distance(back, world), 0.0f, 1e-3f);
  const Ray r = cam.RayThroughScreenPoint(Vec2(screen));
  // The cross product of two unit vectors is zero when they are parallel, so the ray passes
  // through the original point.
  EXPECT_NEAR(glm::length(glm::cross(r.direction, glm::normalize(world - r.origin))), 0.0f, 1e-4f);
}

TEST_F(SceneTest, CulledLayersAndDisabledRenderersAreNotDrawn) {
  Camera& cam = AddCamera();
  // All layers except 5, the one the right quad is moved to.
  cam.settings.cullingMask = ~(1u << 5);
  AddQuad("Left", Vec3(-2, 0, 0), 4, Flat(Color(1, 0, 0, 1)));
  SceneObject& right = AddQuad("Right", Vec3(2, 0, 0), 4, Flat(Color(0, 1, 0, 1)));
  right.SetLayer(5);
  SceneObject& top = AddQuad("Top", Vec3(0, 3, 0), 2, Flat(Color(0, 0, 1, 1)));
  top.GetComponent<MeshRenderer>()->SetEnabled(false);
  runtime_->StepFrame(0.02f);
  EXPECT_EQ(ScreenPixel(8, 16), Color(1, 0, 0, 1));
  EXPECT_EQ(ScreenPixel(24, 16), Color(0, 0, 0, 1));
  // The disabled quad would cover x 12 to 20 and y 24 to 32, so this pixel shows the background
  // only if the quad was left out.
  EXPECT_EQ(ScreenPixel(16, 30), Color(0, 0, 0, 1));
  EXPECT_EQ(renderer_->LastFrame().renderersDrawn, 1);
}

TEST_F(SceneTest, CamerasRenderByDepthAndClearOnlyTheirViewport) {
  Camera& overlay = AddCamera("Overlay");
  // The overlay is created first, so only its depth can put it on top. Drawn in creation order,
  // the full-screen clear of the main camera would paint over the blue corner.
  overlay.settings.depth = 1;
  overlay.settings.viewport = Rect{0.5f, 0.5f, 0.5f, 0.5f};
  overlay.settings.backgroundColor = Color(0, 0, 1, 1);
  Camera& main = AddCamera("Main");  // added later, drawn first
  main.settings.backgroundColor = Color(1, 0, 0, 1);
  runtime_->StepFrame(0.02f);
  EXPECT_EQ(ScreenPixel(4, 4), Color(1, 0, 0, 1));
  EXPECT_EQ(ScreenPixel(28, 28), Color(0, 0, 1, 1));
  EXPECT_EQ(renderer_->LastFrame().cameras, 2);
}

TEST_F(SceneTest, TransparentRenderersBlendBackToFrontWhateverTheirOrder) {
  AddCamera();
  AddQuad("Back", Vec3(0, 0, -1), 8, Flat(Color(1, 1, 1, 1)));
  AddQuad("Near", Vec3(0, 0, 2), 8, Flat(Color(1, 0, 0, 0.5f), true));  // created first
  AddQuad("Far", Vec3(0, 0, 1), 8, Flat(Color(0, 0, 1, 0.5f), true));
  // Blending in creation order, near before far, would end at (0.5, 0.25, 0.75) instead, so the
  // check tells the two orders apart.
  runtime_->StepFrame(0.02f);
  // Far over white: (0.5, 0.5, 1); near over that: (0.75, 0.25, 0.5) -- in linear, stored as sRGB.
  const Color got = ScreenPixel(16, 16);
  const Color want = Color(0.75f, 0.25f, 0.5f, 1.0f).ToGamma();
  EXPECT_NEAR(got.r, want.r, 2.0f / 255);
  EXPECT_NEAR(got.g, want.g, 2.0f / 255);
  EXPECT_NEAR(got.b, want.b, 2.0f / 255);
}

TEST_F(SceneTest, CommandListsRunAtTheirEventsWithTemporariesAndTheDepthNormalsTexture) {
  Camera& cam = AddCamera();
  cam.settings.depthNormals = true;
  AddQuad("Wall", Vec3(0, 0, 0), 8, Flat(Color(0.2f, 0.2f, 0.2f, 1)));
  auto list = std::make_shared<CommandList>("Normals");
  Color normalSeen;
  list->GetTemporary("_Copy", RenderTargetDesc{.width = 0, .height = 0, .format = TextureFormat::RGBA8});
  list->Blit("_CameraNormalsTexture", "_Copy");
  // The function is only recorded here and runs during StepFrame(), where the temporary exists. It
  // writes to normalSeen by reference, so that variable has to outlive the frame.
  list->Add([&](CommandContext& c) {
    CpuTexture t(1, 1);
    c.device.PushActive(c.Temporary("_Copy"));
    c.device.ReadPixels({10, 10, 1, 1}, t);
    c.device.PopActive();
    normalSeen = t.GetPixel(0, 0);
  });
  // Drawn after the opaque wall, so it lands on top.
  list->DrawMesh(quad_, glm::translate(Mat4(1.0f), Vec3(2, 2, 5)) * glm::scale(Mat4(1.0f), Vec3(4, 4, 1)),
                 Flat(Color(0, 1, 0, 1)));
  cam.AddCommandList(CameraEvent::AfterOpaque, list);
  // Taken as a baseline, because the pool belongs to the shared device and may have targets on
  // loan already.
  const int inUseBefore = device_->Pool().InUseCount();
  runtime_->StepFrame(0.02f);
  // A normal is stored as n * 0.5 + 0.5, so (0, 0, 1) reads as (0.5, 0.5, 1).
  EXPECT_NEAR(normalSeen.r, 0.5f, 2.0f / 255);
  EXPECT_NEAR(normalSeen.g, 0.5f, 2.0f / 255);
  EXPECT_NEAR(normalSeen.b, 1.0f, 2.0f / 255) << "the wall faces the camera";
  // The green quad is 4 units wide around (2, 2) and covers pixels 16 to 32 on both axes: (24, 24)
  // is its centre, (8, 8) lies outside.
  EXPECT_EQ(ScreenPixel(24, 24), Color(0, 1, 0, 1));
  EXPECT_NE(ScreenPixel(8, 8), Color(0, 1, 0, 1));
  EXPECT_EQ(device_->Pool().InUseCount(), inUseBefore) << "temporaries go back at the end of the camera";
  EXPECT_FALSE(cam.DepthNormalsTexture());
}

TEST_F(SceneTest, BlendShapeWeightsOfARendererMoveItsMesh) {
  AddCamera();
  auto mesh = std::make_shared<Mesh>(Mesh::Quad());
  ASSERT_TRUE(mesh->AddBlendShape({.name = "up", .deltaVertices = std::vector<Vec3>(4, Vec3(0, 1, 0))}));
  SceneObject& o = runtime_->CreateObject("Morph");
  o.Transform().SetLocalScale(Vec3(2, 2, 1));
  MeshRenderer& r = o.AddComponent<MeshRenderer>(mesh, Flat(Color(1, 1, 1, 1)));
  runtime_->StepFrame(0.02f);
  // Scaled by 2, the quad covers rows 12 to 20. The shape moves it by 1 unit in its own space,
  // which the scale doubles, so it then covers rows 20 to 28.
  EXPECT_EQ(ScreenPixel(16, 13), Color(1, 1, 1, 1));
  r.SetBlendShapeWeight(0, 100.0f);
  runtime_->StepFrame(0.02f);
  EXPECT_EQ(ScreenPixel(16, 13), Color(0, 0, 0, 1)) << "moved up by 2 world units = 8 pixels";
  EXPECT_EQ(ScreenPixel(16, 21), Color(1, 1, 1, 1));
}

TEST_F(SceneTest, OverridesChangeTheSharedMaterialPerRenderer) {
  AddCamera();
  auto shared = Flat(Color(1, 0, 0, 1));
  AddQuad("A", Vec3(-2, 0, 0), 4, shared);
  SceneObject& b = AddQuad("B", Vec3(2, 0, 0), 4, shared);
  // Sets the colour on this renderer alone. The material is shared, so a change to the material
  // itself would turn quad A green as well.
  b.GetComponent<MeshRenderer>()->Properties().SetColor("_Color", Color(0, 1, 0, 1));
  runtime_->StepFrame(0.02f);
  EXPECT_EQ(ScreenPixel(8, 16), Color(1, 0, 0, 1));
  EXPECT_EQ(ScreenPixel(24, 16), Color(0, 1, 0, 1));
}

TEST_F(SceneTest, SandboxRendersALitPictureWithShadowAndGlass) {
  const std::string path = std::string(MINIVA_TEST_OUTPUT_DIR) + "/sandbox.png";
  std::filesystem::create_directories(MINIVA_TEST_OUTPUT_DIR);
  device_->SetScreenSize(135, 240);
  sandbox::RendererSandbox s = sandbox::BuildRendererSandbox(*runtime_, *renderer_);
  runtime_->StepFrame(0.02f);
  ASSERT_TRUE(SaveScreenshot(*device_, path).Ok());
  auto png = ReadImageFile(path);
  ASSERT_TRUE(png.Ok()) << png.Error();
  const CpuTexture& img = png.Value();
  EXPECT_EQ(img.Width(), 135);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < img.Height(); y += 3)
    for (int x = 0; x < img.Width(); x += 3) {
      const auto* p = img.RawData().data() + (static_cast<std::size_t>(y) * img.Width() + x) * 4;
      // Packs red, green and blue into one number, so that the set counts distinct colours and
      // ignores alpha.
      colours.insert(static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
    }
  EXPECT_GT(colours.size(), 50u) << "lit shapes give many shades, a blank frame one";
  EXPECT_GE(renderer_->LastFrame().renderersDrawn, 4);
  EXPECT_GE(renderer_->LastFrame().shadowCasters, 4);
  // The ground under the cube is darker in its shadow than in the open.
  Camera& cam = *s.camera->GetComponent<Camera>();
  const Vec3 lightDir = s.light->Transform().Forward();
  const Vec3 cubeBase = s.cube->Transform().Position() - Vec3(0, 0.6f, 0);
  // Follows the light from 0.6 above the ground: it comes down after 0.6 / -lightDir.y steps, and
  // the extra 0.5 goes further into the shadow. For a lightDir.y of -0.8 the factor is 0.75 + 0.5
  // = 1.25. The light must point downward, or the division gives a point on the wrong side.
  const Vec3 shadowed = cubeBase + Vec3(lightDir.x, 0, lightDir.z) * (0.6f / -lightDir.y + 0.5f);
  const Vec3 open = Vec3(-2.8f, 0.0f, -2.8f);
  const Vec3 ps = cam.WorldToScreen(shadowed), po = cam.WorldToScreen(open);
  const Color cs = CaptureScreen(*device_).GetPixel(static_cast<int>(ps.x), static_cast<int>(ps.y));
  const Color co = CaptureScreen(*device_).GetPixel(static_cast<int>(po.x), static_cast<int>(po.y));
  // The margin of 0.05 keeps rounding or slight shading differences from passing as a shadow.
  EXPECT_LT(cs.g, co.g - 0.05f) << "shadowed " << cs.g << " open " << co.g;
}

TEST(SandboxPng, RendersHeadlessToAPngThatIsNotBlank) {
  // Not a SceneTest, because the function under test sets up its own rendering. The shared device
  // only tells whether a context can be made on this machine.
  if (testing::SharedDevice() == nullptr) GTEST_SKIP() << testing::SkipReason();
  const std::string path = std::string(MINIVA_TEST_OUTPUT_DIR) + "/sandbox_headless.png";
  std::filesystem::create_directories(MINIVA_TEST_OUTPUT_DIR);
  ASSERT_TRUE(sandbox::RenderSandboxToPng(path, {.width = 90, .height = 160}).Ok());
  auto png = ReadImageFile(path);
  ASSERT_TRUE(png.Ok()) << png.Error();
  const CpuTexture& img = png.Value();
  const Color first = img.GetPixel(0, 0);
  int different = 0;
  // Compares with the corner pixel, so a picture of one colour counts 0. More than a quarter of
  // the 90 * 160 pixels, 3600, must differ from it.
  for (const Color& c : img.GetPixels()) different += c == first ? 0 : 1;
  EXPECT_GT(different, img.Width() * img.Height() / 4);
  // The second context took over the thread; give the shared one back.
  testing::SharedContextMakeCurrent();
}

}  // namespace
}  // namespace engine::gfx
