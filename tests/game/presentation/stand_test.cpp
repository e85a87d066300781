// The turning stand on a scripted clock and pointer: which presses start a drag turn, how far a
// drag turns it, the forced heading reached the short way and held, the spin, the node it turns
// and its initial rotation, and MatchRotation following it.
#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/builders.h"
#include "engine/ui/event_system.h"
#include "game/presentation/match_rotation.h"
#include "game/presentation/rotation_blend.h"
#include "game/presentation/rotator.h"
#include "presentation_test_support.h"

namespace presentation_test {
namespace {

using engine::math::SignedAngleDelta;
using Tessarin::Miniva::BlendRotation;
using Tessarin::Miniva::Heading;
using Tessarin::Miniva::MatchRotation;
using Tessarin::Miniva::Rotator;

engine::Quat Yaw(float degrees) { return engine::math::EulerToQuat(Vec3(0.0f, degrees, 0.0f)); }

/// The angle in degrees between two rotations.
float AngleBetween(const engine::Quat& a, const engine::Quat& b) {
  // A quaternion and its negation are the same rotation, so the sign of the dot product is
  // dropped. Rounding can lift the dot of two equal rotations just above 1, where acos gives NaN,
  // hence the min. For headings 0 and 90 the dot is cos 45, and acos gives half the angle, doubled
  // to 90.
  return 2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))))) *
         engine::math::kRad2Deg;
}

