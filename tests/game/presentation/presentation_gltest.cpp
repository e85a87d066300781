// Presentation on the headless GPU: the blurred normals in every frame, pictures with a
// transparent background (alpha, colours as on screen, rows top first, a known scene against
// its reference), the per-child recorder's numbered files, the finished piece's picture, the
// gallery's cards and textures, and the people's faces on the catalogue's templates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/platform/data_directory.h"
#include "engine/platform/key_value_store.h"
#include "engine/testkit/fixture.h"
#include "engine/ui/builders.h"
#include "engine/ui_render/renderer.h"
#include "game/catalogue/game_item.h"
#include "game/catalogue/item_catalogue.h"
#include "game/catalogue/item_templates.h"
#include "game/presentation/costumer_face.h"
#include "game/presentation/finished_piece.h"
#include "game/presentation/item_faces.h"
#include "game/presentation/picture_gallery.h"
#include "game/presentation/picture_textures.h"
#include "game/presentation/screen_normal_blur.h"
#include "game/presentation/screenshot_recorder.h"
#include "game/shell/shell_services.h"
#include "gl_environment.h"

namespace {

namespace fs = std::filesystem;
namespace gfx = engine::gfx;
using engine::Color;
using engine::Vec3;
using gfx::CpuTexture;
using namespace Tessarin::Miniva;

// With an orthographic half height of 4 the view is 8 units high and 6 wide, which makes 16 pixels
// a unit in both directions.
constexpr int kWidth = 96;
constexpr int kHeight = 128;

// Builds a runtime around the shared GPU device for each test, with its own data folder and a
// clock set by hand. The components under test find the folder and the clock as services, and
// their pictures are then looked for under data_.
class Presentation : public gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // Without a device nothing further is built, and TearDown has to cope with that half-made
    // state.
    if (device_ == nullptr) return;
    device_->SetScreenSize(kWidth, kHeight);
    fixture_ = std::make_unique<engine::testkit::EngineFixture>(
        engine::testkit::FixtureDesc{.frameTime = 1.0f / 45.0f, .resourceRoot = MINIVA_RESOURCE_ROOT});
    Rt().App().SetScreenSize(kWidth, kHeight);
    Rt().Services().Set(gfx::testing::SharedDevicePtr());
    data_ = fs::path(MINIVA_TEST_OUTPUT_DIR) / "presentation" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Leftovers from an earlier run would change the run prefixes and the " 2" suffixes that the
    // tests expect.
    fs::remove_all(data_);
    Rt().Services().Set(std::make_shared<engine::DataDirectory>(data_));
    // This clock does not run by itself, so file names carry a known time and two pictures can
    // share the same second.
    clock_ = std::make_shared<engine::ManualClock>();
    Tessarin::Mobile::ShellServices::Install(Rt(), std::make_shared<engine::KeyValueStore>(), clock_);
    // The runtime owns the render system; renderer_ only borrows it and ends with the fixture.
    renderer_ = &Rt().AddSystem(std::make_unique<gfx::RenderSystem>(*device_));
  }
  void TearDown() override {
    // The runtime goes first because its render system holds a reference to the device. The device
    // is shared between tests, so its screen size is put back as well.
    fixture_.reset();
    if (device_ != nullptr) device_->SetScreenSize(64, 64);
    GlTest::TearDown();
  }
  engine::Runtime& Rt() { return fixture_->Rt(); }

  // An orthographic camera at z = 10 looking toward -z over x in -3..3, tagged MainCamera, over
  // an opaque background; a sun; a cube turned 45 degrees about y in the middle (two faces,
  // one edge at x = 0), and a half-transparent grey quad in the upper part.
  gfx::Camera& BuildScene() {
    // The tests depend on these positions: they turn world points into pixels and expect a certain
    // object, or nothing, to be there.
    engine::SceneObject& cam = Rt().CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.Transform().SetLocalPosition(Vec3(0, 0, 10));
    cam.Transform().SetLocalRotation(engine::math::FacingRotation(Vec3(0, 0, -1)));
    gfx::Camera& c = cam.AddComponent<gfx::Camera>();
    c.settings.orthographic = true;
    c.settings.orthographicSize = 4.0f;
    c.settings.nearClip = 0.1f;
    c.settings.farClip = 40.0f;
    c.settings.backgroundColor = Color(0.35f, 0.55f, 0.80f, 1.0f);
    engine::SceneObject& sun = Rt().CreateObject("Sun");
    sun.Transform().SetLocalRotation(engine::math::EulerToQuat(Vec3(40, 20, 0)));
    sun.AddComponent<gfx::DirectionalLight>().settings.shadows = false;
    engine::SceneObject& cube = Rt().CreateObject("Cube");
    cube.Transform().SetLocalPose(Vec3(0, -1.0f, 0), engine::math::EulerToQuat(Vec3(0, 45, 0)), Vec3(2.4f));
    cube.AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(gfx::Mesh::Cube()),
                                         renderer_->CreateLitMaterial(Color(0.9f, 0.45f, 0.2f, 1.0f)));
    auto unlit = device_->LoadShader("engine/Unlit");
    EXPECT_TRUE(unlit.Ok());
    auto glass = std::make_shared<gfx::Material>(unlit.Value());
    glass->SetColor("_Color", Color(0.5f, 0.5f, 0.5f, 0.5f));
    glass->SetBlendMode(gfx::BlendMode::Alpha);
    glass->SetDepthWrite(false);
    glass->SetRenderQueue(gfx::RenderQueue::Transparent);
    engine::SceneObject& quad = Rt().CreateObject("Glass");
    // Well above the cube, which is centred at y = -1, so only the background lies behind the
    // glass and the opacity measured there is the glass's own.
    quad.Transform().SetLocalPose(Vec3(0, 2.6f, 1), engine::Quat(1, 0, 0, 0), Vec3(1.6f, 1.0f, 1));
    quad.AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(gfx::Mesh::Quad()), glass);
    return c;
  }
  // Cuts to whole pixels, with y counted upwards from the bottom. The camera looks straight along
  // z, so the z of the point does not change the pixel.
  engine::IVec2 Pixel(const gfx::Camera& c, Vec3 world) const {
    const Vec3 s = c.WorldToScreen(world);
    return {static_cast<int>(s.x), static_cast<int>(s.y)};
  }
  // A function that returns a value cannot use the ASSERT macros, so a failed read is noted and an
  // empty texture comes back. Callers check the size before they rely on the pixels.
  static CpuTexture Decode(const fs::path& file) {
    auto t = gfx::ReadImageFile(file.string());
    EXPECT_TRUE(t.Ok()) << t.Error();
    return t.Ok() ? t.Value() : CpuTexture();
  }

  // Held by pointer so that SetUp can make it after the device is known and TearDown can drop it
  // before the base class cleans up.
  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  gfx::RenderSystem* renderer_ = nullptr;
  fs::path data_;
  std::shared_ptr<engine::ManualClock> clock_;
};

