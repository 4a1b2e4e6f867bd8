/*
 * The optional mutex doubles as the initialised flag: one free function fills it, the other
 * empties it, and entering or leaving while it is empty is fatal.
 */
#include "engine/base/critical_section.h"

#include "engine/base/fatal_error.h"

namespace vaulder {

void critical_section::enter() {
  if (!mutex_) VAULDER_FATAL("critical_section::enter");
  mutex_->lock();
}

void critical_section::leave() {
  if (!mutex_) VAULDER_FATAL("critical_section::leave");
  mutex_->unlock();
}

bool critical_section::try_enter() {
  if (!mutex_) VAULDER_FATAL("critical_section::try_enter");
  return mutex_->try_lock();
}

void InitializeCriticalSectionWithSpin(critical_section* section) {
  // Calling emplace on a filled optional would destroy the existing mutex first, even one a thread
  // holds.
  if (section == nullptr || section->mutex_) VAULDER_FATAL("InitializeCriticalSectionWithSpin");
  section->mutex_.emplace();
}

void DeleteCriticalSection(critical_section* section) {
  if (section == nullptr || !section->mutex_) VAULDER_FATAL("DeleteCriticalSection");
  section->mutex_.reset();
}

}  // namespace vaulder
