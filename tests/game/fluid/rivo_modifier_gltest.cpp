// Modifiers on the GPU: every mode against the contract of docs/fluid-modifiers.md, texel by
// texel (inside the footprint the expected value, outside nothing changes), the restrictions of
// the height range, once versus continuous application, and the measured volume.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "fluid_gl_fixture.h"
#include "game/fluid/rivo_container.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/rivo_modifier_adapters.h"
#include "game/fluid/rivo_reader.h"

namespace RIVO::testing {
namespace {

using engine::Vec3;
using engine::Vec4;
using Value4 = RivoCpuModel::Value4;

constexpr int kNx = 12;
constexpr int kNz = 10;

// Red channel of the 3 x 3 point-sampled shape, bottom row first; alpha is 1 everywhere, so a
// pass that read the wrong channel would see a full rectangle.
constexpr int kShapeRed[9] = {0, 64, 128, 255, 32, 200, 100, 16, 240};

class RivoModifierGl : public FluidGlTest {
 protected:
  void SetUp() override {
    FluidGlTest::SetUp();
    if (device_ == nullptr) return;
    RivoReader::Reset();
  }
  void TearDown() override {
    if (device_ != nullptr) {
      for (auto t : textures_) device_->DestroyTexture(t);
      RivoReader::Reset();
    }
    FluidGlTest::TearDown();
  }

  engine::gfx::TextureHandle MakePointTexture(const std::vector<std::uint8_t>& rgba, int w, int h) {
    auto t = device_->CreateTexture(
        engine::gfx::TextureDesc{.width = w, .height = h, .format = engine::gfx::TextureFormat::RGBA8,
                                 .filter = engine::gfx::FilterMode::Point},
        rgba.data());
    EXPECT_TRUE(t.Ok()) << t.Error();
    textures_.push_back(t.Value());
    return t.Value();
  }

  engine::gfx::TextureHandle ShapeTexture() {
    std::vector<std::uint8_t> texels;
    for (int r : kShapeRed) texels.insert(texels.end(), {static_cast<std::uint8_t>(r), 10, 20, 255});
    return MakePointTexture(texels, 3, 3);
  }

  /// Every direction texel (1, 1): the modifier's local (+x, +z), cut to unit length (8 bits
  /// cannot hold the 0.5 of "no push" exactly, so the test keeps to the ends of the range).
  engine::gfx::TextureHandle DirectionTexture() {
    std::vector<std::uint8_t> texels;
    for (int k = 0; k < 9; ++k) texels.insert(texels.end(), {255, 255, 0, 255});
    return MakePointTexture(texels, 3, 3);
  }

  RivoFluid& MakeFluid() {
    RivoFluid& f = Rt().CreateObject("Fluid").AddComponent<RivoFluid>();
    f.SetColor(engine::Color(1.0f, 0.5f, 0.25f, 1.0f));
    f.SetEmission(0.3f);
    f.SetSmoothness(0.6f);
    f.SetMetallic(0.1f);
    f.SetViscosity(0.2f);
    f.SetCustom1(0.7f);
    f.SetCustom2(0.8f);
    f.SetCustom3(0.9f);
    return f;
  }

  /// A state in which every channel differs from what any mode writes.
  static RivoCpuModel Baseline() {
    RivoCpuModel m(kNx, kNz);
    for (int j = 0; j < kNz; ++j) {
      for (int i = 0; i < kNx; ++i) {
        m.Depth(i, j) = 0.5f + 0.1f * static_cast<float>((i + j) % 4);
        m.Outflow(i, j) = {0.05f, 0.04f, 0.03f, 0.02f};
        m.Color(i, j) = {0.2f, 0.4f, 0.6f, 0.8f};
        m.Material(i, j) = {0.1f, 0.2f, 0.3f, 0.4f};
        m.Foam(i, j) = {0.3f, 0.2f, 0.4f, 0.6f};
        m.WetDepth(i, j) = -1.0f;
      }
    }
    return m;
  }

  static float Total(const RivoCpuModel& m) { return static_cast<float>(m.TotalDepth()); }

