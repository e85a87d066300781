// The pour end to end on the GPU: a tray with a round valley (a mesh collider on the landscape
// layer, captured by a simulation), the Water stage's objects from BuildWaterStage and a
// scripted drag that pours for a fixed time. Writes water_pour.png to the test output folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid_view/rivo_surface.h"
#include "game/water/water_stage.h"
#include "gl_environment.h"

namespace Tessarin::Miniva {
namespace {

using engine::Vec3;

constexpr float kHalf = 2.0f;         // the tray spans x, z in -2..2
constexpr float kValleyRadius = 1.5f;  // a paraboloid bowl ...
constexpr float kRim = 0.6f;           // ... this deep; flat hills around it

// The height grows with the squared distance from the centre and is capped at kRim, which makes
// the hills flat. At (0.4, 0.3) the squared distance is 0.25, a ninth of 2.25, so the ground lies
// at about 0.067.
float GroundHeight(float x, float z) { return kRim * std::min(1.0f, (x * x + z * z) / (kValleyRadius * kValleyRadius)); }

class WaterPourGl : public engine::gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // Without a device fixture_ stays null; TearDown copes, since resetting an empty unique_ptr
    // does nothing.
    if (device_ == nullptr) return;
    device_->SetScreenSize(270, 480);
    fixture_ = std::make_unique<engine::testkit::EngineFixture>();
    fixture_->SetFrameTime(1.0f / 45.0f);
    Rt().Services().Set(engine::gfx::testing::SharedDevicePtr());
    render_ = &Rt().AddSystem(std::make_unique<engine::gfx::RenderSystem>(*device_));
  }
  void TearDown() override {
    // The render system inside the runtime was built on a reference to the device, so the runtime
    // goes before the base class tears down.
    fixture_.reset();
    GlTest::TearDown();
  }
  engine::Runtime& Rt() { return fixture_->Rt(); }

  // One grid feeds both the collider that the simulation captures and the mesh that is drawn, so
  // the liquid and the picture agree on the ground. The return type is void because ASSERT_TRUE
  // needs it.
  void BuildTray() {
    constexpr int n = 48;
    engine::ColliderMesh collider;
    engine::gfx::Mesh visual;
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
        // A row holds n + 1 = 49 vertices, so c is the vertex one row further in z. The first cell
        // has a = 0, b = 1, c = 49, d = 50 and gives the triangles 0, 49, 1 and 1, 49, 50, both
        // wound the same way.
        const auto a = static_cast<std::uint32_t>(j * (n + 1) + i), b = a + 1, c = a + n + 1, d = c + 1;
        for (std::uint32_t k : {a, c, b, b, c, d}) indices.push_back(k);
      }
    collider.positions = positions;
    collider.indices = indices;
    visual.SetIndexFormat(engine::gfx::IndexFormat::UInt32);
    visual.SetVertices(positions);
    visual.SetTriangleIndices(indices);
    visual.ComputeNormals();
    engine::SceneObject& ground = Rt().CreateObject("Landscape");
    // The layer must match the bit given to SetHeightLayers below, or the simulation would not
    // take this collider as its ground.
    ground.SetLayer(6);
    ground.AddComponent<engine::MeshCollider>().SetMesh(collider);
    ground.AddComponent<engine::gfx::MeshRenderer>(std::make_shared<engine::gfx::Mesh>(std::move(visual)),
                                                   render_->CreateLitMaterial(engine::Color(0.55f, 0.42f, 0.30f, 1.0f)));

    engine::SceneObject& cam = Rt().CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.Transform().SetPosition(Vec3(0, 5.2f, -4.6f));
    // The direction is the negated position, so the camera looks at the origin, the middle of the
    // valley.
    cam.Transform().SetRotation(engine::math::FacingRotation(glm::normalize(Vec3(0, -5.2f, 4.6f))));
    camera_ = &cam.AddComponent<engine::gfx::Camera>();
    camera_->settings.backgroundColor = engine::Color(0.75f, 0.85f, 0.95f, 1.0f);
    engine::SceneObject& light = Rt().CreateObject("Light");
    light.Transform().SetEulerAngles(Vec3(50, 30, 0));
    light.AddComponent<engine::gfx::DirectionalLight>();

