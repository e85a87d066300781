// A body dropped into a pooled lake on the GPU: a bowl on the landscape layer captured by a
// simulation with wetness, a lake filled to a level and then lowered so that its shore is wet,
// the dressing of the level (wet ground, the liquid's section on the tray's front side, the
// splash stamp) and a small hull made to float. The hull, dropped tipped from above the lake,
// splashes, floats and ends upright, and a current carries it. Writes float_splash.png to the
// test output folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/testkit/fixture.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_sample.h"
#include "game/fluid_view/rivo_surface.h"
#include "game/fluid_view/rivo_underwater.h"
#include "game/fluid_view/rivo_wetness.h"
#include "game/water/liquid_dressing.h"
#include "gl_environment.h"

namespace Tessarin::Miniva {
namespace {

namespace gfx = engine::gfx;
using engine::Color;
using engine::Vec3;

constexpr float kHalf = 2.0f;    // the tray spans x, z in -2..2
constexpr float kRim = 0.6f;     // the bowl's rim height
constexpr float kLevel = 0.42f;  // the lake's first level
constexpr float kLowered = 0.1f; // then this much is taken out

// A bowl towards the front (-z) whose hollow reaches the front side, with a knoll at the back.
constexpr float kBowlZ = -1.2f;
float GroundHeight(float x, float z) {
  const float dx = x / 1.6f, dz = (z - kBowlZ) / 1.3f;
  float g = kRim * std::min(1.0f, dx * dx + dz * dz);
  g += 0.35f * std::exp(-((x - 1.1f) * (x - 1.1f) + (z - 1.3f) * (z - 1.3f)) / 0.3f);
  return g;
}

float Luminance(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

class FloatSplashGl : public gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (device_ == nullptr) return;
    device_->SetScreenSize(360, 640);
    fixture_ = std::make_unique<engine::testkit::EngineFixture>();
    fixture_->SetFrameTime(1.0f / 45.0f);
    Rt().Services().Set(gfx::testing::SharedDevicePtr());
    render_ = &Rt().AddSystem(std::make_unique<gfx::RenderSystem>(
        *device_, gfx::RenderSystemDesc{.ambientSky = Color(0.50f, 0.62f, 0.78f, 1),
                                        .ambientGround = Color(0.30f, 0.26f, 0.22f, 1)}));
  }
  void TearDown() override {
    fixture_.reset();
    GlTest::TearDown();
  }
  engine::Runtime& Rt() { return fixture_->Rt(); }

  gfx::MeshRenderer& BuildTray() {
    constexpr int n = 64;
    std::vector<Vec3> positions;
    std::vector<std::uint32_t> indices;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const float x = -kHalf + 2.0f * kHalf * static_cast<float>(i) / n;
        const float z = -kHalf + 2.0f * kHalf * static_cast<float>(j) / n;
        positions.emplace_back(x, GroundHeight(x, z), z);
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const auto a = static_cast<std::uint32_t>(j * (n + 1) + i), b = a + 1, c = a + n + 1, d = c + 1;
        for (std::uint32_t k : {a, c, b, b, c, d}) indices.push_back(k);
      }
    gfx::Mesh visual;
    visual.SetIndexFormat(gfx::IndexFormat::UInt32);
    visual.SetVertices(positions);
    visual.SetTriangleIndices(indices);
    visual.ComputeNormals();
    engine::SceneObject& ground = Rt().CreateObject("Landscape");
    ground.SetLayer(6);
    ground.AddComponent<engine::MeshCollider>().SetMesh(engine::ColliderMesh{.positions = positions, .indices = indices});
    auto shader = device_->LoadShader("Terrain/TerrainLit");
    EXPECT_TRUE(shader.Ok()) << shader.Error();
    auto material = std::make_shared<gfx::Material>(shader.Value(), "Terrain");
    material->SetColor("_ValleyColor", Color(0.74f, 0.70f, 0.45f, 1));
    material->SetColor("_GrassColor", Color(0.42f, 0.66f, 0.28f, 1));
    material->SetColor("_HillColor", Color(0.80f, 0.62f, 0.30f, 1));
    material->SetColor("_SlopeColor", Color(0.60f, 0.40f, 0.28f, 1));
    material->SetColor("_HighlightColor", Color(1, 0.9f, 0.7f, 1));
    material->SetFloat("_Smoothness", 0.08f);
    auto& renderer = ground.AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(std::move(visual)), material);

