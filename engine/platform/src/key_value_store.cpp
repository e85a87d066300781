/*
 * Stores typed values under text keys in one SQLite table, or in memory when the file cannot be
 * used. The constructor calls Impl::Open, which tries the file through TryOpen and, on failure,
 * either moves it aside and starts again or falls back to an in-memory database. Setters and
 * deletes then bind a statement prepared at opening and pass it to Write; readers go through Find
 * and check the column type before taking a value. The four statements are shared by all calls, so
 * each call puts its statement back with ResetOnExit.
 */
#include "engine/platform/key_value_store.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "engine/core/check.h"
#include "engine/core/guarded_call.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Bumped when the table changes shape; a file with another version is not ours to read.
constexpr int kFormatVersion = 1;

// STRICT with an ANY column keeps a value's type exactly as it was bound. In an ordinary table
// this column would have numeric affinity, and the text "12" would come back as the integer 12,
// which GetString rejects by its type check.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value ANY) STRICT, WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kSelect = "SELECT value FROM prefs WHERE key = ?1";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM prefs";

// Decides the fate of the file: Damaged has it renamed aside and replaced by an empty store, while
// Unusable, for example a locked file, leaves it in place and memory takes over.
enum class OpenFailure { None, Damaged, Unusable };

struct OpenError {
  OpenFailure kind = OpenFailure::None;
  std::string reason;
};

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  int Prepare(sqlite3* db, const char* sql) {
    Finalize();
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  }
  void Finalize() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  sqlite3_stmt* Get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Leaves a shared statement ready for its next use whichever way a call returns.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;
  ~ResetOnExit() {
    if (stmt_ == nullptr) return;
    // The reset also ends the read that a select left on its row holds open; until then,
    // checkpoints of the write-ahead log could not pass that reader's snapshot.
    sqlite3_reset(stmt_);
    // Bindings made by BindText point into the caller's text, which may be gone after the call, so
    // they must not stay on the statement.
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3_stmt* stmt_;
};

int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  // The text outlives the statement's step; SQLite need not copy it.
  return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

bool IsDamage(int code) {
  // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX is 779, and 779 &
  // 0xff gives 11, which is SQLITE_CORRUPT. TryOpen turns extended codes on, so a direct
  // comparison would miss such cases.
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string Quote(std::string_view key) { return "'" + std::string(key) + "'"; }

}  // namespace

struct KeyValueStore::Impl {
  std::filesystem::path file;
  std::function<void()> afterWrite;
  bool inMemory = false;
  std::optional<std::filesystem::path> movedAside;
  sqlite3* db = nullptr;
  Statement upsert, select, remove, removeAll;

  ~Impl() { Close(); }

  // The statements go first: sqlite3_close_v2 keeps a connection alive while any of its statements
  // remain, and the file would still be held when MoveAside renames it. Null handles are ignored,
  // so Close may run repeatedly or before the first open.
  void Close() {
    upsert.Finalize();
    select.Finalize();
    remove.Finalize();
    removeAll.Finalize();
    sqlite3_close_v2(db);
    db = nullptr;
  }

  std::string LastError() const { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }

  OpenError Fail(int code, const std::string& what) const {
    return OpenError{IsDamage(code) ? OpenFailure::Damaged : OpenFailure::Unusable,
                     what + ": " + LastError() + " (code " + std::to_string(code) + ")"};
  }

  // Runs sql to its end; the first column of the first row, if any, goes to outFirst.
  int Run(const char* sql, std::string* outFirst = nullptr) const {
    Statement statement;
    int code = statement.Prepare(db, sql);
    if (code != SQLITE_OK) return code;
    bool first = true;
    while ((code = sqlite3_step(statement.Get())) == SQLITE_ROW) {
      if (first && outFirst != nullptr) {
        const unsigned char* text = sqlite3_column_text(statement.Get(), 0);
        *outFirst = text != nullptr ? reinterpret_cast<const char*>(text) : "";
      }
      first = false;
    }
    return code == SQLITE_DONE ? SQLITE_OK : code;
  }