    sim_ = &RIVO::RivoSimulation::Create(Rt());
    // The simulation's origin is its corner of least x and z, not its middle; the test's loop
    // relies on this when it turns column indices into positions.
    sim_->Transform().SetPosition(Vec3(-kHalf, 0, -kHalf));
    sim_->SetSize(Vec3(2 * kHalf, 0, 2 * kHalf));
    sim_->SetSeparation(0.1f);
    sim_->SetHeightLayers(engine::layers::Bit(6));
    sim_->SetHeightMin(-1.0f);
    sim_->SetHeightMax(3.0f);
    // Size, separation, layers and height range are set before the start. The range -1..3 holds
    // the whole ground, which lies in 0..0.6.
    sim_->StartUp();
    ASSERT_TRUE(sim_->Activated());
    RIVO::RivoSurface& surface = RIVO::RivoSurface::Create(Rt(), 4, &sim_->Transform());
    surface.SetSimulation(sim_);
  }

  // Depths of every column, read from data texture C.
  engine::gfx::CpuTexture Depths() {
    const engine::gfx::RenderTarget c = sim_->CurrentRivoDataC();
    const auto* desc = device_->Describe(c);
    engine::gfx::CpuTexture out(desc->width, desc->height, engine::gfx::TextureFormat::RGBA32F);
    // The read takes the active target, so the data texture is made active for it and the earlier
    // target comes back afterwards.
    device_->PushActive(c);
    // A non-fatal check, because ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(device_->ReadPixels(engine::IntRect{0, 0, desc->width, desc->height}, out).Ok());
    device_->PopActive();
    return out;
  }
  engine::Vec2 Screen(const Vec3& world) const {
    const Vec3 s = camera_->WorldToScreen(world);
    return {s.x, s.y};
  }

  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  engine::gfx::RenderSystem* render_ = nullptr;
  engine::gfx::Camera* camera_ = nullptr;
  RIVO::RivoSimulation* sim_ = nullptr;
};

TEST_F(WaterPourGl, APourSettlesInTheValleyWithTheVolumeTheModifierAdded) {
  engine::LogCapture log;
  // The counter may already hold errors from before this test, so the end compares against this
  // value and not against zero.
  const std::uint64_t errorsBefore = engine::Log::ErrorCount();
  BuildTray();
  engine::SceneObject& group = Rt().CreateObject("Water");
  WaterStageDesc desc;
  desc.parent = &group.Transform();
  desc.simulation = sim_;
  desc.pourerPosition = Vec3(0.4f, 2.4f, 0.3f);
  const WaterStageParts parts = BuildWaterStage(Rt(), *group.GetScene(), desc);
  RIVO::RivoModifier* modifier = parts.modifier.Get();
  ASSERT_NE(modifier, nullptr);
  modifier->SetMonitorFluidDepth(true);
  // Summed in double, as many small float amounts are added up and later held against a 2 %
  // tolerance.
  double added = 0.0;
  modifier->OnFluidVolumeDelta().AddListener([&](RIVO::RivoSimulation*, float v) { added += v; });

  engine::testkit::InputDriver input(*fixture_);
  fixture_->StepFrames(2);
  // The pressed point lies on the ground right below the pourer's start at x = 0.4, z = 0.3, so
  // the drag keeps it in place and the pour stays over one spot.
  input.Press(Screen(Vec3(0.4f, GroundHeight(0.4f, 0.3f), 0.3f)));
  fixture_->StepSeconds(3.0f);
  const std::filesystem::path dir = MINIVA_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  const auto saved = engine::gfx::SaveScreenshot(*device_, (dir / "water_pour.png").string());
  EXPECT_TRUE(saved.Ok()) << saved.Error();
  input.Release(Screen(Vec3(0.4f, 0.0f, 0.3f)));
  fixture_->StepSeconds(3.0f);  // the stream runs out, the last read-backs arrive, the lake settles
  // Fatal, because the volume comparison below makes sense only once the modifier has stopped
  // adding liquid.
  ASSERT_FALSE(modifier->Object().ActiveFlag());

  const engine::gfx::CpuTexture depth = Depths();
  const engine::IVec3 count = sim_->ColumnCount();
  const Vec3 spacing = sim_->ColumnSeparation();
  double volume = 0.0, onHills = 0.0;
  float centre = 0.0f;
  for (int j = 0; j < count.z; ++j)
    for (int i = 0; i < count.x; ++i) {
      const float d = depth.GetPixel(i, j).r;
      // Texel (i, j) is the column at (i, j), and its depth times the volume of a column one unit
      // deep gives its share.
      volume += d * sim_->VolumePerColumn();
      const float x = -kHalf + static_cast<float>(i) * spacing.x, z = -kHalf + static_cast<float>(j) * spacing.z;
      const float r = std::sqrt(x * x + z * z);
      // The margin of 0.15 is one and a half columns, which leaves out the rim itself. Taking the
      // maximum lets a single wet column on the hills fail the test.
      if (r > kValleyRadius + 0.15f) onHills = std::max(onHills, static_cast<double>(d));
      if (r < 0.15f) centre = std::max(centre, d);
    }
  // About 3 s at the pour rate over the footprint reached the liquid, and all of it is there.
  const double rate = desc.pourRate * desc.modifierSize.x * desc.modifierSize.z;
  // The lower bound also keeps the next comparison meaningful: with nothing added, zero would
  // equal zero.
  EXPECT_GT(added, 0.5 * rate * 3.0);
  EXPECT_LT(added, 1.2 * rate * 3.0);
  // The two sides come by separate ways, the modifier's reports and the depths in the texture, so
  // liquid lost or created while flowing shows up here.
  EXPECT_NEAR(volume, added, 0.02 * added);
  // It ran down into the valley and lies there, with the hills dry.
  EXPECT_GT(centre, 0.1f);
  EXPECT_LT(onHills, 1e-3);
  EXPECT_EQ(engine::Log::ErrorCount(), errorsBefore);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
  EXPECT_TRUE(device_->CheckErrors("pour"));
}

}  // namespace
}  // namespace Tessarin::Miniva