// What a command after the blur sees of "_BlurredNormals" (and of the unblurred normals) in
// one frame: whether it is a live target, and the encoded normal at three pixels.
struct NormalsProbe {
  bool valid = false;
  Color blurredEdge, blurredFace, sharpEdge, sharpFace;
};

TEST_F(Presentation, BlurredNormalsHoldThisFramesDataInEveryFrame) {
  gfx::Camera& camera = BuildScene();
  auto& blur = camera.Object().AddComponent<ScreenNormalBlur>();
  auto material = ScreenNormalBlur::CreateBlurMaterial(*device_);
  ASSERT_TRUE(material.Ok()) << material.Error();
  blur.settings.blurMaterial = material.Value();
  // This frame passes before the probe is added, so the three frames stepped later give exactly
  // three entries.
  fixture_->StepFrames(1);  // the list is attached at creation
  std::vector<NormalsProbe> frames;
  const engine::IVec2 edge = Pixel(camera, Vec3(0, -1.0f, 2));
  const engine::IVec2 face = Pixel(camera, Vec3(-0.9f, -1.0f, 2));
  auto probe = std::make_shared<gfx::CommandList>("Probe");
  // Captures the test's locals by reference and stays on the camera's list, so no frame may be
  // stepped once the test body has returned.
  probe->Add([&](gfx::CommandContext& c) {
    NormalsProbe p;
    const gfx::TextureBinding b = c.device.Globals().GetTexture(std::string(ScreenNormalBlur::kGlobalName));
    const gfx::TextureBinding n = c.device.Globals().GetTexture("_CameraNormalsTexture");
    // Both halves are needed: a global may be unset, or may still name a target that is no longer
    // live.
    p.valid = b.target && c.device.IsValid(b.target);
    if (p.valid && n.target) {
      CpuTexture read(kWidth, kHeight, gfx::TextureFormat::RGBA32F);
      // The probe runs in the middle of the camera's rendering, so each push needs its pop;
      // otherwise what follows would draw into the wrong target.
      c.device.PushActive(b.target);
      EXPECT_TRUE(c.device.ReadPixels({0, 0, kWidth, kHeight}, read).Ok());
      c.device.PopActive();
      p.blurredEdge = read.GetPixel(edge.x, edge.y);
      p.blurredFace = read.GetPixel(face.x, face.y);
      c.device.PushActive(n.target);
      EXPECT_TRUE(c.device.ReadPixels({0, 0, kWidth, kHeight}, read).Ok());
      c.device.PopActive();
      // One pixel to the right of the edge lies safely on the right face. The faces stand at 45
      // degrees, so their normals have x = -0.707 and 0.707, which encode to about 0.15 and 0.85
      // in red; the limits of 0.35 and 0.65 leave room on both sides.
      p.sharpEdge = read.GetPixel(edge.x + 1, edge.y);
      p.sharpFace = read.GetPixel(face.x, face.y);
    }
    frames.push_back(p);
  });
  camera.AddCommandList(gfx::CameraEvent::AfterEverything, probe);
  fixture_->StepFrames(3);
  ASSERT_EQ(frames.size(), 3u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const NormalsProbe& p = frames[i];
    ASSERT_TRUE(p.valid) << "no live blurred target";
    // Left face: its normal points to -x (encoded red well below 0.5), the same blurred or not.
    EXPECT_LT(p.sharpFace.r, 0.35f);
    EXPECT_NEAR(p.blurredFace.r, p.sharpFace.r, 0.05f);
    // At the edge the two faces meet: the blur mixes -x and +x normals towards the middle.
    EXPECT_GT(p.sharpEdge.r, 0.65f);
    EXPECT_NEAR(p.blurredEdge.r, 0.5f, 0.15f);
    // The plain average of the two normals is (0, 0, 0.707), which encodes to a blue of 0.85. Only
    // a vector brought back to length 1 gets above 0.9.
    EXPECT_GT(p.blurredEdge.b, 0.9f) << "renormalised: the mixed normal faces the camera";
  }
  EXPECT_FALSE(device_->Globals().GetTexture(std::string(ScreenNormalBlur::kGlobalName)).target)
      << "after the frame nothing points at the pooled target";
  EXPECT_EQ(blur.CommandBuffer()->Empty(), true) << "cleared after the camera rendered";
  // The probe still runs, so an entry is expected, but it must not find a binding left over from
  // the frames before.
  blur.SetEnabled(false);
  frames.clear();
  fixture_->StepFrames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FALSE(frames[0].valid) << "a disabled blur records nothing";
}

