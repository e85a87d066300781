/*
 * Turns a type's mangled name into readable text, falling back to the mangled form when demangling
 * fails.
 */
#include "engine/core/type_name.h"

#include <cxxabi.h>

#include <cstdlib>

namespace engine {

std::string DemangledName(const std::type_info& type) {
  const char* mangled = type.name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = (status == 0 && demangled) ? demangled : mangled;
  // The buffer is malloc'ed by the call above.
  std::free(demangled);
  return out;
}

}  // namespace engine
