/*
 * Gives failed reads one exit: a log line, then the textless exception.
 */
#include "engine/serialization/serialization_exception.h"

#include "engine/base/log.h"

namespace vaulder {

void throw_serialization_failure(const char* text) {
  WriteLogLine(text);
  throw vaulder_serialization_exception();
}

}  // namespace vaulder
