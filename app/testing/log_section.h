// The log's critical section, as the program's first step (vaulder::InitializeLog) makes it,
// for tests, gallery pages and benchmarks that make a main frame. Once per process, however
// many callers; the log sink in place stays.
#ifndef APP_TESTING_LOG_SECTION_H
#define APP_TESTING_LOG_SECTION_H

#include "engine/base/log.h"
#include "engine/base/log_file.h"

namespace vaulder_app::testing {

inline void InitializeLogOnce() {
  static const bool done = [] {
    const vaulder::LogSink sink = vaulder::GetLogSink();
    vaulder::InitializeLog();
    vaulder::SetLogSink(sink);
    return true;
  }();
  static_cast<void>(done);
}

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_LOG_SECTION_H
