// Ground capture, dirty chunks, moving objects and the step driver.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "fluid_gl_fixture.h"
#include "game/fluid/rivo_object.h"

namespace RIVO::testing {
namespace {

using engine::IVec2;
using engine::Vec3;

// Records every cast and answers with a fixed ground height.
class RecordingQuery : public RivoGroundQuery {
 public:
  struct Cast {
    Vec3 origin;
    float length, radius;
    std::uint32_t mask;
  };
  std::optional<float> CastDown(const Vec3& origin, float length, float radius, std::uint32_t mask) override {
    casts.push_back({origin, length, radius, mask});
    return height;
  }
  std::vector<Cast> casts;
  std::optional<float> height = 1.5f;
};

class RivoGroundGl : public FluidGlTest {
 protected:
  RivoSimulation& Grid(int n, std::uint32_t layers = 1u) {
    RivoSimulation& sim = RivoSimulation::Create(Rt());
    sim.SetSize(Vec3(static_cast<float>(n - 1), 0, static_cast<float>(n - 1)));
    sim.SetHeightLayers(layers);
    return sim;
  }
  engine::SceneObject& Box(const Vec3& center, const Vec3& size, int layer) {
    engine::SceneObject& o = Rt().CreateObject("Box");
    o.SetLayer(layer);
    o.Transform().SetPosition(center);
    o.AddComponent<engine::BoxCollider>(size);
    return o;
  }
};

// Against the physics world: columns over a collider on the mask get the height of its top,
// the rest the lowest height; colliders on other layers are not ground.
TEST_F(RivoGroundGl, CaptureHitsCollidersOnTheMask) {
  for (float radius : {0.0f, 0.5f}) {
    for (bool batched : {true, false}) {
      SCOPED_TRACE(std::string(radius == 0.0f ? "rays" : "spheres") + (batched ? " batched" : " one by one"));
      RivoSimulation::SetBatchedGroundCapture(batched);
      engine::SceneObject& ground = Box(Vec3(20, 1, 20), Vec3(10, 2, 10), 0);
      engine::SceneObject& other = Box(Vec3(60, 5, 60), Vec3(10, 2, 10), 3);
      RivoSimulation& sim = Grid(101);
      sim.SetHeightRadius(radius);
      sim.SetTableDepth(0.75f);
      sim.StartUp();
      const auto a = Read(sim.CurrentRivoDataA());
      EXPECT_NEAR(a.GetPixel(20, 20).r, 2.0f, 1e-4f);
      EXPECT_NEAR(a.GetPixel(17, 23).r, 2.0f, 1e-4f);
      EXPECT_EQ(a.GetPixel(50, 50).r, -100.0f);
      EXPECT_EQ(a.GetPixel(60, 60).r, -100.0f);
      EXPECT_EQ(a.GetPixel(20, 20).g, -0.75f);
      EXPECT_EQ(a.GetPixel(100, 100).g, -0.75f);
      Rt().DestroyImmediate(sim.Object());
      Rt().DestroyImmediate(ground);
      Rt().DestroyImmediate(other);
    }
  }
  RivoSimulation::SetBatchedGroundCapture(true);
}

TEST_F(RivoGroundGl, CastGeometryChunksAndInsetEdges) {
  auto query = std::make_shared<RecordingQuery>();
  RivoSimulation::SetGroundQuery(query);
  RivoSimulation& sim = RivoSimulation::Create(Rt(), 0, nullptr, Vec3(5, 0, -3), engine::Quat(1, 0, 0, 0), Vec3(2));
  sim.SetSize(Vec3(50, 0, 50));  // 51 x 51 columns, spacing 1 locally, 2 in the world
  sim.SetHeightRadius(0.5f);
  sim.SetHeightMin(-4.0f);
  sim.SetHeightMax(6.0f);
  sim.StartUp();
  ASSERT_EQ(query->casts.size(), 4096u);  // 51 columns: one chunk
  const auto& first = query->casts[0];
  EXPECT_FLOAT_EQ(first.origin.x, 5.0f + 2.0f * 0.01f);
  EXPECT_FLOAT_EQ(first.origin.z, -3.0f + 2.0f * 0.01f);
  EXPECT_EQ(first.origin.y, 6.0f);
  EXPECT_EQ(first.length, 10.0f);
  EXPECT_FLOAT_EQ(first.radius, 1.0f);  // half a world step of 2
  EXPECT_EQ(first.mask, 1u);
  // Column 1 is sampled at its own position; column 50 (the last) 0.01 inside; 51..63 repeat it.
  EXPECT_FLOAT_EQ(query->casts[1].origin.x, 5.0f + 2.0f);
  EXPECT_FLOAT_EQ(query->casts[50].origin.x, 5.0f + 2.0f * 49.99f);
  EXPECT_FLOAT_EQ(query->casts[63].origin.x, 5.0f + 2.0f * 49.99f);
  EXPECT_FLOAT_EQ(query->casts[64 * 63].origin.z, -3.0f + 2.0f * 49.99f);
  const auto a = Read(sim.CurrentRivoDataA());
  EXPECT_EQ(a.GetPixel(0, 0).r, 1.5f);
  EXPECT_EQ(a.GetPixel(50, 50).r, 1.5f);
}

TEST_F(RivoGroundGl, FullCaptureCountsChunksAndMissesGiveTheLowestHeight) {
  struct Case {
    int columns;
    std::uint32_t layers;
    std::optional<float> hit;
    std::size_t casts;
    float expected;
  };
  const Case kCases[] = {
      {101, 1u, 3.0f, 4u * 4096u, 3.0f},       // chunks (0..1, 0..1)
      {128, 1u, 3.0f, 9u * 4096u, 3.0f},       // chunks (0..2, 0..2); five lie outside
      {101, 1u, std::nullopt, 4u * 4096u, -100.0f},
      {101, 0u, 3.0f, 0u, -100.0f},            // empty mask: no cast at all
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.columns) + " mask " + std::to_string(c.layers));
    auto query = std::make_shared<RecordingQuery>();
    query->height = c.hit;
    RivoSimulation::SetGroundQuery(query);
    RivoSimulation& sim = Grid(c.columns, c.layers);
    sim.StartUp();
    EXPECT_EQ(query->casts.size(), c.casts);
    const auto a = Read(sim.CurrentRivoDataA());
    EXPECT_EQ(a.GetPixel(0, 0).r, c.expected);
    EXPECT_EQ(a.GetPixel(c.columns - 1, c.columns - 1).r, c.expected);
    EXPECT_EQ(a.GetPixel(c.columns / 2, 70 % c.columns).r, c.expected);
    Rt().DestroyImmediate(sim.Object());
  }
}

