#pragma once
// The failures of program logic the game raises: a value outside its enumeration, and an
// operation that is not implemented.

#include <stdexcept>
#include <string>

namespace Tessarin {

/// An argument outside its allowed range; ParamName() names the argument.
class ArgumentOutOfRangeError : public std::out_of_range {
 public:
  ArgumentOutOfRangeError(std::string paramName, const std::string& message)
      : std::out_of_range(message + " (parameter '" + paramName + "')"), paramName_(std::move(paramName)) {}
  const std::string& ParamName() const { return paramName_; }

 private:
  std::string paramName_;
};

class NotImplementedError : public std::logic_error {
 public:
  explicit NotImplementedError(const std::string& what) : std::logic_error(what + " is not implemented") {}
};

}  // namespace Tessarin