TEST_F(Presentation, ATransparentBackgroundKeepsOnlyWhatWasDrawnInTheColoursOnScreen) {
  gfx::Camera& camera = BuildScene();
  Rt().CreateObject("Recorder").AddComponent<TransparentScreenRecorder>();
  fixture_->StepFrames(1);
  // Read before the next step, as the reference for the cube's colour in the recorded picture.
  const CpuTexture screen = CaptureScreenAsShown(*device_);
  fixture_->StepFrames(1);
  EXPECT_FLOAT_EQ(Rt().Time().DeltaTime(), 1.0f) << "the capture frame rate is 1";
  const fs::path file = data_ / "Screenshots" / "ScreenShot.png";
  ASSERT_TRUE(fs::exists(file));
  const CpuTexture picture = Decode(file);
  ASSERT_EQ(picture.Width(), kWidth);
  ASSERT_EQ(picture.Height(), kHeight);
  // The data folder is emptied at the next run, so a copy for looking at goes outside it. Without
  // the overwrite option the copy would fail from the second run on.
  fs::copy_file(file, fs::path(MINIVA_TEST_OUTPUT_DIR) / "presentation_transparent.png", fs::copy_options::overwrite_existing);

  // Nothing drawn: alpha 0 (and no colour). The cube: alpha 255, the colour the screen shows.
  for (engine::IVec2 corner : {engine::IVec2(1, 1), engine::IVec2(kWidth - 2, 1), engine::IVec2(1, kHeight - 2)})
    EXPECT_EQ(picture.GetPixel(corner.x, corner.y), Color(0, 0, 0, 0));
  // This point is on the cube's left face, away from the middle edge where the shading changes
  // abruptly.
  const engine::IVec2 cube = Pixel(camera, Vec3(-0.8f, -1.0f, 0));
  const Color onPiece = picture.GetPixel(cube.x, cube.y);
  EXPECT_EQ(onPiece.a, 1.0f);
  const Color shown = screen.GetPixel(cube.x, cube.y);
  // The picture is worked out from two renders and rounded to bytes, so it may differ from the
  // screen by a step or two.
  EXPECT_NEAR(onPiece.r, shown.r, 2.5f / 255.0f);
  EXPECT_NEAR(onPiece.g, shown.g, 2.5f / 255.0f);
  EXPECT_NEAR(onPiece.b, shown.b, 2.5f / 255.0f);
  // The half-transparent grey: half opacity, and its own colour (0.5 linear), not the
  // background's mix. It is in the upper part of the view, so the picture's rows run top first.
  const engine::IVec2 glass = Pixel(camera, Vec3(0, 2.6f, 1));
  ASSERT_GT(glass.y, kHeight / 2);
  const Color g = picture.GetPixel(glass.x, glass.y);
  EXPECT_NEAR(g.a, 0.5f, 2.0f / 255.0f);
  // Linear 0.5 encodes to about 0.737. Any share of the blue background left in the pixel would
  // pull red away from that.
  EXPECT_NEAR(g.r, Color(0.5f, 0.5f, 0.5f).ToGamma().r, 3.0f / 255.0f);
  // The mirrored row is at y = -2.6, below the cube, where nothing was drawn. In a picture turned
  // upside down the glass would show up here with half opacity.
  EXPECT_NEAR(picture.GetPixel(glass.x, kHeight - 1 - glass.y).a, 0.0f, 1e-6f) << "not mirrored";
}

