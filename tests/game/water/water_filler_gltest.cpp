// The water filler demo on the shared headless context: taps into the deepest basin fill it on
// screen, the GPU level texture holds the CPU image, and settled frames upload nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/gfx/scene_render.h"
#include "engine/physics/physics_world.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "game/water/basin_picture.h"
#include "game/water/water_filler_demo.h"
#include "gl_environment.h"

namespace Tessarin::Miniva {
namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;
namespace gfx = engine::gfx;

constexpr int kScreenWidth = 270;
constexpr int kScreenHeight = 480;

// Builds the whole demo on a real device with a small portrait screen, and offers helpers that go
// from a picture pixel to a world point to a screen position, so that tests can aim taps at chosen
// pixels.
class WaterFillerDemoGlTest : public gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // Without a device nothing below can be built, and the raw pointers stay null.
    if (device_ == nullptr) return;
    device_->SetScreenSize(kScreenWidth, kScreenHeight);
    fixture_ = std::make_unique<engine::testkit::EngineFixture>();
    renderer_ = &fixture_->Rt().AddSystem(std::make_unique<gfx::RenderSystem>(*device_));
    input_ = std::make_unique<engine::testkit::InputDriver>(*fixture_);
    demo_ = BuildWaterFillerDemo(fixture_->Rt(), *renderer_, desc_);
    // The handles are resolved once into raw pointers, which are usable until TearDown destroys
    // the fixture that owns the scene.
    filler_ = demo_.filler.Get();
    engine::SceneObject* cameraObject = demo_.camera.Get();
    camera_ = cameraObject != nullptr ? cameraObject->GetComponent<gfx::Camera>() : nullptr;
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the accessors below
    // can dereference without checking.
    ASSERT_NE(filler_, nullptr);
    ASSERT_NE(camera_, nullptr);
  }
  void TearDown() override {
    // The order matters: the input driver was built on the fixture, and the fixture's render
    // system on the device, so each goes before what it refers to.
    input_.reset();
    fixture_.reset();
    GlTest::TearDown();
  }

  WaterFiller& Filler() { return *filler_; }
  gfx::Camera& Camera() { return *camera_; }

  // The world point on the ground at the centre of picture pixel (x, y), and where it is on screen.
  Vec3 GroundPoint(int x, int y) {
    // Picture rows run against world z: for n = 96, row 3 gives v = 3.5 / 96 = 0.036 and z = 0.464
    // * groundSize, near the positive edge. The height is the pixel's brightness mapped onto
    // minHeight..maxHeight, so the point lies on the deformed surface and not on the flat plane.
    const int n = desc_.pictureSize;
    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n);
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(n);
    const float ground = Brightness(Filler().HeightPixels()[static_cast<std::size_t>(y * n + x)]);
    return {(u - 0.5f) * desc_.groundSize, desc_.minHeight + ground * (desc_.maxHeight - desc_.minHeight),
            (0.5f - v) * desc_.groundSize};
  }
  Vec2 Screen(const Vec3& world) {
    const Vec3 s = Camera().WorldToScreen(world);
    return {s.x, s.y};
  }
  engine::IVec2 LowestPixel() {
    const auto& ground = Filler().HeightPixels();
    const auto it = std::min_element(ground.begin(), ground.end(),
                                     [](const Color& a, const Color& b) { return Brightness(a) < Brightness(b); });
    // The row-major index is split back into coordinates: with a size of 96, index 200 is x = 200
    // % 96 = 8 and y = 200 / 96 = 2. Among equally dark pixels min_element picks the first.
    const int i = static_cast<int>(it - ground.begin());
    return {i % desc_.pictureSize, i / desc_.pictureSize};
  }
  // The GPU level texture read back through a same-size blit.
  gfx::CpuTexture ReadLevelTexture() {
    const int n = desc_.pictureSize;
    auto target = device_->CreateRenderTarget({.width = n, .height = n, .format = gfx::TextureFormat::RGBA8});
    // EXPECT is used here because the ASSERT macros need a function returning void. A failed
    // creation is recorded and the unfilled image is returned.
    EXPECT_TRUE(target.Ok()) << target.Error();
    gfx::CpuTexture out(n, n);
    if (!target) return out;
    EXPECT_TRUE(device_->Blit(gfx::TextureBinding{.texture = Filler().WaterTextureHandle()}, target.Value()));
    // The pixels are read from the active target, so it is pushed around the read and popped
    // before it is destroyed.
    device_->PushActive(target.Value());
    EXPECT_TRUE(device_->ReadPixels({0, 0, n, n}, out).Ok());
    device_->PopActive();
    device_->DestroyRenderTarget(target.Value());
    return out;
  }

  WaterFillerDemoDesc desc_{.pictureSize = 96, .meshDivisions = 96};
  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  gfx::RenderSystem* renderer_ = nullptr;
  std::unique_ptr<engine::testkit::InputDriver> input_;
  WaterFillerDemo demo_;
  WaterFiller* filler_ = nullptr;
  gfx::Camera* camera_ = nullptr;
};

