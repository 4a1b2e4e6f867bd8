// Counts the engine library's sessions while installed, for tests that show what a session
// or a server leaves open.
#ifndef TESTING_SERVER_ENGINE_SESSION_COUNTER_H
#define TESTING_SERVER_ENGINE_SESSION_COUNTER_H

#include <atomic>
#include <cstdint>

#include "engine/crypto/quillon_calls.h"

namespace vaulder::client_testing {

// Counts the engine library's sessions opened and closed while installed: the library has a
// process-wide table of 100, so whatever a session (or the server's end of one) leaves open
// stops a long-running process after enough reconnects.
class engine_session_counter {
 public:
  engine_session_counter() {
    calls_ = LibraryQuillonCalls();
    calls_.initialize = &initialize;
    calls_.finalize = &finalize;
    open_ = 0;
    SetQuillonCallsForTesting(&calls_);
  }
  ~engine_session_counter() { SetQuillonCallsForTesting(nullptr); }
  engine_session_counter(const engine_session_counter&) = delete;
  engine_session_counter& operator=(const engine_session_counter&) = delete;
  // Opened minus closed since installation.
  static int open() { return open_.load(); }

 private:
  static int32_t initialize(const uint32_t* capacities, uint32_t count, void* opaque1,
                            void* opaque2, uint32_t opaque3, uint32_t opaque4, void* opaque5,
                            uint32_t opaque6, uint32_t* session) {
    const int32_t status = LibraryQuillonCalls().initialize(
        capacities, count, opaque1, opaque2, opaque3, opaque4, opaque5, opaque6, session);
    if (status == 0) ++open_;
    return status;
  }
  static int32_t finalize(int32_t session) {
    const int32_t status = LibraryQuillonCalls().finalize(session);
    if (status == 0) --open_;
    return status;
  }

  quillon_calls calls_{};
  static inline std::atomic<int> open_{0};
};

}  // namespace vaulder::client_testing

#endif  // TESTING_SERVER_ENGINE_SESSION_COUNTER_H