TEST(StandBlend, TakesTheShortWayAndLandsOnTheTarget) {
  struct Case {
    const char* name;
    float from, to;  // headings
  };
  constexpr Case kCases[] = {
      {"across 0, downwards", 20.0f, 315.0f}, {"across 0, upwards", 300.0f, 40.0f},
      {"plain", 10.0f, 100.0f},               {"close to half a turn", 0.0f, 179.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const engine::Quat a = Yaw(c.from), b = Yaw(c.to);
    // The length of the short way: 65 degrees for 20 to 315, 100 for 300 to 40.
    const float arc = std::fabs(SignedAngleDelta(c.from, c.to));
    EXPECT_LT(AngleBetween(BlendRotation(a, b, 1.0f), b), 0.01f);
    EXPECT_LT(AngleBetween(BlendRotation(a, b, 0.0f), a), 0.01f);
    // Every step of the way lies on the short arc: never more than its length from either end.
    for (float t = 0.1f; t < 1.0f; t += 0.1f) {
      const engine::Quat q = BlendRotation(a, b, t);
      EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
      // The angles to both ends add up to the arc only on the short way. Halfway along the long
      // way from 20 to 315 each angle would be 147.5, a sum of 295 against the 65 allowed.
      EXPECT_LE(AngleBetween(q, a) + AngleBetween(q, b), arc + 0.05f) << "t = " << t;
    }
    EXPECT_LT(AngleBetween(BlendRotation(a, b, 2.0f), b), 0.01f) << "t is clamped";
  }
}

class StandTest : public PointerTest {
 protected:
  // The stand gets its first frame here, so each test starts with a Rotator that has already run
  // once, at heading 0.
  StandTest() {
    engine::SceneObject& o = Rt().CreateObject("Stand");
    stand_ = &o.AddComponent<Rotator>();
    Step();
  }
  float StandHeading() const { return Heading(stand_->Transform().Rotation()); }
  /// Press at `at`, move `dx` pixels to the right in one frame, release.
  void DragBy(Vec2 at, float dx) {
    // Press, Move and Release each run a frame, so the whole distance falls into a single one. The
    // release repeats the last position and so adds no movement of its own.
    Press(at);
    Move(at + Vec2(dx, 0.0f));
    Release(at + Vec2(dx, 0.0f));
  }
  /// Degrees a drag of dx pixels in one frame turns the stand: leftwards is positive.
  float TurnFor(float dx) const { return -dx * stand_->settings._sensitivity * kFrame; }

  Rotator* stand_ = nullptr;
};

TEST_F(StandTest, APressOnThePieceOrTheUiStartsNoTurnAndOneOnEmptySpaceDoes) {
  struct Case {
    const char* name;
    int layer;  // of a collider under the press; -1: none
    bool turns;
  };
  // Layers 4, 6, 7 and 8 block a turn while 0, 9 and 10 let it start, so hitting a collider is not
  // enough: its layer decides.
  constexpr Case kCases[] = {
      {"water", 4, false}, {"landscape", 6, false}, {"stand", 7, false}, {"marker", 8, false},
      {"default layer", 0, true}, {"bag", 9, true}, {"props", 10, true}, {"empty space", -1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    engine::SceneObject* slab = c.layer >= 0 ? &Slab(c.layer) : nullptr;
    Step();
    EXPECT_EQ(stand_->StartsTurnAt(Centre()), c.turns);
    // The stand is not put back between cases and earlier turns add up, so each case measures the
    // change from its own starting heading.
    const float before = StandHeading();
    DragBy(Centre(), -30.0f);
    EXPECT_NEAR(SignedAngleDelta(before, StandHeading()), c.turns ? TurnFor(-30.0f) : 0.0f, 1e-3f);
    // All slabs take the same place under Centre(); one left behind would also lie under the next
    // case's press.
    if (slab != nullptr) Rt().DestroyImmediate(*slab);
  }

  // A panel over the point catches the press before any ray is cast.
  engine::ui::UiEventSystem::Install(Rt());
  engine::ui::Canvas& canvas = engine::ui::CreateCanvas(Rt(), "Canvas");
  // Stretched over the canvas, the panel also covers Sky(), where a press starts a turn in the
  // tests without a canvas.
  engine::ui::CreateImage(canvas.Object(), "Panel", engine::ui::RectDesc::Stretch());
  Step();
  EXPECT_FALSE(stand_->StartsTurnAt(Sky()));
  const float before = StandHeading();
  DragBy(Sky(), -30.0f);
  EXPECT_FALSE(stand_->IsDown());
  EXPECT_EQ(StandHeading(), before);
}

TEST_F(StandTest, ADragTurnsByItsHorizontalMovementOnlyAndTinyMovesStillMoveTheStart) {
  Press(Sky());
  EXPECT_TRUE(stand_->IsDown());
  Vec2 at = Sky();
  // Keeps the running pointer position, so each call is one frame's movement relative to the one
  // before.
  const auto moveBy = [&](Vec2 d) {
    at += d;
    Move(at);
  };
  moveBy(Vec2(-25.0f, 0.0f));
  EXPECT_NEAR(StandHeading(), TurnFor(-25.0f), 1e-3f) << "left turns positive";
  moveBy(Vec2(0.0f, -200.0f));
  EXPECT_NEAR(StandHeading(), TurnFor(-25.0f), 1e-3f) << "vertical movement is ignored";
  // 25 pixels left and 40 right leave 15 to the right, a negative turn. The signed difference from
  // 0 compares correctly even if the heading is reported as just under 360.
  moveBy(Vec2(40.0f, 0.0f));
  EXPECT_NEAR(SignedAngleDelta(0.0f, StandHeading()), TurnFor(15.0f), 1e-3f) << "right turns back";
  // Moves of 0.001 pixels or less turn nothing, and the start follows each of them: two such
  // moves in a row never add up to a turn.
  const engine::Quat still = stand_->Transform().Rotation();
  // Four moves add up to 0.0032 pixels. If the start stayed put, the second would already be
  // 0.0016 away from it, past the 0.001 limit, and would turn the stand.
  for (int i = 0; i < 4; ++i) moveBy(Vec2(-0.0008f, 0.0f));
  EXPECT_EQ(stand_->Transform().Rotation(), still);

  Release(at);
  EXPECT_FALSE(stand_->IsDown());
  Move(at + Vec2(-50.0f, 0.0f));
  EXPECT_EQ(stand_->Transform().Rotation(), still) << "nothing turns after the release";
}

TEST_F(StandTest, ADragTurnCarriesTheKeptObjectsRoundWithoutTurningThem) {
  engine::SceneObject& pourer = Rt().CreateObject("Pourer");
  pourer.Transform().SetPosition(Vec3(3.0f, 2.0f, 0.0f));
  pourer.Transform().SetRotation(Yaw(10.0f));
  // Listed objects are moved around the stand's axis, here through the origin, while their own
  // rotation is kept.
  stand_->settings._keepObjectRelative.push_back(pourer.Handle());
  DragBy(Sky(), -40.0f);
  const float turn = TurnFor(-40.0f) * engine::math::kDeg2Rad;
  const Vec3 p = pourer.Transform().Position();
  // A positive turn takes a point on +x towards -z: a quarter turn would bring (3, 2, 0) to (0, 2,
  // -3). The height stays.
  EXPECT_NEAR(p.x, 3.0f * std::cos(turn), 1e-4f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(p.z, -3.0f * std::sin(turn), 1e-4f);
  EXPECT_LT(AngleBetween(pourer.Transform().Rotation(), Yaw(10.0f)), 1e-3f);
}

TEST_F(StandTest, TheForcedHeadingIsReachedTheShortWayAndHeldWhileDragsAreIgnored) {
  struct Case {
    const char* name;
    float start, force;
  };
  constexpr Case kCases[] = {
      {"Items from the front", 0.0f, 315.0f},
      {"the long way would pass 180", 20.0f, 315.0f},
      {"upwards across 0", 300.0f, 30.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A negative heading lifts the force left by the previous case, so the start pose below is set
    // on a free stand.
    stand_->SetForce(-1.0f);
    // A little pitch and roll, which the forcing keeps.
    stand_->Transform().SetLocalEulerAngles(Vec3(6.0f, c.start, 4.0f));
    stand_->SetForce(c.force);
    // Signed, unlike the length alone: -45 for 0 to 315, -65 for 20 to 315 and +90 for 300 to 30.
    const float arc = SignedAngleDelta(c.start, c.force);
    float previous = 0.0f;
    for (int frame = 0; frame < 150; ++frame) {
      Step();
      const float travelled = SignedAngleDelta(c.start, StandHeading());
      ASSERT_LE(std::fabs(travelled), std::fabs(arc) + 0.01f) << "frame " << frame << ": past the target or the long way";
      // The product is negative only when the stand has moved against the sign of the arc; the
      // small margin absorbs rounding around zero.
      ASSERT_GE(travelled * arc, -1e-3f) << "frame " << frame << ": turning away from the target";
      ASSERT_GE(std::fabs(travelled), std::fabs(previous) - 1e-3f) << "frame " << frame;
      previous = travelled;
      // From 0 to 315 the first frame should give -4.5 degrees, within 0.9.
      if (frame == 0) {
        // The first step blends 5 x 0.02 of the way.
        EXPECT_NEAR(travelled, arc * 0.1f, std::fabs(arc) * 0.02f);
      }
    }
    EXPECT_NEAR(SignedAngleDelta(c.force, StandHeading()), 0.0f, 0.01f);
    const Vec3 e = stand_->Transform().LocalEulerAngles();
    EXPECT_NEAR(e.x, 6.0f, 0.01f);
    EXPECT_NEAR(e.z, 4.0f, 0.01f);

    DragBy(Sky(), -60.0f);
    EXPECT_FALSE(stand_->IsDown()) << "no drag starts while forced";
    Step(20);
    EXPECT_NEAR(SignedAngleDelta(c.force, StandHeading()), 0.0f, 0.01f) << "held";
  }

  stand_->SetForce(-1.0f);
  const float held = StandHeading();
  Step(10);
  EXPECT_EQ(StandHeading(), held) << "released where it is";
  DragBy(Sky(), -30.0f);
  // About its own up axis, which the pitch and roll lean a little.
  EXPECT_NEAR(SignedAngleDelta(held, StandHeading()), TurnFor(-30.0f), 0.05f) << "free to drag again";
}

TEST_F(StandTest, ADragThatOutlastsAForcedSpellGoesOnWhenTheStandIsFree) {
  Press(Sky());
  // The force arrives with the pointer already down, unlike a press made while forced, which
  // starts no drag.
  stand_->SetForce(90.0f);
  Move(Sky() + Vec2(-30.0f, 0.0f));
  EXPECT_TRUE(stand_->IsDown()) << "neither continued nor ended while forced";
  Step(150);
  stand_->SetForce(-1.0f);
  // The pointer is now 50 pixels left of the press and 20 left of the last move. The full 50
  // count, because the move made while forced did not shift the drag's start.
  Move(Sky() + Vec2(-50.0f, 0.0f));
  EXPECT_NEAR(SignedAngleDelta(90.0f, StandHeading()), TurnFor(-50.0f), 1e-2f)
      << "the drag goes on from where it last turned the stand";
}

TEST_F(StandTest, AfterStartAutoItSpinsAtItsRateWhateverTheForcedHeading) {
  stand_->SetForce(315.0f);
  stand_->StartAuto();
  // 50 frames of 0.02 seconds make one second, so the heading equals the rate; the force towards
  // 315 has no effect.
  Step(50);
  EXPECT_NEAR(StandHeading(), 10.0f, 1e-2f) << "10 degrees per second by default";
  stand_->SetForce(-1.0f);
  stand_->settings._autoSpeed = 30.0f;
  DragBy(Sky(), -80.0f);
  EXPECT_FALSE(stand_->IsDown()) << "drags are ignored";
  // Read after the drag, since the spin went on during its three frames.
  const float before = StandHeading();
  Step(50);
  EXPECT_NEAR(SignedAngleDelta(before, StandHeading()), 30.0f, 1e-2f);
  EXPECT_TRUE(stand_->IsAuto());
}

TEST_F(StandTest, TheTurnedNodeIsTheConfiguredOneAndItsRotationIsTheInitialOne) {
  engine::SceneObject& shelf = Rt().CreateObject("Shelf");
  // Inactive before the component is added, so the Rotator has not taken a rotation yet and
  // reports the identity although its node stands at 50.
  shelf.SetActive(false);
  shelf.Transform().SetRotation(Yaw(50.0f));
  EXPECT_EQ(shelf.AddComponent<Rotator>().InitialRotation(), engine::Quat(1.0f, 0.0f, 0.0f, 0.0f))
      << "the identity before anything is taken";
  EXPECT_EQ(stand_->InitialRotation(), engine::Quat(1.0f, 0.0f, 0.0f, 0.0f)) << "its own unturned node";

  engine::SceneObject& table = Rt().CreateObject("Table");
  table.Transform().SetRotation(Yaw(30.0f));
  engine::SceneObject& handle = Rt().CreateObject("Crank");
  handle.Transform().SetRotation(Yaw(70.0f));
  auto& crank = handle.AddComponent<Rotator>();
  // The node is set before the first frame, which is when the initial rotation is taken.
  crank.settings._transform = table.Handle();
  crank.StartAuto();
  Step();
  EXPECT_EQ(crank.TurnedNode(), &table.Transform());
  // The spin turns the table 0.2 degrees in this same frame, far more than the tolerance, so the
  // rotation must be taken before the first turn.
  EXPECT_NEAR(Heading(crank.InitialRotation()), 30.0f, 1e-3f) << "taken from the node that turns";
  Step(49);
  EXPECT_NEAR(Heading(table.Transform().Rotation()), 30.0f + 10.0f, 0.02f);
  EXPECT_NEAR(Heading(handle.Transform().Rotation()), 70.0f, 1e-3f) << "its own node stays";
}

using MatchTest = PointerTest;

TEST_F(MatchTest, MatchRotationFollowsTheStandsHeadingChangeKeepingItsOwnPitchAndRoll) {
  // Made before the stand it follows: it finds and validates the stand at its first frame.
  engine::SceneObject& flag = Rt().CreateObject("Flag");
  flag.Transform().SetEulerAngles(Vec3(12.0f, 40.0f, 0.0f));
  auto& match = flag.AddComponent<MatchRotation>();
  engine::SceneObject& table = Rt().CreateObject("Table");
  table.Transform().SetRotation(Yaw(30.0f));
  auto& turntable = Rt().CreateObject("Turntable").AddComponent<Rotator>();
  // The turntable's own node stays at 0, so a start angle of 30 can only come from the table.
  turntable.settings._transform = table.Handle();
  Step();
  ASSERT_EQ(match.Followed(), &turntable);
  EXPECT_NEAR(match.OriginalAngle(), 40.0f, 1e-3f);
  EXPECT_NEAR(match.StartAngle(), 30.0f, 1e-3f) << "the turned node's heading";
  EXPECT_NEAR(Heading(flag.Transform().Rotation()), 40.0f, 1e-3f) << "no jump before the stand turns";

  // The table goes from 30 to 55, and the flag adds those 25 degrees to its own 40, ending at 65
  // rather than at the table's heading.
  turntable.SetForce(55.0f);
  Step(150);
  const Vec3 e = flag.Transform().EulerAngles();
  EXPECT_NEAR(e.y, 65.0f, 0.02f) << "turned by the stand's 25 degrees";
  EXPECT_NEAR(e.x, 12.0f, 1e-3f);
  EXPECT_NEAR(e.z, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace presentation_test
