// The placement controller without a GPU: the footprint verdict over real colliders, yaw
// snapping, the nine ray origins, approve gating with batches whose completion the test
// scripts, the pause after an approval, drags through the input layer (limits, height, UI,
// off the landscape), the floor miss, edit mode, disabling, and ClearAll keeping the plants.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/math/euler.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/layout.h"
#include "game/items/placed_item.h"
#include "game/shell/errors.h"
#include "game/tutorial/action_keys.h"
#include "game/tutorial/action_sequence.h"
#include "placement_fixture.h"

namespace {

using namespace placement_test;
using Liquid = ItemPlacementController::LiquidReading;
using engine::Quat;

// --- The verdict --------------------------------------------------------------------------

struct VerdictCase {
  const char* name;
  /// Builds the colliders under the footprint (centred on the origin, R = +x, F = +z).
  std::function<void(PlacementScene&)> ground;
  Water rule;
  Liquid liquid;
  bool passes;
};

void Flat(PlacementScene&) {}  // the fixture's slab: y = 0
// A wide slab on `layer` whose top is at y.
std::function<void(PlacementScene&)> TopAt(float y, int layer = kLandscape) {
  return [y, layer](PlacementScene& f) { f.Box("Top", {0.0f, y - 0.05f, 0.0f}, {2.0f, 0.1f, 2.0f}, layer); };
}
// Ground tilted about z by `degrees` through the origin: y = x tan(degrees).
std::function<void(PlacementScene&)> Tilted(float degrees) {
  return [degrees](PlacementScene& f) {
    const Quat q = engine::math::RotationAbout(degrees, Vec3(0, 0, 1));
    f.Box("Slope", q * Vec3(0.0f, -0.5f, 0.0f), {2.0f, 1.0f, 2.0f}, kLandscape, q);
  };
}
// A small box under the footprint's corner +R +F only, its top 0.02 over the ground.
std::function<void(PlacementScene&)> CornerBox(int layer) {
  return [layer](PlacementScene& f) { f.Box("Corner", {0.09f, 0.01f, 0.09f}, {0.04f, 0.04f, 0.04f}, layer); };
}

class FootprintVerdict : public PlacementScene {
 public:
  /// The verdict on the nine rays of a footprint at the origin, the ghost where the floor
  /// query would put it (the higher of the centre hit and the liquid surface).
  bool Verdict(const VerdictCase& c) {
    c.ground(*this);
    engine::PhysicsWorld& world = engine::PhysicsWorld::Of(Rt());
    std::vector<std::optional<engine::RayHit>> hits;
    const auto origins = ItemPlacementController::FootprintOrigins(Vec3(0.0f, kCursorHeight, 0.0f), Vec3(1, 0, 0), Vec3(0, 0, 1));
    for (const Vec3& o : origins) hits.push_back(world.CastRay({o, Vec3(0, -1, 0)}, engine::kUnlimited,
                                                               ItemPlacementController::kDefaultLayerMask));
    const float ghostY = hits[0] ? std::max(hits[0]->point.y, c.liquid.surface) : 0.0f;
    return ItemPlacementController::EvaluateFootprint(hits, ghostY, c.liquid, c.rule);
  }
};

TEST(FootprintVerdictTable, WaterRulesSlopesHeightsPropsAndMisses) {
  const Liquid dry{};
  const Liquid lake{0.3f, 0.3f};         // 0.3 deep over the ground at 0
  const Liquid film{0.1f, 0.1f};         // exactly 0.1 deep: not over water
  const VerdictCase cases[] = {
      {"dry ground, None", Flat, Water::None, dry, true},
      {"dry ground, WaterOnly", Flat, Water::WaterOnly, dry, false},
      {"dry ground, Both", Flat, Water::Both, dry, true},
      {"over the lake, None", Flat, Water::None, lake, false},
      {"over the lake, WaterOnly", Flat, Water::WaterOnly, lake, true},
      {"over the lake, Both", Flat, Water::Both, lake, true},
      {"a film of 0.1 is dry ground, None", Flat, Water::None, film, true},
      {"a film of 0.1 is dry ground, WaterOnly", Flat, Water::WaterOnly, film, false},
      {"slope of 0.09 across the footprint", Tilted(45.0f), Water::None, dry, true},
      {"slope of more than 0.1 across the footprint", Tilted(50.0f), Water::None, dry, false},
      {"surface at 1.15", TopAt(1.15f), Water::None, dry, true},
      {"surface above 1.2", TopAt(1.25f), Water::Both, dry, false},
      {"liquid surface above 1.2", TopAt(1.0f), Water::WaterOnly, Liquid{0.25f, 1.25f}, false},
      {"a corner over a placed prop", CornerBox(kProps), Water::None, dry, false},
      {"a corner over a stackable item as high", CornerBox(kLandscape), Water::None, dry, true},
      {"the liquid's own layer", TopAt(0.05f, kWater), Water::Both, dry, false},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    FootprintVerdict f;
    EXPECT_EQ(f.Verdict(c), c.passes);
  }
}

TEST(FootprintVerdictTable, AMissAGoneColliderAndARuleOutsideTheEnumeration) {
  using Hits = std::vector<std::optional<engine::RayHit>>;
  FootprintVerdict f;
  engine::PhysicsWorld& world = engine::PhysicsWorld::Of(f.Rt());
  const auto down = [&](float x, float z) {
    return world.CastRay({{x, 3.0f, z}, Vec3(0, -1, 0)}, engine::kUnlimited, ItemPlacementController::kDefaultLayerMask);
  };
  const Hits onGround(9, down(0.0f, 0.0f));
  ASSERT_TRUE(onGround[0]);
  EXPECT_TRUE(ItemPlacementController::EvaluateFootprint(onGround, 0.0f, {}, Water::None));

  Hits oneMiss = onGround;
  oneMiss[7] = down(40.0f, 0.0f);  // off the slab
  EXPECT_FALSE(oneMiss[7]);
  EXPECT_FALSE(ItemPlacementController::EvaluateFootprint(oneMiss, 0.0f, {}, Water::None));

  EXPECT_FALSE(ItemPlacementController::EvaluateFootprint(onGround, 0.15f, {}, Water::None))
      << "the ghost more than 0.1 above the ground under it";

  // A prop erased between the batch and its evaluation cannot carry the item.
  engine::SceneObject& prop = f.Box("Erased", {2.0f, 0.1f, 2.0f}, {0.5f, 0.2f, 0.5f}, kLandscape);
  Hits overProp(9, down(2.0f, 2.0f));
  ASSERT_TRUE(overProp[0] && overProp[0]->collider.Get() != nullptr);
  f.Rt().DestroyImmediate(prop);
  EXPECT_FALSE(ItemPlacementController::EvaluateFootprint(overProp, 0.2f, {}, Water::None));

  const auto rule = static_cast<Water>(3);
  EXPECT_THROW(ItemPlacementController::EvaluateFootprint(onGround, 0.0f, {}, rule), Tessarin::ArgumentOutOfRangeError);
  EXPECT_FALSE(ItemPlacementController::EvaluateFootprint(Hits(9, std::nullopt), 0.0f, {}, rule))
      << "the rule is only read for a ray that hit";
}

// --- Yaw and the ray origins ------------------------------------------------------------------

TEST(PlacementYaw, SnapsToTheNearestMultipleOf45TiesToEven) {
  constexpr struct {
    float in, out;
  } kCases[] = {{0.0f, 0.0f},     {22.4f, 0.0f},    {22.5f, 0.0f},    {22.6f, 45.0f},  {67.5f, 90.0f},
                {75.0f, 90.0f},   {112.5f, 90.0f},  {157.5f, 180.0f}, {202.5f, 180.0f}, {337.5f, 0.0f},
                {359.0f, 0.0f},   {400.0f, 45.0f},  {-22.5f, 0.0f},   {-30.0f, 315.0f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ItemPlacementController::SnapYaw(c.in), c.out);
  }
}

class Placement : public PlacementFixture {
 protected:
  /// A ghost of id over the middle of the slab, tested once.
  void Start(const std::string& id = "Crate") {
    placement->SetupNew(Item(id));
    Step();
  }
};

TEST_F(Placement, RotateAndSetupNewSnapTheCursorsYawKeepingPitchAndRoll) {
  const struct {
    float from;
    bool rotate;
    float to;
  } kCases[] = {{30.0f, true, 90.0f}, {0.0f, true, 45.0f}, {315.0f, true, 0.0f}, {100.0f, false, 90.0f}, {20.0f, false, 0.0f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.from);
    Cursor().SetEulerAngles({10.0f, c.from, 5.0f});
    if (c.rotate) placement->Rotate();
    else placement->SetupNew(Item("Crate"));
    const Vec3 e = Cursor().EulerAngles();
    EXPECT_NEAR(std::fmod(e.y + 0.001f, 360.0f), c.to + 0.001f, 1e-3f);
    EXPECT_NEAR(e.x, 10.0f, 1e-3f);
    EXPECT_NEAR(e.z, 5.0f, 1e-3f);
  }
}

TEST_F(Placement, TheNineRaysStartAroundTheCursorAlongItsAxesAt0And90Degrees) {
  Cursor().SetLocalPosition({1.0f, kCursorHeight, 2.0f});
  const float o = 0.1f * 0.9f;
  const struct {
    float yaw;
    Vec3 right, forward;
  } kCases[] = {{0.0f, {1, 0, 0}, {0, 0, 1}}, {90.0f, {0, 0, -1}, {1, 0, 0}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.yaw);
    Cursor().SetEulerAngles({0.0f, c.yaw, 0.0f});
    rays->scheduled.clear();
    Start();
    ASSERT_EQ(rays->scheduled.size(), 1u);
    const auto& q = rays->scheduled[0];
    ASSERT_EQ(q.size(), 9u);
    const Vec3 p(1.0f, kCursorHeight, 2.0f), r = c.right * o, f = c.forward * o;
    const Vec3 expected[] = {p, p + r, p - r, p + f, p - f, p + r + f, p + r - f, p - r + f, p - r - f};
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(glm::distance(q[i].ray.origin, expected[i]), 0.0f, 1e-5f);
      EXPECT_EQ(glm::normalize(q[i].ray.direction), Vec3(0, -1, 0));
      EXPECT_EQ(q[i].maxDistance, engine::kUnlimited);
      EXPECT_EQ(q[i].layerMask, 1104u);
    }
  }
}

