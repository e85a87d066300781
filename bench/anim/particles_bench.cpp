// Particle systems per frame: stepping a fountain of 1,000 and 10,000 live particles (gravity,
// colour over life) without and with collisions against a box and a 64x64 mesh floor, and
// drawing 10,000 particles at 540x960 (the renderer's mesh build, then the draw and a GPU
// finish).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_system.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/platform/random.h"
#include "gl_bench_context.h"
#include "particle_scenes.h"

namespace {

using namespace engine;

void Simulate(benchmark::State& state, bool collide) {
  Runtime rt;
  const int n = static_cast<int>(state.range(0));
  ParticleSystem& system = bench::BuildFountain(rt, n, collide);
  std::int64_t live = 0, hits = 0;
  for (auto _ : state) {
    system.Simulate(bench::kFrameSeconds);
    live += system.ParticleCount();
    hits += static_cast<std::int64_t>(system.CollisionEvents().size());
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["live"] = static_cast<double>(live) / frames;
  if (collide) state.counters["hits/frame"] = static_cast<double>(hits) / frames;
  state.SetItemsProcessed(live);
}

void BM_ParticleSimulate(benchmark::State& state) { Simulate(state, false); }
BENCHMARK(BM_ParticleSimulate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ParticleSimulateCollide(benchmark::State& state) { Simulate(state, true); }
BENCHMARK(BM_ParticleSimulateCollide)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 10,000 long-lived particles scattered in front of the camera, not emitting; each frame's
// step moves them a little, so the renderer rebuilds its mesh every frame.
struct DrawScene {
  Runtime rt;
  gfx::RenderSystem* render = nullptr;
  ParticleSystem* system = nullptr;
  ParticleSystemRenderer* renderer = nullptr;

  bool Build(gfx::GraphicsDevice& device, int count) {
    device.SetScreenSize(540, 960);
    render = &rt.AddSystem(std::make_unique<gfx::RenderSystem>(device));
    SceneObject& cam = rt.CreateObject("Camera");
    cam.Transform().SetPosition(Vec3(0, 4, -12));
    cam.Transform().SetRotation(math::FacingRotation(glm::normalize(Vec3(0, -4, 12))));
    cam.AddComponent<gfx::Camera>().settings.backgroundColor = Color(0, 0, 0, 1);

    ParticleSystemDesc d;
    d.main.playOnAwake = false;
    d.main.simulationSpace = ParticleSpace::World;
    d.main.maxParticles = count;
    d.colorOverLifetime.keys = {{0.0f, Color(1, 1, 1, 1)}, {1.0f, Color(1, 0.3f, 0.1f, 0)}};
    SceneObject& o = rt.CreateObject("Particles");
    system = &o.AddComponent<ParticleSystem>(d);
    auto material = CreateParticleMaterial(device);
    if (material == nullptr) return false;
    renderer = &o.AddComponent<ParticleSystemRenderer>(material);

    Random random(11);
    std::vector<Particle> particles(static_cast<std::size_t>(count));
    for (Particle& p : particles) {
      p.position = Vec3(random.Range(-5.0f, 5.0f), random.Range(-3.0f, 3.0f), random.Range(-5.0f, 5.0f));
      p.velocity = random.OnUnitSphere() * 0.1f;
      p.startLifetime = 1e6f;
      p.remainingLifetime = random.Range(1e5f, 1e6f);
      p.size = random.Range(0.05f, 0.2f);
      p.color = Color(random.Range(0.5f, 1.0f), random.Range(0.5f, 1.0f), 1.0f, 1.0f);
    }
    system->SetParticles(particles);
    rt.StepFrame(bench::kFrameSeconds);
    return true;
  }
};

// The mesh build alone: the step that invalidates the mesh is left out of the timing.
void BM_ParticleMeshBuild(benchmark::State& state) {
  gfx::GraphicsDevice* device = bench::BenchDevice(state);
  if (device == nullptr) return;
  DrawScene scene;
  if (!scene.Build(*device, static_cast<int>(state.range(0)))) return state.SkipWithError("no particle material");
  for (auto _ : state) {
    state.PauseTiming();
    scene.system->Simulate(bench::kFrameSeconds);
    state.ResumeTiming();
    scene.renderer->Refresh(*scene.system);
  }
  state.counters["quads"] = scene.renderer->QuadCount();
}
BENCHMARK(BM_ParticleMeshBuild)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A whole frame: the step, the mesh build, the draw through the render system and a GPU finish.
void BM_ParticleDrawFrame(benchmark::State& state) {
  gfx::GraphicsDevice* device = bench::BenchDevice(state);
  if (device == nullptr) return;
  DrawScene scene;
  if (!scene.Build(*device, static_cast<int>(state.range(0)))) return state.SkipWithError("no particle material");
  for (auto _ : state) {
    scene.rt.StepFrame(bench::kFrameSeconds);
    bench::FinishGpu(*device, device->ScreenTarget());
  }
  if (!device->CheckErrors("particle draw frame")) state.SkipWithError("GL error during the frames");
  state.counters["quads"] = scene.renderer->QuadCount();
  state.counters["drawn"] = scene.render->LastFrame().renderersDrawn;
}
BENCHMARK(BM_ParticleDrawFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
