/*
 * Sends each message to the console and the registered sinks, and counts errors and warnings. One
 * process-wide state keeps the sinks and the console flag under a mutex, while the atomic counters
 * are read without it. A capture registers a sink that copies records into its own state, guarded
 * by a second mutex that a write takes after the log's.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<std::pair<int, Log::Sink>> sinks;
  int lastId = 0;
  bool console = true;
  std::atomic<std::uint64_t> errors{0};
  std::atomic<std::uint64_t> warnings{0};
};

LogState& State() {
  static LogState state;
  return state;
}

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "[info] ";
    case LogLevel::Warning: return "[warning] ";
    case LogLevel::Error: return "[error] ";
  }
  return "";
}

}  // namespace

void Log::Write(LogLevel level, std::string_view message) {
  LogState& s = State();
  if (level == LogLevel::Error) ++s.errors;
  if (level == LogLevel::Warning) ++s.warnings;
  LogRecord record{level, std::string(message)};
  // Held while the sinks run, so console and sinks see the same order across threads. A sink must
  // not log or add and remove sinks: the mutex is not recursive.
  std::lock_guard lock(s.mutex);
  if (s.console) {
    std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(message.size()), message.data());
  }
  for (auto& [id, sink] : s.sinks) sink(record);
}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

int Log::AddSink(Sink sink) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // Ids start at 1 and are not reused after a removal, so a stale id matches no newer sink.
  s.sinks.emplace_back(++s.lastId, std::move(sink));
  return s.lastId;
}

void Log::RemoveSink(int id) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const auto& e) { return e.first == id; });
}

void Log::SetConsoleEnabled(bool enabled) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.console = enabled;
}

std::uint64_t Log::ErrorCount() { return State().errors.load(); }
std::uint64_t Log::WarningCount() { return State().warnings.load(); }
void Log::ResetCounts() {
  State().errors = 0;
  State().warnings = 0;
}

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<LogRecord> records;
};

LogCapture::LogCapture(bool silenceConsole) : state_(new State), silenced_(silenceConsole) {
  {
    // Qualified because plain State names the nested struct here.
    LogState& s = engine::State();
    std::lock_guard lock(s.mutex);
    wasConsoleEnabled_ = s.console;
    if (silenceConsole) s.console = false;
  }
  State* st = state_;
  sinkId_ = Log::AddSink([st](const LogRecord& r) {
    std::lock_guard lock(st->mutex);
    st->records.push_back(r);
  });
}

LogCapture::~LogCapture() {
  // Must come before the delete: it waits for a write in progress, after which no callback can
  // reach state_.
  Log::RemoveSink(sinkId_);
  // Restores the flag seen at construction, so nested silencing captures must end in reverse
  // order. With the console on at first, ending the outer one early turns it on, and the inner one
  // then leaves it off.
  if (silenced_) Log::SetConsoleEnabled(wasConsoleEnabled_);
  delete state_;
}

std::vector<LogRecord> LogCapture::Records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

int LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(std::count_if(state_->records.begin(), state_->records.end(),
                                        [level](const LogRecord& r) { return r.level == level; }));
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->records.begin(), state_->records.end(), [&](const LogRecord& r) {
    return r.level == level && r.message.find(text) != std::string::npos;
  });
}

void LogCapture::Clear() {
  std::lock_guard lock(state_->mutex);
  state_->records.clear();
}

}  // namespace engine
