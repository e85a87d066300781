// The cover of the Done stage, dragged with a scripted pointer in the game's level scene: its
// limits, closing near the tray and not far from it, presses that do not count, and the level
// finished exactly once.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/shell/feedback.h"
#include "engine/testkit/input_script.h"
#include "engine/ui/builders.h"
#include "game/level/stage_manager.h"
#include "game/shell/boot.h"
#include "game/tutorial/action_keys.h"
#include "game/tutorial/action_sequence.h"
#include "game/wrap_up/wrap_up.h"
#include "shell_test_support.h"

namespace {

using Tessarin::Miniva::StageManager;
using Tessarin::Miniva::WrapUp;
using Stages = StageManager::Stages;
using engine::Vec2;
using engine::Vec3;

constexpr float kTopY = 3.0f;
constexpr float kSensitivity = 120.0f;

/// A camera, the ground, the cover and the WrapUp in the level scene being built.
void BuildCover(engine::Runtime& rt, engine::Scene& scene, const Tessarin::Miniva::Scenes::LevelSceneParts& parts) {
  engine::SceneObject& cameraObject = rt.CreateObjectIn(scene, "Main Camera");
  cameraObject.SetTag(engine::gfx::kMainCameraTag);
  const Vec3 eye(0.0f, 7.5f, -8.9f);
  cameraObject.Transform().SetPosition(eye);
  cameraObject.Transform().SetRotation(engine::math::FacingRotation(-eye));
  cameraObject.AddComponent<engine::gfx::Camera>().settings.fieldOfView = 40.0f;

  engine::SceneObject& ground = rt.CreateObjectIn(scene, "Ground", &parts.stand->Transform());
  ground.SetLayer(6);
  ground.AddComponent<engine::BoxCollider>(Vec3(6.0f, 0.2f, 6.0f), Vec3(0.0f, -0.1f, 0.0f));

  engine::SceneObject& cover = rt.CreateObjectIn(scene, "Cover", &parts.stand->Transform());
  cover.Transform().SetLocalPosition(Vec3(0.5f, kTopY, -0.25f));
  auto& wrapUp = parts.wrapUp->AddComponent<WrapUp>();
  wrapUp.settings._cover = cover.Handle();
  wrapUp.settings._sensitivity = kSensitivity;
  // The cover shows with the wrap-up group.
  if (StageManager* machine = parts.stageManager.Get()) machine->settings._wrapUp.push_back(cover.Handle());
}

/// The game's level scene with a camera above a tray-sized ground (landscape layer), a cover
/// 3 units above it and the WrapUp on the wrap-up group, in Done.
class WrapUpCover : public shelltest::ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    Tessarin::Miniva::Scenes::MinivaBuildOptions options;
    options.buildLevelContent = &BuildCover;
    Game(options);
    Rt().Scenes().LoadImmediate(2);
    ASSERT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(0); }));
    fixture->StepSeconds(1.5f);  // the fade cover has gone
    machine = &shelltest::Must(Rt().FindByType<StageManager>());
    StageManager::SetLevel(5);
    while (machine->CurrentStage() != Stages::Done) machine->NextStage();
    input = std::make_unique<engine::testkit::InputDriver>(*fixture);
    fixture->StepFrames(1);
    wrapUp = &shelltest::Must(Rt().FindByType<WrapUp>());
    cover = &shelltest::Must(Rt().FindObjectByName("Cover"));
  }

  float Height() const { return cover->Transform().LocalPosition().y; }
  /// The middle of the screen: the ray there meets the ground.
  Vec2 OnTray() const { return Vec2(270.0f, 480.0f); }
  /// What one frame's move of dy pixels (down) lowers the cover by.
  float PerFrame(float dy) const { return dy / 960.0f * kSensitivity * fixture->FrameTime(); }

  /// Presses at from and moves by step pixels per frame for frames frames (no release).
  void DragBy(Vec2 from, Vec2 step, int frames) {
    input->Press(from);
    fixture->StepFrames(1);
    Vec2 at = from;
    for (int i = 0; i < frames; ++i) {
      at += step;
      input->Move(at);
      fixture->StepFrames(1);
    }
    last = at;
  }

  StageManager* machine = nullptr;
  WrapUp* wrapUp = nullptr;
  engine::SceneObject* cover = nullptr;
  std::unique_ptr<engine::testkit::InputDriver> input;
  Vec2 last{0.0f};
};

