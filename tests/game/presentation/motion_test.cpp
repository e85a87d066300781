// The motion helpers on a scripted clock and pointer: sliding across the stand within limits,
// tilting while moving, the press-drag-release events, the one-time move to a target, and the
// constant spin.
#include <string>
#include <vector>

#include "engine/gfx/scene_render.h"
#include "engine/ui/builders.h"
#include "engine/ui/event_system.h"
#include "game/presentation/base_mouse_drag.h"
#include "game/presentation/mouse_drag_movement_script.h"
#include "game/presentation/move_animation.h"
#include "game/presentation/rotate.h"
#include "game/presentation/rotation_blend.h"
#include "game/presentation/rotator.h"
#include "game/presentation/tilt_when_moving.h"
#include "presentation_test_support.h"

namespace presentation_test {
namespace {

using Tessarin::Miniva::BaseMouseDrag;
using Tessarin::Miniva::MouseDragMovementScript;
using Tessarin::Miniva::MoveAnimation;
using Tessarin::Miniva::Rotator;
using Tessarin::Miniva::TiltWhenMoving;

// Compares axis by axis, so the tolerance holds for each component and a failure names the axis
// that is off.
void ExpectNear(const Vec3& a, const Vec3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The listeners append to events_ in the order of the calls, which lets a test compare the whole
// sequence and so catch an extra or a missing event as well as a wrong one.
class MotionSlideTest : public PointerTest {
 protected:
  MotionSlideTest() {
    Slab(6, "Landscape");
    engine::SceneObject& standObject = Rt().CreateObject("Stand");
    stand_ = &standObject.AddComponent<Rotator>();
    engine::SceneObject& o = Rt().CreateObject("Spray");
    o.Transform().SetPosition(Vec3(0.0f, 3.0f, 0.0f));
    mover_ = &o.AddComponent<MouseDragMovementScript>();
    mover_->_onMove.AddListener([this] { events_.push_back("move"); });
    mover_->_onStop.AddListener([this] { events_.push_back("stop"); });
  }
  Vec3 At() const { return mover_->Transform().Position(); }

  Rotator* stand_ = nullptr;
  MouseDragMovementScript* mover_ = nullptr;
  std::vector<std::string> events_;
};

TEST_F(MotionSlideTest, ADragOnTheLandscapeSlidesItInTheStandsFrameWithinTheLimits) {
  Step();
  EXPECT_EQ(events_, std::vector<std::string>{"stop"}) << "the first frame finds the camera and the stand";
  EXPECT_EQ(mover_->HeadInUse(), &stand_->Object());
  events_.clear();

  Press(Centre());
  EXPECT_TRUE(mover_->IsDown());
  EXPECT_TRUE(events_.empty()) << "a press that starts a drag invokes nothing";
  // 100 pixels across become 1 unit of x and 50 pixels up become 0.5 of z. The height of 3 is not
  // touched by the drag.
  Move(Centre() + Vec2(100.0f, 50.0f));
  ExpectNear(At(), Vec3(1.0f, 3.0f, 0.5f), 1e-4f);
  {
    SCOPED_TRACE("clamped to the default limits");
    // At 0.01 units a pixel this would reach x = 10 and z = -7; the limits hold it at 2 and -2.
    Move(Centre() + Vec2(1000.0f, -700.0f));
    ExpectNear(At(), Vec3(2.0f, 3.0f, -2.0f), 1e-4f);
  }
  Release(Centre());
  EXPECT_EQ(events_, (std::vector<std::string>{"move", "move", "stop"}));

  // With the stand turned a quarter round, a drag along screen x runs along the stand's x.
  stand_->Transform().SetRotation(engine::math::EulerToQuat(Vec3(0.0f, 90.0f, 0.0f)));
  // Put back by hand, because the first drag left the piece away from the middle and the expected
  // end point counts from here.
  mover_->Transform().SetPosition(Vec3(0.0f, 3.0f, 0.0f));
  Press(Centre());
  Move(Centre() + Vec2(100.0f, 0.0f));
  // A quarter turn about y carries the stand's x axis onto the world's -z, so the same 100 pixels
  // now end at z = -1 with x unchanged.
  ExpectNear(At(), Vec3(0.0f, 3.0f, -1.0f), 1e-4f);
  Release(Centre());

  events_.clear();
  Press(Sky());
  EXPECT_FALSE(mover_->IsDown());
  EXPECT_EQ(events_, std::vector<std::string>{"stop"}) << "a press that misses the piece stops at once";
  // The pointer moves on after the missed press. The piece must stay where the last drag left it,
  // since no drag is under way.
  Move(Sky() + Vec2(80.0f, 0.0f));
  ExpectNear(At(), Vec3(0.0f, 3.0f, -1.0f), 1e-4f);
}

class MotionTiltTest : public PointerTest {};

TEST_F(MotionTiltTest, ItTiltsFortyFiveDegreesInHalfASecondAndComesBackAtTheSameRate) {
  engine::SceneObject& o = Rt().CreateObject("Spray");
  // A pose that is not upright shows that the tilt is added to the object's own pitch of 10 and
  // leaves its yaw of 30 alone.
  o.Transform().SetLocalEulerAngles(Vec3(10.0f, 30.0f, 0.0f));
  auto& shape = o.AddComponent<engine::gfx::MeshRenderer>();
  auto& tilt = o.AddComponent<TiltWhenMoving>();
  tilt.settings._additionalShape = shape.HandleAs<engine::gfx::MeshRenderer>();
  const auto pitch = [&] { return o.Transform().LocalEulerAngles().x; };
  Step(3);
  EXPECT_NEAR(pitch(), 10.0f, 1e-3f) << "upright until a move starts";

  tilt.MoveStart();
  // 0.24 s of the 0.5 s is a share of 0.48: 21.6 of the 45 degrees, and 48 on the additional
  // shape.
  Step(12);  // 0.24 s
  EXPECT_NEAR(pitch(), 10.0f + 45.0f * 0.48f, 0.01f);
  EXPECT_NEAR(shape.GetBlendShapeWeight(0), 48.0f, 0.05f);
  Step(20);
  EXPECT_NEAR(pitch(), 55.0f, 0.01f) << "full tilt, and no further";
  EXPECT_NEAR(o.Transform().LocalEulerAngles().y, 30.0f, 0.01f);
  EXPECT_NEAR(shape.GetBlendShapeWeight(0), 100.0f, 1e-3f);

  // The counter can run past 0.5 while the tilt stands at its full 45 degrees, so its peak is read
  // here and the expected pitch below caps the share at 1. From a peak of 0.5, 0.26 would remain
  // after 12 frames, which is 23.4 degrees above the start.
  const float peak = tilt.MoveT();
  EXPECT_GE(peak, 0.5f);
  tilt.MoveStop();
  Step(12);
  EXPECT_NEAR(tilt.MoveT(), peak - 0.24f, 1e-4f) << "back at the rate it went";
  EXPECT_NEAR(pitch(), 10.0f + 45.0f * std::min(1.0f, tilt.MoveT() / 0.5f), 0.01f);
  Step(20);
  EXPECT_NEAR(pitch(), 10.0f, 0.01f);
  EXPECT_NEAR(shape.GetBlendShapeWeight(0), 0.0f, 1e-3f);
}

/// Records its events; with `overriding` it takes the starts itself (an extending class).
class RecordingDrag : public engine::ComponentBase<RecordingDrag, BaseMouseDrag> {
 public:
  // The test's listeners write to this same log, so the class's own entries and the events keep
  // their true order.
  std::vector<std::string> log;
  bool overriding = false;

 protected:
  // With the flag set the base class is not called at all, so its handling of the start does not
  // run.
  void DragStarted(Vec2 p) override {
    if (overriding)
      log.push_back("own start");
    else
      BaseMouseDrag::DragStarted(p);
  }
};

class MotionDragTest : public PointerTest {
 protected:
  MotionDragTest() {
    drag_ = &Rt().CreateObject("Chest").AddComponent<RecordingDrag>();
    // The listeners below hold a copy of this lambda, because they are called long after the
    // constructor's locals have gone. It cuts coordinates to whole numbers, which keeps the
    // expected strings short.
    auto text = [](Vec2 v) { return "(" + std::to_string(static_cast<int>(v.x)) + "," + std::to_string(static_cast<int>(v.y)) + ")"; };
    drag_->_onStart.AddListener([this, text](Vec2 p) { drag_->log.push_back("start " + text(p)); });
    drag_->_onMove.AddListener([this, text](Vec2 p, Vec2 d) { drag_->log.push_back("move " + text(p) + " " + text(d)); });
    drag_->_onStop.AddListener([this, text](Vec2 p) { drag_->log.push_back("stop " + text(p)); });
    Step();
  }
  RecordingDrag* drag_ = nullptr;
};

TEST_F(MotionDragTest, PressDragAndReleaseBecomeEventsWithTheMovementAsPreviousMinusCurrent) {
  Press(Vec2(100.0f, 200.0f));
  Move(Vec2(130.0f, 190.0f));
  Step();
  // The stop carries (130,190), the last point of the drag, and not the place of the release. The
  // movement above is 100 - 130 = -30 and 200 - 190 = 10, and the frame with a still pointer
  // reports (0,0).
  Release(Vec2(160.0f, 150.0f));
  EXPECT_EQ(drag_->log, (std::vector<std::string>{"start (100,200)", "move (130,190) (-30,10)", "move (130,190) (0,0)",
                                                  "stop (130,190)"}));
}

TEST_F(MotionDragTest, TheLayerMaskAndTheUiGateThePress) {
  // Nothing lies under the sky press. Had it been let through, its own start and stop would bring
  // the log to four entries instead of two.
  drag_->settings._layerMask = engine::layers::Bit(6);
  Press(Sky());
  Release(Sky());
  Slab(6);
  Step();
  Press(Centre());
  Release(Centre());
  EXPECT_EQ(drag_->log.size(), 2u) << "only the press on the landscape: start and stop";

  engine::ui::UiEventSystem::Install(Rt());
  engine::ui::Canvas& canvas = engine::ui::CreateCanvas(Rt(), "Canvas");
  // Stretched over the canvas, so that the sky position is over the UI too.
  engine::ui::CreateImage(canvas.Object(), "Panel", engine::ui::RectDesc::Stretch());
  Step();
  drag_->log.clear();
  Press(Centre());
  Release(Centre());
  EXPECT_TRUE(drag_->log.empty()) << "a press over the UI is refused by default";
  // The layer mask is still set and the sky still offers nothing to hit, so the two entries can
  // only come from the UI being allowed.
  drag_->settings._allowUi = true;
  Press(Sky());
  Release(Sky());
  EXPECT_EQ(drag_->log.size(), 2u) << "with _allowUi a press over the UI needs no ray";
  drag_->overriding = true;
  drag_->log.clear();
  Press(Sky());
  Release(Sky());
  EXPECT_EQ(drag_->log.front(), "own start") << "an extending class takes the start";
}

class MotionMoveTest : public PointerTest {};

TEST_F(MotionMoveTest, MoveAnimationEasesInAndOutEndsExactlyAtTheTargetAndIsGone) {
  // Forty frames make the one second of the run, so ten frames are exactly a quarter of it.
  fixture_.SetFrameTime(0.025f);
  engine::SceneObject& item = Rt().CreateObject("Item");
  const Vec3 start(1.0f, 4.0f, -2.0f), target(3.0f, 0.5f, 2.0f);
  item.Transform().SetPosition(start);
  auto& drop = item.AddComponent<MoveAnimation>();
  drop.Run(1.0f, target);
  // Turns false once the component is destroyed. After that the reference drop must not be used,
  // only this handle.
  const engine::Ref<MoveAnimation> handle = drop.HandleAs<MoveAnimation>();
  const auto progress = [&] { return glm::length(item.Transform().Position() - start) / glm::length(target - start); };

  Step(10);  // a quarter of the time: the ease-in is still slow (3t^2 - 2t^3 = 0.15625)
  EXPECT_NEAR(progress(), 0.15625f, 1e-4f);
  Step(10);  // halfway in time is halfway in space
  ExpectNear(item.Transform().Position(), (start + target) * 0.5f, 1e-4f);
  Step(19);
  ASSERT_TRUE(handle) << "still running one frame before the end";
  int last = 0;
  // Stops after three steps, so a component that never ends fails the check below and does not
  // hang the test.
  while (handle && last < 3) {
    Step();
    ++last;
  }
  EXPECT_LE(last, 2) << "the time's end, within a frame's rounding";
  // Compared exactly: the last frame must land on the target itself, not on a rounded
  // interpolation near it.
  EXPECT_EQ(item.Transform().Position(), target);
  EXPECT_FALSE(handle) << "destroyed at the end of its last frame";
  Step(5);
  EXPECT_EQ(item.Transform().Position(), target);
}

TEST_F(MotionMoveTest, RunWithNoTimeLeftArrivesAtOnceAndRemovesItself) {
  for (const float time : {0.0f, -1.0f}) {
    SCOPED_TRACE(time);
    engine::SceneObject& item = Rt().CreateObject("Item");
    item.Transform().SetPosition(Vec3(0.0f, 2.0f, 0.0f));
    auto& drop = item.AddComponent<MoveAnimation>();
    const engine::Ref<MoveAnimation> handle = drop.HandleAs<MoveAnimation>();
    drop.Run(time, Vec3(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(item.Transform().Position(), Vec3(1.0f, 0.0f, 1.0f)) << "at the target, not left at the start";
    // The component still exists at this point, only switched off, so it can be asked. It goes
    // during the next frame, and from then on only the handle may be looked at.
    EXPECT_FALSE(drop.Enabled());
    Step();
    EXPECT_FALSE(handle);
  }
}

TEST_F(MotionMoveTest, RotateSpinsAtItsRateAboutItsOwnAxes) {
  engine::SceneObject& wheel = Rt().CreateObject("Wheel");
  wheel.Transform().SetEulerAngles(Vec3(90.0f, 0.0f, 0.0f));
  wheel.AddComponent<rotate>().settings.rotateVector = Vec3(0.0f, 0.0f, 45.0f);
  // 50 frames of 0.02 s are one second and so 45 degrees. A spin about the world's z would leave
  // the right vector in the x-y plane; here it turns in x-z.
  Step(50);
  // 45 degrees about its own z, which the 90 degree pitch has laid along the world's -y.
  const Vec3 right = wheel.Transform().Right();
  ExpectNear(right, glm::normalize(Vec3(1.0f, 0.0f, 1.0f)), 1e-3f);
}

}  // namespace
}  // namespace presentation_test
