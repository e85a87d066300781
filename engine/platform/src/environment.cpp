/*
 * Wraps the lookup of environment variables in a callable, so that code can read either the real
 * process environment or a fixed table through the same interface.
 */
#include "engine/platform/environment.h"

#include <cstdlib>
#include <map>

namespace engine {

Environment ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied at once, because the buffer behind getenv may change when the environment is
    // modified.
    return std::string(value);
  };
}

Environment FixedEnvironment(std::initializer_list<std::pair<std::string, std::string>> variables) {
  std::map<std::string, std::string> table(variables.begin(), variables.end());
  // The table moves into the callable, which therefore does not depend on the caller's list.
  return [table = std::move(table)](const std::string& name) -> std::optional<std::string> {
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
  };
}

std::optional<std::string> NonEmptyVariable(const Environment& environment, const std::string& name) {
  // An Environment that holds no function means the process environment. A variable set to an
  // empty string counts as unset.
  std::optional<std::string> value = environment ? environment(name) : ProcessEnvironment()(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace engine
