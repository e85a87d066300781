/*
 * Checks how resource names become files below a root directory, what is read or listed there, and
 * how that root is chosen. The fixture writes a small tree into a temporary directory and points
 * one Resources object at it, so the lookup, error and listing tests compare against contents they
 * know. The root tests go through ResolveResourceRoot or the Resources constructor instead.
 * Refusals are expected as ResourceError, and the error test also requires the message to name the
 * resource.
 */
#include "engine/platform/resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace engine {
namespace {

using testing::TempDir;

// A small resource tree: data assets in nested folders, a file of another kind among them,
// and shaders beside assets/.
class ResourcesTest : public ::testing::Test {
 protected:
  ResourcesTest() {
    temp_.Write("assets/Notifications/Reminder2.json", "{}");
    temp_.Write("assets/Notifications/Reminder1.json", "{\"Title\": \"Hi\"}");
    temp_.Write("assets/Notifications/Old/Reminder0.json", "{}");
    temp_.Write("assets/Notifications/notes.txt", "not an asset");
    // The folder name begins with "Notifications" too, so a listing that compared bare name
    // prefixes instead of whole folders would return Stray by mistake.
    temp_.Write("assets/NotificationsExtra/Stray.json", "{}");
    temp_.Write("assets/Items/Tree.json", "{}");
    // The length is passed explicitly because the literal starts with a zero byte; taken as a C
    // string it would be empty.
    temp_.Write("assets/Fonts/Body.ttf", std::string("\0\1\2\3", 4));
    // Logo exists with two extensions, which makes a lookup without an extension ambiguous.
    temp_.Write("assets/Pictures/Logo.png", "png");
    temp_.Write("assets/Pictures/Logo.jpg", "jpg");
    temp_.Write("shaders/RIVO/Simulation_FluidForces.glsl", "// stages");
  }