TEST_F(RivoGroundGl, DirtyChunksAreKeptOnceAndRecapturedOnePerFrame) {
  auto query = std::make_shared<RecordingQuery>();
  RivoSimulation::SetGroundQuery(query);
  RivoSimulation& sim = Grid(201);
  sim.StartUp();
  fixture_->StepFrames(1);  // the first frame
  query->casts.clear();

  sim.DirtyGround(Vec3(100, 0, 30), 1.0f);  // column (100, 30)
  EXPECT_EQ(sim.DirtyChunks(), (std::vector<IVec2>{{1, 0}}));
  sim.DirtyGround(Vec3(100, 0, 30), 1.0f);
  sim.DirtyGround(IVec2(1, 0));
  EXPECT_EQ(sim.DirtyChunks().size(), 1u);
  sim.DirtyGround(Vec3(128, 0, 128), 1.0f);  // a corner of four chunks
  EXPECT_EQ(sim.DirtyChunks(), (std::vector<IVec2>{{1, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}}));

  // The new ground shows up chunk by chunk, oldest mark first.
  query->height = 7.0f;
  fixture_->StepFrames(1);
  EXPECT_EQ(query->casts.size(), 4096u);
  EXPECT_EQ(sim.DirtyChunks().size(), 4u);
  auto a = Read(sim.CurrentRivoDataA());
  EXPECT_EQ(a.GetPixel(100, 30).r, 7.0f);
  EXPECT_EQ(a.GetPixel(100, 64).r, 1.5f);
  fixture_->StepFrames(1);
  EXPECT_EQ(query->casts.size(), 2u * 4096u);
  a = Read(sim.CurrentRivoDataA());
  EXPECT_EQ(a.GetPixel(100, 64).r, 7.0f);
  EXPECT_EQ(a.GetPixel(130, 64).r, 1.5f);

  sim.UpdateGround();
  EXPECT_TRUE(sim.DirtyChunks().empty());
}

