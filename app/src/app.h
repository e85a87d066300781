#pragma once
#include "options.h"

namespace miniva::app {

/// Runs the program as the options say; returns the process exit code.
int Run(const Options& options);

}  // namespace miniva::app
