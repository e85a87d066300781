// The screen layout helpers that work through a camera, on a stepped runtime without a GPU.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/testkit/fixture.h"
#include "engine/ui/builders.h"
#include "game/shell/screen_camera.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using Tessarin::Mobile::ScreenAnchor;
using Anchor = ScreenAnchor::AnchorType;

// Each test gets a new engine and a 540x960 screen, set before any camera or canvas exists. The
// expected screen points below are worked out from that size.
class ShellScreenCamera : public ::testing::Test {
 protected:
  void SetUp() override { Rt().App().SetScreenSize(540, 960); }
  engine::gfx::Camera& AddCamera(const char* name, bool main, Vec3 position) {
    // The runtime owns the object, so the returned reference is good until the object or the
    // runtime is destroyed.
    engine::SceneObject& o = Rt().CreateObject(name);
    if (main) o.SetTag(engine::gfx::kMainCameraTag);
    o.Transform().SetPosition(position);
    return o.AddComponent<engine::gfx::Camera>();
  }
  /// An anchor configured before it is created, as a builder does.
  ScreenAnchor& AddAnchor(Anchor type, ScreenAnchor::UpdateType update = ScreenAnchor::UpdateType::Start) {
    engine::SceneObject& o = Rt().CreateObject("Anchored");
    // Inactive while the component is added, so that the type, update mode and distance are in
    // place when activation starts it.
    o.SetActive(false);
    auto& a = o.AddComponent<ScreenAnchor>();
    a.settings._anchorType = type;
    a.settings._updateType = update;
    // Measured along the ray, not along the camera's axis; the anchor-type test compares with
    // GetPoint(5) for this reason.
    a.settings._distance = 5.0f;
    o.SetActive(true);
    return a;
  }
  engine::Runtime& Rt() { return fixture.Rt(); }
  engine::testkit::EngineFixture fixture;
};

TEST_F(ShellScreenCamera, EachAnchorTypePutsTheNodeOnTheRayThroughItsScreenPoint) {
  engine::gfx::Camera& camera = AddCamera("Main Camera", true, Vec3(0.0f, 0.0f, -10.0f));
  // An untagged decoy far to the side: an anchor that took whichever camera it found could pick
  // this one and miss the expected point.
  AddCamera("Other", false, Vec3(50.0f, 0.0f, 0.0f));
  // Screen points count from the bottom left with y upwards, so on 540x960 the top edge is y = 960
  // and the centre is (270, 480).
  const std::pair<Anchor, Vec2> kCases[] = {
      {Anchor::Center, {270, 480}}, {Anchor::Top, {270, 960}},   {Anchor::Bottom, {270, 0}},
      {Anchor::Left, {0, 480}},     {Anchor::Right, {540, 480}}, {Anchor::TopRight, {540, 960}},
      {Anchor::TopLeft, {0, 960}},  {Anchor::BottomRight, {540, 0}}, {Anchor::BottomLeft, {0, 0}},
  };
  for (const auto& [type, screen] : kCases) {
    SCOPED_TRACE(static_cast<int>(type));
    ScreenAnchor& a = AddAnchor(type);
    fixture.StepFrames(1);
    EXPECT_EQ(a.CameraUsed(), &camera) << "the main camera, not the other one";
    const Vec3 p = a.Transform().Position();
    // The ray starts on the near plane, as the camera's rays do.
    EXPECT_NEAR(glm::distance(p, camera.RayThroughScreenPoint(screen).GetPoint(5.0f)), 0.0f, 1e-3f);
    // Projecting the position back is a second check that doesn't rest on the ray function used
    // above.
    const Vec3 onScreen = camera.WorldToScreen(p);
    EXPECT_NEAR(onScreen.x, screen.x, 0.05f);
    EXPECT_NEAR(onScreen.y, screen.y, 0.05f);
    // Removed at once, so that a single anchor exists in each pass.
    Rt().DestroyImmediate(a.Object());
  }
}

