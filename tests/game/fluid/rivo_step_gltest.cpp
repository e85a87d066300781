// The liquid's passes on the GPU: against the CPU model, and the properties the model promises.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fluid_gl_fixture.h"

namespace RIVO::testing {
namespace {

// One full step in its fixed order: the forces work out the outflow, the transport moves liquid by
// it, and the wetness follows the new depth. The forces take no time step; delta goes to the other
// two.
void Step(RivoSimulation& sim, float delta = 0.02f) {
  sim.UpdateFluidForces();
  sim.UpdateFluidTransport(delta);
  sim.UpdateFluidWetness(delta);
}

// Copies the physics settings back out of the simulation, so the CPU model runs with the values
// the simulation really holds. Call it after the setters; later changes do not reach the copy.
RivoForceParams ParamsOf(const RivoSimulation& sim) {
  RivoForceParams p;
  p.model = sim.PhysicsModel();
  p.overflow = sim.PhysicsOverflow();
  p.instability = sim.PhysicsInstability();
  p.spread = sim.PhysicsSpread();
  p.damping = sim.PhysicsDamping();
  p.physicsSpeed = sim.PhysicsSpeed();
  p.rivoSpeed = sim.Speed();
  return p;
}

// Fills ground, depth and the carried values from one seeded sequence, so a seed and grid size
// name a repeatable start. Ground reaches up to 3 and depth up to 2, so some columns stand
// dry-shod above their neighbours' liquid.
void RandomTerrain(RivoCpuModel& m, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int j = 0; j < m.Height(); ++j) {
    for (int i = 0; i < m.Width(); ++i) {
      m.Ground(i, j) = 3.0f * u(rng);
      m.Depth(i, j) = 2.0f * u(rng);
      m.Color(i, j) = {u(rng), u(rng), u(rng), 1.0f};
      // The fourth material value stays below 0.3. At 1 a column keeps its liquid, as the wetness
      // test uses it, and too little would flow for a useful comparison.
      m.Material(i, j) = {u(rng), u(rng), u(rng), 0.3f * u(rng)};
      m.Foam(i, j) = {u(rng), u(rng), 0.0f, 0.0f};
    }
  }
}

// One start state and its settings for the comparison with the model. The setup is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct Scenario {
  const char* name;
  int nx, nz;
  PhysicsType model;
  bool overflow;
  int steps;
  void (*setup)(RivoCpuModel&);
};

// The first four rows take the four physics models over random terrain and the fifth adds
// overflow. The last two are shaped starts: a single tall column, and a thin film on a slope.
const Scenario kScenarios[] = {
    {"random_standard_8x8", 8, 8, PhysicsType::Standard, false, 150, [](RivoCpuModel& m) { RandomTerrain(m, 1); }},
    {"random_alive_16x12", 16, 12, PhysicsType::Alive, false, 150, [](RivoCpuModel& m) { RandomTerrain(m, 2); }},
    {"random_inversepeaks_16x16", 16, 16, PhysicsType::InversePeaks, false, 150,
     [](RivoCpuModel& m) { RandomTerrain(m, 3); }},
    {"random_simple_12x20", 12, 20, PhysicsType::Simple, false, 150, [](RivoCpuModel& m) { RandomTerrain(m, 4); }},
    {"random_overflow_32x32", 32, 32, PhysicsType::Standard, true, 150, [](RivoCpuModel& m) { RandomTerrain(m, 5); }},
    {"column_15x15", 15, 15, PhysicsType::Standard, false, 100, [](RivoCpuModel& m) { m.Depth(7, 7) = 10.0f; }},
    {"slope_20x6", 20, 6, PhysicsType::Standard, false, 300,
     [](RivoCpuModel& m) {
       for (int j = 0; j < m.Height(); ++j)
         for (int i = 0; i < m.Width(); ++i) {
           // The ground climbs 0.5 per column, from 0 to 9.5 at the twentieth, under an even film
           // of 0.2.
           m.Ground(i, j) = 0.5f * static_cast<float>(i);
           m.Depth(i, j) = 0.2f;
         }
     }},
};

// Runs the comparison once for each scenario, with the scenario's name as the test suffix.
class RivoStepMatchesModel : public FluidGlTest, public ::testing::WithParamInterface<Scenario> {};

