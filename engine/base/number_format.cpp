/*
 * Formats signed integers as decimal text through StringPrintf, each cast to the type its
 * conversion expects.
 */
#include "engine/base/number_format.h"

#include "engine/base/string_printf.h"

namespace vaulder {

std::string IntToString(int32_t value) { return StringPrintf("%d", static_cast<int>(value)); }

std::string Int64ToString(int64_t value) {
  return StringPrintf("%lld", static_cast<long long>(value));
}

}  // namespace vaulder