TEST_F(WrapUpCover, ADragDownLowersTheCoverAndNoDragRaisesItAboveWhereItStarted) {
  EXPECT_FLOAT_EQ(wrapUp->TopY(), kTopY);
  EXPECT_FALSE(Tessarin::Mobile::ClickInput::IsOverUI(OnTray()));
  const engine::gfx::Camera& camera = shelltest::Must(engine::gfx::FindMainCamera(Rt()));
  EXPECT_TRUE(engine::PhysicsWorld::Of(Rt()).CastRay(camera.RayThroughScreenPoint(OnTray()), engine::kUnlimited, WrapUp::kDragMask));
  DragBy(OnTray(), Vec2(0.0f, 40.0f), 5);  // upwards
  EXPECT_TRUE(wrapUp->IsDragging());
  EXPECT_FLOAT_EQ(Height(), kTopY) << "never above its start";
  DragBy(last, Vec2(0.0f, -48.0f), 6);  // downwards, without releasing in between
  EXPECT_NEAR(Height(), kTopY - 6.0f * PerFrame(48.0f), 1e-4f);
  const float lowered = Height();
  DragBy(last, Vec2(30.0f, 0.0f), 4);  // sideways: nothing
  EXPECT_NEAR(Height(), lowered, 1e-5f);
  EXPECT_EQ(cover->Transform().LocalPosition().x, 0.5f);
  EXPECT_EQ(cover->Transform().LocalPosition().z, -0.25f);
  input->Release(last);
  fixture->StepFrames(1);
  EXPECT_FALSE(wrapUp->IsDragging());
  // Moving without a press does nothing.
  input->Move(last + Vec2(0.0f, -200.0f));
  fixture->StepFrames(3);
  EXPECT_NEAR(Height(), lowered, 1e-5f);
  EXPECT_EQ(machine->CurrentStage(), Stages::Done);
}

TEST_F(WrapUpCover, PressesBesideTheTrayOrOnTheUiDoNotMoveTheCover) {
  // The sky above the tray: the ray meets nothing.
  DragBy(Vec2(270.0f, 940.0f), Vec2(0.0f, -60.0f), 8);
  EXPECT_FALSE(wrapUp->IsDragging());
  EXPECT_FLOAT_EQ(Height(), kTopY);
  input->Release(last);
  fixture->StepFrames(1);

  // A UI panel over the tray takes the press.
  auto& canvas = shelltest::Must(Rt().FindObjectByName("StageCanvas"));
  engine::ui::CreateImage(canvas, "Blocker", engine::ui::RectDesc::Stretch(), engine::Color(1, 1, 1, 0.2f));
  DragBy(OnTray(), Vec2(0.0f, -60.0f), 8);
  EXPECT_FALSE(wrapUp->IsDragging());
  EXPECT_FLOAT_EQ(Height(), kTopY);
}

TEST_F(WrapUpCover, ACoverCloseToTheTrayClosesInTheNextFrameOneFarTherStays) {
  struct Case {
    float height;
    bool closes;
  };
  for (const Case c : {Case{0.31f, false}, Case{-0.31f, false}, Case{0.29f, true}}) {
    SCOPED_TRACE(c.height);
    // Where a drag left it, released.
    cover->Transform().SetLocalPosition(Vec3(0.5f, c.height, -0.25f));
    fixture->StepFrames(1);
    EXPECT_EQ(wrapUp->Blocked(), c.closes);
    EXPECT_EQ(machine->CurrentStage(), c.closes ? Stages::None : Stages::Done);
    EXPECT_FLOAT_EQ(Height(), c.closes ? 0.0f : c.height) << "a closed cover lands on the tray";
  }
  EXPECT_EQ(StageManager::Level(), 6);
  EXPECT_FALSE(machine->Enabled());
}

TEST_F(WrapUpCover, AFastDragStopsOnTheTrayClosesItAndFinishesTheLevelOnce) {
  // A flick that would carry the cover from where an earlier drag left it far below the tray
  // in one frame, past the band in which it closes.
  cover->Transform().SetLocalPosition(Vec3(0.5f, 0.8f, -0.25f));
  const float step = -720.0f;
  ASSERT_GT(PerFrame(-step), 0.8f + WrapUp::kCloseDistance) << "the flick must be fast enough to overshoot";
  DragBy(OnTray(), Vec2(0.0f, step), 1);
  EXPECT_FLOAT_EQ(Height(), 0.0f) << "stopped at the closed height";
  EXPECT_EQ(machine->CurrentStage(), Stages::Done);
  EXPECT_FALSE(Tutorials::ActionSequence::IsReported(Tutorials::ActionKeys::ClosedCover));
  fixture->StepFrames(1);
  EXPECT_TRUE(wrapUp->Blocked());
  EXPECT_TRUE(wrapUp->Finished());
  EXPECT_TRUE(Tutorials::ActionSequence::IsReported(Tutorials::ActionKeys::ClosedCover)) << "the tutorial's action";
  EXPECT_EQ(machine->CurrentStage(), Stages::None);
  EXPECT_EQ(StageManager::Level(), 6);
  EXPECT_EQ(analytics->EventNames().back(), "Tessarin_LevelCompleted");

  // Dragging on does nothing and the machine is not told again.
  const auto events = analytics->Events().size();
  DragBy(last, Vec2(0.0f, 100.0f), 10);
  input->Release(last);
  fixture->StepFrames(30);
  EXPECT_FLOAT_EQ(Height(), 0.0f);
  EXPECT_EQ(machine->CurrentStage(), Stages::None);
  EXPECT_EQ(analytics->Events().size(), events);
  EXPECT_EQ(StageManager::Level(), 6);
}

}  // namespace