// The GPU passes compute the CPU model's equations: after many steps both agree to rounding.
TEST_P(RivoStepMatchesModel, GpuStepEqualsCpuModel) {
  const Scenario& s = GetParam();
  RivoSimulation& sim = MakeSimulation(s.nx, s.nz);
  ASSERT_TRUE(sim.Activated());
  sim.SetPhysicsModel(s.model);
  sim.SetPhysicsOverflow(s.overflow);
  sim.SetPhysicsInstability(0.5f);
  // Foam clearing is off here, in step with the zero handed to the model's transport below. With a
  // rate on one side alone the foam would drift apart.
  sim.SetFoamClearRate(0.0f);
  RivoCpuModel cpu(s.nx, s.nz);
  s.setup(cpu);
  // Both sides start from the same numbers: the model is set up first and then written into the
  // simulation's textures.
  WriteState(sim, cpu);
  // Taken after the setters above, so the model sees this scenario's settings.
  const RivoForceParams p = ParamsOf(sim);
  for (int k = 0; k < s.steps; ++k) {
    // GPU and model advance in turn, each from its own last state. Differences may therefore build
    // up over the steps, and the tolerances below cover the whole run and not a single step.
    Step(sim);
    cpu.Forces(p);
    cpu.Transport(0.0f, p.overflow);
  }
  ASSERT_TRUE(device_->CheckErrors("liquid step"));
  const RivoCpuModel gpu = ReadState(sim);
  double worst = 0.0;
  for (int j = 0; j < s.nz; ++j) {
    for (int i = 0; i < s.nx; ++i) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
      ASSERT_NEAR(gpu.Depth(i, j), cpu.Depth(i, j), 2e-4f);
      // The ground is compared exactly, since none of the passes may alter it.
      ASSERT_EQ(gpu.Ground(i, j), cpu.Ground(i, j));
      for (int c = 0; c < 4; ++c) {
        ASSERT_NEAR(gpu.Outflow(i, j)[c], cpu.Outflow(i, j)[c], 2e-4f);
        // Carried values of nearly dry columns are weighed by tiny amounts; compare where wet.
        if (cpu.Depth(i, j) > 1e-3f) {
          ASSERT_NEAR(gpu.Color(i, j)[c], cpu.Color(i, j)[c], 2e-3f);
          ASSERT_NEAR(gpu.Material(i, j)[c], cpu.Material(i, j)[c], 2e-3f);
          ASSERT_NEAR(gpu.Foam(i, j)[c], cpu.Foam(i, j)[c], 2e-3f);
        }
      }
      // Kept for the test report. A failed assertion above ends the test first, so the recorded
      // value belongs to a run within the tolerances.
      worst = std::max(worst, std::fabs(static_cast<double>(gpu.Depth(i, j) - cpu.Depth(i, j))));
    }
  }
  RecordProperty("worst_depth_difference", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RivoStepMatchesModel, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& p) { return std::string(p.param.name); });

class RivoStepGl : public FluidGlTest {};

// Walls keep the volume over 5,000 steps at full precision, and no column goes negative.
TEST_F(RivoStepGl, VolumeConservedWithWallsAndDepthNeverNegative) {
  RivoSimulation& sim = MakeSimulation(16, 16);
  RivoCpuModel start(16, 16);
  RandomTerrain(start, 11);
  WriteState(sim, start);
  // The reference volume is read back from the GPU, so any rounding from the upload does not count
  // as a loss.
  const double v0 = ReadState(sim).TotalDepth();
  for (int k = 1; k <= 5000; ++k) {
    Step(sim);
    // Reading back is slow, so the state is checked five times, at steps 1000 to 5000.
    if (k % 1000 == 0) {
      const RivoCpuModel m = ReadState(sim);
      for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) ASSERT_GE(m.Depth(i, j), 0.0f) << "step " << k << " at " << i << "," << j;
      // The difference is relative to the starting volume: for a total of 256 the limit allows
      // about 0.0026.
      EXPECT_LT(std::fabs(m.TotalDepth() - v0) / v0, 1e-5) << "step " << k;
    }
  }
}

