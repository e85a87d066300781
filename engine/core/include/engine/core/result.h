#pragma once
// Run-time failure as a value: Result<T> holds a value or an error message, Status a success
// or an error message. The message names what failed and where ("shader 'RIVO/Crop': ...",
// "assets/Items/Temple.json: field 'rarity': ..."). Every layer returns these for failures
// that a correct program can still meet (a missing file, a bad asset, a driver refusal).

#include <optional>
#include <string>
#include <utility>

namespace engine {

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit, like std::expected
  static Result Failure(std::string message) {
    Result r;
    r.error_ = std::move(message);
    return r;
  }
  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }
  T& Value() { return *value_; }
  const T& Value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  /// Empty when Ok().
  const std::string& Error() const { return error_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

class Status {
 public:
  Status() = default;
  static Status Failure(std::string message) {
    Status s;
    s.error_ = std::move(message);
    s.failed_ = true;
    return s;
  }
  bool Ok() const { return !failed_; }
  explicit operator bool() const { return Ok(); }
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace engine