  // Writing starts only once the file has been accepted. On failure the connection stays in place,
  // and the caller closes it or calls TryOpen again, which begins with Close.
  OpenError TryOpen(const std::string& name, bool memory, int busyTimeout) {
    Close();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (memory ? SQLITE_OPEN_MEMORY : 0);
    int code = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) return Fail(code, "open");
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeout);
    // Everything up to the format check only reads, so that a file which is not ours is
    // moved aside exactly as it was found. The first read parses the header: a file that
    // is not a database fails here.
    if (!memory) {
      std::string check;
      if ((code = Run("PRAGMA quick_check", &check)) != SQLITE_OK) return Fail(code, "reading it");
      // quick_check reports problems as rows, not as an error code: a single row "ok", or one row
      // per problem. Run keeps the first row, so the reason names the first problem.
      if (check != "ok") return OpenError{OpenFailure::Damaged, "integrity check: " + check};
    }
    std::string version;
    if ((code = Run("PRAGMA user_version", &version)) != SQLITE_OK) return Fail(code, "read format version");
    std::string tables;
    if ((code = Run("SELECT count(*) FROM sqlite_schema", &tables)) != SQLITE_OK) return Fail(code, "read schema");
    // A new or empty file reads as version 0 with no tables. Version 0 with three tables is
    // someone else's database, and version 2 is a format unknown here; both are refused as Damaged
    // before anything is written into them.
    const bool fresh = version == "0" && tables == "0";
    if (!fresh && version != std::to_string(kFormatVersion))
      return OpenError{OpenFailure::Damaged,
                       "not a store of this program (format version " + version + ", " + tables + " tables)"};
    // Preparing reads the schema only; a table of another shape fails here, still unchanged.
    if (!fresh && !PrepareStatements())
      return OpenError{OpenFailure::Damaged, "unexpected table layout: " + LastError()};
    std::string mode;
    if ((code = Run("PRAGMA journal_mode = WAL", &mode)) != SQLITE_OK) return Fail(code, "set WAL mode");
    if (!memory && mode != "wal")
      return OpenError{OpenFailure::Unusable, "journal mode is '" + mode + "', not 'wal'"};
    if ((code = Run("PRAGMA synchronous = FULL")) != SQLITE_OK) return Fail(code, "set synchronous");
    // Table and version number are committed together, so an interrupted creation leaves no
    // half-made store. If another process created the table in the meantime, IF NOT EXISTS passes
    // over it. After an error the transaction stays open until Close rolls it back.
    if (fresh) {
      if ((code = Run("BEGIN IMMEDIATE")) != SQLITE_OK) return Fail(code, "begin");
      if ((code = Run(kCreateTable)) != SQLITE_OK) return Fail(code, "create table");
      const std::string setVersion = "PRAGMA user_version = " + std::to_string(kFormatVersion);
      if ((code = Run(setVersion.c_str())) != SQLITE_OK) return Fail(code, "write format version");
      if ((code = Run("COMMIT")) != SQLITE_OK) return Fail(code, "commit");
    }
    if (fresh && !PrepareStatements()) return OpenError{OpenFailure::Unusable, "prepare: " + LastError()};
    return {};
  }

  bool PrepareStatements() {
    return upsert.Prepare(db, kUpsert) == SQLITE_OK && select.Prepare(db, kSelect) == SQLITE_OK &&
           remove.Prepare(db, kDelete) == SQLITE_OK && removeAll.Prepare(db, kDeleteAll) == SQLITE_OK;
  }

  std::filesystem::path AsideName(const Clock& clock) const {
    const DateTime now = clock.LocalNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    std::filesystem::path aside = file;
    aside += std::string(".damaged-") + stamp;
    // Counts up until neither the database name nor its log name is taken, because a rename can
    // replace an existing file. Two damaged files within the same second get the plain stamp and
    // then the stamp with "-2".
    std::error_code error;
    for (int n = 2; std::filesystem::exists(aside, error) || std::filesystem::exists(aside.string() + "-wal", error);
         ++n) {
      aside = file;
      aside += std::string(".damaged-") + stamp + "-" + std::to_string(n);
    }
    return aside;
  }

  // Renames the file and its write-ahead log aside; the shared-memory index is rebuilt
  // from the log, so it is dropped. Returns an error text, empty on success.
  std::string MoveAside(const std::filesystem::path& aside) const {
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    if (error) return error.message();
    // SQLite finds a log by the database's name plus the suffix, so these files must follow the
    // rename; under the old name a log would sit beside the fresh store.
    for (const char* suffix : {"-wal", "-journal"}) {
      const std::filesystem::path side = file.string() + suffix;
      if (std::filesystem::exists(side, error)) std::filesystem::rename(side, aside.string() + suffix, error);
    }
    std::filesystem::remove(file.string() + "-shm", error);
    return {};
  }

  void OpenInMemory() {
    inMemory = true;
    // An in-memory database has nothing to read or damage; this cannot fail short of
    // running out of memory, and then every call below reports its own failure.
    TryOpen(":memory:", true, 0);
  }

  void Open(const KeyValueStoreDesc& desc) {
    file = desc.file;
    if (file.empty()) {
      OpenInMemory();
      return;
    }
    const OpenError first = TryOpen(file.string(), false, desc.busyTimeoutMilliseconds);
    if (first.kind == OpenFailure::None) return;
    // The reason text is already copied into first, so the connection can go. It must be closed
    // before the file is renamed.
    Close();
    const std::string where = "KeyValueStore: " + file.string();
    if (first.kind == OpenFailure::Unusable) {
      OpenInMemory();
      Log::Error(where + " cannot be opened (" + first.reason + "); keeping values in memory for this run");
      return;
    }
    SystemClock systemClock;
    const std::filesystem::path aside = AsideName(desc.clock != nullptr ? *desc.clock : systemClock);
    if (const std::string moveError = MoveAside(aside); !moveError.empty()) {
      OpenInMemory();
      Log::Error(where + " is damaged (" + first.reason + ") and could not be moved aside (" + moveError +
                 "); keeping values in memory for this run");
      return;
    }
    // Set before the second try, so that MovedAside names the file even if the fresh store cannot
    // be made.
    movedAside = aside;
    const OpenError fresh = TryOpen(file.string(), false, desc.busyTimeoutMilliseconds);
    if (fresh.kind != OpenFailure::None) {
      Close();
      OpenInMemory();
      Log::Error(where + " is damaged (" + first.reason + "); moved it aside to " + aside.string() +
                 ", but a fresh store could not be made (" + fresh.reason + "); keeping values in memory for this run");
      return;
    }
    Log::Error(where + " is damaged (" + first.reason + "); moved it aside to " + aside.string() +
               " and started an empty store");
  }

  // Carries out a statement that the caller has bound; a null one is passed in too, so that the
  // error is logged in one place. Deleting a missing key also ends in SQLITE_DONE, so it counts as
  // success and runs afterWrite.
  bool Write(sqlite3_stmt* stmt, const char* operation, std::string_view key) {
    if (stmt == nullptr) {
      Log::Error(std::string("KeyValueStore::") + operation + "(" + Quote(key) + "): the store is not open");
      return false;
    }
    const int code = sqlite3_step(stmt);
    if (code != SQLITE_DONE) {
      Log::Error(std::string("KeyValueStore::") + operation + "(" + Quote(key) + ") failed: " + LastError());
      return false;
    }
    FileChanged();
    return true;
  }

  void FileChanged() const {
    if (afterWrite && !inMemory)
      GuardedCall(afterWrite, [&] { return "KeyValueStore: " + file.string() + ": afterWrite"; });
  }

  // Steps the select for key; true with the statement on its row when the key exists.
  bool Find(std::string_view key, const char* operation) const {
    if (select.Get() == nullptr) return false;
    BindText(select.Get(), 1, key);
    const int code = sqlite3_step(select.Get());
    if (code == SQLITE_ROW) return true;
    if (code != SQLITE_DONE)
      Log::Error(std::string("KeyValueStore::") + operation + "(" + Quote(key) + ") failed: " + LastError());
    return false;
  }
};