// --- Approving ---------------------------------------------------------------------------------

TEST_F(Placement, ApproveWaitsForTheTestAndPausesTwoPhysicsSteps) {
  rays->hold = true;
  placement->SetupNew(Item("Crate"));
  EXPECT_FALSE(approve->settings.interactable) << "a new ghost is untested";
  Step();
  ASSERT_TRUE(placement->IsGhostShown());
  EXPECT_NEAR(Ghost().Transform().Position().y, 0.0f, 1e-5f) << "on the slab";
  EXPECT_EQ(Ghost().Transform().Position(), beam->Transform().Position());
  EXPECT_TRUE(beam->ActiveFlag());
  ASSERT_EQ(rays->scheduled.size(), 1u);
  EXPECT_TRUE(placement->IsTestPending());
  EXPECT_EQ(GhostLook(), bad.get());
  EXPECT_EQ(placement->Approve(), nullptr) << "refused while the batch runs";
  Step(3);
  EXPECT_EQ(placement->Approve(), nullptr) << "still running";
  EXPECT_EQ(rays->scheduled.size(), 1u) << "one batch at a time";

  // The cursor moves while the batch runs: its test is requested and waits for the batch.
  Cursor().SetLocalPosition({0.5f, kCursorHeight, 0.0f});
  Step();
  EXPECT_EQ(rays->scheduled.size(), 1u);
  rays->hold = false;
  // The old batch is collected (its spot was fine) while the new spot's test is requested:
  // nothing is placed until that one ran.
  Step();
  EXPECT_EQ(rays->scheduled.size(), 1u);
  EXPECT_TRUE(placement->IsTestPending());
  EXPECT_EQ(placement->Approve(), nullptr);
  Step();
  EXPECT_EQ(rays->scheduled.size(), 2u) << "the requested test ran in the next frame";
  EXPECT_TRUE(placement->SpotPassed());
  EXPECT_TRUE(approve->settings.interactable);
  EXPECT_EQ(GhostLook(), good.get());
  EXPECT_TRUE(Placed().empty());

  EXPECT_FALSE(Tutorials::ActionSequence::IsReported(Tutorials::ActionKeys::PlacedItem)) << "nothing placed yet";
  GameItem* copy = placement->Approve();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Placed().size(), 1u);
  EXPECT_TRUE(Tutorials::ActionSequence::IsReported(Tutorials::ActionKeys::PlacedItem)) << "the tutorial's action";
  EXPECT_EQ(copy->Transform().Parent(), &bags->Transform());
  EXPECT_NEAR(glm::distance(copy->Transform().Position(), Vec3(0.5f, 0.0f, 0.0f)), 0.0f, 1e-5f);
  EXPECT_EQ(copy->Object().Layer(), kProps) << "not stackable";
  EXPECT_NE(copy->Object().GetComponent<Tessarin::Miniva::PlacedItem>(), nullptr);
  EXPECT_NEAR(copy->Transform().LocalScale().x, 0.9f, 1e-6f);
  EXPECT_EQ(copy->CurrentTint(), controls->GetTintColor());
  EXPECT_EQ(GhostLook(), bad.get());
  EXPECT_FALSE(approve->settings.interactable);
  EXPECT_TRUE(placement->IsGhostShown()) << "the ghost stays for further copies";
  EXPECT_EQ(placement->Approve(), nullptr) << "not twice on one test";

  // Two physics steps (one per frame here) pass before the floor is queried again.
  EXPECT_EQ(placement->PositionFrameSkip(), 2);
  Step();
  EXPECT_EQ(placement->PositionFrameSkip(), 1);
  EXPECT_EQ(rays->scheduled.size(), 2u);
  EXPECT_FALSE(approve->settings.interactable);
  Step();
  EXPECT_EQ(placement->PositionFrameSkip(), 0);
  EXPECT_EQ(rays->scheduled.size(), 3u) << "queried and tested once the pause is over";
  // The crate just placed is a prop under the footprint: the spot is no longer acceptable.
  EXPECT_FALSE(placement->SpotPassed());
  EXPECT_FALSE(approve->settings.interactable);
  EXPECT_EQ(GhostLook(), bad.get());
}