TEST_F(ShellScreenCamera, ATargetAnchorFollowsItsRectangleOnlyWhenUpdatingEveryFrame) {
  engine::gfx::Camera& camera = AddCamera("Any Camera", false, Vec3(0.0f, 2.0f, -10.0f));
  engine::ui::Canvas& canvas = engine::ui::CreateCanvas(Rt(), "Canvas");
  engine::ui::RectNode& slot = engine::ui::CreateRect(canvas.Object(), "Slot", engine::ui::RectDesc::At({0, 0}, {0, 0}, {50, 50}));
  // Both modes go through the same steps; they may differ in nothing but the last two
  // expectations.
  for (auto update : {ScreenAnchor::UpdateType::Start, ScreenAnchor::UpdateType::Update}) {
    SCOPED_TRACE(static_cast<int>(update));
    // Set again in each pass, because the pass before left the slot at (400, 700). On this canvas
    // the slot's world position is also its screen position in pixels, which is what the anchor is
    // checked against.
    slot.Transform().SetPosition(Vec3(100.0f, 200.0f, 0.0f));
    engine::SceneObject& o = Rt().CreateObject("Card");
    o.SetActive(false);
    auto& a = o.AddComponent<ScreenAnchor>();
    a.settings._anchorType = Anchor::Target;
    a.settings._updateType = update;
    a.settings._target = slot.HandleAs<engine::ui::RectNode>();
    // Activated after the target is assigned, for the same reason as in AddAnchor.
    o.SetActive(true);
    fixture.StepFrames(1);
    EXPECT_EQ(a.CameraUsed(), &camera) << "no main camera: any camera";
    Vec3 onScreen = camera.WorldToScreen(o.Transform().Position());
    EXPECT_NEAR(onScreen.x, 100.0f, 0.05f);
    EXPECT_NEAR(onScreen.y, 200.0f, 0.05f);
    EXPECT_GT(onScreen.z, 9.0f) << "in front of the camera";
    // The distance was left at its default here, and the expected point lies 10 along the ray.
    // That ray is slanted, so the depth checked above is given a loose lower bound and not an
    // exact value.
    EXPECT_NEAR(glm::distance(o.Transform().Position(), camera.RayThroughScreenPoint({100.0f, 200.0f}).GetPoint(10.0f)), 0.0f, 1e-3f);

    // The slot moves after the anchor has been placed once. Start keeps the card at (100, 200);
    // Update brings it to (400, 700) within one frame.
    slot.Transform().SetPosition(Vec3(400.0f, 700.0f, 0.0f));
    fixture.StepFrames(1);
    onScreen = camera.WorldToScreen(o.Transform().Position());
    const bool follows = update == ScreenAnchor::UpdateType::Update;
    EXPECT_NEAR(onScreen.x, follows ? 400.0f : 100.0f, 0.05f);
    EXPECT_NEAR(onScreen.y, follows ? 700.0f : 200.0f, 0.05f);
    Rt().DestroyImmediate(o);
  }
}

TEST_F(ShellScreenCamera, WithoutAnyCameraTheAnchorDisablesItself) {
  // Update mode is the harder case, since it would otherwise look for a camera again in the second
  // frame. The untouched origin shows that no position was written before it gave up.
  ScreenAnchor& a = AddAnchor(Anchor::Center, ScreenAnchor::UpdateType::Update);
  fixture.StepFrames(2);
  EXPECT_FALSE(a.Enabled());
  EXPECT_EQ(a.Transform().Position(), Vec3(0.0f));
}

TEST_F(ShellScreenCamera, TheCameraSetUpComponentsReachTheMainCamera) {
  engine::gfx::Camera& camera = AddCamera("Main Camera", true, Vec3(0.0f));
  engine::ui::Canvas& canvas = engine::ui::CreateCanvas(Rt(), "Canvas");
  canvas.Object().AddComponent<Tessarin::Mobile::FindCanvasCamera>();
  // No frame is stepped in between: adding the component to an active canvas is enough to assign
  // the camera.
  EXPECT_EQ(canvas.settings.worldCamera.Get(), &camera);

  engine::SceneObject& o = Rt().CreateObject("Depth");
  o.SetActive(false);
  auto& changer = o.AddComponent<DepthTextureModeChanger>();
  changer.settings._mode = DepthTextureModeChanger::DepthNormals;
  o.SetActive(true);
  // Activation alone sets the mode when a main camera already exists, again without a frame.
  EXPECT_TRUE(camera.settings.depthNormals);
  EXPECT_TRUE(changer.WasSet());

  // Before there is a camera it tries again every frame; motion vectors are not made.
  engine::testkit::EngineFixture later;
  // The second engine has no camera yet, which the first can't offer any more. Capturing starts
  // here, so the count at the end covers this half alone.
  engine::LogCapture logs;
  engine::SceneObject& waiting = later.Rt().CreateObject("Depth");
  waiting.SetActive(false);
  auto& patient = waiting.AddComponent<DepthTextureModeChanger>();
  // The mode is a set of flags, so two requests can be combined in one value.
  patient.settings._mode = DepthTextureModeChanger::Depth | DepthTextureModeChanger::MotionVectors;
  waiting.SetActive(true);
  later.StepFrames(3);
  EXPECT_FALSE(patient.WasSet());
  engine::SceneObject& cam = later.Rt().CreateObject("Main Camera");
  cam.SetTag(engine::gfx::kMainCameraTag);
  // The waiting component was given no reference to this camera; it has to find it by itself in
  // the next frame.
  auto& late = cam.AddComponent<engine::gfx::Camera>();
  later.StepFrames(1);
  EXPECT_TRUE(patient.WasSet());
  EXPECT_TRUE(late.settings.depthNormals) << "depth comes with the depth-and-normals texture";
  // Three frames without a camera and one with it give a single warning in all, so the repeated
  // tries don't fill the log.
  EXPECT_EQ(logs.Count(engine::LogLevel::Warning), 1);
}

}  // namespace
