// The surface on the GPU: the renderer gets the current textures after every step, and a
// headless picture of a tray with a lake (written to the test output folder) shows clear
// turquoise liquid, darker where deep, with white foam along the shore.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "game/fluid_view/rivo_surface.h"
#include "reader_gl_fixture.h"

namespace RIVO {
namespace {

using engine::Color;
using engine::Vec3;
using namespace engine::gfx;

// Checks the surface from two ends: what its renderer is handed, and what ends up on screen. One
// test compares the property block with the simulation's current targets over several steps. The
// other feeds one height function both to a ground mesh and to the columns written into the
// simulation, so tray and liquid share one world space, then probes pixels by projecting world
// points through the scene's camera. The simulation has to be started before its state is written,
// and frames stepped before the screen is read.
class SurfaceGlTest : public testing::ReaderGlTest {};

TEST_F(SurfaceGlTest, TheRendererGetsTheTexturesOfTheLatestStep) {
  RivoSimulation& sim = MakeSimulation(6, 6);
  sim.ReplaceFluids(0.5f, Color(0, 0.5f, 0.5f, 1), 0, 0, 0, 0, 0);
  RivoSurface& surface = RivoSurface::Create(Rt());
  surface.SetSimulation(&sim);
  ASSERT_NE(surface.CachedMeshRenderer(), nullptr);
  ASSERT_NE(surface.CachedMeshRenderer()->SharedMaterial(), nullptr) << "the factory gives it the surface material";
  for (int frame = 0; frame < 3; ++frame) {
    // Kept to prove that the depth target really changed in this step. Without that, a surface
    // that bound its textures once and never again would pass the checks below.
    const RenderTarget before = sim.CurrentRivoDataC();
    fixture_->StepFrames(1);
    ASSERT_NE(sim.CurrentRivoDataC(), before) << "the step swapped depth";
    const PropertySheet& block = surface.CachedMeshRenderer()->Properties();
    EXPECT_EQ(block.GetTexture("_RivoDataC").target, sim.CurrentRivoDataC());
    EXPECT_EQ(block.GetTexture("_RivoDataA").target, sim.CurrentRivoDataA());
    EXPECT_EQ(block.GetVector("_RivoCountXZ"), engine::Vec4(6, 6, 0, 0));
  }
  EXPECT_EQ(surface.CachedMeshRenderer()->settings.mesh, surface.GeneratedMesh());
}

// The tray: a basin whose floor dips to -0.9 in the middle, with a low rim and two knolls.
float TrayGround(float x, float z) {
  const float dx = (x - 6.0f) / 6.0f, dz = (z - 6.0f) / 6.0f;
  const float r2 = dx * dx * 1.1f + dz * dz;
  // A bowl with a ripple of at most 0.06. The centre lies near -0.9, while a corner has r2 = 2.1
  // and would reach about 1.7 without the cap at the end.
  float g = -0.9f + 1.25f * r2 + 0.06f * std::sin(3.1f * x) * std::cos(2.3f * z);
  // At the peak (9.2, 3.4) the bowl is near -0.27, so this bump lifts the ground to about 0.28,
  // clear of the lake level 0. The dry probe relies on it.
  g += 0.55f * std::exp(-((x - 9.2f) * (x - 9.2f) + (z - 3.4f) * (z - 3.4f)) / 1.2f);
  g += 0.35f * std::exp(-((x - 3.0f) * (x - 3.0f) + (z - 8.5f) * (z - 8.5f)) / 0.8f);
  // Flattens everything higher into a rim at 0.45, which keeps the lake at level 0 inside.
  return std::min(g, 0.45f);
}

std::shared_ptr<Mesh> GroundMesh(const RivoCpuModel& m, float spacing) {
  auto mesh = std::make_shared<Mesh>();
  const int n = m.Width();
  std::vector<Vec3> v;
  std::vector<std::uint32_t> t;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) v.emplace_back(i * spacing, m.Ground(i, j), j * spacing);
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      const auto a = std::uint32_t(j * n + i), b = a + 1, c = a + std::uint32_t(n), d = c + 1;
      // Both triangles wind so that the cross product of their edges, taken from the first vertex,
      // points up.
      t.insert(t.end(), {a, d, b, d, a, c});
    }
  }
  // Skirts down to the tray's base, so the block reads as solid from the side.
  auto skirt = [&](int i0, int j0, int di, int dj) {
    for (int k = 0; k + 1 < n; ++k) {
      const int ia = i0 + di * k, ja = j0 + dj * k, ib = ia + di, jb = ja + dj;
      const auto base = std::uint32_t(v.size());
      v.emplace_back(ia * spacing, m.Ground(ia, ja), ja * spacing);
      v.emplace_back(ib * spacing, m.Ground(ib, jb), jb * spacing);
      v.emplace_back(ia * spacing, -1.6f, ja * spacing);
      v.emplace_back(ib * spacing, -1.6f, jb * spacing);
      t.insert(t.end(), {base, base + 2, base + 1, base + 1, base + 2, base + 3});
    }
  };
  skirt(0, 0, 1, 0);
  skirt(n - 1, 0, 0, 1);
  skirt(n - 1, n - 1, -1, 0);
  skirt(0, n - 1, 0, -1);
  mesh->SetIndexFormat(IndexFormat::UInt32);
  mesh->SetVertices(v);
  mesh->SetTriangleIndices(t);
  mesh->ComputeNormals();
  return mesh;
}

