/*
 * Runs KeyValueStore against real SQLite files: defaults, exact round trips, types, deletes,
 * damage and a killed process. Most tests build a store from the fixture's Desc(), close it by
 * ending a scope and open it again, so that the second store must get its values from the file. A
 * damaged file is expected to be renamed and replaced by a fresh store, while a path that cannot
 * be opened gives a store in memory. The captured log shows how many errors were reported.
 */
#include "engine/platform/key_value_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "engine/core/log.h"
#include "temp_dir.h"

namespace engine {
namespace {

using std::string_literals::operator""s;
using testing::ReadFile;
using testing::TempDir;

// Gives each test its own folder, a clock that the test controls and a log capture whose error
// count the tests check.
class KeyValueStoreTest : public ::testing::Test {
 protected:
  // Only names the path; no file exists until a test writes one or opens a store.
  std::filesystem::path File() const { return temp_ / "prefs.sqlite"; }
  // The store gets a pointer to clock_, which outlives it because stores are locals of the test
  // bodies.
  KeyValueStoreDesc Desc() const { return {.file = File(), .clock = &clock_}; }

  TempDir temp_;
  // Stands at 2024-01-02 03:04:05 UTC, which fixes the name a damaged file is moved to.
  ManualClock clock_{{.now = FromDateTimeAtOffset({2024, 1, 2, 3, 4, 5}, 0)}};
  LogCapture log_;
};

TEST_F(KeyValueStoreTest, AFreshStoreGivesTheCallersDefaults) {
  KeyValueStore store(Desc());
  EXPECT_FALSE(store.HasKey("Game::Level"));
  EXPECT_EQ(store.GetInt("Game::Level", 1), 1);
  EXPECT_EQ(store.GetInt("Player::Coins"), 0);
  EXPECT_EQ(store.GetFloat("Volume", 0.75f), 0.75f);
  EXPECT_EQ(store.GetString("UserId"), "");
  EXPECT_EQ(store.GetString("UserId", "nobody"), "nobody");
  EXPECT_FALSE(store.InMemory());
  EXPECT_FALSE(store.MovedAside());
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
}

TEST_F(KeyValueStoreTest, ValuesKeepTheirTypeAndExactValueAcrossReopen) {
  const std::string big(100000, 'x');
  {
    // This store closes at the end of the scope, so the checks below read what reached the file.
    KeyValueStore store(Desc());
    EXPECT_TRUE(store.SetInt("min", INT_MIN));
    EXPECT_TRUE(store.SetInt("max", INT_MAX));
    EXPECT_TRUE(store.SetInt("Settings::Haptics", 0));
    EXPECT_TRUE(store.SetFloat("tenth", 0.1f));
    // The smallest positive float is denormal; it would be lost by flushing to zero or by printing
    // with few decimals.
    EXPECT_TRUE(store.SetFloat("tiny", FLT_TRUE_MIN));
    EXPECT_TRUE(store.SetFloat("negativeZero", -0.0f));
    EXPECT_TRUE(store.SetFloat("infinity", INFINITY));
    EXPECT_TRUE(store.SetString("empty", ""));
    EXPECT_TRUE(store.SetString("unicode", "Ünïcødé ✓"));
    // The s suffix builds a string of length 3 with the zero byte inside; a plain C string would
    // end after "a".
    EXPECT_TRUE(store.SetString("nul", "a\0b"s));
    EXPECT_TRUE(store.SetString("big", big));
    // Keys and values that would change a statement built from text.
    EXPECT_TRUE(store.SetString("'); DROP TABLE prefs; --", "x' OR '1'='1"));
    // The empty string is an ordinary key.
    EXPECT_TRUE(store.SetInt("", 5));
  }
  KeyValueStore store(Desc());
  EXPECT_EQ(store.GetInt("min"), INT_MIN);
  EXPECT_EQ(store.GetInt("max"), INT_MAX);
  // The fallback of 1 differs from the stored 0, so a lost key would show.
  EXPECT_EQ(store.GetInt("Settings::Haptics", 1), 0);
  EXPECT_EQ(store.GetFloat("tenth"), 0.1f);
  EXPECT_EQ(store.GetFloat("tiny"), FLT_TRUE_MIN);
  // -0.0f compares equal to 0.0f, so only the sign bit can tell them apart.
  EXPECT_TRUE(std::signbit(store.GetFloat("negativeZero", 1.0f)));
  EXPECT_EQ(store.GetFloat("infinity"), INFINITY);
  EXPECT_TRUE(store.HasKey("empty"));
  // A stored empty string counts as a value and does not give way to the fallback.
  EXPECT_EQ(store.GetString("empty", "fallback"), "");
  EXPECT_EQ(store.GetString("unicode"), "Ünïcødé ✓");
  EXPECT_EQ(store.GetString("nul"), "a\0b"s);
  EXPECT_EQ(store.GetString("big"), big);
  EXPECT_EQ(store.GetString("'); DROP TABLE prefs; --"), "x' OR '1'='1");
  EXPECT_EQ(store.GetInt(""), 5);
  EXPECT_EQ(store.GetInt("max"), INT_MAX) << "the table is still there";
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
}

TEST_F(KeyValueStoreTest, AKeyHoldsTheTypeOfItsLastSetAndOtherTypesReadAsDefault) {
  KeyValueStore store(Desc());
  store.SetInt("k", 7);
  EXPECT_EQ(store.TypeOf("k"), StoredType::Int);
  // Getters do not convert: an int 7 is not read as 7.0 or "7", and the caller's default comes
  // back instead.
  EXPECT_EQ(store.GetFloat("k", -1.0f), -1.0f);
  EXPECT_EQ(store.GetString("k", "d"), "d");

  store.SetFloat("k", 2.5f);
  EXPECT_EQ(store.TypeOf("k"), StoredType::Float);
  EXPECT_EQ(store.GetInt("k", -1), -1);
  EXPECT_EQ(store.GetFloat("k"), 2.5f);

  store.SetString("k", "7");
  EXPECT_EQ(store.TypeOf("k"), StoredType::String);
  EXPECT_EQ(store.GetInt("k", -1), -1) << "text that looks like a number stays text";
  EXPECT_EQ(store.GetString("k"), "7");

  // Whole floats stay floats: a float key never reads as an int.
  store.SetFloat("whole", 3.0f);
  EXPECT_EQ(store.GetInt("whole", -1), -1);
  EXPECT_EQ(store.GetFloat("whole"), 3.0f);
}

TEST_F(KeyValueStoreTest, DeletesAreDurableAndNaNIsRefused) {
  {
    KeyValueStore store(Desc());
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    store.SetString("c", "3");
    store.DeleteKey("a");
    // Deleting an absent key is harmless and logs no error; the count further down includes only
    // the NaN.
    store.DeleteKey("never there");
    EXPECT_FALSE(store.HasKey("a"));
    store.Save();
  }
  {
    KeyValueStore store(Desc());
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_EQ(store.GetInt("b"), 2);
    store.SetFloat("f", 1.5f);
    // SQLite turns a bound NaN into NULL, so it could not be read back as a float. The set returns
    // false and logs one error that names the key.
    EXPECT_FALSE(store.SetFloat("f", NAN));
    EXPECT_EQ(store.GetFloat("f"), 1.5f) << "the refused set left the value";
    EXPECT_EQ(log_.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "'f'"));
    // No Save follows; the next store must still find the keys gone.
    store.DeleteAll();
  }
  KeyValueStore store(Desc());
  EXPECT_FALSE(store.HasKey("b"));
  EXPECT_FALSE(store.HasKey("c"));
  EXPECT_FALSE(store.HasKey("f"));
}

// afterWrite is where a copy of the folder is taken (the browser build writes it to
// IndexedDB): a copy taken inside the call must already hold the change, and a call that
// changed nothing must not ask for one.
TEST_F(KeyValueStoreTest, AfterWriteSeesEachChangeInTheFile) {
  const std::filesystem::path copy = temp_ / "copy";
  int copies = 0;
  KeyValueStoreDesc desc = Desc();
  // Runs inside the store's own calls and captures by reference, so copies and copy have to
  // outlive the store. The old copy is removed first so that a log from an earlier state cannot
  // sit beside a newer file.
  desc.afterWrite = [&] {
    ++copies;
    std::filesystem::remove_all(copy);
    std::filesystem::create_directories(copy);
    // In write-ahead mode a committed change may still be in the -wal file alone, so a copy of the
    // main file by itself could miss it.
    for (const char* suffix : {"", "-wal"})
      if (std::filesystem::exists(File().string() + suffix))
        std::filesystem::copy_file(File().string() + suffix, (copy / "prefs.sqlite").string() + suffix);
  };
  // Opens the copy as a store of its own; the pointer lets a test decide when that store is
  // closed.
  auto copied = [&] { return std::make_unique<KeyValueStore>(KeyValueStoreDesc{.file = copy / "prefs.sqlite"}); };
  {
    KeyValueStore store(desc);
    EXPECT_EQ(copies, 1) << "the open made the file";
    ASSERT_TRUE(store.SetInt("Game::Level", 4));
    EXPECT_EQ(copied()->GetInt("Game::Level", 1), 4);
    ASSERT_TRUE(store.SetString("UserId", "u"));
    store.DeleteKey("Game::Level");
    // One call for the open, two for the sets and one for the delete.
    EXPECT_EQ(copies, 4);
    auto c = copied();
    EXPECT_FALSE(c->HasKey("Game::Level"));
    EXPECT_EQ(c->GetString("UserId"), "u");
    c.reset();
    EXPECT_FALSE(store.SetFloat("f", NAN));
    EXPECT_EQ(copies, 4) << "a refused set changed nothing";
  }
  int memoryCalls = 0;
  // The folder "missing" does not exist, so this store can only live in memory.
  KeyValueStore memory({.file = temp_ / "missing/prefs.sqlite", .afterWrite = [&] { ++memoryCalls; }});
  ASSERT_TRUE(memory.InMemory());
  memory.SetInt("x", 1);
  EXPECT_EQ(memoryCalls, 0) << "nothing of a store in memory is on disk to copy";
  // Drops the error that the fallback to memory logs.
  log_.Clear();
}

TEST_F(KeyValueStoreTest, TheFileIsInWriteAheadLogMode) {
  { KeyValueStore store(Desc()); store.SetInt("x", 1); }
  // Asks through a separate plain connection: write-ahead mode is recorded in the file itself, so
  // it shows after the store has closed.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // The text belongs to the statement and is valid only until it is finalized, so it is compared
  // first.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// Ways a file in the store's place can be unusable, each made by a small function.
struct DamageCase {
  const char* name;
  void (*make)(const std::filesystem::path& file);
};

// The bytes are repeatable and start with 0, not with the "S" of an SQLite header. The -wal file
// beside them sits at the very name the fresh store's own log will use, so it must not get in the
// way either.
void WriteGarbage(const std::filesystem::path& file) {
  std::string garbage;
  for (int i = 0; i < 8192; ++i) garbage += static_cast<char>((i * 7919) % 251);
  TempDir::WriteFile(file, garbage);
  TempDir::WriteFile(file.string() + "-wal", "stale log");
}

// The store is closed before the cut, since closing the last connection folds the log into the
// main file. About 80000 bytes of values span many pages, so half the file still has a good header
// but lacks pages that the header counts.
void WriteTruncatedStore(const std::filesystem::path& file) {
  {
    KeyValueStore store({.file = file});
    for (int i = 0; i < 400; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'v'));
  }
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
}

// These 15 bytes begin like a real SQLite file, whose header takes 100 bytes.
void WriteShortFile(const std::filesystem::path& file) { TempDir::WriteFile(file, "SQLite format 3"); }

// A perfectly valid database without a prefs table, so the file can be told apart only by its
// contents.
void WriteForeignDatabase(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE photos (id INTEGER PRIMARY KEY, data BLOB)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Both the table name and user_version fit but the columns do not, so looking at the version alone
// would accept this file.
void WriteStoreOfAnotherShape(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE prefs (name TEXT); PRAGMA user_version = 1", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

const DamageCase kDamageCases[] = {
    {"garbage", WriteGarbage},
    {"truncated store", WriteTruncatedStore},
    {"shorter than a header", WriteShortFile},
    {"another program's database", WriteForeignDatabase},
    {"our format version with another table", WriteStoreOfAnotherShape},
};

TEST_F(KeyValueStoreTest, ADamagedFileIsMovedAsideAndAFreshStoreStarts) {
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.name);
    // The clock stands still, so with a shared folder the second case would find its moved-aside
    // name already taken.
    TempDir temp;
    const std::filesystem::path file = temp / "prefs.sqlite";
    c.make(file);
    // Read before the store opens, because opening moves the file away.
    const std::string damaged = ReadFile(file);
    // One case's maker opens a store itself, and earlier cases have logged; clearing here makes
    // the count of 1 belong to the open below.
    log_.Clear();
    {
      KeyValueStore store({.file = file, .clock = &clock_});
      EXPECT_EQ(log_.Count(LogLevel::Error), 1);
      EXPECT_TRUE(log_.Contains(LogLevel::Error, file.string())) << "names the file";
      EXPECT_EQ(store.GetInt("Game::Level", 1), 1);
      // key0 was in the truncated store; nothing is salvaged from a damaged file.
      EXPECT_FALSE(store.HasKey("key0"));
      EXPECT_FALSE(store.InMemory());
      ASSERT_TRUE(store.MovedAside());
      // The suffix is the clock's time, 2024-01-02 03:04:05, written as 20240102-030405.
      EXPECT_EQ(*store.MovedAside(), temp / "prefs.sqlite.damaged-20240102-030405");
      EXPECT_TRUE(ReadFile(*store.MovedAside()) == damaged) << "the damaged bytes are kept as they were";
      EXPECT_TRUE(log_.Contains(LogLevel::Error, store.MovedAside()->string()));
      EXPECT_TRUE(store.SetInt("Game::Level", 4));
    }
    KeyValueStore reopened({.file = file, .clock = &clock_});
    EXPECT_EQ(reopened.GetInt("Game::Level", 1), 4) << "the fresh store is a real file";
    EXPECT_FALSE(reopened.MovedAside());
    EXPECT_EQ(log_.Count(LogLevel::Error), 1) << "no further error once replaced";
  }
}

TEST_F(KeyValueStoreTest, ASecondDamageWithinTheSameSecondGetsItsOwnName) {
  WriteGarbage(File());
  // The unnamed store is destroyed at the end of this statement, so the file is closed before it
  // is overwritten below.
  const std::optional<std::filesystem::path> first = KeyValueStore(Desc()).MovedAside();
  ASSERT_TRUE(first);

  // The clock has not moved, so the time stamp alone would give the same name again.
  WriteGarbage(File());
  const std::optional<std::filesystem::path> second = KeyValueStore(Desc()).MovedAside();
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first) << "the first copy must not be overwritten";
  EXPECT_TRUE(std::filesystem::exists(*first));
  EXPECT_TRUE(std::filesystem::exists(*second));
  EXPECT_EQ(log_.Count(LogLevel::Error), 2);
}