TEST_F(RivoGroundGl, MovingObjectsMarkTheAreaTheyLeftAndTheAreaTheyCover) {
  auto query = std::make_shared<RecordingQuery>();
  RivoSimulation::SetGroundQuery(query);
  RivoSimulation& sim = Grid(201);
  sim.StartUp();
  engine::SceneObject& object = Rt().CreateObject("Rock");
  object.Transform().SetPosition(Vec3(0.5f, 0, 10));
  RivoObject& rock = object.AddComponent<RivoObject>();
  // Enabled with the default radius 1 at x = 0.5: the square reaches into chunk -1.
  EXPECT_EQ(sim.DirtyChunks(), (std::vector<IVec2>{{-1, 0}, {0, 0}}));
  sim.UpdateGround();
  rock.SetRadius(0.0f);
  rock.OnFrame();
  EXPECT_EQ(sim.DirtyChunks(), (std::vector<IVec2>{{-1, 0}, {0, 0}}));  // the old, larger area
  sim.UpdateGround();

  struct Move {
    const char* name;
    Vec3 to;
    std::vector<IVec2> marked;
  };
  const Move kMoves[] = {
      {"a millionth marks nothing", {0.500001f, 0, 10}, {}},
      {"a move inside one chunk marks it once", {63.9995f, 0, 10}, {{0, 0}}},
      {"a thousandth marks old and new", {64.0005f, 0, 10}, {{0, 0}, {1, 0}}},
      {"standing still marks nothing", {64.0005f, 0, 10}, {}},
  };
  for (const Move& m : kMoves) {
    SCOPED_TRACE(m.name);
    object.Transform().SetPosition(m.to);
    rock.OnFrame();
    EXPECT_EQ(sim.DirtyChunks(), m.marked);
    sim.UpdateGround();
  }

  rock.SetCenter(Vec3(1e-6f, 0, 0));  // squared distance 1e-12: no change
  EXPECT_FALSE(rock.Dirty());
  rock.SetRadius(0.0f);
  EXPECT_FALSE(rock.Dirty());
  rock.SetRadius(1e-7f);
  EXPECT_TRUE(rock.Dirty());
  rock.OnFrame();
  EXPECT_FALSE(sim.DirtyChunks().empty());
  sim.UpdateGround();
  rock.MarkAsDirty();
  rock.OnFrame();
  EXPECT_EQ(sim.DirtyChunks(), (std::vector<IVec2>{{1, 0}}));
  sim.UpdateGround();
  object.SetActive(false);  // disabling marks the area it covered
  EXPECT_EQ(sim.DirtyChunks(), (std::vector<IVec2>{{1, 0}}));
}

// Moves are measured in the grid's own frame: a ground object turned together with the grid
// (the terrain on the turning stand) marks nothing, however far they turn; one that stays put
// while the grid turns under it marks where it was and where it is now, in the grid.
TEST_F(RivoGroundGl, AGridAndItsGroundTurnedTogetherMarkNothing) {
  auto query = std::make_shared<RecordingQuery>();
  RivoSimulation::SetGroundQuery(query);
  engine::SceneObject& stand = Rt().CreateObject("Stand");
  RivoSimulation& sim = RivoSimulation::Create(Rt(), 0, &stand.Transform());
  sim.SetSize(Vec3(200, 0, 200));
  sim.SetHeightLayers(1u);
  sim.StartUp();
  engine::SceneObject& terrain = Rt().CreateObject("Terrain", &stand.Transform());
  terrain.Transform().SetLocalPosition(Vec3(100, 0, 100));
  RivoObject& ground = terrain.AddComponent<RivoObject>();
  ground.SetRadius(90.0f);
  ground.OnFrame();
  engine::SceneObject& post = Rt().CreateObject("Post");
  post.Transform().SetPosition(Vec3(130, 0, 60));
  RivoObject& still = post.AddComponent<RivoObject>();
  sim.UpdateGround();
  const std::size_t casts = query->casts.size();

  for (int step = 1; step <= 30; ++step) {
    SCOPED_TRACE(step);
    stand.Transform().SetRotation(engine::math::EulerToQuat(Vec3(0, static_cast<float>(step), 0)));
    sim.UpdateMatrices();
    ground.OnFrame();
    ASSERT_TRUE(sim.DirtyChunks().empty());
  }
  EXPECT_EQ(query->casts.size(), casts) << "nothing captured again";

  // The post was at grid (130, 60), chunk (2, 0); the grid's 30 degree turn has put it over
  // grid (82.6, 117.0), chunk (1, 1).
  still.OnFrame();
  EXPECT_EQ(sim.DirtyChunks(), (std::vector<IVec2>{{2, 0}, {1, 1}}));
}

