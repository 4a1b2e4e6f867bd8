// The module context: the one per-process record that owns every session.
//
// Built on first use (the first QN_Initialize) and released when its last session closes;
// while it exists its session capacity is fixed. The module takes no locks: the host
// serialises every call that opens or closes a session (quillon.h says which calls may run
// beside others).
#ifndef QUILLON_CORE_MODULE_H
#define QUILLON_CORE_MODULE_H

#include <cstdint>

#include "core/session.h"
#include "quillon.h"

struct QN_Module_Context {
  QN_Callback_Table* callbacks;
  QN_Session** sessions;  // capacity entries; null where no session is open
  std::uint32_t* bitmap;  // in-use bit per session index
  std::uint32_t capacity;
};

namespace quillon::core {

[[nodiscard]] bool module_exists();

// With reset 1: forgets the context (releases nothing) and returns 0. Otherwise writes the
// existing context, or builds one with `capacity` session entries (QN_NO_RESOURCE when an
// allocation fails; nothing stays built then). `out` may be null.
[[nodiscard]] std::int32_t get_context(QN_Module_Context** out, std::int32_t reset,
                                       std::uint32_t capacity);

// The session of an index in use, else null. Never builds the module context.
[[nodiscard]] QN_Session* find_session(std::int32_t index);

// Opens a session: takes the lowest free index (building the module context first when
// none exists), builds its tables and writes the index; the session is active, with no user
// and role 'Z'. The self test that index 0 must pass before QN_Initialize hands it out is
// the caller's (selftest/).
[[nodiscard]] std::int32_t open_session(const std::uint32_t* capacities, std::uint32_t count,
                                        std::uint32_t* index);

// Closes a session in use: releases everything it owns, wipes and frees the record, frees
// the index, and releases the module context after the last session.
void close_session(std::int32_t index);

// Closes every session in ascending index order. QN_NO_RESOURCE when no context exists.
[[nodiscard]] std::int32_t zeroize();

// Number of sessions open now.
[[nodiscard]] std::uint32_t open_session_count();

}  // namespace quillon::core

#endif  // QUILLON_CORE_MODULE_H