// Over uneven ground with a level surface nothing may move at all, so the comparisons below are
// exact and not within a tolerance.
TEST_F(RivoStepGl, LakeAtRestStaysAtRest) {
  RivoSimulation& sim = MakeSimulation(12, 10);
  RivoCpuModel lake(12, 10);
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 12; ++i) {
      // Eighths from 0 to at most 2.875 are exact in binary floating point, and so is 4 minus
      // them. Column (3, 2) gets 21 / 8 = 2.625 ground and 1.375 depth, exactly 4 together; a
      // rounded sum would itself set off a tiny flow.
      lake.Ground(i, j) = static_cast<float>((i * 5 + j * 3) % 24) / 8.0f;
      lake.Depth(i, j) = 4.0f - lake.Ground(i, j);
    }
  WriteState(sim, lake);
  for (int k = 0; k < 300; ++k) Step(sim);
  const RivoCpuModel m = ReadState(sim);
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(m.Ground(i, j) + m.Depth(i, j), 4.0f) << i << "," << j;
      for (float f : m.Outflow(i, j)) ASSERT_EQ(f, 0.0f);
    }
}

TEST_F(RivoStepGl, ColumnSpreadsSymmetricallyAndSettles) {
  // An odd size gives the grid a middle column, (7, 7), without which the mirrored comparisons
  // could not hold.
  constexpr int n = 15;
  RivoSimulation& sim = MakeSimulation(n, n);
  RivoCpuModel start(n, n);
  start.Depth(7, 7) = 10.0f;
  WriteState(sim, start);
  for (int k = 0; k < 60; ++k) Step(sim);
  RivoCpuModel m = ReadState(sim);
  // The liquid must have travelled four columns by now, or the symmetry checks would mostly
  // compare untouched cells.
  EXPECT_GT(m.Depth(7, 11), 0.0f);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Mirroring in i, in j and across the diagonal together generate all eight symmetries of the
      // square. They are checked while the liquid is still moving, when a pass that favours one
      // direction would show.
      ASSERT_NEAR(m.Depth(i, j), m.Depth(n - 1 - i, j), 1e-5f) << i << "," << j;
      ASSERT_NEAR(m.Depth(i, j), m.Depth(i, n - 1 - j), 1e-5f) << i << "," << j;
      ASSERT_NEAR(m.Depth(i, j), m.Depth(j, i), 1e-5f) << i << "," << j;
    }
  for (int k = 0; k < 1500; ++k) Step(sim);
  m = ReadState(sim);
  // The settled depth is the poured 10 spread over 225 columns, about 0.0444, and each column may
  // be off by 2 percent of that.
  const float mean = 10.0f / (n * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) ASSERT_NEAR(m.Depth(i, j), mean, mean * 0.02f) << i << "," << j;
}

TEST_F(RivoStepGl, SlopeGathersLow) {
  RivoSimulation& sim = MakeSimulation(20, 4);
  RivoCpuModel start(20, 4);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 20; ++i) {
      start.Ground(i, j) = 0.5f * static_cast<float>(i);
      start.Depth(i, j) = 0.2f;
    }
  WriteState(sim, start);
  for (int k = 0; k < 1500; ++k) Step(sim);
  const RivoCpuModel m = ReadState(sim);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(m.Ground(i, j) + m.Depth(i, j), 1.75f, 5e-3f) << i << "," << j;
    for (int i = 4; i < 20; ++i) EXPECT_LT(m.Depth(i, j), 1e-3f) << i << "," << j;
  }
}

TEST_F(RivoStepGl, ColourMixesByVolume) {
  RivoSimulation& sim = MakeSimulation(12, 12);
  RivoCpuModel start(12, 12);
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 12; ++i) {
      // The two halves differ in depth as well as in colour, so the deeper blue side flows into
      // the red one and averaging colours without regard to depth would change the totals.
      const bool left = i < 6;
      start.Depth(i, j) = left ? 1.0f : 3.0f;
      start.Color(i, j) = left ? RivoCpuModel::Value4{1, 0, 0, 1} : RivoCpuModel::Value4{0, 0, 1, 1};
    }
  WriteState(sim, start);
  const double red = start.TotalAmount(start.Colors(), 0);
  const double blue = start.TotalAmount(start.Colors(), 2);
  for (int k = 0; k < 600; ++k) Step(sim);
  const RivoCpuModel m = ReadState(sim);
  EXPECT_NEAR(m.TotalAmount(m.Colors(), 0), red, red * 1e-4);
  EXPECT_NEAR(m.TotalAmount(m.Colors(), 2), blue, blue * 1e-4);
  // Each column starts with red and blue adding up to 1, and a weighted mean of such colours keeps
  // that sum.
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 12; ++i) ASSERT_NEAR(m.Color(i, j)[0] + m.Color(i, j)[2], 1.0f, 1e-4f) << i << "," << j;
  // Red has reached the far right edge and blue the far left, so the totals above were kept by
  // liquid that really mixed.
  EXPECT_GT(m.Color(11, 5)[0], 0.0f);
  EXPECT_GT(m.Color(0, 5)[2], 0.0f);
}