KeyValueStore::KeyValueStore(const KeyValueStoreDesc& desc) : impl_(std::make_unique<Impl>()) {
  impl_->afterWrite = desc.afterWrite;
  impl_->Open(desc);
  // Opening may have made the file, or moved a damaged one aside.
  impl_->FileChanged();
}

KeyValueStore::~KeyValueStore() = default;

bool KeyValueStore::SetInt(std::string_view key, std::int32_t value) {
  sqlite3_stmt* stmt = impl_->upsert.Get();
  ResetOnExit reset(stmt);
  if (stmt != nullptr) {
    BindText(stmt, 1, key);
    sqlite3_bind_int64(stmt, 2, value);
  }
  return impl_->Write(stmt, "SetInt", key);
}

bool KeyValueStore::SetFloat(std::string_view key, float value) {
  // SQLite turns a bound NaN into NULL, which TypeOf would report as no value, so it is stopped
  // before the old value is overwritten. Infinities pass.
  if (!ENGINE_CHECK(!std::isnan(value), "KeyValueStore::SetFloat(", Quote(key), "): NaN cannot be stored; the key is unchanged"))
    return false;
  sqlite3_stmt* stmt = impl_->upsert.Get();
  ResetOnExit reset(stmt);
  if (stmt != nullptr) {
    BindText(stmt, 1, key);
    sqlite3_bind_double(stmt, 2, static_cast<double>(value));
  }
  return impl_->Write(stmt, "SetFloat", key);
}

