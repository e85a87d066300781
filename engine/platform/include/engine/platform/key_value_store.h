#pragma once
// The persistent key-value store: 32-bit ints, floats and strings under string keys, in
// one SQLite file. Every set is its own committed transaction (WAL, synchronous=FULL):
// once a set returns, the value survives the process being killed. A key holds one type at
// a time, the type of its last set; a typed get of a key holding another type returns the
// caller's default, as for an absent key. Main thread only.
//
// A file that is not a usable store (garbage, a truncated or damaged database, another
// program's database) is renamed, unchanged, to "<file>.damaged-YYYYMMDD-HHMMSS" (local
// time; "-2", "-3"... when taken), its write-ahead log with it when one is left, and a fresh
// store is made, with one error line in the log. A file that cannot be opened at all (no
// folder, no permission, locked) is left alone and the store lives in memory for the run,
// again with one error line. Either way the game starts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/clock.h"

namespace engine {

enum class StoredType { Int, Float, String };

struct KeyValueStoreDesc {
  /// The database file; its folder must exist. Empty: an in-memory store (tests, tools).
  std::filesystem::path file;
  /// Stamps the name of a damaged file moved aside; null: the system clock.
  const Clock* clock = nullptr;
  /// Milliseconds a set waits for another process holding the file before it fails.
  int busyTimeoutMilliseconds = 2000;
  /// Called after each change that reached the file (a set or delete that returned true,
  /// and the open); never for a store in memory. Where the file's folder is only a copy (the
  /// browser build keeps it in IndexedDB), this starts writing it out, and a set is durable
  /// once that write completes rather than when it returns.
  std::function<void()> afterWrite;
};

class KeyValueStore {
 public:
  /// Opens or creates the store; never throws for a bad file (see above).
  explicit KeyValueStore(const KeyValueStoreDesc& desc = {});
  /// Closes the file; the next open sees every value set.
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  /// Each set replaces the key's value and type, durably, and returns true; false when
  /// SQLite fails (disk full, file locked past the timeout), with one error line.
  bool SetInt(std::string_view key, std::int32_t value);
  /// NaN is refused (false, one error line, the key unchanged): SQLite cannot keep it.
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);

  /// The stored value, or fallback when the key is absent or holds another type.
  std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const;
  float GetFloat(std::string_view key, float fallback = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view fallback = {}) const;

  bool HasKey(std::string_view key) const;
  /// The type the key holds; nullopt when absent.
  std::optional<StoredType> TypeOf(std::string_view key) const;
  /// Removing an absent key is a no-op.
  void DeleteKey(std::string_view key);
  void DeleteAll();
  /// Nothing to do: every set is already on disk. Kept so callers need not know that.
  void Save() {}

  /// The file as given (empty for a store in memory).
  const std::filesystem::path& File() const;
  /// True when the store is in memory: asked for, or the file could not be used at all.
  bool InMemory() const;
  /// Where the damaged file went when this store had to replace it at open.
  const std::optional<std::filesystem::path>& MovedAside() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