// The default 8-bit foam texture falls by whole 1/255 steps: rate 0.5 at 0.02 s clears 2, 3, 2,
// 3, 3 ... bytes (the counter keeps the fractions).
TEST_F(RivoStepGl, FoamClearsInWholeByteSteps) {
  // Made directly and not through the fixture's helper, because this test needs the default
  // storage of F; the format check below confirms it.
  RivoSimulation& sim = RivoSimulation::Create(Rt());
  sim.SetSize(engine::Vec3(7, 0, 7));
  sim.SetHeightLayers(0);
  sim.SetFoamClearRate(0.5f);
  sim.StartUp();
  ASSERT_EQ(device_->Describe(sim.CurrentRivoDataF())->format, engine::gfx::TextureFormat::R8);
  sim.ReplaceFluids(1.0f, engine::Color(0.2f, 0.5f, 0.8f, 1.0f), 0, 0, 0, 1.0f, 0);
  float counter = 0.0f;
  int cleared = 0;
  std::vector<int> perStep;
  for (int k = 0; k < 40; ++k) {
    Step(sim);
    // Mirrors the clearing counter: each step adds 0.5 x 255 x 0.02 = 2.55 bytes, takes off the
    // whole part and carries the rest. Without the carry each step would clear 2 bytes, 80 instead
    // of about 102 after 40 steps.
    counter += 0.5f * 255.0f * 0.02f;
    const int n = static_cast<int>(counter);
    counter -= static_cast<float>(n);
    cleared += n;
    perStep.push_back(n);
    const auto f = Read(sim.CurrentRivoDataF());
    // Foam starts at the full 255 and cannot fall below zero; about 153 is left after the 40
    // steps, so the bound is not reached here.
    const int expected = std::max(0, 255 - cleared);
    // One texel from the inside and, below, one from the corner, where a pass that handles edges
    // differently would show.
    ASSERT_EQ(static_cast<int>(std::lround(f.GetPixel(3, 4).r * 255.0f)), expected) << "step " << k;
    ASSERT_EQ(static_cast<int>(std::lround(f.GetPixel(0, 7).r * 255.0f)), expected) << "step " << k;
  }
  EXPECT_EQ(perStep[0], 2);  // counter 2.55 -> 0.55
  EXPECT_EQ(perStep[1], 3);  // 3.10 -> 0.10
  EXPECT_GE(cleared, 101);   // 40 x 2.55, less what the counter still holds
}

// Switching the simulation off must stop the passes but not the update event, so listeners keep
// their beat.
TEST_F(RivoStepGl, NotSimulatingLeavesTexturesWhileOnUpdatedFires) {
  RivoSimulation& sim = MakeSimulation(8, 8);
  RivoCpuModel start(8, 8);
  RandomTerrain(start, 9);
  WriteState(sim, start);
  Step(sim);
  sim.SetSimulating(false);
  const RivoCpuModel before = ReadState(sim);
  // The handles are kept besides the contents: a pass that ran and swapped its result in would
  // show as another handle even with equal texels.
  const engine::gfx::RenderTarget handles[6] = {sim.CurrentRivoDataA(), sim.CurrentRivoDataB(),
                                                sim.CurrentRivoDataC(), sim.CurrentRivoDataD(),
                                                sim.CurrentRivoDataE(), sim.CurrentRivoDataF()};
  int updated = 0;
  sim.OnUpdated.AddListener([&] { ++updated; });
  // The updates go through the manager here, since Step would call the passes directly and go
  // round the simulating flag.
  RivoManager* manager = RivoManager::Instances().front();
  for (int k = 0; k < 5; ++k) manager->UpdateAllSimulations(0.02f);
  EXPECT_EQ(updated, 5);
  EXPECT_EQ(sim.CurrentRivoDataA(), handles[0]);
  EXPECT_EQ(sim.CurrentRivoDataB(), handles[1]);
  EXPECT_EQ(sim.CurrentRivoDataC(), handles[2]);
  EXPECT_EQ(sim.CurrentRivoDataF(), handles[5]);
  const RivoCpuModel after = ReadState(sim);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(after.Depth(i, j), before.Depth(i, j));
      ASSERT_EQ(after.Outflow(i, j), before.Outflow(i, j));
      ASSERT_EQ(after.Color(i, j), before.Color(i, j));
    }
}