TEST_F(KeyValueStoreTest, AnEmptyFileIsAFreshStoreNotDamage) {
  // SQLite treats a file of zero bytes as an empty database.
  TempDir::WriteFile(File(), "");
  KeyValueStore store(Desc());
  EXPECT_FALSE(store.MovedAside());
  EXPECT_TRUE(store.SetInt("x", 1));
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
}

TEST_F(KeyValueStoreTest, AFileThatCannotBeOpenedLeavesAStoreInMemoryAndTouchesNothing) {
  struct Case {
    const char* name;
    std::filesystem::path file;
  };
  std::filesystem::create_directories(temp_ / "a directory");
  const Case kCases[] = {
      {"folder missing", temp_ / "missing/prefs.sqlite"},
      {"a directory in the way", temp_ / "a directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    // Unlike damage, a failed open moves nothing aside; the store reports one error and works
    // without a file.
    KeyValueStore store({.file = c.file, .clock = &clock_});
    EXPECT_TRUE(store.InMemory());
    EXPECT_FALSE(store.MovedAside());
    EXPECT_EQ(log_.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, c.file.string()));
    EXPECT_TRUE(store.SetInt("Game::Level", 3));
    EXPECT_EQ(store.GetInt("Game::Level", 1), 3) << "the run still keeps its values";
  }
  // The directory in the way is still there and the missing folder was not created.
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "a directory"));
  EXPECT_FALSE(std::filesystem::exists(temp_ / "missing"));
}

