// The one guard every export body runs in: no C++ exception crosses the C interface.
#ifndef QUILLON_CORE_EXPORT_GUARD_H
#define QUILLON_CORE_EXPORT_GUARD_H

#include <cstdint>
#include <exception>
#include <new>
#include <utility>

#include "quillon.h"

namespace quillon::core {

// Thrown by internal code that wants to leave an export with a given status.
class StatusError : public std::exception {
 public:
  explicit StatusError(std::int32_t status) : status_(status) {}
  [[nodiscard]] std::int32_t status() const { return status_; }
  [[nodiscard]] const char* what() const noexcept override { return "quillon status"; }

 private:
  std::int32_t status_;
};

// Runs `body` (returning a status) and turns exceptions into statuses: a StatusError into its
// status, memory exhaustion and anything else into QN_NO_RESOURCE.
template <class Body>
[[nodiscard]] std::int32_t guarded(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const StatusError& e) {
    return e.status();
  } catch (...) {
    return QN_NO_RESOURCE;
  }
}

// For exports whose result is not a status: `fallback` when `body` throws.
template <class Result, class Body>
[[nodiscard]] Result guarded_value(Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fallback;
  }
}

// For exports without a result.
template <class Body>
void guarded_void(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    return;
  }
}

}  // namespace quillon::core

#endif  // QUILLON_CORE_EXPORT_GUARD_H
