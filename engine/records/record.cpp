/*
 * Guards the reference count at its two critical points: destruction requires exactly 0, and a
 * release must not go below it.
 */
#include "engine/records/record.h"

#include "engine/base/fatal_error.h"

namespace {
constexpr char kInvalidReferenceCount[] = "invalid reference count";
}  // namespace

vaulder_record::~vaulder_record() {
  if (reference_count_ != 0) {
    VAULDER_FATAL_TEXT("vaulder_record::~vaulder_record", kInvalidReferenceCount);
  }
}

void vaulder_record::decrement_reference_count() {
  --reference_count_;
  if (reference_count_ < 0) {
    VAULDER_FATAL_TEXT("vaulder_record::decrement_reference_count", kInvalidReferenceCount);
  }
  // The destructor's own check passes here.
  if (reference_count_ == 0) delete this;
}