TEST_F(Presentation, AKnownSceneMatchesItsReferencePicture) {
  BuildScene();
  engine::SceneObject& holder = Rt().CreateObject("Capture");
  gfx::Camera* main = FindMainCamera(Rt());
  ASSERT_NE(main, nullptr);
  const BackgroundCameras cams = BackgroundCameras::Create(Rt(), holder, main);
  fixture_->StepFrames(1);
  auto picture = CaptureOverBlackAndWhite(Rt(), *main, *cams.black, *cams.white);
  ASSERT_TRUE(picture.Ok()) << picture.Error();
  // Written before the reference is looked for, so a run that fails still leaves a picture to
  // examine or to take as the new reference.
  const fs::path candidate = fs::path(MINIVA_TEST_OUTPUT_DIR) / "presentation_known_scene.png";
  ASSERT_TRUE(SavePicture(picture.Value(), candidate).Ok());
  const fs::path reference = fs::path(MINIVA_RESOURCE_ROOT) / "tests/game/presentation/reference/known_scene.png";
  ASSERT_TRUE(fs::exists(reference)) << "no reference; look at " << candidate << " and copy it to " << reference;
  const CpuTexture expected = Decode(reference);
  const CpuTexture& got = picture.Value();
  ASSERT_EQ(got.Width(), expected.Width());
  ASSERT_EQ(got.Height(), expected.Height());
  // Within a tolerance: a rasteriser may move an edge by a pixel, but the picture stays.
  double sum = 0.0;
  int far = 0;
  const auto a = got.RawData(), b = expected.RawData();
  // Steps through four bytes a pixel and uses one index for both pictures, which is why the sizes
  // are asserted beforehand.
  for (std::size_t i = 0; i < a.size(); i += 4) {
    int worst = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = std::abs(static_cast<int>(a[i + static_cast<std::size_t>(k)]) - static_cast<int>(b[i + static_cast<std::size_t>(k)]));
      sum += d;
      worst = std::max(worst, d);
    }
    // Counts pixels, not channels: one that is off in all four channels adds 1, because only its
    // largest difference is compared with 24.
    far += worst > 24;
  }
  const double pixels = static_cast<double>(a.size() / 4);
  EXPECT_LT(sum / (pixels * 4.0), 1.5) << "mean difference per channel";
  // The two limits catch different faults. The mean notices a slight shift over the whole picture,
  // while this one allows at most 122 of the 12288 pixels to be far off, enough for an edge that
  // moved but not for a missing object.
  EXPECT_LT(far / pixels, 0.01) << far << " pixels differ by more than 24";
}