    // The tray's front side, standing just outside the grid's border.
    engine::SceneObject& side = Rt().CreateObject("FrontSide");
    side.Transform().SetPosition(Vec3(0.0f, 0.0f, -kHalf - 0.03f));
    side.Transform().SetLocalScale(Vec3(2 * kHalf, 1.2f, 0.06f));
    side.AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(gfx::Mesh::Cube()),
                                         render_->CreateLitMaterial(Color(0.50f, 0.34f, 0.22f, 1)));

    engine::SceneObject& cam = Rt().CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.Transform().SetPosition(Vec3(0.6f, 4.4f, -6.2f));
    cam.Transform().SetRotation(engine::math::FacingRotation(glm::normalize(Vec3(-0.6f, -4.4f, 6.2f))));
    camera_ = &cam.AddComponent<gfx::Camera>();
    camera_->settings.fieldOfView = 40.0f;
    camera_->settings.backgroundColor = Color(0.62f, 0.75f, 0.88f, 1.0f);
    engine::SceneObject& light = Rt().CreateObject("Light");
    light.Transform().SetEulerAngles(Vec3(50, 30, 0));
    light.AddComponent<gfx::DirectionalLight>();

    sim_ = &RIVO::RivoSimulation::Create(Rt());
    sim_->Transform().SetPosition(Vec3(-kHalf, 0, -kHalf));
    sim_->SetSize(Vec3(2 * kHalf, 0, 2 * kHalf));
    sim_->SetSeparation(0.05f);
    sim_->SetHeightLayers(engine::layers::Bit(6));
    sim_->SetHeightMin(-1.0f);
    sim_->SetHeightMax(3.0f);
    sim_->SetWetness(true);
    sim_->SetDryRate(0.004f);
    sim_->StartUp();
    EXPECT_TRUE(sim_->Activated());
    RIVO::RivoSurface& surface = RIVO::RivoSurface::Create(Rt(), 4, &sim_->Transform());
    surface.SetSimulation(sim_);
    return renderer;
  }

  // Liquid added below a level, or taken out, over the whole tray at once.
  void Edit(RIVO::ModeType mode, float strength, float top) {
    engine::SceneObject& o = Rt().CreateObject("Edit");
    auto& fluid = o.AddComponent<RIVO::RivoFluid>();
    fluid.SetColor(Color(0.30f, 0.85f, 0.82f, 0.85f));
    fluid.SetSmoothness(0.9f);
    auto& m = o.AddComponent<RIVO::RivoModifier>();
    m.SetApply(RIVO::ApplyType::Manually);
    m.SetMode(mode);
    m.SetFluid(&fluid);
    m.SetSize(Vec3(2 * kHalf + 1, 0, 2 * kHalf + 1));
    m.SetHeightMin(-2.0f);
    m.SetHeightMax(top);
    m.SetStrength(strength);
    m.ApplyNow();
    Rt().Destroy(o);
  }

  gfx::CpuTexture Read(gfx::RenderTarget t) {
    const auto* desc = device_->Describe(t);
    gfx::CpuTexture out(desc->width, desc->height, gfx::TextureFormat::RGBA32F);
    device_->PushActive(t);
    EXPECT_TRUE(device_->ReadPixels(engine::IntRect{0, 0, desc->width, desc->height}, out).Ok());
    device_->PopActive();
    return out;
  }
  Color PixelAt(const gfx::CpuTexture& shot, const Vec3& world) const {
    const Vec3 s = camera_->WorldToScreen(world);
    return shot.GetPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }

  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  gfx::RenderSystem* render_ = nullptr;
  gfx::Camera* camera_ = nullptr;
  RIVO::RivoSimulation* sim_ = nullptr;
};

