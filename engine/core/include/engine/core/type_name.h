#pragma once
// Readable C++ type names for log lines ("RIVO::RivoSimulation", not a mangled symbol).
#include <string>
#include <typeinfo>

namespace engine {

/// The demangled name of type, or its raw name when the toolchain cannot demangle it.
std::string DemangledName(const std::type_info& type);

}  // namespace engine