bool KeyValueStore::SetString(std::string_view key, std::string_view value) {
  sqlite3_stmt* stmt = impl_->upsert.Get();
  ResetOnExit reset(stmt);
  if (stmt != nullptr) {
    BindText(stmt, 1, key);
    BindText(stmt, 2, value);
  }
  return impl_->Write(stmt, "SetString", key);
}

std::int32_t KeyValueStore::GetInt(std::string_view key, std::int32_t fallback) const {
  sqlite3_stmt* stmt = impl_->select.Get();
  if (stmt == nullptr) return fallback;
  ResetOnExit reset(stmt);
  // Types are not converted: after SetFloat("x", 2.0f), GetInt("x", 7) returns 7.
  if (!impl_->Find(key, "GetInt") || sqlite3_column_type(stmt, 0) != SQLITE_INTEGER) return fallback;
  const sqlite3_int64 value = sqlite3_column_int64(stmt, 0);
  // Only a hand-edited file holds a wider integer; it is not an int32 of ours.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return fallback;
  return static_cast<std::int32_t>(value);
}

float KeyValueStore::GetFloat(std::string_view key, float fallback) const {
  sqlite3_stmt* stmt = impl_->select.Get();
  if (stmt == nullptr) return fallback;
  ResetOnExit reset(stmt);
  if (!impl_->Find(key, "GetFloat") || sqlite3_column_type(stmt, 0) != SQLITE_FLOAT) return fallback;
  return static_cast<float>(sqlite3_column_double(stmt, 0));
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view fallback) const {
  sqlite3_stmt* stmt = impl_->select.Get();
  if (stmt == nullptr) return std::string(fallback);
  ResetOnExit reset(stmt);
  if (!impl_->Find(key, "GetString") || sqlite3_column_type(stmt, 0) != SQLITE_TEXT) return std::string(fallback);
  // The text must be fetched before its length, because fetching it can convert the value and
  // change the byte count. Building from the count keeps zero bytes inside the string.
  const unsigned char* text = sqlite3_column_text(stmt, 0);
  const int bytes = sqlite3_column_bytes(stmt, 0);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

bool KeyValueStore::HasKey(std::string_view key) const { return TypeOf(key).has_value(); }

std::optional<StoredType> KeyValueStore::TypeOf(std::string_view key) const {
  sqlite3_stmt* stmt = impl_->select.Get();
  if (stmt == nullptr) return std::nullopt;
  ResetOnExit reset(stmt);
  if (!impl_->Find(key, "HasKey")) return std::nullopt;
  switch (sqlite3_column_type(stmt, 0)) {
    case SQLITE_INTEGER: return StoredType::Int;
    case SQLITE_FLOAT: return StoredType::Float;
    case SQLITE_TEXT: return StoredType::String;
    default: return std::nullopt;  // a hand-made NULL or blob is no value of ours
  }
}

void KeyValueStore::DeleteKey(std::string_view key) {
  sqlite3_stmt* stmt = impl_->remove.Get();
  ResetOnExit reset(stmt);
  if (stmt != nullptr) BindText(stmt, 1, key);
  impl_->Write(stmt, "DeleteKey", key);
}

void KeyValueStore::DeleteAll() {
  sqlite3_stmt* stmt = impl_->removeAll.Get();
  ResetOnExit reset(stmt);
  impl_->Write(stmt, "DeleteAll", "");
}

// Keeps the requested path even when the store fell back to memory; InMemory tells the two cases
// apart.
const std::filesystem::path& KeyValueStore::File() const { return impl_->file; }
bool KeyValueStore::InMemory() const { return impl_->inMemory; }
const std::optional<std::filesystem::path>& KeyValueStore::MovedAside() const { return impl_->movedAside; }

}  // namespace engine