TEST_F(Presentation, ThePerChildRecorderNumbersOnePicturePerChildAfterEarlierRuns) {
  BuildScene();
  // The scene's own objects are hidden so that any opacity in the pictures comes from the
  // children.
  Rt().FindObjectByName("Cube")->SetActive(false);
  Rt().FindObjectByName("Glass")->SetActive(false);
  // Pictures of two earlier runs.
  const fs::path folder = data_ / "Screenshots";
  fs::create_directories(folder);
  // The contents are no pictures, which does not matter: the prefix depends on the names alone.
  // With these two taken, the next is "2_".
  for (const char* name : {"0000 shot.png", "1_0000 shot.png"}) std::ofstream(folder / name) << "earlier";

  engine::SceneObject& node = Rt().CreateObject("Items");
  // Kept inactive until the children, the recorder and the log capture are in place, so that the
  // recorder starts with all three children to count.
  node.SetActive(false);
  auto lit = renderer_->CreateLitMaterial(Color(0.3f, 0.7f, 0.4f, 1.0f));
  const float xs[] = {-2.0f, 0.0f, 2.0f};
  for (int i = 0; i < 3; ++i) {
    engine::SceneObject& child = Rt().CreateObject("Child " + std::to_string(i), &node.Transform());
    child.Transform().SetLocalPose(Vec3(xs[i], 0, 0), engine::Quat(1, 0, 0, 0), Vec3(1.2f));
    child.AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(gfx::Mesh::Cube()), lit);
  }
  auto& recorder = node.AddComponent<TransparentBackgroundScreenshotRecorder>();
  engine::LogCapture log(false);
  node.SetActive(true);
  EXPECT_EQ(recorder.ChildCount(), 3);
  EXPECT_EQ(recorder.Prefix(), "2_");
  // The limit of 20 frames ends the loop even if the recorder never asks for the pause, and the
  // checks after it then fail.
  for (int frame = 0; frame < 20 && !Rt().App().pauseRequested; ++frame) fixture_->StepFrames(1);
  EXPECT_TRUE(recorder.Done());
  EXPECT_TRUE(Rt().App().pauseRequested);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
  int completed = 0;
  for (const auto& r : log.Records()) completed += r.message == "Completed!";
  EXPECT_EQ(completed, 1);
  gfx::Camera* main = FindMainCamera(Rt());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The three zeros are written out, which is right only while i has one digit.
    const fs::path file = folder / ("2_000" + std::to_string(i) + " shot.png");
    ASSERT_TRUE(fs::exists(file));
    const CpuTexture picture = Decode(file);
    for (int j = 0; j < 3; ++j) {
      const engine::IVec2 p = Pixel(*main, Vec3(xs[j], 0, 1));
      // Each picture is checked at all three places: opaque at its own child and empty at the
      // other two, which shows that the neighbours were hidden. The children are 2 units apart and
      // about 1.2 wide, so they do not cover one another.
      EXPECT_EQ(picture.GetPixel(p.x, p.y).a, i == j ? 1.0f : 0.0f) << "child " << j;
    }
  }
  EXPECT_FALSE(fs::exists(folder / "2_0003 shot.png"));
}