float Luminance(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

TEST_F(SurfaceGlTest, ATrayWithALakeLooksLikeCalmTurquoiseWater) {
  constexpr int kN = 49;
  constexpr float kSpacing = 0.25f;
  constexpr float kLevel = 0.0f;
  // Left unstarted, because size, resolution and lowest height have to be set before StartUp lays
  // out the grid. 12 units at four columns per unit give 48 gaps and so 49 columns, which is kN.
  RivoSimulation& sim = MakeSimulation(kN, kN, false);
  sim.SetSize(Vec3(12, 0, 12));
  sim.SetResolution(16.0f);  // four columns per unit
  sim.SetHeightMin(-2.0f);
  sim.StartUp();
  ASSERT_EQ(sim.ColumnCount().x, kN);
  RivoCpuModel m(kN, kN);
  const Color turquoise(0.03f, 0.50f, 0.48f, 1.0f);  // linear
  for (int j = 0; j < kN; ++j) {
    for (int i = 0; i < kN; ++i) {
      const float g = TrayGround(i * kSpacing, j * kSpacing);
      m.Ground(i, j) = g;
      m.WetDepth(i, j) = -1.0f;
      // Fills up to the level: ground at -0.9 gets 0.9 of liquid, ground above 0 gets none. Every
      // wet column therefore has its surface at kLevel, and the lake starts out flat.
      m.Depth(i, j) = std::max(0.0f, kLevel - g);
      m.Color(i, j) = {turquoise.r, turquoise.g, turquoise.b, turquoise.a};
      m.Material(i, j) = {0.0f, 0.92f, 0.0f, 0.1f};
    }
  }
  WriteState(sim, m);

  device_->SetScreenSize(360, 640);
  auto& renderer = Rt().AddSystem(std::make_unique<RenderSystem>(
      *device_, RenderSystemDesc{.ambientSky = Color(0.50f, 0.62f, 0.78f, 1), .ambientGround = Color(0.30f, 0.26f, 0.22f, 1)}));
  engine::SceneObject& ground = Rt().CreateObject("Ground");
  ground.AddComponent<MeshRenderer>(GroundMesh(m, kSpacing), renderer.CreateLitMaterial(Color(0.40f, 0.31f, 0.16f, 1)));
  engine::SceneObject& stand = Rt().CreateObject("Stand");
  stand.Transform().SetLocalPosition(Vec3(6, -1.9f, 6));
  stand.Transform().SetLocalScale(Vec3(13.0f, 0.6f, 13.0f));
  stand.AddComponent<MeshRenderer>(std::make_shared<Mesh>(Mesh::Cube()),
                                   renderer.CreateLitMaterial(Color(0.36f, 0.22f, 0.26f, 1)));

  RivoSurface& surface = RivoSurface::Create(Rt());
  surface.SetSimulation(&sim);

  engine::SceneObject& light = Rt().CreateObject("Light");
  light.Transform().SetLocalRotation(engine::math::FacingRotation(glm::normalize(Vec3(-0.18f, -0.62f, -0.76f))));
  light.AddComponent<DirectionalLight>().settings.color = Color(1.0f, 0.93f, 0.82f, 1);

  engine::SceneObject& camObject = Rt().CreateObject("Camera");
  const Vec3 target(6, -0.2f, 6);
  // Puts the eye 25 units from the target, at about (-1.6, 15.9, -11.6), looking down across the
  // tray from the -z side.
  const Vec3 eye = target + glm::normalize(Vec3(-5.2f, 11.0f, -12.0f)) * 25.0f;
  camObject.Transform().SetLocalPosition(eye);
  camObject.Transform().SetLocalRotation(engine::math::FacingRotation(glm::normalize(target - eye)));
  Camera& camera = camObject.AddComponent<Camera>();
  camera.settings.fieldOfView = 40.0f;
  camera.settings.backgroundColor = Color(0.55f, 0.70f, 0.86f, 1);

  fixture_->StepFrames(3);
  const std::string dir = std::string(MINIVA_TEST_OUTPUT_DIR) + "/fluid_view";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/lake.png";
  ASSERT_TRUE(SaveScreenshot(*device_, path).Ok());
  const CpuTexture shot = CaptureScreen(*device_);
  device_->SetScreenSize(64, 64);

  auto pixelAt = [&](float x, float z) {
    const Vec3 s = camera.WorldToScreen(Vec3(x, kLevel, z));
    return shot.GetPixel(int(s.x), int(s.y));
  };
  // A dry spot stands above kLevel, and in a slanted view a point at the wrong height projects to
  // another pixel, so the true ground height is used.
  auto pixelOfGround = [&](float x, float z) {
    const Vec3 s = camera.WorldToScreen(Vec3(x, TrayGround(x, z), z));
    return shot.GetPixel(int(s.x), int(s.y));
  };
  // Deep middle, a shallow spot, the dry top of the knoll.
  const Color deep = pixelAt(6.0f, 6.3f);
  // The liquid is about 0.4 deep here against about 0.9 at the deep spot, which is the difference
  // the luminance check needs.
  const Color shallow = pixelAt(2.6f, 5.0f);
  const Color dry = pixelOfGround(9.2f, 3.4f);
  SCOPED_TRACE(::testing::Message() << "deep " << deep.r << " " << deep.g << " " << deep.b << ", shallow " << shallow.r
                                  << " " << shallow.g << " " << shallow.b);
  EXPECT_GT(deep.g, deep.r + 0.1f) << "turquoise, not grey";
  EXPECT_GT(deep.b, deep.r + 0.1f);
  EXPECT_GT(shallow.g, shallow.r);
  EXPECT_LT(Luminance(deep), Luminance(shallow)) << "darker where deep";
  EXPECT_GT(dry.r, dry.b) << "the sandy knoll stays above the water";

  // Shore foam: along the waterline some pixels are near white.
  int whitish = 0;
  for (int j = 1; j + 1 < kN; ++j) {
    for (int i = 1; i + 1 < kN; ++i) {
      const float d = m.Depth(i, j);
      // Keeps just the thin band at the waterline, up to 0.04 deep; dry columns would show ground
      // instead of liquid.
      if (d <= 0.0f || d > 0.04f) continue;
      const Color c = pixelAt(i * kSpacing, j * kSpacing);
      // Near white means that even the weakest channel is high, so bright turquoise with its low
      // red does not count.
      if (std::min({c.r, c.g, c.b}) > 0.75f) ++whitish;
    }
  }
  EXPECT_GT(whitish, 5) << "white foam along the shore";
}

}  // namespace
}  // namespace RIVO