// The manager's order per physics step, as seen through the step hooks and the textures each
// pass replaces: forces (B), transport (C), wetness (A).
class RivoManagerTrace : public FluidGlTest {
 protected:
  void Watch(RivoSimulation& sim) {
    sim_ = &sim;
    Snapshot();
    // Replaces the modules' hooks of these names with markers.
    RivoStepHooks& hooks = RivoStepHooks::Of(Rt());
    hooks.Set({.name = "modifiers", .stage = RivoStepStage::AfterTransport, .run = [this](const RivoStepWork& w) {
                 Mark("modifiers " + std::to_string(w.delta).substr(0, 4));
               }});
    hooks.Set({.name = "particles", .stage = RivoStepStage::PerSimulation, .run = [this](const RivoStepWork& w) {
                 Mark("particles " + std::to_string(w.delta).substr(0, 4));
               }});
    hooks.Set({.name = "samples", .stage = RivoStepStage::AfterStep, .run = [this](const RivoStepWork&) {
                 Mark("samples");
               }});
    sim.OnUpdated.AddListener([this] { Mark("updated"); });
  }
  void Snapshot() {
    a_ = sim_->CurrentRivoDataA();
    b_ = sim_->CurrentRivoDataB();
    c_ = sim_->CurrentRivoDataC();
  }
  void Mark(const std::string& label) {
    if (sim_->CurrentRivoDataB() != b_) trace_.push_back("forces");
    if (sim_->CurrentRivoDataC() != c_) trace_.push_back("transport");
    if (sim_->CurrentRivoDataA() != a_) trace_.push_back("wetness");
    Snapshot();
    trace_.push_back(label);
  }
  RivoSimulation* sim_ = nullptr;
  engine::gfx::RenderTarget a_, b_, c_;
  std::vector<std::string> trace_;
};

TEST_F(RivoManagerTrace, EveryFrameRunsTheWholeStepEachPhysicsStep) {
  RivoSimulation& sim = MakeSimulation(8, 8);
  sim.SetWetness(true);
  ASSERT_EQ(RivoManager::Instances().size(), 1u);
  Watch(sim);
  fixture_->StepFrames(3);  // one physics step per 0.02 s frame
  const std::vector<std::string> step = {"forces", "transport", "modifiers 0.02", "particles 0.02",
                                         "wetness", "updated", "samples"};
  std::vector<std::string> expected;
  for (int k = 0; k < 3; ++k) expected.insert(expected.end(), step.begin(), step.end());
  EXPECT_EQ(trace_, expected);
}

TEST_F(RivoManagerTrace, EveryOtherFrameAlternatesForcesAndDoubleTransport) {
  RivoSimulation& sim = MakeSimulation(8, 8);
  sim.SetWetness(true);
  RivoManager::Instances().front()->SetUpdateMode(UpdateType::EveryOtherFrame);
  Watch(sim);
  fixture_->StepFrames(4);
  const std::vector<std::string> pair = {"forces",         "particles 0.02", "wetness", "updated", "samples",
                                         "transport",      "modifiers 0.04", "particles 0.02", "wetness",
                                         "updated",        "samples"};
  std::vector<std::string> expected;
  for (int k = 0; k < 2; ++k) expected.insert(expected.end(), pair.begin(), pair.end());
  EXPECT_EQ(trace_, expected);
}

TEST_F(RivoManagerTrace, OnlyTheFirstManagerStepsAndDisablingItHandsOver) {
  RivoSimulation& sim = MakeSimulation(8, 8);
  MakeSimulation(6, 6);  // a second simulation makes no second manager
  ASSERT_EQ(RivoManager::Instances().size(), 1u);
  RivoManager* first = RivoManager::Instances().front();
  engine::SceneObject& spare = Rt().CreateObject("Spare");
  RivoManager& second = spare.AddComponent<RivoManager>();
  second.SetUpdateMode(UpdateType::EveryOtherFrame);
  Watch(sim);
  fixture_->StepFrames(2);
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "forces"), 2);
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "updated"), 2);
  trace_.clear();
  first->SetEnabled(false);
  fixture_->StepFrames(2);  // the spare runs its own mode now
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "forces"), 1);
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "transport"), 1);
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "modifiers 0.04"), 1);
}

TEST_F(RivoManagerTrace, NotSimulatingStillRaisesUpdated) {
  RivoSimulation& sim = MakeSimulation(8, 8);
  sim.SetSimulating(false);
  Watch(sim);
  fixture_->StepFrames(2);
  EXPECT_EQ(trace_, (std::vector<std::string>{"modifiers 0.02", "updated", "samples", "modifiers 0.02", "updated",
                                              "samples"}));
}

}  // namespace
}  // namespace RIVO::testing
