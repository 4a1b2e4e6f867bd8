// The fatal stop for a failed file-system call of the record store: the text is the action,
// " failed - " and the system error text (for example "write file failed - No space left on
// device (28)").
#ifndef ENGINE_STORE_STORE_FAILURE_H
#define ENGINE_STORE_STORE_FAILURE_H

#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"

namespace vaulder {

[[noreturn]] inline void fatal_file_failure(const char* file, const char* function, int line,
                                            const char* action) {
  const std::string text = std::string(action) + " failed - " + vaulder::GetLastErrorText();
  vaulder::FatalErrorText(file, function, line, text.c_str());
}

}  // namespace vaulder

#define VAULDER_FATAL_FILE(function, action) \
  vaulder::fatal_file_failure(__FILE__, function, __LINE__, action)

#endif  // ENGINE_STORE_STORE_FAILURE_H
