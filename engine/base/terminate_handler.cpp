/*
 * Routes std::terminate into the fatal stop, with a text drawn from the current exception if there
 * is one.
 */
#include "engine/base/terminate_handler.h"

#include "engine/base/fatal_error.h"

namespace vaulder {

void InstallTerminateHandler() { std::set_terminate(&TerminateHandler); }

void TerminateHandler() {
  const std::string text = UncaughtExceptionText(std::current_exception());
  VAULDER_FATAL_TEXT("TerminateHandler", text.c_str());
}

std::string UncaughtExceptionText(const std::exception_ptr& exception) {
  if (exception == nullptr) return "terminate called";
  // An exception_ptr gives no direct access to its object, so it is rethrown here and sorted by
  // the catch clauses.
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    return std::string("uncaught exception: ") + e.what();
  } catch (...) {
    return "uncaught exception";
  }
}

}  // namespace vaulder
