// The module's log lines go through the engine log, so tests capture them like any other.
#include "engine/core/log.h"
#include "internal.h"

namespace engine::gfx::detail {

void LogInfo(std::string_view m) { Log::Info(m); }
void LogWarning(std::string_view m) { Log::Warning(m); }
void LogError(std::string_view m) { Log::Error(m); }

}  // namespace engine::gfx::detail
