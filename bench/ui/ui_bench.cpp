// UI costs per frame on the CPU: the layout pass, building the draw list, a ray cast, and
// laying out a paragraph, over the sandbox screen with a long scroll list.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/platform/resources.h"
#include "engine/testkit/fixture.h"
#include "engine/ui/builders.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/event_system.h"

namespace {

using namespace engine;
using namespace engine::ui;

struct Screen {
  // Declared before sandbox, so the fixture that owns the runtime is destroyed after the sandbox's
  // handles.
  testkit::EngineFixture fx{{.resourceRoot = engine::ResolveResourceRoot({.fallbackRoot = MINIVA_RESOURCE_ROOT})}};
  UiSandbox sandbox;
  explicit Screen(int entries) {
    fx.Rt().App().SetScreenSize(1080, 1920);
    sandbox = BuildUiSandbox(fx.Rt());
    // If the list or its content node is missing, content is null and the loop below adds no
    // buttons, leaving the plain sandbox screen.
    RectNode* content = sandbox.list.Get() != nullptr ? sandbox.list.Get()->settings.content.Get() : nullptr;
    for (int i = 0; content != nullptr && i < entries; ++i)
      CreateButton(content->Object(), "Extra", RectDesc::At({0, 1}, {0, 0}, {0, 100}), "Extra " + std::to_string(i),
                   Color(0.6f, 0.7f, 0.9f));
    // Two whole frames run here, before any timing, so that the work of bringing up new objects is
    // not measured.
    fx.StepFrames(2);
  }
};

void BM_LayoutPass(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)));
  // Nothing changes between passes, so this is the cost of walking a screen that is already laid
  // out.
  for (auto _ : state) UpdateAllLayouts(s.fx.Rt());
  state.SetLabel(std::to_string(s.fx.Rt().LiveObjectCount()) + " objects");
}
BENCHMARK(BM_LayoutPass)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_BuildDrawList(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)));
  // Kept outside the loop so that the label can report the batches and triangles left by the last
  // build.
  UiDrawList list;
  for (auto _ : state) {
    BuildDrawList(s.fx.Rt(), list);
    benchmark::DoNotOptimize(list.batches.data());
  }
  state.SetLabel(std::to_string(list.batches.size()) + " batches, " + std::to_string(list.TriangleCount()) + " triangles");
}
BENCHMARK(BM_BuildDrawList)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_UiRayCast(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)));
  // The point lies on the vertical centre line of the 1080 wide screen set in Screen.
  for (auto _ : state) benchmark::DoNotOptimize(CastRayAll(s.fx.Rt(), {540, 300}));
}
BENCHMARK(BM_UiRayCast)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_TextLayoutParagraph(benchmark::State& state) {
  // The environment variable wins over the compiled-in root. The null check below matters because
  // a std::string must not be made from a null pointer.
  const char* root = std::getenv("MINIVA_RESOURCES");
  auto font = Font::Load(std::string(root != nullptr ? root : MINIVA_RESOURCE_ROOT) + "/assets/Fonts/DejaVuSans.ttf");
  // Font loading and this string are set up before the loop, so only the layout is timed. At size
  // 36 the text is far too long for one line of the 600 wide box.
  const std::string text =
      "Shape the ground by pulling the tile handles up and down, pour the clear liquid and watch it run downhill, "
      "spray seeds that sprout, then place figures and houses on the finished landscape.";
  for (auto _ : state)
    benchmark::DoNotOptimize(LayoutText(*font, text, {0, 0, 600, 400}, {.fontSize = 36, .pixelsPerUnit = 1}).glyphs.size());
}
BENCHMARK(BM_TextLayoutParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
