// The browser build played in headless Chromium by tools/web-test/play.mjs, against the
// desktop program playing the same level headless (both --repeatable, so whatever waits on
// real time waits as many frames in both): the page must play it without an error,
// show what the desktop shows frame for frame (within what two software rasterisers differ
// by), and keep the stored level in the browser's storage across a reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gfx/cpu_texture.h"
#include "engine/platform/key_value_store.h"

namespace {

namespace fs = std::filesystem;

struct ProcessResult {
  int exitCode = -1;
  std::string output;
};

ProcessResult RunCommand(const std::string& cmd, const fs::path& log) {
  fs::create_directories(log.parent_path());
  ProcessResult r;
  const int status = std::system((cmd + " > '" + log.string() + "' 2>&1").c_str());
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  std::ostringstream text;
  text << in.rdbuf();
  r.output = text.str();
  return r;
}

std::vector<std::string> Pngs(const fs::path& dir) {
  std::vector<std::string> names;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Difference {
  double meanPerChannel = 0.0;  // of 255
  double shareOver = 0.0;       // pixels with a channel more than kFar apart
  int largest = 0;
};
constexpr int kFar = 24;

// Per-pixel difference of two pictures of the same size; writes the difference, amplified,
// beside them for a person to look at.
Difference Compare(const engine::gfx::CpuTexture& a, const engine::gfx::CpuTexture& b, const fs::path& diffPng) {
  Difference d;
  engine::gfx::CpuTexture diff(a.Width(), a.Height());
  const auto pa = a.RawData();
  const auto pb = b.RawData();
  const auto pd = diff.RawData();
  double sum = 0.0;
  std::size_t far = 0;
  const std::size_t pixels = pa.size() / 4;
  for (std::size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const int delta = std::abs(int(pa[i * 4 + c]) - int(pb[i * 4 + c]));
      sum += delta;
      worst = std::max(worst, delta);
      pd[i * 4 + c] = static_cast<std::uint8_t>(std::min(255, delta * 8));
    }
    pd[i * 4 + 3] = 255;
    far += worst > kFar;
    d.largest = std::max(d.largest, worst);
  }
  d.meanPerChannel = sum / double(pixels * 3);
  d.shareOver = double(far) / double(pixels);
  (void)engine::gfx::WritePng(diff, diffPng.string());
  return d;
}

TEST(WebBuild, PlaysALevelAsTheDesktopDoesAndKeepsTheLevelAcrossAReload) {
  const fs::path out = fs::path(MINIVA_TEST_OUTPUT_DIR) / "e2e-web";
  fs::remove_all(out);
  const ProcessResult desktop =
      RunCommand(std::string("'") + MINIVA_EXE + "' --headless --autoplay --repeatable --screenshots '" +
                     (out / "desktop" / "screenshots").string() + "' --data-dir '" + (out / "desktop" / "data").string() + "'",
                 out / "desktop" / "miniva.log");
  ASSERT_EQ(desktop.exitCode, 0) << desktop.output;
  const std::vector<std::string> desktopShots = Pngs(out / "desktop" / "screenshots");
  ASSERT_GE(desktopShots.size(), 8u);
  engine::KeyValueStore desktopStore({.file = out / "desktop" / "data" / "prefs.sqlite"});
  EXPECT_EQ(desktopStore.GetInt("Game::Level", 1), 2);

  // The single-threaded page, and the threaded one where scripts/web/build --threads put it
  // beside it (the page is served cross-origin isolated, so it picks that one by itself).
  std::vector<std::string> builds{"single-threaded"};
  if (fs::exists(fs::path(MINIVA_WEB_SITE) / "threads" / "index.js")) builds.push_back("threaded");
  for (const std::string& build : builds) {
    SCOPED_TRACE(build);
    const fs::path dir = out / build;
    const ProcessResult web =
        RunCommand(std::string("node '") + MINIVA_WEB_PLAY + "' --site '" + MINIVA_WEB_SITE + "' --out '" + dir.string() +
                       "' --timeout 900 --threads " + (build == "threaded" ? "1" : "0"),
                   dir / "play.log");
    ASSERT_EQ(web.exitCode, 0) << web.output;

    // The same frames, in the same number, from a run of the same length.
    const std::vector<std::string> webShots = Pngs(dir / "screenshots");
    EXPECT_EQ(webShots, desktopShots) << "the page played the level in another number of frames";
    fs::create_directories(dir / "diff");
    for (const std::string& name : desktopShots) {
      SCOPED_TRACE(name);
      if (std::find(webShots.begin(), webShots.end(), name) == webShots.end()) continue;
      auto a = engine::gfx::ReadImageFile((out / "desktop" / "screenshots" / name).string());
      auto b = engine::gfx::ReadImageFile((dir / "screenshots" / name).string());
      ASSERT_TRUE(a && b);
      ASSERT_EQ(a.Value().Width(), b.Value().Width());
      ASSERT_EQ(a.Value().Height(), b.Value().Height());
      const Difference d = Compare(a.Value(), b.Value(), dir / "diff" / name);
      std::printf("%s %s: mean %.3f/255 per channel, %.4f%% of pixels over %d/255, largest %d\n", build.c_str(),
                  name.c_str(), d.meanPerChannel, 100.0 * d.shareOver, kFar, d.largest);
      // Two software rasterisers (llvmpipe, SwiftShader) round blends a level apart and cover
      // a few edge pixels differently (here: about 0.1 of a level on average, at most 0.04% of
      // the pixels far apart). A wrong colour space, a missing texture, a lighter lake or foam
      // and highlights that land elsewhere (they were 1.3% of the pixels with a sin()-based
      // hash) fail.
      EXPECT_LT(d.meanPerChannel, 0.5) << "mean difference per channel (of 255)";
      EXPECT_LT(d.shareOver, 0.002) << "share of pixels more than " << kFar << "/255 apart (largest " << d.largest
                                    << ")";
    }

    // What the browser kept: the reloaded page found the level the played one stored.
    ASSERT_TRUE(fs::exists(dir / "prefs.sqlite"));
    engine::KeyValueStore kept({.file = dir / "prefs.sqlite"});
    EXPECT_EQ(kept.GetInt("Game::Level", 1), 2) << "the finished level was stored and survived the reload";
    EXPECT_EQ(kept.GetString("UserId", "").size(), 36u);
  }
}

}  // namespace