// Fewer steps than the CPU model's 100,000 (each GPU step costs three draws on a software
// rasteriser): 3,000 steps with random pours and settings, wetness on.
TEST_F(RivoStepGl, RandomStepsStayFinite) {
  RivoSimulation& sim = MakeSimulation(12, 12);
  sim.SetWetness(true);
  RivoCpuModel start(12, 12);
  RandomTerrain(start, 21);
  WriteState(sim, start);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::uniform_int_distribution<int> cell(0, 11);
  constexpr PhysicsType kModels[] = {PhysicsType::Standard, PhysicsType::Alive, PhysicsType::InversePeaks,
                                     PhysicsType::Simple};
  // The settings change every 200 steps, 15 times in all, while the liquid carries on from the
  // state it is in, so sudden changes of model are part of the test.
  for (int k = 0; k < 3000; ++k) {
    if (k % 200 == 0) {
      sim.SetPhysicsModel(kModels[k / 200 % 4]);
      sim.SetPhysicsSpread(200.0f * u(rng));
      // The range runs from -0.1 to 1.1, on purpose a little beyond 0 to 1 at both ends.
      sim.SetPhysicsDamping(1.2f * u(rng) - 0.1f);
      sim.SetPhysicsInstability(2.0f * u(rng));
      sim.SetPhysicsOverflow(u(rng) < 0.2f);
    }
    if (k % 10 == 0) {
      // Writes a value from 0 to 3 into one random texel of C every tenth step. The texture is
      // asked for anew each time and the handle not kept over the steps.
      RivoReplace::Replace(sim.CurrentRivoDataC(), engine::IntRect{cell(rng), cell(rng), 1, 1}, {},
                           engine::Vec4(3.0f * u(rng), 0, 0, 0));
    }
    Step(sim);
  }
  const RivoCpuModel m = ReadState(sim);
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 12; ++i) {
      // NaN or infinity in one column would spread to its neighbours with the flow, so a look at
      // the final state also tells about the steps before it.
      ASSERT_TRUE(std::isfinite(m.Depth(i, j)));
      ASSERT_GE(m.Depth(i, j), 0.0f);
      ASSERT_TRUE(std::isfinite(m.WetDepth(i, j)));
      for (int c = 0; c < 4; ++c) {
        ASSERT_TRUE(std::isfinite(m.Outflow(i, j)[c]));
        ASSERT_GE(m.Outflow(i, j)[c], 0.0f);
        ASSERT_TRUE(std::isfinite(m.Color(i, j)[c]));
        ASSERT_TRUE(std::isfinite(m.Material(i, j)[c]));
        ASSERT_TRUE(std::isfinite(m.Foam(i, j)[c]));
      }
    }
}

TEST_F(RivoStepGl, StepCreatesNoTextureAfterWarmUp) {
  RivoSimulation& sim = MakeSimulation(20, 20);
  sim.SetWetness(true);
  RivoManager* manager = RivoManager::Instances().front();
  // The first updates may create the textures the passes work with. The counts are taken after
  // them, so what follows must get by on reuse alone.
  for (int k = 0; k < 3; ++k) manager->UpdateAllSimulations(0.02f);
  const auto pooled = device_->Pool().CreatedTextureCount();
  // The device's own count stands beside the pool's, so a texture made without the pool would be
  // noticed too.
  const auto created = device_->Stats().texturesCreated;
  for (int k = 0; k < 50; ++k) manager->UpdateAllSimulations(0.02f);
  EXPECT_EQ(device_->Pool().CreatedTextureCount(), pooled);
  EXPECT_EQ(device_->Stats().texturesCreated, created);
}

