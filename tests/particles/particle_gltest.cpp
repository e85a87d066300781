// Particle quads through the render system: they face the camera, fade at their rims, blend
// over what is behind them and take the renderer's "_tint".
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_system.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "gl_environment.h"

namespace engine {
namespace {

class ParticleGl : public gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (device_ == nullptr) return;
    device_->SetScreenSize(64, 64);
    runtime_ = std::make_unique<Runtime>();
    runtime_->AddSystem(std::make_unique<gfx::RenderSystem>(*device_));
    // Looking down at 45 degrees: a quad lying in a world plane would look squashed.
    SceneObject& cam = runtime_->CreateObject("Camera");
    cam.Transform().SetPosition(Vec3(0, 4, -4));
    cam.Transform().SetRotation(math::FacingRotation(glm::normalize(Vec3(0, -4, 4))));
    camera_ = &cam.AddComponent<gfx::Camera>();
    camera_->settings.backgroundColor = Color(0, 0, 0, 1);
    camera_->settings.fieldOfView = 40.0f;

    ParticleSystemDesc d;
    d.main.playOnAwake = false;
    d.main.simulationSpace = ParticleSpace::World;
    SceneObject& o = runtime_->CreateObject("Particles");
    system_ = &o.AddComponent<ParticleSystem>(d);
    auto material = CreateParticleMaterial(*device_);
    ASSERT_NE(material, nullptr);
    renderer_ = &o.AddComponent<ParticleSystemRenderer>(material);
    Particle p;
    p.startLifetime = p.remainingLifetime = 10.0f;
    p.size = 2.0f;
    p.color = Color(1, 0, 0, 1);
    system_->SetParticles(std::vector<Particle>{p});
  }
  void TearDown() override {
    runtime_.reset();
    GlTest::TearDown();
  }
  // The screen pixel at a world offset from the particle along the camera's axes.
  Color At(float right, float up) {
    const NodeTransform& cam = camera_->Transform();
    const Vec3 s = camera_->WorldToScreen(cam.Right() * right + cam.Up() * up);
    return gfx::CaptureScreen(*device_).GetPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }

  std::unique_ptr<Runtime> runtime_;
  gfx::Camera* camera_ = nullptr;
  ParticleSystem* system_ = nullptr;
  ParticleSystemRenderer* renderer_ = nullptr;
};

TEST_F(ParticleGl, DotsFaceTheCameraAndFadeAtTheRim) {
  runtime_->StepFrame(0.0f);
  ASSERT_TRUE(device_->CheckErrors("particle frame"));
  const Color centre = At(0, 0);
  EXPECT_GT(centre.r, 0.95f);
  EXPECT_LT(centre.g, 0.05f);
  // Three quarters of the radius up the screen: still inside the dot, since the quad stands
  // upright before the camera (a flat quad would end at 0.71 of the radius here).
  const Color up = At(0, 0.75f);
  EXPECT_GT(up.r, 0.3f);
  EXPECT_LT(up.r, centre.r);
  EXPECT_LT(At(0.98f, 0).r, 0.05f);  // the rim is transparent
  EXPECT_LT(At(0, 1.3f).r, 0.01f);   // outside the quad

  renderer_->Material()->SetColor("_tint", Color(0, 1, 0, 1));
  system_->SetParticles(system_->Particles());
  runtime_->StepFrame(0.0f);
  const Color tinted = At(0, 0);
  EXPECT_LT(tinted.r, 0.05f);  // red x green
  EXPECT_LT(tinted.g, 0.05f);
}

}  // namespace
}  // namespace engine
