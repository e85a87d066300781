#pragma once
// Environment variables behind a function, so that path resolution can be tested with a
// table of variables instead of changing the process's environment.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace engine {

/// Looks up one variable: its value, or nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

/// The process's environment (getenv), read at each lookup.
Environment ProcessEnvironment();
/// A fixed set of variables; every other name is unset.
Environment FixedEnvironment(std::initializer_list<std::pair<std::string, std::string>> variables);

/// The variable's value when it is set and not empty (an empty value counts as unset).
std::optional<std::string> NonEmptyVariable(const Environment& environment, const std::string& name);

}  // namespace engine