// Calls the wetness pass alone, so no liquid moves and each watched column shows one rule by
// itself: raised to the liquid, drying, or resting at its lowest level.
TEST_F(RivoStepGl, WetnessRaisesUnderLiquidAndDries) {
  RivoSimulation& sim = MakeSimulation(6, 6);
  sim.SetWetness(true);
  sim.SetTableDepth(1.0f);
  sim.SetDryRate(0.5f);
  RivoCpuModel start(6, 6);
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) {
      start.Ground(i, j) = 2.0f;
      // Minus 1 is the table depth set above, so these columns start at the lowest wetness they
      // can have.
      start.WetDepth(i, j) = -1.0f;
    }
  start.Material(0, 0)[3] = 1.0f;  // a still column: it keeps its liquid
  start.Depth(0, 0) = 0.5f;
  start.WetDepth(5, 5) = 0.0f;
  WriteState(sim, start);
  sim.UpdateFluidWetness(0.2f);
  const RivoCpuModel m = ReadState(sim);
  // Half a unit of liquid lifts the wetness from -1 straight to 0.5 within one pass.
  EXPECT_FLOAT_EQ(m.WetDepth(0, 0), 0.5f);
  // Dries from 0 by rate times delta, 0.5 x 0.2 = 0.1.
  EXPECT_NEAR(m.WetDepth(5, 5), -0.1f, 1e-6f);
  // Already at the table depth: it stays at -1 and does not dry on to -1.1.
  EXPECT_FLOAT_EQ(m.WetDepth(3, 3), -1.0f);
  EXPECT_FLOAT_EQ(m.Ground(3, 3), 2.0f);
}

// The pass materials belong to the runtime: made on its first passes, none in a fresh runtime,
// kept while its device stays the same; each runtime's liquid steps on its own.
TEST_F(RivoStepGl, PassMaterialsArePerRuntimeAndFollowTheDevice) {
  RivoSimulation& sim = MakeSimulation(6, 6);
  sim.UpdateFluidForces();
  sim.UpdateFluidTransport(0.02f);
  // Counted after two passes and kept as the reference: neither the second runtime nor the same
  // device set again may change it.
  const std::size_t made = RivoMaterials::Of(Rt()).Count();
  EXPECT_GE(made, 3u) << "replace, forces, transport";
  {
    // The inner block ends this runtime with its liquid and materials while the first one lives
    // on. Both draw with the same shared device.
    engine::Runtime other;
    other.Services().Set(engine::gfx::testing::SharedDevicePtr());
    // Zero although the other runtime has made its materials on the same device, so the count
    // belongs to the runtime and not to the device.
    EXPECT_EQ(RivoMaterials::Of(other).Count(), 0u);
    RivoSimulation& second = RivoSimulation::Create(other);
    second.SetSize(engine::Vec3(5, 0, 5));
    second.SetHeightLayers(0);
    second.StartUp();
    EXPECT_TRUE(second.Activated());
    // The lists of simulations are kept per runtime as well: the second is found in its own and
    // not in the first.
    EXPECT_TRUE(RivoSimulation::Instances(other).Contains(second));
    EXPECT_FALSE(RivoSimulation::Instances(Rt()).Contains(second));
  }
  EXPECT_EQ(RivoMaterials::Of(Rt()).Count(), made) << "the other runtime's went with it";

  // The same device handed over anew is still the same device: the materials stay.
  Rt().Services().Set(engine::gfx::testing::SharedDevicePtr());
  sim.UpdateFluidForces();
  EXPECT_EQ(RivoMaterials::Of(Rt()).Count(), made);
  // Without a device the passes draw nothing and ask for nothing.
  Rt().Services().Set(std::shared_ptr<engine::gfx::GraphicsDevice>());
  EXPECT_EQ(PassMaterial(Rt(), "RIVO/Simulation_FluidForces", "Simulation_FluidForces"), nullptr);
  // The device is put back before the test ends, since the simulation is still alive; the material
  // must then be available again.
  Rt().Services().Set(engine::gfx::testing::SharedDevicePtr());
  EXPECT_NE(PassMaterial(Rt(), "RIVO/Simulation_FluidForces", "Simulation_FluidForces"), nullptr);
}

}  // namespace
}  // namespace RIVO::testing
