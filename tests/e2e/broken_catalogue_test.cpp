// The executable refuses to start on a broken item catalogue and says which file and field
// are at fault: run on a copy of the resources whose one item names an unknown type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run_miniva.h"

namespace {

namespace fs = std::filesystem;

// A resource root that links everything of the source tree but its items, which it replaces.
fs::path ResourcesWithItems(const fs::path& root, const std::string& itemJson) {
  fs::remove_all(root);
  fs::create_directories(root / "assets" / "Items");
  const fs::path source = MINIVA_RESOURCE_ROOT;
  fs::create_directory_symlink(source / "shaders", root / "shaders");
  for (const auto& entry : fs::directory_iterator(source / "assets"))
    if (entry.path().filename() != "Items") fs::create_symlink(entry.path(), root / "assets" / entry.path().filename());
  std::ofstream(root / "assets" / "Items" / "Broken.json") << itemJson;
  return root;
}

TEST(BrokenCatalogue, TheGameDoesNotStartAndNamesTheFileAndTheField) {
  const fs::path out = fs::path(MINIVA_TEST_OUTPUT_DIR) / "e2e-broken-catalogue";
  fs::create_directories(out);
  const fs::path root = ResourcesWithItems(
      out / "resources", R"({"Id": "Odd", "Name": "Odd", "Template": "CityCar", "Type": "Spaceship",
                             "Theme": "City", "Rarity": "Common"})");
  const auto [code, output] =
      e2e::RunMiniva("--headless --frames 5 --resources '" + root.string() + "' --data-dir '" + (out / "data").string() + "'", out);
  EXPECT_NE(code, 0) << output;
  EXPECT_NE(output.find("the item catalogue cannot be loaded: assets/Items/Broken.json: field 'Type': unknown "
                        "ItemType 'Spaceship'"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("miniva: ran "), std::string::npos) << "no frame ran";
}

}  // namespace
