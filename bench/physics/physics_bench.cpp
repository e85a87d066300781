// Ground-capture sized query loads on a terrain mesh: downward rays one by one on the
// main thread and batched on the workers, and sphere casts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/physics/physics_world.h"

using namespace engine;

namespace {

// 64 x 64 cells (8,192 triangles) over 16 x 16 units with gentle hills.
std::shared_ptr<ColliderMesh> Terrain() {
  auto m = std::make_shared<ColliderMesh>();
  constexpr int n = 64;
  constexpr float cell = 0.25f;
  // Both loops run to n inclusive because 64 cells need 65 vertices a side. With 0.25 units a
  // cell, i = 0 gives x = -8 and i = 64 gives x = 8.
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float x = i * cell - 8.0f, z = j * cell - 8.0f;
      // Heights stay within -0.5..0.5, which the start height and length of the rays in Setup rely
      // on.
      m->positions.push_back({x, 0.5f * std::sin(0.7f * x) * std::cos(0.5f * z), z});
      m->uv0.push_back({static_cast<float>(i) / n, static_cast<float>(j) / n});
    }
  // Vertices are stored row by row with a stride of n + 1, not n: at(0, 1) is 65.
  auto at = [](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
  // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1) and have the same
  // winding, with the cross product of their edges pointing up.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      m->indices.insert(m->indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
  return m;
}

struct Setup {
  PhysicsWorld world;
  std::vector<RayQuery> rays;
  // Rays start at y = 2 and are 3 long, so they end at y = -1, below the lowest ground. Their x
  // and z run from -7.97 to 7.905, inside the terrain's edge. The mask admits layer 6 alone, so
  // the props on layer 10 are in the world but cannot be hit.
  Setup() {
    world.CreateCollider({.shape = MeshShape{Terrain()}, .layer = 6});
    // A few props on another layer, as the tray has.
    for (int i = 0; i < 16; ++i)
      world.CreateCollider({.shape = BoxShape{Vec3{0.4f}}, .layer = 10, .position = {i - 7.5f, 0.5f, 0.3f * i - 2.0f}});
    // 128 x 128 downward rays over the terrain, as a chunk capture casts them.
    for (int j = 0; j < 128; ++j)
      for (int i = 0; i < 128; ++i)
        rays.push_back({{{i * 0.125f - 7.97f, 2.0f, j * 0.125f - 7.97f}, {0, -1, 0}}, 3.0f, layers::Bit(6)});
  }
};

Setup& Shared() {
  // Built on the first call and then shared by the three benchmarks, which only query it; each
  // fetches it before its timed loop.
  static Setup s;
  return s;
}

void BM_RaysOneByOne(benchmark::State& state) {
  Setup& s = Shared();
  int hits = 0;
  for (auto _ : state) {
    for (const RayQuery& q : s.rays) hits += s.world.CastRay(q.ray, q.maxDistance, q.layerMask).has_value();
  }
  // Using the sum keeps the compiler from dropping casts whose results nobody reads.
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.rays.size()));
}
BENCHMARK(BM_RaysOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RaysBatched(benchmark::State& state) {
  Setup& s = Shared();
  const int perJob = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RayBatch batch = s.world.ScheduleRays(s.rays, perJob);
    // Results are read only after Wait, so an iteration covers scheduling, casting and waiting.
    batch.Wait();
    benchmark::DoNotOptimize(batch.Results().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.rays.size()));
  state.counters["workers"] = s.world.WorkerCount();
}
// Wall time is needed here: the main thread's CPU time would leave out the casting done on the
// workers.
BENCHMARK(BM_RaysBatched)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SphereCasts(benchmark::State& state) {
  Setup& s = Shared();
  int hits = 0;
  for (auto _ : state) {
    // Takes every fourth ray, 4,096 of the 16,384, and the item count below is divided by the same
    // 4.
    for (std::size_t i = 0; i < s.rays.size(); i += 4) {
      const RayQuery& q = s.rays[i];
      hits += s.world.CastSphere(q.ray, 0.125f, q.maxDistance, q.layerMask).has_value();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.rays.size() / 4));
}
BENCHMARK(BM_SphereCasts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