  std::vector<engine::gfx::TextureHandle> textures_;
};

// Where the column centre (i, 0, j) falls in the footprint's unit square; nullopt outside.
std::optional<engine::Vec2> SquareOf(const RivoModifier& mod, int i, int j) {
  const Vec3 local = mod.Transform().PointToLocal(Vec3(static_cast<float>(i), 0, static_cast<float>(j)));
  const engine::Bounds b = mod.CalculateLocalBounds(true);
  const float u = (local.x - b.Min().x) / (2.0f * b.extents.x);
  const float v = (local.z - b.Min().z) / (2.0f * b.extents.z);
  if (u <= 0.0f || u >= 1.0f || v <= 0.0f || v >= 1.0f) return std::nullopt;
  return engine::Vec2(u, v);
}

Value4 Mix(const Value4& x, float keep, const Vec4& add, float share) {
  return {x[0] * keep + add.x * share, x[1] * keep + add.y * share, x[2] * keep + add.z * share,
          x[3] * keep + add.w * share};
}

// The unit grid direction of a world direction (the simulation is unturned, spacing 1).
engine::Vec2 Grid(const Vec3& world) {
  const engine::Vec2 g(world.x, world.z);
  return glm::length(g) > 0.0f ? glm::normalize(g) * std::min(glm::length(world), 1.0f) : g;
}

void Push(Value4& b, float a, float depth, engine::Vec2 e) {
  const engine::Vec2 f = e * (a * depth);
  b = {std::max(0.0f, b[0] + f.x), std::max(0.0f, b[1] - f.x), std::max(0.0f, b[2] + f.y),
       std::max(0.0f, b[3] - f.y)};
}

struct Oracle {
  Vec4 fluidColor, fluidMaterial, fluidF123;  // linear, as the modifier sends them
  Vec4 changeColor, channels;
  Vec3 mapDirection;   // world direction of the direction map's texels
  Vec3 uniformHeading;  // world direction of the uniform modes
  float heightMin, heightMax;
};

// One column after one application of amount a (strength x multiplier x weight), as the
// contract says; restrictions are checked against the range centred at (min + max) / 2.
void Expect(RivoCpuModel& m, int i, int j, ModeType mode, float a, const Oracle& o) {
  float& d = m.Depth(i, j);
  const float surface = m.Ground(i, j) + d;
  const float k = (o.heightMax - o.heightMin) * 0.5f;
  const float y = k == 0.0f ? 0.0f : (surface - (o.heightMin + o.heightMax) * 0.5f) / k;
  const bool inside = y >= -1.0f && y <= 1.0f;
  const bool levels = k > 0.0f;
  auto addFluid = [&](float amount) {
    amount = std::max(amount, 0.0f);
    const float total = d + amount;
    if (amount > 0.0f && total > 1e-9f) {
      m.Color(i, j) = Mix(m.Color(i, j), d / total, o.fluidColor, amount / total);
      m.Material(i, j) = Mix(m.Material(i, j), d / total, o.fluidMaterial, amount / total);
      m.Foam(i, j) = Mix(m.Foam(i, j), d / total, o.fluidF123, amount / total);
    }
    d = total;
  };
  auto removeFluid = [&](float amount) { d -= std::min(std::max(amount, 0.0f), d); };
  float& foam = m.Foam(i, j)[0];
  switch (mode) {
    case ModeType::AddFluid: addFluid(a); break;
    case ModeType::AddFluidClip: addFluid(inside ? a : 0.0f); break;
    case ModeType::AddFluidClipInv: addFluid(inside ? 0.0f : a); break;
    case ModeType::AddFluidBelow: addFluid(levels ? std::clamp(o.heightMax - surface, 0.0f, a) : a); break;
    case ModeType::RemoveFluid: removeFluid(a); break;
    case ModeType::RemoveFluidClip: removeFluid(inside ? a : 0.0f); break;
    case ModeType::RemoveFluidAbove: removeFluid(levels ? std::clamp(surface - o.heightMin, 0.0f, a) : a); break;
    case ModeType::RemoveFluidAboveClip:
      removeFluid(inside ? (levels ? std::clamp(surface - o.heightMin, 0.0f, a) : a) : 0.0f);
      break;
    case ModeType::AddForce: Push(m.Outflow(i, j), a, d, Grid(o.mapDirection)); break;
    case ModeType::RangeAddForce:
      if (inside) Push(m.Outflow(i, j), a, d, Grid(o.mapDirection));
      break;
    case ModeType::AddForceUniform: Push(m.Outflow(i, j), a, d, Grid(o.uniformHeading)); break;
    case ModeType::RangeAddForceUniform:
      if (inside) Push(m.Outflow(i, j), a, d, Grid(o.uniformHeading));
      break;
    case ModeType::DampenForce:
    case ModeType::RangeDampenForce:
      if (mode == ModeType::DampenForce || inside) {
        for (float& c : m.Outflow(i, j)) c *= 1.0f - std::clamp(a, 0.0f, 1.0f);
      }
      break;
    case ModeType::AddFoam:
    case ModeType::RangeAddFoam:
      if (mode == ModeType::AddFoam || inside) foam = std::clamp(foam + a, 0.0f, 1.0f);
      break;
    case ModeType::AddFoamMax:
    case ModeType::RangeAddFoamMax:
      if (mode == ModeType::AddFoamMax || inside) foam = std::max(foam, std::clamp(a, 0.0f, 1.0f));
      break;
    case ModeType::RemoveFoam:
    case ModeType::RangeRemoveFoam:
      if (mode == ModeType::RemoveFoam || inside) foam = std::clamp(foam - a, 0.0f, 1.0f);
      break;
    case ModeType::ChangeColor: {
      Value4& c = m.Color(i, j);
      const float target[4] = {o.changeColor.x, o.changeColor.y, o.changeColor.z, o.changeColor.w};
      const float weight[4] = {o.channels.x, o.channels.y, o.channels.z, o.channels.w};
      for (int ch = 0; ch < 4; ++ch) {
        const float t = std::clamp(a * weight[ch], 0.0f, 1.0f);
        c[static_cast<std::size_t>(ch)] += (target[ch] - c[static_cast<std::size_t>(ch)]) * t;
      }
      break;
    }
    case ModeType::RangeChangeColor: break;
  }
}

void ExpectState(const RivoCpuModel& gpu, const RivoCpuModel& want, float tol) {
  for (int j = 0; j < kNz; ++j) {
    for (int i = 0; i < kNx; ++i) {
      SCOPED_TRACE("column " + std::to_string(i) + "," + std::to_string(j));
      ASSERT_NEAR(gpu.Ground(i, j), want.Ground(i, j), tol);
      ASSERT_NEAR(gpu.WetDepth(i, j), want.WetDepth(i, j), tol);
      ASSERT_NEAR(gpu.Depth(i, j), want.Depth(i, j), tol);
      for (std::size_t c = 0; c < 4; ++c) {
        ASSERT_NEAR(gpu.Outflow(i, j)[c], want.Outflow(i, j)[c], tol) << "B." << c;
        ASSERT_NEAR(gpu.Color(i, j)[c], want.Color(i, j)[c], tol) << "D." << c;
        ASSERT_NEAR(gpu.Material(i, j)[c], want.Material(i, j)[c], tol) << "E." << c;
        ASSERT_NEAR(gpu.Foam(i, j)[c], want.Foam(i, j)[c], tol) << "F." << c;
      }
    }
  }
}

Oracle OracleFor(const RivoModifier& mod, const RivoFluid& fluid) {
  Oracle o;
  o.fluidColor = fluid.Color().ToLinear().ToVec4();
  o.fluidMaterial = fluid.MaterialValues();
  o.fluidF123 = Vec4(0.0f, fluid.Custom1(), fluid.Custom2(), fluid.Custom3());
  o.changeColor = mod.Color().ToLinear().ToVec4();
  o.channels = mod.ColorChannels();
  o.mapDirection = mod.Transform().DirectionToWorld(glm::normalize(Vec3(1, 0, 1)));
  const float heading = mod.CalculateUniformAngle();
  o.uniformHeading = Vec3(std::sin(heading), 0.0f, std::cos(heading));
  o.heightMin = mod.HeightMin();
  o.heightMax = mod.HeightMax();
  return o;
}

// Every mode family with and without a shape, on a centred, a turned and a corner-anchored
// footprint: inside the footprint the contract's value, everywhere else (and in every texture
// the mode does not target) exactly the old one.
TEST_F(RivoModifierGl, EachModeChangesOnlyItsFootprintByTheContract) {
  struct Family {
    ModeType mode;
    float strength;
  };
  const Family kFamilies[] = {
      {ModeType::AddFluid, 0.4f},   {ModeType::RemoveFluid, 0.7f},    {ModeType::AddForce, 0.5f},
      {ModeType::AddForceUniform, 0.5f}, {ModeType::DampenForce, 0.6f}, {ModeType::AddFoam, 0.9f},
      {ModeType::AddFoamMax, 0.5f}, {ModeType::RemoveFoam, 0.25f},  {ModeType::ChangeColor, 0.8f},
  };
  struct Placement {
    const char* name;
    Vec3 position;
    float turnDegrees;
    bool center;
  };
  // Footprint edges lie halfway between columns, so which centres are inside is unambiguous.
  const Placement kPlacements[] = {
      {"centred", {5, 0, 4}, 0, true},
      {"turned 90", {6, 0, 5}, 90, true},
      {"from the corner", {2.5f, 0, 1.5f}, 0, false},
  };
  RivoSimulation& sim = MakeSimulation(kNx, kNz);
  ASSERT_TRUE(sim.Activated());
  RivoFluid& fluid = MakeFluid();
  RivoModifier& mod = RivoModifier::Create(Rt());
  mod.SetApply(ApplyType::Manually);
  mod.SetSize(Vec3(3, 0, 3));
  mod.SetFluid(&fluid);
  mod.SetColor(engine::Color(0.0f, 1.0f, 0.5f, 0.25f));
  mod.SetColorChannels(Vec4(1.0f, 0.5f, 0.0f, 1.0f));
  mod.SetDirections(engine::gfx::TextureBinding{.texture = DirectionTexture()});
  const engine::gfx::TextureHandle shape = ShapeTexture();

  for (const Family& family : kFamilies) {
    for (const Placement& place : kPlacements) {
      for (const bool shaped : {false, true}) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(static_cast<int>(family.mode)) + ", " + place.name +
                     (shaped ? ", shaped" : ", full"));
        mod.Transform().SetPosition(place.position);
        mod.Transform().SetRotation(engine::math::EulerToQuat(Vec3(0, place.turnDegrees, 0)));
        mod.SetCenter(place.center);
        mod.SetMode(family.mode);
        mod.SetStrength(family.strength);
        mod.SetShape(shaped ? engine::gfx::TextureBinding{.texture = shape} : engine::gfx::TextureBinding{});
        mod.SetShapeChannel(shaped ? RivoChannel::Red : RivoChannel::Alpha);

        const RivoCpuModel before = Baseline();
        WriteState(sim, before);
        mod.ApplyNow();
        ASSERT_TRUE(device_->CheckErrors("modifier pass"));

        RivoCpuModel want = before;
        const Oracle o = OracleFor(mod, fluid);
        int covered = 0;
        for (int j = 0; j < kNz; ++j) {
          for (int i = 0; i < kNx; ++i) {
            const auto uv = SquareOf(mod, i, j);
            if (!uv) continue;
            ++covered;
            float w = 1.0f;
            if (shaped) {
              const int sx = std::min(2, static_cast<int>(uv->x * 3.0f));
              const int sz = std::min(2, static_cast<int>(uv->y * 3.0f));
              w = static_cast<float>(kShapeRed[sz * 3 + sx]) / 255.0f;
            }
            Expect(want, i, j, family.mode, family.strength * w, o);
          }
        }
        ASSERT_EQ(covered, 9);
        ExpectState(ReadState(sim), want, 2e-5f);
      }
    }
  }
}

