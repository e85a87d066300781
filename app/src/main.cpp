// The miniva executable: parses options, builds the runtime and runs the frame loop.
#include <cstdio>
#include <string>
#include <vector>

#include "app.h"
#include "engine/core/log.h"
#include "options.h"

// Exit codes: 2 for a bad command line, 0 after help, otherwise what Run returned, except that a 0
// becomes 1 when errors were logged.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = miniva::app::ParseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "miniva: %s\n%s", error.c_str(), miniva::app::Usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(miniva::app::Usage().c_str(), stdout);
    return 0;
  }
  // Zeroes the counts before Run, so the check below reflects errors logged from here on.
  engine::Log::ResetCounts();
  const int rc = miniva::app::Run(*options);
  if (rc == 0 && engine::Log::ErrorCount() > 0) {
    std::fprintf(stderr, "miniva: %llu error(s) were logged\n",
                 static_cast<unsigned long long>(engine::Log::ErrorCount()));
    return 1;
  }
  return rc;
}