TEST_F(Placement, AStackableCopyCarriesTheNextGhost) {
  Start("Pier");
  ASSERT_TRUE(placement->SpotPassed());
  GameItem* pier = placement->Approve();
  ASSERT_NE(pier, nullptr);
  EXPECT_EQ(pier->Object().Layer(), kLandscape);
  Step(2);
  EXPECT_TRUE(placement->SpotPassed()) << "level on top of the pier";
  EXPECT_NEAR(Ghost().Transform().Position().y, kCrateSize, 1e-4f);
  ASSERT_NE(placement->Approve(), nullptr);
  EXPECT_EQ(Placed().size(), 2u);
}

TEST_F(Placement, RotatingTestsTheTurnedFootprintAfresh) {
  Start();
  ASSERT_TRUE(placement->CanApprove());
  placement->Rotate();
  EXPECT_EQ(rays->scheduled.size(), 1u);
  rays->hold = true;
  Step();
  EXPECT_EQ(rays->scheduled.size(), 2u);
  EXPECT_FALSE(placement->CanApprove()) << "the turned footprint is being tested";
  EXPECT_EQ(placement->Approve(), nullptr);
}

TEST_F(Placement, NothingUnderTheCursorHidesTheGhostAndSwitchesApproveOff) {
  Start();
  ASSERT_TRUE(approve->settings.interactable);
  // Past the slab's edge (the limits allow it): the floor ray finds nothing.
  placement->settings._limitsX = {-10.0f, 10.0f};
  Cursor().SetLocalPosition({6.0f, kCursorHeight, 0.0f});
  Step();
  EXPECT_FALSE(placement->IsGhostShown());
  EXPECT_FALSE(beam->ActiveFlag());
  EXPECT_FALSE(approve->settings.interactable) << "nothing can be approved on an untested spot";
  EXPECT_EQ(placement->Approve(), nullptr);
  EXPECT_TRUE(Placed().empty());
  // Back over the slab: shown and tested again.
  Cursor().SetLocalPosition({1.0f, kCursorHeight, 0.0f});
  Step();
  EXPECT_TRUE(placement->IsGhostShown());
  EXPECT_TRUE(placement->CanApprove());
}

