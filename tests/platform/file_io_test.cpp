/*
 * Exercises atomic file replacement and size-limited whole-file reads against real files in a
 * temporary directory. A test acts through WriteFileAtomically or ReadWholeFile and then looks at
 * the bytes on disk, the folder listing or the error text. The last test forks a writer process
 * and kills it, round after round, to see what a reader finds afterwards.
 */
#include "engine/platform/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace engine {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Sorted because directory_iterator gives entries in an unspecified order, and callers compare the
// result with a literal list.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileIoTest, AWriteReplacesTheFileAndLeavesNoTemporaryBehind) {
  TempDir dir;
  const auto file = dir / "piece.json";
  ASSERT_TRUE(WriteFileAtomically(file, "first").Ok());
  ASSERT_TRUE(WriteFileAtomically(file, std::string(100000, 'x')).Ok());
  EXPECT_EQ(ReadFile(file), std::string(100000, 'x'));
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"piece.json"});
  auto back = ReadWholeFile(file);
  ASSERT_TRUE(back.Ok()) << back.Error();
  EXPECT_EQ(back.Value().size(), 100000u);
}

TEST(FileIoTest, AFailedWriteKeepsTheOldFileAndNamesIt) {
  TempDir dir;
  const auto missing = dir / "no-such-folder" / "piece.json";
  const Status s = WriteFileAtomically(missing, "data");
  ASSERT_FALSE(s.Ok());
  EXPECT_NE(s.Error().find(missing.string()), std::string::npos) << s.Error();
  // The target is a folder: the rename fails, the folder stays and the temporary goes.
  std::filesystem::create_directories(dir / "taken" / "inside");
  const Status onFolder = WriteFileAtomically(dir / "taken", "data");
  EXPECT_FALSE(onFolder.Ok());
  EXPECT_NE(onFolder.Error().find("renaming"), std::string::npos) << onFolder.Error();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "inside"));
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"taken"});
}

TEST(FileIoTest, ReadsAreRefusedNamingTheFile) {
  TempDir dir;
  dir.Write("big", std::string(2048, 'b'));
  std::filesystem::create_directories(dir / "folder");
  struct Case {
    const char* name;
    std::size_t limit;
    const char* says;
  };
  const Case kCases[] = {{"absent", 1024, "does not exist"}, {"folder", 1024, "not a regular file"}, {"big", 1024, "larger than 1024"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = ReadWholeFile(dir / c.name, c.limit);
    ASSERT_FALSE(r.Ok());
    EXPECT_NE(r.Error().find((dir / c.name).string()), std::string::npos) << r.Error();
    EXPECT_NE(r.Error().find(c.says), std::string::npos) << r.Error();
  }
  // The limit is inclusive: the 2048-byte file passes a limit of 2048.
  EXPECT_TRUE(ReadWholeFile(dir / "big", 2048).Ok());
}

// A writer killed at an arbitrary moment leaves a whole file: the old one or a new one.
TEST(FileIoTest, AKilledWriterNeverLeavesAHalfFile) {
  TempDir dir;
  const auto file = dir / "piece.json";
  // Same length but different in every byte, so a truncated or mixed file equals neither.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  ASSERT_TRUE(WriteFileAtomically(file, a).Ok());
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it cannot return into the test runner; SIGKILL ends
      // it. It starts with b because the file may already hold a.
      for (int i = 0;; ++i) (void)WriteFileAtomically(file, i % 2 == 0 ? b : a);
    }
    // Waits of 5, 12, 19, 26, 33 and 40 ms spread the kills over different points of a write.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
    ::kill(child, SIGKILL);
    // Reaping the child before the read ensures that no writer is still running when the file is
    // inspected.
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = ReadFile(file);
    EXPECT_TRUE(now == a || now == b) << "a file of " << now.size() << " bytes";
  }
}

}  // namespace
}  // namespace engine