// A child process sets values as fast as it can and reports each set through a pipe once
// the call has returned; it is killed with SIGKILL mid-burst. Every reported set must be in
// the store afterwards. Set i writes the value i to key (i % 3, i / 3 % 5) with the type
// i % 3 chooses, so a key's stored value tells which set put it there.
TEST_F(KeyValueStoreTest, EverySetThatReturnedSurvivesKillNine) {
  // Spreads the sets over 15 keys: i = 7 gives "float2" (7 % 3 = 1, 7 / 3 % 5 = 2), and the same
  // key returns at i = 22.
  auto keyOf = [](std::uint32_t i) {
    static const char* kinds[] = {"int", "float", "string"};
    return std::string(kinds[i % 3]) + std::to_string(i / 3 % 5);
  };
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    // The loop below has no end, so the kernel is asked to kill the child should the test process
    // die first.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    KeyValueStore store({.file = File()});
    for (std::uint32_t i = 0;; ++i) {
      const std::string key = keyOf(i);
      const bool ok = i % 3 == 0   ? store.SetInt(key, static_cast<std::int32_t>(i))
                      : i % 3 == 1 ? store.SetFloat(key, static_cast<float>(i))
                                   : store.SetString(key, std::to_string(i));
      // The report goes out only after the set has returned. Four bytes are below the pipe's
      // atomic write size, so a report arrives whole. _exit skips the test runner's cleanup in the
      // child, and its code 2 fails the signal check in the parent.
      if (!ok || write(pipeEnds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(2);
    }
  }
  // While the parent held a write end, the pipe would never reach end of file and the second
  // readReports would wait forever.
  close(pipeEnds[1]);
  constexpr std::uint32_t kReportsBeforeKill = 150;
  std::map<std::string, std::uint32_t> lastReported;
  std::optional<std::uint32_t> maxReported;
  // With untilKill it returns once report 149, the 150th, has come in; otherwise it drains the
  // pipe to its end. Reports arrive in order, so the latest one for a key replaces the earlier
  // ones.
  auto readReports = [&](bool untilKill) {
    std::uint32_t i = 0;
    while (read(pipeEnds[0], &i, sizeof i) == static_cast<ssize_t>(sizeof i)) {
      lastReported[keyOf(i)] = i;
      maxReported = i;
      if (untilKill && i + 1 >= kReportsBeforeKill) return;
    }
  };
  readReports(true);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  readReports(false);  // reports already in the pipe when the kill landed
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped on its own: " << status;
  ASSERT_TRUE(maxReported);
  ASSERT_GE(*maxReported + 1, kReportsBeforeKill);

  KeyValueStore store(Desc());
  EXPECT_FALSE(store.MovedAside());
  // A log left behind by the kill is ordinary recovery for SQLite and must not be taken for
  // damage.
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
  for (const auto& [key, reported] : lastReported) {
    SCOPED_TRACE(key);
    std::int64_t stored = -1;
    // The kind is part of the key's name, so a key has one type throughout. A missing or mistyped
    // value reads as -1 and fails the lower bound below.
    switch (reported % 3) {
      case 0: stored = store.GetInt(key, -1); break;
      case 1: stored = static_cast<std::int64_t>(store.GetFloat(key, -1.0f)); break;
      default: stored = std::stoll(store.GetString(key, "-1")); break;
    }
    // The last reported set, or the one set that may have committed just before the kill.
    EXPECT_GE(stored, reported);
    // Sets run one at a time, so at most one can have committed unreported. If 149 was the last
    // report, "int0" may hold 135, its last reported value, or 150.
    EXPECT_LE(stored, static_cast<std::int64_t>(*maxReported) + 1);
    // The stored number must map back to this key, which rules out a value that was written for
    // another one.
    EXPECT_EQ(keyOf(static_cast<std::uint32_t>(stored)), key);
  }
}

}  // namespace
}  // namespace engine