TEST_F(WaterFillerDemoGlTest, TapsFillTheDeepestBasinOnScreen) {
  engine::LogCapture log;
  // The error counter is compared with this starting value at the end, so errors counted before
  // the test body do not matter.
  const std::uint64_t glErrors = device_->Stats().glErrors;
  ASSERT_TRUE(demo_.filler && demo_.deformer);
  ASSERT_TRUE(Filler().WaterTextureHandle());
  ASSERT_TRUE(Filler().settings.waterMaterial);
  EXPECT_EQ(Filler().settings.waterMaterial->GetTexture("_waterHeight").texture, Filler().WaterTextureHandle());
  fixture_->StepFrames(2);

  // Aim at the deepest pixel; from 40 degrees the near rim may hide it, so the pixel raised is the
  // one the ray reaches, which must still lie inside a basin (below the plain).
  const engine::IVec2 deepest = LowestPixel();
  const Vec2 tap = Screen(GroundPoint(deepest.x, deepest.y));
  const auto hit = engine::PhysicsWorld::Of(fixture_->Rt()).CastRay(Camera().RayThroughScreenPoint(tap));
  ASSERT_TRUE(hit);
  const auto n = static_cast<float>(desc_.pictureSize);
  // The hit's texture coordinate becomes a row-major index. Both parts are cut to whole pixels
  // before the row is multiplied: at 96, (0.5, 0.25) gives 24 * 96 + 48 = 2352.
  const std::size_t tapped = static_cast<std::size_t>(static_cast<int>(hit->textureCoord.y * n) * desc_.pictureSize +
                                                      static_cast<int>(hit->textureCoord.x * n));
  const float ground = Brightness(Filler().HeightPixels()[tapped]);
  ASSERT_LT(ground, 0.5f) << "the tap does not land in a basin";
  // A dry spot: the plain near the middle of the picture's bottom edge.
  const Vec2 dry = Screen(GroundPoint(desc_.pictureSize / 2, 3));
  // Taken before the first tap, as the baseline for both the wet and the dry comparison.
  const gfx::CpuTexture before = gfx::CaptureScreen(*device_);

  for (int i = 0; i < 3; ++i) input_->Tap(tap);
  fixture_->StepFrames(30);
  const gfx::CpuTexture after = gfx::CaptureScreen(*device_);
  std::filesystem::create_directories(MINIVA_TEST_OUTPUT_DIR);
  EXPECT_TRUE(gfx::WritePng(after, std::string(MINIVA_TEST_OUTPUT_DIR) + "/water_filler_demo.png").Ok());

  // Three taps add 0.1 each, and the tapped pixel must still hold the full 0.3 above its ground
  // after the 30 frames.
  EXPECT_NEAR(Brightness(Filler().WaterPixels()[tapped]), ground + 0.3f, 1e-5f);

  // Blue minus red is zero for a neutral grey of any brightness, so a mere change of shade does
  // not count as water.
  auto blueness = [](const gfx::CpuTexture& t, Vec2 p) {
    const Color c = t.GetPixel(static_cast<int>(p.x), static_cast<int>(p.y));
    return c.b - c.r;
  };
  EXPECT_GT(blueness(after, tap), blueness(before, tap) + 0.1f) << "no water drawn over the tapped basin";
  const Color dryBefore = before.GetPixel(static_cast<int>(dry.x), static_cast<int>(dry.y));
  const Color dryAfter = after.GetPixel(static_cast<int>(dry.x), static_cast<int>(dry.y));
  // Two 8-bit steps of tolerance leave room for rounding but not for a visible tint.
  EXPECT_NEAR(dryAfter.r, dryBefore.r, 2.0f / 255.0f) << "water drawn over dry ground";
  EXPECT_NEAR(dryAfter.b, dryBefore.b, 2.0f / 255.0f) << "water drawn over dry ground";

  const gfx::CpuTexture gpu = ReadLevelTexture();
  const auto expected = Filler().GetWaterTexture()->RawData();
  const auto got = gpu.RawData();
  // The sizes are checked first because this form of std::equal reads as many bytes from the
  // second range as the first one has.
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << "the GPU level texture differs from waterGrid";

  EXPECT_EQ(device_->Stats().glErrors, glErrors);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

// What the program's scripted player does: tap the demo's basin point its number of taps. The
// basin fills and the plain around it stays dry (a tap on the plain would flood it all).
TEST_F(WaterFillerDemoGlTest, TheDemosBasinTapsFillABasinAndNotThePlain) {
  fixture_->StepFrames(2);
  const std::optional<Vec2> tap = BasinTapPoint(demo_, {kScreenWidth, kScreenHeight});
  ASSERT_TRUE(tap);
  ASSERT_GE(demo_.basinTaps, 1);
  for (int i = 0; i < demo_.basinTaps; ++i) {
    input_->Tap(*tap);
    fixture_->StepFrames(3);
  }
  // An empty queue means the flood has settled. The cap of 200 frames keeps a flood that does not
  // settle from hanging the test.
  for (int frame = 0; frame < 200 && Filler().PixelsToProcess()->Count() > 0; ++frame) fixture_->StepFrames(1);
  const auto& ground = Filler().HeightPixels();
  const auto& level = Filler().WaterPixels();
  int wet = 0, wetPlain = 0;
  for (std::size_t i = 0; i < ground.size(); ++i) {
    // A pixel is wet where its level stands above its ground; equal values mean dry.
    if (Brightness(level[i]) <= Brightness(ground[i])) continue;
    ++wet;
    // The small margin lets plain pixels that were rounded slightly below the plain's brightness
    // still count as plain.
    if (Brightness(ground[i]) >= kBasinPicturePlain - 1e-3f) ++wetPlain;
  }
  EXPECT_GT(wet, 30) << "the basin filled";
  EXPECT_EQ(wetPlain, 0) << "water ran out onto the plain";
}

TEST_F(WaterFillerDemoGlTest, UploadsOnlyInFramesThatChangedALevel) {
  fixture_->StepFrames(2);
  const engine::IVec2 deepest = LowestPixel();
  const Vec2 tap = Screen(GroundPoint(deepest.x, deepest.y));
  input_->Tap(tap);
  for (int frame = 0; frame < 200 && Filler().PixelsToProcess()->Count() > 0; ++frame) fixture_->StepFrames(1);
  // The loop also ends at its frame cap, so this tells a settled flood from one that ran out of
  // frames. The upload counts below mean nothing unless the queue is empty.
  ASSERT_EQ(Filler().PixelsToProcess()->Count(), 0) << "the flood did not settle";

  // Both counters are read after settling, so the uploads of the first flood are left out of the
  // comparisons.
  const std::uint64_t uploads = Filler().UploadCount();
  const std::uint64_t textures = device_->Stats().texturesCreated;
  fixture_->StepFrames(5);
  EXPECT_EQ(Filler().UploadCount(), uploads) << "a settled flood uploaded";
  // A press on the border column is refused: no level changes and nothing goes up.
  input_->Tap(Screen(GroundPoint(0, desc_.pictureSize / 2)));
  EXPECT_EQ(Filler().UploadCount(), uploads);
  input_->Tap(tap);
  // An accepted tap must move the counter, which shows that the equal counts above were not due to
  // a counter that stands still.
  EXPECT_GT(Filler().UploadCount(), uploads);
  // Uploads have happened since the baseline, so an unchanged creation count means they wrote into
  // the existing texture.
  EXPECT_EQ(device_->Stats().texturesCreated, textures) << "frames made new textures";
}

using WaterFillerGlTest = gfx::testing::GlTest;

// Covers the late start: the filler runs a frame with no render system, then one is added, and the
// next frame must create the texture and bind it to the material.
TEST_F(WaterFillerGlTest, AFillerMadeBeforeTheRendererBindsItsTextureInTheFirstFrameWithOne) {
  // Compared again after the runtime is gone. The material and the picture are still alive then,
  // so a texture freed by that point was released with the runtime's objects.
  const std::uint64_t texturesAlive = device_->Stats().texturesAlive;
  auto runtime = std::make_unique<engine::Runtime>();
  auto unlit = device_->LoadShader("engine/Unlit");
  ASSERT_TRUE(unlit.Ok()) << unlit.Error();
  auto material = std::make_shared<gfx::Material>(unlit.Value());
  auto picture = std::make_shared<gfx::CpuTexture>(8, 8);
  picture->Fill(Color(0.25f, 0.25f, 0.25f, 1.0f));
  engine::SceneObject& o = runtime->CreateObject("Water");
  // The object stays inactive while it is configured, so the filler starts with its height map and
  // material already set.
  o.SetActive(false);
  WaterFiller& filler = o.AddComponent<WaterFiller>();
  filler.settings.heightMap = picture;
  filler.settings.waterMaterial = material;
  o.SetActive(true);
  runtime->StepFrame(0.02f);
  // Without a renderer there is nothing to upload to: the handle stays empty and the material gets
  // no entry for the level texture.
  EXPECT_FALSE(filler.WaterTextureHandle());
  EXPECT_FALSE(material->Has("_waterHeight"));

  runtime->AddSystem(std::make_unique<gfx::RenderSystem>(*device_));
  runtime->StepFrame(0.02f);
  ASSERT_TRUE(filler.WaterTextureHandle());
  EXPECT_EQ(material->GetTexture("_waterHeight").texture, filler.WaterTextureHandle());
  const gfx::TextureDesc* desc = device_->Describe(filler.WaterTextureHandle());
  ASSERT_NE(desc, nullptr);
  // The texture takes its size from the 8 x 8 picture and has no mipmaps, so a level change has no
  // smaller copies to refresh.
  EXPECT_EQ(desc->width, 8);
  EXPECT_EQ(desc->format, gfx::TextureFormat::RGBA8);
  EXPECT_FALSE(desc->mipmaps);
  runtime.reset();
  EXPECT_EQ(device_->Stats().texturesAlive, texturesAlive) << "the level texture outlived its filler";
}

}  // namespace
}  // namespace Tessarin::Miniva
