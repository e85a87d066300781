#pragma once
// Shared pieces of the liquid's GPU tests: the device and a stepped runtime per test, and
// copies of a simulation's data textures to and from the CPU model's arrays.
#include <gtest/gtest.h>

#include <memory>

#include "engine/gfx/cpu_texture.h"
#include "engine/testkit/fixture.h"
#include "game/fluid/rivo_common.h"
#include "game/fluid/rivo_cpu_model.h"
#include "game/fluid/rivo_manager.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"
#include "gl_environment.h"

namespace RIVO::testing {

class FluidGlTest : public engine::gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (device_ == nullptr) return;
    // A fresh runtime: its liquid services (registries, hooks, materials, reader) start clean.
    fixture_ = std::make_unique<engine::testkit::EngineFixture>();
    fixture_->SetFrameTime(0.02f);
    Rt().Services().Set(engine::gfx::testing::SharedDevicePtr());
  }
  void TearDown() override {
    fixture_.reset();  // destroys the simulations, which return their textures, then the services
    GlTest::TearDown();
  }

  engine::Runtime& Rt() { return fixture_->Rt(); }

  /// A started simulation of nx x nz columns at spacing 1 with every texture at full precision.
  RivoSimulation& MakeSimulation(int nx, int nz, bool start = true) {
    RivoSimulation& sim = RivoSimulation::Create(Rt());
    sim.SetSize(engine::Vec3(static_cast<float>(nx - 1), 0, static_cast<float>(nz - 1)));
    sim.SetPrecisionD(Precision01::Full);
    sim.SetPrecisionE(Precision01::Full);
    sim.SetPrecisionF(Precision01::Full);
    sim.SetCustomData(CustomDataType::Three);
    sim.SetHeightLayers(0);
    sim.SetHeightMin(0.0f);
    if (start) sim.StartUp();
    return sim;
  }

  /// All texels of target as floats (8-bit channels read value / 255).
  engine::gfx::CpuTexture Read(engine::gfx::RenderTarget target) {
    const auto* desc = device_->Describe(target);
    EXPECT_NE(desc, nullptr);
    if (desc == nullptr) return {};
    engine::gfx::CpuTexture out(desc->width, desc->height, engine::gfx::TextureFormat::RGBA32F);
    device_->PushActive(target);
    const auto status = device_->ReadPixels(engine::IntRect{0, 0, desc->width, desc->height}, out);
    device_->PopActive();
    EXPECT_TRUE(status.Ok()) << status.Error();
    return out;
  }

  /// The simulation's state in the CPU model's arrays.
  RivoCpuModel ReadState(const RivoSimulation& sim) {
    const engine::IVec3 n = sim.ColumnCount();
    RivoCpuModel m(n.x, n.z);
    const auto a = Read(sim.CurrentRivoDataA());
    const auto b = Read(sim.CurrentRivoDataB());
    const auto c = Read(sim.CurrentRivoDataC());
    const auto d = Read(sim.CurrentRivoDataD());
    const auto e = Read(sim.CurrentRivoDataE());
    const auto f = Read(sim.CurrentRivoDataF());
    for (int j = 0; j < n.z; ++j) {
      for (int i = 0; i < n.x; ++i) {
        m.Ground(i, j) = a.GetPixel(i, j).r;
        m.WetDepth(i, j) = a.GetPixel(i, j).g;
        m.Outflow(i, j) = ToArray(b.GetPixel(i, j));
        m.Depth(i, j) = c.GetPixel(i, j).r;
        m.Color(i, j) = ToArray(d.GetPixel(i, j));
        m.Material(i, j) = ToArray(e.GetPixel(i, j));
        m.Foam(i, j) = ToArray(f.GetPixel(i, j));
      }
    }
    return m;
  }

  /// Writes the CPU model's state into the simulation's textures.
  void WriteState(RivoSimulation& sim, const RivoCpuModel& m) {
    const int w = m.Width(), h = m.Height();
    engine::gfx::CpuTexture tex[6];
    for (auto& t : tex) t.Reinitialize(w, h, engine::gfx::TextureFormat::RGBA32F);
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        tex[0].SetPixel(i, j, engine::Color(m.Ground(i, j), m.WetDepth(i, j), 0, 0));
        tex[1].SetPixel(i, j, ToColor(m.Outflow(i, j)));
        tex[2].SetPixel(i, j, engine::Color(m.Depth(i, j), 0, 0, 0));
        tex[3].SetPixel(i, j, ToColor(m.Color(i, j)));
        tex[4].SetPixel(i, j, ToColor(m.Material(i, j)));
        tex[5].SetPixel(i, j, ToColor(m.Foam(i, j)));
      }
    }
    const engine::gfx::RenderTarget targets[6] = {sim.CurrentRivoDataA(), sim.CurrentRivoDataB(),
                                                  sim.CurrentRivoDataC(), sim.CurrentRivoDataD(),
                                                  sim.CurrentRivoDataE(), sim.CurrentRivoDataF()};
    for (int k = 0; k < 6; ++k) {
      auto texture = device_->CreateTexture(tex[k], engine::gfx::FilterMode::Point);
      ASSERT_TRUE(texture.Ok()) << texture.Error();
      RivoReplace::Replace(targets[k], engine::gfx::TextureBinding{.texture = texture.Value()}, engine::Vec4(1.0f));
      device_->DestroyTexture(texture.Value());
    }
  }

  static RivoCpuModel::Value4 ToArray(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }
  static engine::Color ToColor(const RivoCpuModel::Value4& v) { return {v[0], v[1], v[2], v[3]}; }

  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
};

}  // namespace RIVO::testing