TEST_F(Presentation, AFinishedPieceIsKeptCroppedWithATransparentBackground) {
  BuildScene();
  auto& keeper = Rt().CreateObject("PiecePicture").AddComponent<FinishedPiecePicture>();
  fixture_->StepFrames(1);
  keeper.KeepPicture(3);
  // The clock has not moved, so both requests lead to the same name and the second has to be given
  // the suffix " 2" instead of replacing the first.
  keeper.KeepPicture(3);  // the same second: both are kept
  fixture_->StepFrames(1);
  ASSERT_EQ(keeper.Written().size(), 2u);
  EXPECT_EQ(keeper.Written()[0], data_ / "Screenshots" / "Piece 0003 2024-01-01 00-00-00.png");
  EXPECT_EQ(keeper.Written()[1], data_ / "Screenshots" / "Piece 0003 2024-01-01 00-00-00 2.png");
  const CpuTexture picture = Decode(keeper.Written()[0]);
  EXPECT_LT(picture.Height(), kHeight) << "cropped to the piece";
  EXPECT_EQ(picture.GetPixel(0, 0).a, 0.0f) << "the margin is transparent";
  // A third of the way up lands on the cube. Half the height would fall into the gap between the
  // cube and the glass, where the picture is transparent.
  EXPECT_EQ(picture.GetPixel(picture.Width() / 2, picture.Height() / 3).a, 1.0f);
}

TEST_F(Presentation, TheGalleryShowsKeptPicturesNewestFirstAndLetsTheirTexturesGo) {
  Rt().AddSystem(std::make_unique<engine::ui::UiRenderer>(*device_));
  InstallPictureTextures(Rt());
  const fs::path folder = data_ / "Screenshots";
  fs::create_directories(folder);
  const auto now = fs::file_time_type::clock::now();
  const Color colours[] = {{0.9f, 0.3f, 0.3f, 1}, {0.3f, 0.8f, 0.4f, 1}, {0.3f, 0.4f, 0.9f, 1}};
  for (int i = 0; i < 3; ++i) {
    CpuTexture t(40, 30);
    t.Fill(colours[i]);
    const fs::path f = folder / (FinishedPieceName(i + 1, {.year = 2024, .month = 5, .day = 1 + i}) + ".png");
    ASSERT_TRUE(gfx::WritePng(t, f.string()).Ok());
    // The ages are 3, 2 and 1 hours, so the last one written, the blue Piece 0003, is the newest.
    fs::last_write_time(f, now - std::chrono::hours(3 - i));
  }
  // Newer than the three good files, so the gallery meets it first and has to pass over it with a
  // single error.
  std::ofstream(folder / "Piece 0009 broken.png") << "half a picture";

  engine::ui::Canvas& canvas = engine::ui::CreateCanvas(Rt(), "Canvas");
  engine::ui::Image& panel = engine::ui::CreateImage(canvas.Object(), "Panel", engine::ui::RectDesc::Stretch(), Color(1, 1, 1, 1));
  engine::ui::ScrollList& list = engine::ui::CreateScrollList(panel.Object(), "List", engine::ui::RectDesc::Stretch(20.0f));
  // The gallery sits on the canvas and not on the panel, so it stays active while the panel it
  // opens and closes is hidden.
  auto& gallery = canvas.Object().AddComponent<PictureGallery>();
  gallery.settings._panel = panel.Object().Handle();
  gallery.settings._list = list.HandleAs<engine::ui::ScrollList>();
  panel.Object().SetActive(false);
  fixture_->StepFrames(1);

  engine::LogCapture log;
  // Taken just before opening, so the rise of 3 counts the pictures' textures only and shows that
  // the broken file got none.
  const auto texturesBefore = device_->Stats().texturesAlive;
  gallery.Open();
  EXPECT_TRUE(panel.Object().ActiveFlag());
  ASSERT_EQ(gallery.Shown().size(), 3u);
  EXPECT_EQ(gallery.Shown()[0].filename().string().substr(0, 10), "Piece 0003");
  EXPECT_EQ(gallery.Shown()[2].filename().string().substr(0, 10), "Piece 0001");
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Piece 0009 broken.png"));
  EXPECT_EQ(device_->Stats().texturesAlive, texturesBefore + 3);
  fixture_->StepFrames(2);
  const auto texturesShown = device_->Stats().texturesAlive;  // the captions' glyphs too
  // The newest card is on top, its picture as wide as the list allows.
  const CpuTexture screen = CaptureScreenAsShown(*device_);
  ASSERT_TRUE(gfx::WritePng(screen, (fs::path(MINIVA_TEST_OUTPUT_DIR) / "presentation_gallery.png").string()).Ok());
  // 30 pixels below the top edge, past the list's inset of 20 and so inside the first card.
  const Color top = screen.GetPixel(kWidth / 2, kHeight - 30);
  EXPECT_GT(top.b, top.r + 0.2f) << "the blue (newest) picture is first";
  gallery.Close();
  EXPECT_FALSE(panel.Object().ActiveFlag());
  EXPECT_TRUE(gallery.Shown().empty());
  // Compared with the count taken while the cards were shown, because the textures made for the
  // captions may stay after closing.
  EXPECT_EQ(device_->Stats().texturesAlive, texturesShown - 3) << "the pictures' textures are gone";
}

