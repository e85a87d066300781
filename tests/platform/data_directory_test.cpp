/*
 * Checks how the data directory is chosen, which names may be joined below it and when folders
 * appear on disk. The first two tests resolve and join paths from tables, with injected
 * environments for the choice of directory, while the last two work on real folders inside a
 * TempDir. Refusals arrive as PathError, and where the message matters a test uses try and catch
 * to read it, with ADD_FAILURE on the path where nothing was thrown.
 */
#include "engine/platform/data_directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "temp_dir.h"

namespace engine {
namespace {

using testing::TempDir;

TEST(DataDirectoryTest, ResolutionOrderWithAnInjectedEnvironment) {
  struct Case {
    const char* name;
    const char* overridePath;
    Environment environment;
    const char* expected;
  };
  // The sources are not treated alike: the explicit path and the program's own variable are taken
  // whole, XDG_DATA_HOME gets the program's folder appended, and HOME gets .local/share before
  // that folder.
  const Case kCases[] = {
      {"the explicit path wins over every variable", "/given",
       FixedEnvironment({{"MINIVA_DATA_DIR", "/m"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}), "/given"},
      {"MINIVA_DATA_DIR before XDG_DATA_HOME", "",
       FixedEnvironment({{"MINIVA_DATA_DIR", "/m"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}), "/m"},
      {"XDG_DATA_HOME gets the program's folder", "", FixedEnvironment({{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}),
       "/x/miniva"},
      {"HOME last", "", FixedEnvironment({{"HOME", "/h"}}), "/h/.local/share/miniva"},
      {"an empty MINIVA_DATA_DIR counts as unset", "",
       FixedEnvironment({{"MINIVA_DATA_DIR", ""}, {"XDG_DATA_HOME", "/x"}}), "/x/miniva"},
      {"an empty XDG_DATA_HOME counts as unset", "", FixedEnvironment({{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}),
       "/h/.local/share/miniva"},
      {"a relative XDG_DATA_HOME is ignored", "", FixedEnvironment({{"XDG_DATA_HOME", "rel/x"}, {"HOME", "/h"}}),
       "/h/.local/share/miniva"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveDataDirectory({.overridePath = c.overridePath, .environment = c.environment}),
              std::filesystem::path(c.expected));
  }

  // Relative explicit paths are fixed against the current directory at resolution.
  EXPECT_EQ(ResolveDataDirectory({.overridePath = "rel/data", .environment = FixedEnvironment({})}),
            std::filesystem::current_path() / "rel/data");
  // Unlike XDG_DATA_HOME, which is ignored when relative, this variable is fixed against the
  // current directory.
  EXPECT_EQ(ResolveDataDirectory({.environment = FixedEnvironment({{"MINIVA_DATA_DIR", "d"}})}),
            std::filesystem::current_path() / "d");

  try {
    // The relative value is ignored and HOME is not given, so no source is left; the message has
    // to name HOME.
    ResolveDataDirectory({.environment = FixedEnvironment({{"XDG_DATA_HOME", "relative"}})});
    ADD_FAILURE() << "no directory applies, yet one was returned";
  } catch (const PathError& error) {
    EXPECT_NE(std::string(error.what()).find("HOME"), std::string::npos) << error.what();
  }
}

TEST(DataDirectoryTest, NameGuardAcceptsPlainNamesAndRefusesEscapes) {
  using std::string_literals::operator""s;
  struct Case {
    std::string name;
    NameRule rule;
    const char* refusal;  // nullptr: accepted; else a part of the reason
  };
  // A path component is refused as a dot name only when it is exactly '.' or '..', so ..hidden and
  // a..b pass. The expected reasons also pin which check speaks first: /etc/passwd is called
  // absolute under FileName, although it holds separators too. The s suffix on the NUL case keeps
  // the whole string, which a plain literal would cut to "evil".
  const Case kCases[] = {
      {"Rivo0.json", NameRule::FileName, nullptr},
      {"..hidden", NameRule::FileName, nullptr},
      {"a..b", NameRule::FileName, nullptr},
      {".config", NameRule::FileName, nullptr},
      {"name with spaces é.png", NameRule::FileName, nullptr},
      {"Screenshots/3/7.png", NameRule::RelativePath, nullptr},
      {"", NameRule::FileName, "empty"},
      {"..", NameRule::FileName, "'..'"},
      {".", NameRule::FileName, "'.'"},
      {"../prefs.sqlite", NameRule::FileName, "separator"},
      {"a/b.png", NameRule::FileName, "separator"},
      {"/etc/passwd", NameRule::FileName, "absolute"},
      {"/etc/passwd", NameRule::RelativePath, "absolute"},
      {"../x", NameRule::RelativePath, "'..'"},
      {"a/../../x", NameRule::RelativePath, "'..'"},
      {"a/..", NameRule::RelativePath, "'..'"},
      {"a/./b", NameRule::RelativePath, "'.'"},
      {"a//b", NameRule::RelativePath, "empty path component"},
      {"a/", NameRule::RelativePath, "empty path component"},
      {"..\\x", NameRule::FileName, "backslash"},
      {"a\\b", NameRule::RelativePath, "backslash"},
      {"evil\0.png"s, NameRule::FileName, "NUL"},
      {"line\nbreak", NameRule::FileName, "control"},
      {std::string(256, 'a'), NameRule::FileName, "255"},
      {std::string(255, 'a'), NameRule::FileName, nullptr},
  };
  const std::filesystem::path folder = "/data/Snapshots";
  for (const Case& c : kCases) {
    SCOPED_TRACE("name '" + c.name + "'");
    const std::optional<std::string> reason = RefuseRelativeName(c.name, c.rule);
    if (c.refusal == nullptr) {
      // The dereference is evaluated only when the expectation fails, that is, when there is a
      // reason to show.
      EXPECT_FALSE(reason) << *reason;
      EXPECT_EQ(JoinInside(folder, c.name, c.rule), folder / c.name);
      continue;
    }
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find(c.refusal), std::string::npos) << *reason;
    try {
      JoinInside(folder, c.name, c.rule);
      ADD_FAILURE() << "joined a refused name";
    } catch (const PathError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("/data/Snapshots"), std::string::npos) << message;
      // JoinInside must pass on the reason that RefuseRelativeName gives, so the two cannot drift
      // apart unnoticed.
      EXPECT_NE(message.find(*reason), std::string::npos) << message;
      // Matters for the name with a line break, which would otherwise split the message.
      EXPECT_EQ(message.find('\n'), std::string::npos) << "control bytes are escaped: " << message;
      EXPECT_EQ(message.find('\0'), std::string::npos);
    }
  }
}

TEST(DataDirectoryTest, FoldersAreMadeOnFirstUseAndRefusedNamesMakeNothing) {
  TempDir temp;
  const DataDirectory data(temp / "share/miniva");
  EXPECT_FALSE(std::filesystem::exists(data.Root())) << "construction touches nothing";

  // The first request creates the root and the folder, then only returns the file's path.
  const std::filesystem::path snapshot = data.File("Snapshots", "Rivo3.json");
  EXPECT_EQ(snapshot, temp / "share/miniva/Snapshots/Rivo3.json");
  EXPECT_TRUE(std::filesystem::is_directory(temp / "share/miniva/Snapshots"));
  EXPECT_FALSE(std::filesystem::exists(snapshot)) << "the file itself is the caller's";

  EXPECT_EQ(data.File("", "prefs.sqlite"), temp / "share/miniva/prefs.sqlite");
  EXPECT_EQ(data.File("Screenshots", "2/5.png", NameRule::RelativePath), temp / "share/miniva/Screenshots/2/5.png");
  EXPECT_TRUE(std::filesystem::is_directory(temp / "share/miniva/Screenshots"));

  // The name is checked before the folder is made; in the other order a refused name would leave
  // an empty Exports behind.
  EXPECT_THROW(data.File("Exports", "../../escape.txt"), PathError);
  EXPECT_FALSE(std::filesystem::exists(temp / "share/miniva/Exports"));
  EXPECT_THROW(data.Folder("../outside"), PathError);
  // This is where ../outside would land, seen from share/miniva.
  EXPECT_FALSE(std::filesystem::exists(temp / "share/outside"));
}

TEST(DataDirectoryTest, AFileInTheWayIsAnErrorThatNamesIt) {
  TempDir temp;
  temp.Write("blocked", "not a folder");
  // Construction does not touch the disk, so the clash with the file shows only in Ensure.
  const DataDirectory data(temp / "blocked");
  try {
    data.Ensure();
    ADD_FAILURE() << "a file stood where the directory goes";
  } catch (const PathError& error) {
    EXPECT_NE(std::string(error.what()).find((temp / "blocked").string()), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace engine
