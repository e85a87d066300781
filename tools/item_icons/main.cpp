// Bakes the icon and the region mask of every catalogue item with the game's own renderer,
// headless, into PNG files with a transparent background: each item's Icon and Mask resource
// paths under <resources>/assets (or, with --out, into one folder by file name). The build runs
// it whenever the catalogue, its shaders or this program change, so the pictures always match
// the catalogue. A broken catalogue fails the run with the file and field named.
//
//   miniva_item_icons --resources ROOT [--out DIR] [--prune] [--sheet PNG] [--stamp FILE] [--size N]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/gfx/context.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/device.h"
#include "engine/gfx/scene_render.h"
#include "engine/platform/resources.h"
#include "game/catalogue/icon_baker.h"
#include "game/catalogue/item_catalogue.h"

namespace {

namespace fs = std::filesystem;
namespace gfx = engine::gfx;
using Tessarin::Miniva::ItemDescription;

struct Options {
  std::string resources;
  std::string out;
  std::string sheet;
  std::string stamp;
  bool prune = false;
  int size = 128;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "miniva_item_icons: %s\nusage: miniva_item_icons --resources ROOT [--out DIR] [--prune] "
               "[--sheet PNG] [--stamp FILE] [--size N]\n", problem);
  return 2;
}

// The file a picture's resource path names: under the resources' assets, or by its last
// component in the --out folder.
fs::path PictureFile(const Options& o, const engine::Resources& resources, const std::string& resourcePath) {
  if (o.out.empty()) return resources.AssetFile(resourcePath, ".png");
  return fs::path(o.out) / (fs::path(resourcePath).filename().string() + ".png");
}

int Run(const Options& o) {
  std::shared_ptr<const engine::Resources> resources;
  try {
    resources = std::make_shared<const engine::Resources>(o.resources);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "miniva_item_icons: %s\n", e.what());
    return 1;
  }
  auto context = gfx::CreateHeadlessContext();
  if (!context) {
    std::fprintf(stderr, "miniva_item_icons: no GPU context: %s\n", context.Error().c_str());
    return 1;
  }
  auto device = gfx::GraphicsDevice::Create({.resourceRoot = o.resources, .checkErrors = true});
  if (!device) {
    std::fprintf(stderr, "miniva_item_icons: graphics device: %s\n", device.Error().c_str());
    return 1;
  }
  int failures = 0;
  {
    engine::Runtime runtime;
    auto& renderer = runtime.AddSystem(std::make_unique<gfx::RenderSystem>(*device.Value()));
    auto& handler = Tessarin::Miniva::InstallItemCatalogue(runtime, resources);
    if (engine::Status valid = handler.Validate(); !valid) {
      std::fprintf(stderr, "miniva_item_icons: the item catalogue is broken: %s\n", valid.Error().c_str());
      return 1;
    }
    Tessarin::Miniva::ItemIconBaker baker(runtime, renderer, {.size = o.size});
    std::set<fs::path> written, folders;
    std::vector<gfx::CpuTexture> pictures;
    for (const auto& item : handler.GetItems()) {
      auto baked = baker.Bake(*item);
      if (!baked) {
        std::fprintf(stderr, "miniva_item_icons: %s\n", baked.Error().c_str());
        ++failures;
        continue;
      }
      for (const auto& [path, picture] : {std::pair{item->Icon, &baked.Value().icon}, std::pair{item->Mask, &baked.Value().mask}}) {
        const fs::path file = PictureFile(o, *resources, path);
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (engine::Status s = gfx::WritePng(*picture, file.string()); !s) {
          std::fprintf(stderr, "miniva_item_icons: %s\n", s.Error().c_str());
          ++failures;
        }
        written.insert(fs::weakly_canonical(file));
        folders.insert(fs::weakly_canonical(file.parent_path()));
      }
      pictures.push_back(std::move(baked.Value().icon));
      pictures.push_back(std::move(baked.Value().mask));
    }
    if (o.prune) {
      // Pictures of items that are no longer in the catalogue go, so the folder lists it exactly.
      for (const fs::path& folder : folders)
        for (const auto& entry : fs::directory_iterator(folder))
          if (entry.path().extension() == ".png" && !written.count(fs::weakly_canonical(entry.path()))) {
            std::printf("miniva_item_icons: removing %s\n", entry.path().string().c_str());
            fs::remove(entry.path());
          }
    }
    if (!o.sheet.empty()) {
      std::vector<const gfx::CpuTexture*> cells;
      for (const auto& p : pictures) cells.push_back(&p);
      if (engine::Status s = gfx::WritePng(Tessarin::Miniva::ComposeContactSheet(cells, 8, o.size), o.sheet); !s) {
        std::fprintf(stderr, "miniva_item_icons: %s\n", s.Error().c_str());
        ++failures;
      }
    }
    std::printf("miniva_item_icons: %zu items baked\n", pictures.size() / 2);
  }
  if (failures > 0) return 1;
  if (!o.stamp.empty()) std::ofstream(o.stamp) << "item icons baked\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--prune") {
      o.prune = true;
    } else if (arg == "--resources" || arg == "--out" || arg == "--sheet" || arg == "--stamp" || arg == "--size") {
      const char* v = value();
      if (v == nullptr) return Usage(("missing value after " + arg).c_str());
      if (arg == "--resources") o.resources = v;
      if (arg == "--out") o.out = v;
      if (arg == "--sheet") o.sheet = v;
      if (arg == "--stamp") o.stamp = v;
      if (arg == "--size") o.size = std::atoi(v);
    } else {
      return Usage(("unknown argument " + arg).c_str());
    }
  }
  if (o.resources.empty()) return Usage("--resources is required");
  if (o.size < 16 || o.size > 1024) return Usage("--size must be 16..1024");
  return Run(o);
}