TEST_F(FloatSplashGl, ABodyDroppedIntoAPooledLakeSplashesFloatsAndEndsUpright) {
  engine::LogCapture log;
  gfx::MeshRenderer& ground = BuildTray();
  Rt().CreateObject("RivoManager").AddComponent<RIVO::RivoManager>();
  engine::SceneObject& group = Rt().CreateObject("Dressing");
  const LiquidDressingParts dressing = BuildLiquidDressing(
      Rt(), *group.GetScene(), LiquidDressingDesc{.simulation = sim_, .wetGround = &ground.Object(), .sideOffset = 0.08f});
  ASSERT_TRUE(dressing.wetness && dressing.underwater && dressing.splash);
  int splashes = 0;
  std::vector<float> strengths;
  dressing.splash.Get()->OnSplash().AddListener([&](float s) {
    ++splashes;
    strengths.push_back(s);
  });

  // The lake pools in the bowl up to its level, settles, and then drops: its old shore stays wet.
  fixture_->StepFrames(2);
  Edit(RIVO::ModeType::AddFluidBelow, 10.0f, kLevel);
  fixture_->StepSeconds(1.5f);
  Edit(RIVO::ModeType::RemoveFluid, kLowered, 0.0f);
  fixture_->StepSeconds(1.5f);

  // A small hull with a cabin, dropped tipped from above the deep part of the lake.
  engine::SceneObject& boat = Rt().CreateObject("Boat");
  boat.SetActive(false);
  const Vec3 drop(-0.2f, kLevel + 1.0f, kBowlZ + 0.1f);
  boat.Transform().SetPositionAndRotation(drop, glm::angleAxis(0.6f, glm::normalize(Vec3(1, 0, 0.4f))));
  auto hull = render_->CreateLitMaterial(Color(0.85f, 0.30f, 0.22f, 1));
  engine::SceneObject& hullVisual = Rt().CreateObject("Hull", &boat.Transform());
  hullVisual.Transform().SetLocalScale(Vec3(0.6f, 0.24f, 0.36f));
  hullVisual.AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(gfx::Mesh::Cube()), hull);
  engine::SceneObject& cabin = Rt().CreateObject("Cabin", &boat.Transform());
  cabin.Transform().SetLocalPosition(Vec3(-0.05f, 0.2f, 0.0f));
  cabin.Transform().SetLocalScale(Vec3(0.25f, 0.18f, 0.24f));
  cabin.AddComponent<gfx::MeshRenderer>(std::make_shared<gfx::Mesh>(gfx::Mesh::Cube()),
                                        render_->CreateLitMaterial(Color(0.95f, 0.93f, 0.88f, 1)));
  RIVO::RivoFloat& body = MakeFloatingBody(boat, FloatingBodyDesc{}, dressing.splash.Get());
  boat.SetActive(true);

  // It falls, splashes once as it goes in, bobs and comes to rest upright on the lowered lake.
  int frames = 0;
  while (splashes == 0 && frames < 90) {
    fixture_->StepFrames(1);
    ++frames;
  }
  ASSERT_EQ(splashes, 1) << "no splash within " << frames << " frames";
  EXPECT_GT(strengths[0], 0.25f);
  fixture_->StepFrames(4);
  const gfx::CpuTexture foam = Read(sim_->CurrentRivoDataF());
  float foamMax = 0.0f;
  for (const Color& c : foam.GetPixels()) foamMax = std::max(foamMax, c.r);
  EXPECT_GT(foamMax, 0.2f) << "the splash left no foam";

  fixture_->StepSeconds(6.0f);
  const int settled = splashes;
  // Bobbing out and back in may splash again, never as hard as going in.
  for (std::size_t i = 1; i < strengths.size(); ++i) EXPECT_LT(strengths[i], strengths[0]) << "splash " << i;
  fixture_->StepSeconds(1.0f);
  EXPECT_EQ(splashes, settled) << "a body at rest splashes no more";
  engine::RigidBody& rb = *body.CachedRigidbody();
  const float surface = kLevel - kLowered;
  const Vec3 at = boat.Transform().Position();
  EXPECT_NEAR(at.y, surface, 0.15f) << "floating at the surface";
  EXPECT_LT(glm::length(rb.Velocity()), 0.05f);
  EXPECT_GT(boat.Transform().Up().y, 0.98f) << "upright";
  EXPECT_LT(std::hypot(at.x - drop.x, at.z - drop.z), 1.0f) << "it stays in the lake";
  for (const auto& s : body.Samples()) {
    const RIVO::RivoSample* sample = s.Get();
    EXPECT_TRUE(sample != nullptr && sample->Sampled());
  }

  fixture_->StepFrames(1);
  const std::filesystem::path dir = MINIVA_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  const auto saved = gfx::SaveScreenshot(*device_, (dir / "float_splash.png").string());
  EXPECT_TRUE(saved.Ok()) << saved.Error();
  const gfx::CpuTexture shot = gfx::CaptureScreen(*device_);

  // The band the lake left is darker than the dry slope above it at the same spot of the bowl.
  auto slopeAt = [&](float height) {
    // Along +x from the bowl's centre line the ground rises as kRim (x / 1.6)^2.
    const float px = 1.6f * std::sqrt(height / kRim);
    return Vec3(px, height, kBowlZ);
  };
  const Color wetBand = PixelAt(shot, slopeAt(surface + 0.35f * kLowered));
  const Color drySlope = PixelAt(shot, slopeAt(kLevel + 0.08f));
  SCOPED_TRACE(::testing::Message() << "wet " << wetBand.r << " " << wetBand.g << " " << wetBand.b << ", dry "
                                  << drySlope.r << " " << drySlope.g << " " << drySlope.b);
  EXPECT_LT(Luminance(wetBand), 0.85f * Luminance(drySlope)) << "the wet shore is darker";

  // Where the lake meets the front side its section shows there: blue-green, not the side's brown.
  const Color section = PixelAt(shot, Vec3(-0.1f, surface - 0.04f, -kHalf - 0.08f));
  const Color side = PixelAt(shot, Vec3(1.8f, surface - 0.04f, -kHalf - 0.06f));
  SCOPED_TRACE(::testing::Message() << "section " << section.r << " " << section.g << " " << section.b << ", side "
                                  << side.r << " " << side.g << " " << side.b);
  EXPECT_GT(section.g, section.r + 0.05f);
  EXPECT_GT(side.r, side.b);

  // A current towards +x over the lake carries it along, upright.
  engine::SceneObject& stream = Rt().CreateObject("Current");
  stream.Transform().SetPosition(Vec3(0.0f, 0.0f, kBowlZ));
  auto& current = stream.AddComponent<RIVO::RivoModifier>();
  current.SetMode(RIVO::ModeType::AddForceUniform);
  current.SetApply(RIVO::ApplyType::Continuously);
  current.SetSize(Vec3(3.0f, 0.0f, 1.6f));
  current.SetAngle(90.0f);
  current.SetStrength(1.5f);
  fixture_->StepSeconds(1.5f);
  Rt().Destroy(stream);
  const Vec3 carried = boat.Transform().Position();
  EXPECT_GT(carried.x - at.x, 0.1f) << "the current did not carry it";
  EXPECT_GT(boat.Transform().Up().y, 0.95f);

  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
  EXPECT_TRUE(device_->CheckErrors("float splash"));
}

}  // namespace
}  // namespace Tessarin::Miniva
