#pragma once
// Runs the miniva executable with arguments and returns its exit code and what it printed.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace e2e {

struct RunResult {
  /// The exit code, or -1 when the program did not exit normally (a signal).
  int code = -1;
  /// Standard output and standard error together.
  std::string output;
};

/// Runs MINIVA_EXE with args (a shell-quoted string) in out, which holds the log of the run.
inline RunResult RunMiniva(const std::string& args, const std::filesystem::path& out) {
  std::filesystem::create_directories(out);
  const std::filesystem::path log = out / "miniva.log";
  const std::string cmd = "cd '" + out.string() + "' && '" + MINIVA_EXE + "' " + args + " > '" + log.string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream in(log);
  std::ostringstream text;
  text << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

}  // namespace e2e