TEST_F(Presentation, ThePeopleOfTheCatalogueGetTheirFaceAndCopiesDriveTheirOwn) {
  ResourcesHandler* items = InstallItemCatalogue(Rt());
  ASSERT_NE(items, nullptr);
  // The faces go onto the templates before anything is instantiated, so that the copies made below
  // bring theirs along.
  InstallItemFaces(ItemTemplates::Of(Rt()));
  int people = 0;
  for (const auto& item : items->GetItems()) {
    // A template without a "Head" child is not one of the people and is skipped.
    engine::SceneObject* head = item->Template->Transform().Find("Head") ? &item->Template->Transform().Find("Head")->Object() : nullptr;
    if (head == nullptr) continue;
    ++people;
    SCOPED_TRACE(item->Id);
    costumer_face* face = head->GetComponent<costumer_face>();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->settings._myrenderer.Get(), head->Transform().Find("Face")->Object().GetComponent<gfx::MeshRenderer>());
    GameItem& copy = item->Instantiate(nullptr);
    engine::SceneObject& copyHead = copy.Transform().Find("Head")->Object();
    costumer_face* copyFace = copyHead.GetComponent<costumer_face>();
    ASSERT_NE(copyFace, nullptr);
    gfx::MeshRenderer* copyRenderer = copyHead.Transform().Find("Face")->Object().GetComponent<gfx::MeshRenderer>();
    // The copy's handle must lead to the copy's own renderer. If it still led to the template's, a
    // mood set on one person would change the template and leave this mesh still.
    EXPECT_EQ(copyFace->settings._myrenderer.Get(), copyRenderer);
    copyFace->settings.mood = Mood::Angry;
    // Longer than the 0.35 s an expression takes, so the shapes have reached their final values.
    fixture_->StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(copyRenderer->GetBlendShapeWeight(2), 100.0f);
    EXPECT_EQ(copyRenderer->GetBlendShapeWeight(copyRenderer->settings.mesh->FindBlendShape("MouthGasping")), 100.0f);
  }
  // Without this the test would pass even if no template had a head and the loop had checked
  // nothing.
  EXPECT_GE(people, 3);
}

}  // namespace