  // Must stay above resources_: members are initialised in declaration order, and resources_ takes
  // its root from temp_. The root directory therefore exists when resources_ is built, while the
  // files are written afterwards by the constructor body.
  TempDir temp_;
  Resources resources_{temp_.Path()};
};

TEST_F(ResourcesTest, ResourcePathsMapToFilesUnderAssetsAndShaders) {
  EXPECT_EQ(resources_.AssetFile("Notifications/Reminder1"), temp_ / "assets/Notifications/Reminder1.json");
  // The extension defaults to .json, as in the line above; another kind is passed with its dot.
  EXPECT_EQ(resources_.AssetFile("Fonts/Body", ".ttf"), temp_ / "assets/Fonts/Body.ttf");
  EXPECT_EQ(resources_.ShaderFile("RIVO/Simulation_FluidForces"), temp_ / "shaders/RIVO/Simulation_FluidForces.glsl");
  EXPECT_EQ(ShaderFilePath("/r", "engine/Blit"), std::filesystem::path("/r/shaders/engine/Blit.glsl"));
  EXPECT_EQ(resources_.DisplayName(resources_.AssetFile("Items/Tree")), "assets/Items/Tree.json");

  EXPECT_TRUE(resources_.AssetExists("Items/Tree"));
  EXPECT_FALSE(resources_.AssetExists("Items/Rock"));
  EXPECT_FALSE(resources_.AssetExists("Items")) << "a folder is not an asset";

  EXPECT_EQ(resources_.ReadAssetText("Notifications/Reminder1"), "{\"Title\": \"Hi\"}");
  EXPECT_EQ(resources_.ReadAssetBytes("Fonts/Body", ".ttf"), (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(resources_.ReadText("shaders/RIVO/Simulation_FluidForces.glsl"), "// stages");
  // No extension is given here: the single file named Body in that folder decides it.
  EXPECT_EQ(resources_.FindAssetFile("Fonts/Body"), temp_ / "assets/Fonts/Body.ttf");
}

TEST_F(ResourcesTest, RefusedAndMissingResourcesNameThePath) {
  struct Case {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> named;
  };
  const Case kCases[] = {
      {"missing asset", [&] { resources_.ReadAssetText("Items/Rock"); }, {"Items/Rock", "assets/Items/Rock.json"}},
      {"climbing out", [&] { resources_.AssetFile("../secret"); }, {"../secret", "'..'"}},
      {"absolute", [&] { resources_.ReadAssetText("/etc/passwd"); }, {"/etc/passwd", "absolute"}},
      {"shader climbing out", [&] { resources_.ShaderFile("RIVO/../../x"); }, {"RIVO/../../x"}},
      {"file climbing out", [&] { resources_.ReadText("../outside.txt"); }, {"../outside.txt"}},
      {"missing folder", [&] { resources_.ListAssets("Missing"); }, {"Missing", "assets/Missing"}},
      {"no file of any kind", [&] { resources_.FindAssetFile("Fonts/Title"); }, {"Fonts/Title"}},
      {"two kinds", [&] { resources_.FindAssetFile("Pictures/Logo"); },
       {"Pictures/Logo", "assets/Pictures/Logo.jpg", "assets/Pictures/Logo.png"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Only ResourceError is handled. Another exception type would leave the test body, fail the
    // test and skip the remaining cases.
    try {
      c.call();
      // Reached only when the call returns normally; without it a request that is no longer
      // refused would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const ResourceError& error) {
      for (const std::string& part : c.named)
        EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what() << " lacks " << part;
    }
  }
}

TEST_F(ResourcesTest, ListingFindsAssetsOfOneKindUnderAFolderInPathOrder) {
  // The order is by path, not by creation: Reminder2 was written first, and "Old" sorts before
  // "Reminder1". The names keep their folder and lose the extension.
  EXPECT_EQ(resources_.ListAssets("Notifications"),
            (std::vector<std::string>{"Notifications/Old/Reminder0", "Notifications/Reminder1",
                                      "Notifications/Reminder2"}));
  EXPECT_EQ(resources_.ListAssets("Notifications/Old"), (std::vector<std::string>{"Notifications/Old/Reminder0"}));
  EXPECT_EQ(resources_.ListAssets("Notifications", ".txt"), (std::vector<std::string>{"Notifications/notes"}));
  // An empty folder name lists everything below assets. Fonts and Pictures add nothing because
  // they hold no .json file.
  EXPECT_EQ(resources_.ListAssets(""),
            (std::vector<std::string>{"Items/Tree", "Notifications/Old/Reminder0", "Notifications/Reminder1",
                                      "Notifications/Reminder2", "NotificationsExtra/Stray"}));
  // A folder that exists without assets gives an empty list, whereas a missing folder is an error.
  std::filesystem::create_directories(temp_ / "assets/Empty");
  EXPECT_TRUE(resources_.ListAssets("Empty").empty());
}

TEST(ResourceRootTest, OverrideThenEnvironmentThenFallback) {
  const Environment withVariable = FixedEnvironment({{"MINIVA_RESOURCES", "/env"}});
  const Environment emptyVariable = FixedEnvironment({{"MINIVA_RESOURCES", ""}});
  EXPECT_EQ(ResolveResourceRoot({.overrideRoot = "/cli", .fallbackRoot = "/build", .environment = withVariable}),
            std::filesystem::path("/cli"));
  EXPECT_EQ(ResolveResourceRoot({.fallbackRoot = "/build", .environment = withVariable}),
            std::filesystem::path("/env"));
  // A variable that is set but empty counts as unset, so the fallback is used.
  EXPECT_EQ(ResolveResourceRoot({.fallbackRoot = "/build", .environment = emptyVariable}),
            std::filesystem::path("/build"));
  EXPECT_THROW(ResolveResourceRoot({.environment = emptyVariable}), ResourceError);

  TempDir temp;
  temp.Write("file", "x");
  // The root has to be an existing directory; a plain file and a missing path are both refused at
  // construction.
  EXPECT_THROW(Resources(temp / "file"), ResourceError);
  EXPECT_THROW(Resources(temp / "missing"), ResourceError);
}

// The build runs tests with MINIVA_RESOURCES pointing at the source tree, whose shaders are
// found the way the graphics code will look for them.
TEST(ResourceRootTest, TheTestEnvironmentPointsAtTheSourceTree) {
  const Resources resources = Resources::Resolve({.fallbackRoot = MINIVA_RESOURCE_ROOT});
  EXPECT_TRUE(std::filesystem::is_directory(resources.Root() / "shaders"));
  EXPECT_TRUE(std::filesystem::is_directory(resources.Root() / "assets"));
}

}  // namespace
}  // namespace engine
