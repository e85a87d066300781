#pragma once
// The engine's log: information, warning and error lines to a set of sinks.
// The default sink writes to stderr; tests capture lines with LogCapture.
// Main thread and worker threads may log; sinks are called under a lock.

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogRecord {
  LogLevel level = LogLevel::Info;
  std::string message;
};

/// Concatenates its arguments with operator<< into one string.
template <class... Args>
std::string Str(Args&&... args) {
  std::ostringstream out;
  (out << ... << args);
  return out.str();
}

class Log {
 public:
  using Sink = std::function<void(const LogRecord&)>;

  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  static void Write(LogLevel level, std::string_view message);

  /// Adds a sink; returns an id for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  /// Turns the default stderr sink on or off (tests that capture may silence it).
  static void SetConsoleEnabled(bool enabled);
  /// Lines of error level written since start or the last ResetCounts().
  static std::uint64_t ErrorCount();
  static std::uint64_t WarningCount();
  static void ResetCounts();
};

/// Records every line while it lives. By default it also keeps the console quiet.
class LogCapture {
 public:
  explicit LogCapture(bool silenceConsole = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> Records() const;
  int Count(LogLevel level) const;
  /// True when a line of this level contains text.
  bool Contains(LogLevel level, std::string_view text) const;
  void Clear();

 private:
  struct State;
  State* state_;
  int sinkId_;
  bool silenced_;
  bool wasConsoleEnabled_;
};

}  // namespace engine
