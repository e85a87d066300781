/*
 * Turns a captured exception into an error line by rethrowing it, since only a catch clause can
 * recover its type; exception must not be null.
 */
#include "engine/core/guarded_call.h"

namespace engine::detail {

void LogEscapedException(const std::string& where, const std::exception_ptr& exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    Log::Error(Str(where, " threw: ", e.what()));
  } catch (const std::string& s) {
    Log::Error(Str(where, " threw: ", s));
  } catch (const char* s) {
    Log::Error(Str(where, " threw: ", s != nullptr ? s : "(null)"));
  } catch (...) {
    Log::Error(Str(where, " threw a non-standard exception"));
  }
}

}  // namespace engine::detail
