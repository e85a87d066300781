// One handle move's full cost on the tray's content mesh: the tile block painted and
// uploaded, the blur pass, the synchronous read-back, the blurred texture's upload, the
// displacement of every vertex and the normals. The argument is the tile count.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/runtime.h"
#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "game/terrain/sculpt_input.h"
#include "game/terrain/terrain_builder.h"
#include "game/terrain/terrain_profiles.h"
#include "game/terrain/world_texture_displacement.h"
#include "gl_bench_context.h"

namespace {

using namespace Tessarin::Miniva;
namespace gfx = engine::gfx;

void HandleMove(benchmark::State& state) {
  gfx::GraphicsDevice* device = bench::BenchDevice(state);
  if (device == nullptr) return;
  auto blur = CreateMaterial(*device, MaterialDesc{.shader = "Terrain/HeightBlur",
                                                   .floats = {{"_BlurSigma", 2.2f}, {"_BlurRadius", 6.0f}}});
  // Skipping and returning before the timed loop reports the error instead of a time.
  if (!blur.Ok()) {
    state.SkipWithError(blur.Error().c_str());
    return;
  }
  const int tiles = static_cast<int>(state.range(0));
  // The lambda captures by reference, so tiles and blur must still be alive when the scene is
  // loaded. They are declared before the runtime and so outlive it.
  engine::SceneDef def{"Level", [&](engine::Runtime& rt, engine::Scene& scene) {
                         engine::SceneObject& camera = rt.CreateObjectIn(scene, "Main Camera");
                         camera.SetTag(kMainCameraTag);
                         camera.Transform().SetPosition(engine::Vec3(0, 16, -19));
                         camera.AddComponent<gfx::Camera>();
                         TerrainBuildDesc desc;
                         desc.generate = false;
                         desc.walls = false;
                         desc.tileAmount = tiles;
                         desc.blurMaterial = blur.Value();
                         BuildTerrain(rt, scene, desc);
                       }};
  engine::Runtime runtime(engine::RuntimeDesc{.buildList = {def}});
  runtime.AddSystem(std::make_unique<gfx::RenderSystem>(*device));
  // Index 0 is the only entry of the build list, the level defined above.
  runtime.Scenes().LoadImmediate(0);
  // One frame runs before the brush is looked up and the timing starts; a missing brush ends the
  // benchmark with an error.
  runtime.StepFrame(1.0f / 60.0f);
  auto* brush = runtime.FindByType<WorldTextureDisplacement>();
  if (brush == nullptr) {
    state.SkipWithError("terrain did not start");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    // Alternating heights make each move a real change. With an odd tile count a handle also gets
    // the other height on its next visit: with 3 tiles, handle (0, 0) gets 0.8 at i = 0 and -0.3
    // at i = 9.
    const float height = (i % 2 == 0) ? 0.8f : -0.3f;
    // Walks the handles row by row and wraps round: with 3 tiles, i = 4 is (1, 1) and i = 9 is (0,
    // 0) again.
    brush->SetControllerHeight(engine::Vec2(static_cast<float>(i % tiles), static_cast<float>((i / tiles) % tiles)), height);
    ++i;
  }
  state.counters["vertices"] = static_cast<double>(brush->Terrain()->GetWorldVertexAmount());
  state.counters["texsize"] = brush->TexSize();
}
// The tile counts are odd, which the alternation of heights in the loop depends on.
BENCHMARK(HandleMove)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