// The height range restricts the fluid, foam and force modes by the column's surface; 9
// columns under the footprint straddle the range from below to above.
TEST_F(RivoModifierGl, RestrictionsFollowTheSurfaceAgainstTheHeightRange) {
  struct Row {
    ModeType mode;
    float heightMin, heightMax;
  };
  const Row kRows[] = {
      {ModeType::AddFluidClip, 1, 2},         {ModeType::AddFluidClipInv, 1, 2},
      {ModeType::AddFluidBelow, 1, 2},        {ModeType::RemoveFluidClip, 1, 2},
      {ModeType::RemoveFluidAbove, 1, 2},     {ModeType::RemoveFluidAboveClip, 1, 2},
      {ModeType::RangeAddForce, 1, 2},        {ModeType::RangeAddForceUniform, 1, 2},
      {ModeType::RangeDampenForce, 1, 2},     {ModeType::RangeAddFoam, 1, 2},
      {ModeType::RangeAddFoamMax, 1, 2},      {ModeType::RangeRemoveFoam, 1, 2},
      // A flat range: every surface is inside it and the levels are unbounded.
      {ModeType::AddFluidClipInv, 1.5f, 1.5f}, {ModeType::AddFluidBelow, 1.5f, 1.5f},
      {ModeType::RemoveFluidAbove, 1.5f, 1.5f}, {ModeType::RangeAddFoam, 1.5f, 1.5f},
  };
  const float kSurfaces[9] = {0.5f, 0.9f, 1.1f, 1.3f, 1.5f, 1.7f, 1.9f, 2.1f, 2.5f};
  RivoSimulation& sim = MakeSimulation(kNx, kNz);
  RivoFluid& fluid = MakeFluid();
  RivoModifier& mod = RivoModifier::Create(Rt());
  mod.SetApply(ApplyType::Manually);
  mod.SetSize(Vec3(3, 0, 3));
  mod.SetFluid(&fluid);
  mod.SetDirections(engine::gfx::TextureBinding{.texture = DirectionTexture()});
  mod.SetAngle(30.0f);
  mod.SetStrength(0.4f);
  mod.Transform().SetPosition(Vec3(5, 0, 4));

  RivoCpuModel before = Baseline();
  for (int k = 0; k < 9; ++k) {
    const int i = 4 + k % 3, j = 3 + k / 3;
    before.Depth(i, j) = 0.3f;
    before.Ground(i, j) = kSurfaces[k] - 0.3f;
  }
  for (const Row& row : kRows) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(row.mode)) + ", range " + std::to_string(row.heightMin) +
                 ".." + std::to_string(row.heightMax));
    mod.SetMode(row.mode);
    mod.SetHeightMin(row.heightMin);
    mod.SetHeightMax(row.heightMax);
    WriteState(sim, before);
    mod.ApplyNow();
    RivoCpuModel want = before;
    const Oracle o = OracleFor(mod, fluid);
    for (int k = 0; k < 9; ++k) Expect(want, 4 + k % 3, 3 + k / 3, row.mode, 0.4f, o);
    ExpectState(ReadState(sim), want, 2e-5f);
  }
}

