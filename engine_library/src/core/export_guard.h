// The one guard every export body runs in: no C++ exception crosses the C interface.
#ifndef QUILLON_CORE_EXPORT_GUARD_H
#define QUILLON_CORE_EXPORT_GUARD_H

#include <cstdint>
#include <new>
#include <utility>

#include "quillon.h"

namespace quillon::core {

// Runs `body` (returning a status) and turns any exception (memory exhaustion, above all)
// into QN_NO_RESOURCE, so that none crosses the C interface.
template <class Body>
[[nodiscard]] std::int32_t guarded(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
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
