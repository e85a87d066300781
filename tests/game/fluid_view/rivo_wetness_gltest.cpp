// Wet ground on the GPU: RivoWetness hands the renderer the wetness variables of the simulation
// under it in every frame (the wetness pass replaces texture A in every step), follows the
// simulation that covers it, stops when disabled and starts again when enabled.
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "game/fluid_view/rivo_wetness.h"
#include "reader_gl_fixture.h"

namespace RIVO {
namespace {

using engine::Vec3;
using engine::gfx::MeshRenderer;

class WetnessGlTest : public testing::ReaderGlTest {
 protected:
  RivoSimulation& WetSimulation(const Vec3& at) {
    RivoSimulation& sim = MakeSimulation(8, 8, false);
    sim.Transform().SetPosition(at);
    sim.SetWetness(true);
    sim.StartUp();
    return sim;
  }
  static bool Holds(const MeshRenderer& r, const RivoSimulation& sim) {
    const auto& p = r.Properties();
    return p.GetTexture("_RivoDataA").target == sim.CurrentRivoDataA() &&
           p.GetMatrix("_RivoMatrix") == sim.GetWorldToPixelMatrix() &&
           p.GetVector("_RivoCountXZ") == engine::Vec4(8, 8, 0, 0);
  }
};

TEST_F(WetnessGlTest, TheRendererHoldsTheCurrentWetnessVariablesInEveryFrame) {
  RivoSimulation& near = WetSimulation(Vec3(0));
  RivoSimulation& far = WetSimulation(Vec3(30, 0, 0));
  engine::SceneObject& ground = Rt().CreateObject("Ground");
  ground.Transform().SetPosition(Vec3(3, 0, 3));
  // Three material slots share the renderer's overrides.
  auto material = std::make_shared<engine::gfx::Material>(nullptr, "Ground");
  auto& renderer = ground.AddComponent<MeshRenderer>(std::make_shared<engine::gfx::Mesh>(engine::gfx::Mesh::Cube()), material);
  renderer.settings.materials = {material, material, material};
  renderer.Properties().SetFloat("_Smoothness", 0.3f);
  RivoWetness& wetness = ground.AddComponent<RivoWetness>();

  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const engine::gfx::RenderTarget before = near.CurrentRivoDataA();
    fixture_->StepFrames(1);
    EXPECT_NE(near.CurrentRivoDataA(), before) << "the wetness pass replaced A";
    EXPECT_EQ(wetness.RegisteredSimulation(), &near);
    EXPECT_TRUE(Holds(renderer, near));
  }
  EXPECT_FLOAT_EQ(renderer.Properties().GetFloat("_Smoothness"), 0.3f) << "other overrides stay";

  // Moved over the other simulation, it follows that one.
  ground.Transform().SetPosition(Vec3(33, 0, 3));
  fixture_->StepFrames(2);
  EXPECT_EQ(wetness.RegisteredSimulation(), &far);
  EXPECT_TRUE(Holds(renderer, far));

  // Disabled, the variables stay as they were; enabled again, they follow every step anew.
  wetness.SetEnabled(false);
  fixture_->StepFrames(2);
  EXPECT_FALSE(Holds(renderer, far));
  wetness.SetEnabled(true);
  for (int frame = 0; frame < 3; ++frame) {
    fixture_->StepFrames(1);
    EXPECT_TRUE(Holds(renderer, far)) << "frame " << frame << " after enabling";
  }
}

TEST_F(WetnessGlTest, ARendererAddedLaterIsFoundAndAPreferredSimulationWins) {
  RivoSimulation& under = WetSimulation(Vec3(0));
  RivoSimulation& preferred = WetSimulation(Vec3(30, 0, 0));
  engine::SceneObject& ground = Rt().CreateObject("Ground");
  ground.Transform().SetPosition(Vec3(3, 0, 3));
  RivoWetness& wetness = ground.AddComponent<RivoWetness>();
  wetness.SetSimulation(&preferred);
  fixture_->StepFrames(1);
  EXPECT_EQ(wetness.CachedRenderer(), nullptr);
  auto& renderer = ground.AddComponent<MeshRenderer>(std::make_shared<engine::gfx::Mesh>(engine::gfx::Mesh::Cube()),
                                                     std::make_shared<engine::gfx::Material>(nullptr, "Ground"));
  fixture_->StepFrames(1);
  EXPECT_EQ(wetness.CachedRenderer(), &renderer);
  EXPECT_TRUE(Holds(renderer, preferred));
  EXPECT_FALSE(Holds(renderer, under));
}

}  // namespace
}  // namespace RIVO