// The step applies a continuous modifier with strength x step length in every physics step (and
// AddFoamMax with its whole strength); Once applies in the first frame after each enable;
// Manually never on its own.
TEST_F(RivoModifierGl, ContinuousOnceAndManualApplication) {
  RivoSimulation& sim = MakeSimulation(kNx, kNz);
  sim.SetSimulating(false);  // only the modifiers change the liquid
  RivoFluid& fluid = MakeFluid();
  RivoModifier& mod = RivoModifier::Create(Rt());
  mod.SetSize(Vec3(3, 0, 3));
  mod.Transform().SetPosition(Vec3(5, 0, 4));
  mod.SetFluid(&fluid);
  std::vector<float> applied;
  mod.OnApplied().AddListener([&](float u) { applied.push_back(u); });
  auto depthAt = [&] { return ReadState(sim).Depth(5, 4); };

  struct Case {
    const char* name;
    ApplyType apply;
    ModeType mode;
    float strength;
    int frames;
    float want;   // depth (fluid modes) or foam at (5, 4) afterwards
    int events;
  };
  // Frames of 0.02 s: one physics step each.
  const Case kCases[] = {
      {"continuous add", ApplyType::Continuously, ModeType::AddFluid, 2.0f, 5, 5 * 2.0f * 0.02f, 5},
      {"continuous foam max", ApplyType::Continuously, ModeType::AddFoamMax, 0.75f, 3, 0.75f, 3},
      {"once", ApplyType::Once, ModeType::AddFluid, 0.3f, 4, 0.3f, 1},
      {"manual", ApplyType::Manually, ModeType::AddFluid, 0.3f, 4, 0.0f, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    mod.SetEnabled(false);
    RivoCpuModel zero(kNx, kNz);
    WriteState(sim, zero);
    mod.SetApply(c.apply);
    mod.SetMode(c.mode);
    mod.SetStrength(c.strength);
    applied.clear();
    mod.SetEnabled(true);
    fixture_->StepFrames(c.frames);
    const RivoCpuModel after = ReadState(sim);
    const float got = c.mode == ModeType::AddFoamMax ? after.Foam(5, 4)[0] : after.Depth(5, 4);
    EXPECT_NEAR(got, c.want, 1e-5f);
    ASSERT_EQ(static_cast<int>(applied.size()), c.events);
    for (float u : applied) EXPECT_FLOAT_EQ(u, c.apply == ApplyType::Continuously ? 0.02f : 1.0f);
  }

  // Once again after a disable and enable; Manually through ApplyNow only.
  mod.SetApply(ApplyType::Once);
  mod.SetStrength(0.25f);
  WriteState(sim, RivoCpuModel(kNx, kNz));
  mod.SetEnabled(false);
  mod.SetEnabled(true);
  fixture_->StepFrames(2);
  mod.SetEnabled(false);
  mod.SetEnabled(true);
  fixture_->StepFrames(2);
  EXPECT_NEAR(depthAt(), 0.5f, 1e-6f);
  mod.SetApply(ApplyType::Manually);
  mod.ApplyNow(2.0f);
  EXPECT_NEAR(depthAt(), 1.0f, 1e-6f);
}

// A monitored modifier reports what it actually moved, measured before and after its pass
// through the read-back, and a container coupled to it is debited by that volume.
TEST_F(RivoModifierGl, MonitoredModifierReportsTheLiquidItMoved) {
  // 13 x 13 columns at spacing 0.25; the footprint covers columns 1..10 of row 6.
  RivoSimulation& sim = RivoSimulation::Create(Rt());
  sim.SetSize(Vec3(3, 0, 3));
  sim.SetResolution(16.0f);
  sim.SetHeightLayers(0);
  sim.SetHeightMin(0.0f);
  sim.SetSimulating(false);
  sim.StartUp();
  ASSERT_EQ(sim.ColumnCount().x, 13);
  ASSERT_FLOAT_EQ(sim.ColumnSeparation().x, 0.25f);
  RivoFluid& fluid = MakeFluid();

  engine::SceneObject& object = Rt().CreateObject("Pour");
  object.Transform().SetPosition(Vec3(1.375f, 0, 1.5f));
  RivoModifier& mod = object.AddComponent<RivoModifier>();
  mod.SetSize(Vec3(2.5f, 0, 0.25f));
  mod.SetApply(ApplyType::Manually);
  mod.SetMode(ModeType::AddFluid);
  mod.SetFluid(&fluid);
  mod.SetMonitorFluidDepth(true);
  RivoContainer& container = Rt().CreateObject("Tank").AddComponent<RivoContainer>();
  container.StoreVolume(5.0f);
  RivoModifierContainer& coupling = object.AddComponent<RivoModifierContainer>();
  coupling.SetContainer(&container);

  std::vector<float> depthDeltas, volumeDeltas;
  mod.OnFluidDepthDelta().AddListener([&](RivoSimulation* s, float d) {
    EXPECT_EQ(s, &sim);
    depthDeltas.push_back(d);
  });
  mod.OnFluidVolumeDelta().AddListener([&](RivoSimulation*, float v) { volumeDeltas.push_back(v); });
  auto waitForReport = [&](std::size_t count) {
    for (int k = 0; k < 30 && depthDeltas.size() < count; ++k) fixture_->StepFrames(1);
    ASSERT_EQ(depthDeltas.size(), count);
  };

  mod.SetStrength(0.5f);
  mod.ApplyNow();
  waitForReport(1);
  EXPECT_NEAR(depthDeltas[0], 5.0f, 1e-5f);
  EXPECT_NEAR(volumeDeltas[0], 5.0f * 0.25f * 0.25f, 1e-6f);
  EXPECT_NEAR(container.Volume(), 5.0f - 5.0f * 0.0625f, 1e-6f);

  // Removing 0.8 from columns that hold 0.5 takes only what is there.
  mod.SetMode(ModeType::RemoveFluid);
  mod.SetStrength(0.8f);
  mod.ApplyNow();
  waitForReport(2);
  EXPECT_NEAR(depthDeltas[1], -5.0f, 1e-5f);
  EXPECT_NEAR(container.Volume(), 5.0f, 1e-6f);
  EXPECT_NEAR(static_cast<float>(ReadState(sim).TotalDepth()), 0.0f, 1e-6f);
}

// The particle passes and a continuous modifier reuse pooled targets: after warm-up a step
// makes no GL texture.
TEST_F(RivoModifierGl, StepsWithParticlesAndAModifierCreateNoTextureAfterWarmUp) {
  RivoSimulation& sim = MakeSimulation(16, 16, false);
  sim.SetParticles(true);
  sim.StartUp();
  RivoFluid& fluid = MakeFluid();
  RivoModifier& pour = RivoModifier::Create(Rt());
  pour.Transform().SetPosition(Vec3(8, 0, 8));
  pour.SetSize(Vec3(3, 0, 3));
  pour.SetMode(ModeType::AddFluid);
  pour.SetFluid(&fluid);
  for (int k = 0; k < 16; ++k) sim.AddParticle(&fluid, 0.1f, Vec3(static_cast<float>(k), 1, 4), Vec3(0.0f), 3.0f);
  fixture_->StepFrames(5);
  const std::uint64_t created = device_->Pool().CreatedTextureCount();
  fixture_->StepFrames(40);
  EXPECT_EQ(device_->Pool().CreatedTextureCount(), created);
  EXPECT_GT(ReadState(sim).TotalDepth(), 1.0);
}

}  // namespace
}  // namespace RIVO::testing
