// Seams for tests of every area of the library: put a session into the state a later login
// would give it, and keys into slots without the key-management exports. Compiled only into
// the object set the tests link (session_testing.cpp), never into the shared library.
#ifndef QUILLON_CORE_SESSION_TESTING_H
#define QUILLON_CORE_SESSION_TESTING_H

#include <cstdint>

#include "core/module.h"

namespace quillon::core::testing {

// False when the session is not in use.
[[nodiscard]] bool set_role(std::int32_t session, std::uint8_t role);
[[nodiscard]] bool set_logged_in(std::int32_t session, bool logged_in);
[[nodiscard]] bool set_active(std::int32_t session, bool active);

// Stores a key in the lowest free slot of the session; the status of the table
// (QN_NOT_IN_USE when the session is not in use).
[[nodiscard]] std::int32_t put_key(std::int32_t session, const std::uint8_t* key,
                                   std::uint32_t length, std::uint32_t type, std::uint32_t* slot);

// Wipes the module (QN_Zeroize), opens a session with default capacities, gives it role 'U'
// and marks a user logged in. Returns the status of the opening.
[[nodiscard]] std::int32_t open_user_session(std::uint32_t* session);

}  // namespace quillon::core::testing

#endif  // QUILLON_CORE_SESSION_TESTING_H