// --- Dragging ------------------------------------------------------------------------------------

TEST_F(Placement, ADragOnTheLandscapeMovesTheCursorInTheCameraFrameAtItsHeight) {
  Start();
  const Vec2 from = Screen(Vec3(0.0f));
  const Vec3 before = Cursor().Position();
  input->Drag(from, from + Vec2(60.0f, 0.0f), 6);
  const Vec3 right = Cursor().Position();
  EXPECT_GT(Screen(right).x, Screen(before).x + 1.0f) << "right on the screen";
  EXPECT_NEAR(right.z, before.z, 1e-4f);
  EXPECT_FLOAT_EQ(right.y, kCursorHeight);
  // Dragging up moves it away from the camera, still at its height.
  const Vec2 at = Screen(Cursor().Position() * Vec3(1, 0, 1));
  input->Drag(at, at + Vec2(0.0f, 60.0f), 6);
  EXPECT_GT(Cursor().Position().z, right.z + 0.01f);
  EXPECT_FLOAT_EQ(Cursor().Position().y, kCursorHeight);
  EXPECT_FALSE(placement->IsDragging());
  Step();
  EXPECT_NEAR(Ghost().Transform().Position().x, Cursor().Position().x, 1e-4f) << "the ghost followed";
}

TEST_F(Placement, PushingAgainstALimitKeepsTheCursorOnItAndAtItsHeight) {
  Start();
  placement->settings._sensitivity = {40.0f, 40.0f};
  placement->settings._limitsX = {-1.0f, 1.0f};
  placement->settings._limitsZ = {-0.5f, 0.5f};
  const Vec2 from = Screen(Vec3(0.0f));
  // Towards the camera (down the screen) and to the left, far past both limits.
  input->Drag(from, from + Vec2(-200.0f, -200.0f), 10);
  const Vec3 local = Cursor().LocalPosition();
  EXPECT_FLOAT_EQ(local.x, 1.0f) << "screen left is the camera's +x side here";
  EXPECT_FLOAT_EQ(local.z, -0.5f);
  EXPECT_FLOAT_EQ(local.y, kCursorHeight) << "never sinks under the ground";
  Step();
  EXPECT_TRUE(placement->IsGhostShown());
}

