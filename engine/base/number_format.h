// Numbers as decimal text.
#ifndef ENGINE_BASE_NUMBER_FORMAT_H
#define ENGINE_BASE_NUMBER_FORMAT_H

#include <cstdint>
#include <string>

namespace vaulder {

std::string IntToString(int32_t value);
// A leading minus sign for negative values; INT64_MIN included.
std::string Int64ToString(int64_t value);

}  // namespace vaulder

#endif  // ENGINE_BASE_NUMBER_FORMAT_H