TEST_F(Placement, APressOverTheUiOrOffTheLandscapeMovesNothing) {
  Start();
  engine::ui::UpdateAllLayouts(Rt());
  const Vec2 onButton = approve->Object().GetComponent<engine::ui::RectNode>()->ScreenRect().Center();
  const Vec3 before = Cursor().Position();
  input->Drag(onButton, onButton + Vec2(80.0f, 80.0f), 6);
  EXPECT_EQ(Cursor().Position(), before) << "over the UI";
  // A press on the sky: the camera ray meets no landscape.
  input->Drag({270.0f, 950.0f}, {350.0f, 900.0f}, 6);
  EXPECT_EQ(Cursor().Position(), before) << "off the landscape";
}

// --- Edit mode, disabling, clearing --------------------------------------------------------

TEST_F(Placement, SetupExistingPutsTheCursorOverThePlacedItemKeepingItsHeight) {
  Start();
  Cursor().SetLocalPosition({1.5f, kCursorHeight, -1.0f});
  Cursor().SetEulerAngles({0.0f, 135.0f, 0.0f});
  Step();
  GameItem* placed = placement->Approve();
  ASSERT_NE(placed, nullptr);
  placement->SetupNew(nullptr);
  EXPECT_EQ(placement->CurrentItem(), nullptr);
  EXPECT_FALSE(beam->ActiveFlag());
  Cursor().SetLocalPosition({-2.0f, kCursorHeight, 2.0f});
  Cursor().SetEulerAngles({0.0f, 0.0f, 0.0f});

  placed->Object().GetComponent<engine::BoxCollider>()->SetEnabled(false);  // as the edit mode does
  placement->SetupExisting(placed);
  EXPECT_NEAR(glm::distance(Cursor().Position(), Vec3(1.5f, kCursorHeight, -1.0f)), 0.0f, 1e-4f);
  EXPECT_NEAR(Cursor().EulerAngles().y, 135.0f, 1e-3f);
  EXPECT_FALSE(approve->settings.interactable) << "untested until the first footprint test";
  Step(3);  // the approval's pause, then the floor query
  ASSERT_TRUE(placement->IsGhostShown());
  EXPECT_NEAR(glm::distance(placement->GetCurrentPosition(), placed->Transform().Position()), 0.0f, 1e-4f);
  EXPECT_TRUE(placement->SpotPassed()) << "the edited item's own collider is off";
}

TEST_F(Placement, DisablingDropsTheGhostTheBeamAndARunningBatch) {
  rays->hold = true;
  Start();
  ASSERT_TRUE(placement->IsTestPending());
  GameItem* ghost = &Ghost();
  const engine::Ref<engine::SceneObject> ghostObject = ghost->Object().Handle();
  placement->SetEnabled(false);
  EXPECT_EQ(placement->CurrentItem(), nullptr);
  EXPECT_FALSE(placement->IsTestPending());
  EXPECT_FALSE(beam->ActiveFlag());
  // The workers may still be finishing the dropped batch (how soon depends on the machine's
  // load); the controller neither waits for it nor reads it.
  engine::PhysicsWorld::Of(Rt()).WaitForBatches();
  Step();
  EXPECT_FALSE(placement->IsTestPending()) << "the dropped batch is not collected";
  EXPECT_FALSE(ghostObject) << "destroyed";
  placement->SetEnabled(true);
  Step();
  EXPECT_TRUE(rays->scheduled.size() == 1u) << "no ghost, no test";
}

TEST_F(Placement, TheGhostTakesNoPartInThePhysicsWorld) {
  const int before = engine::PhysicsWorld::Of(Rt()).ColliderCount();
  Start();
  EXPECT_EQ(engine::PhysicsWorld::Of(Rt()).ColliderCount(), before);
  ASSERT_NE(placement->Approve(), nullptr);
  EXPECT_EQ(engine::PhysicsWorld::Of(Rt()).ColliderCount(), before + 1) << "the copy is part of it";
}

TEST_F(Placement, ClearAllRemovesThePlacedItemsAndKeepsThePlants) {
  Start();
  ASSERT_NE(placement->Approve(), nullptr);
  Cursor().SetLocalPosition({1.0f, kCursorHeight, 1.0f});
  Step(3);
  ASSERT_NE(placement->Approve(), nullptr);
  // A plant as the planting stage makes one: a copy under the same parent, on the props layer,
  // with its own growth component (here a stand-in) and no PlacedItem.
  GameItem& plant = Item("Crate")->Instantiate(Vec3(-1.0f, 0.0f, -1.0f), Quat(1, 0, 0, 0), &bags->Transform());
  plant.SetLayer(kProps);
  engine::SceneObject& other = Rt().CreateObject("Marker", &bags->Transform());
  ASSERT_EQ(Placed().size(), 4u);

  const int colliders = engine::PhysicsWorld::Of(Rt()).ColliderCount();
  placement->SetEnabled(false);  // the Items group is hidden when going back to Plant
  placement->ClearAll();
  EXPECT_EQ(engine::PhysicsWorld::Of(Rt()).ColliderCount(), colliders - 2) << "out of the world at once";
  Step();
  ASSERT_EQ(bags->Transform().ChildCount(), 2);
  EXPECT_EQ(bags->Transform().GetChild(0), &plant.Transform());
  EXPECT_EQ(bags->Transform().GetChild(1), &other.Transform());
  EXPECT_TRUE(plant.Object().ActiveFlag());
}

}  // namespace
