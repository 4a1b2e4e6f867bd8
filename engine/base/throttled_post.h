// Posting to the user-interface thread from any thread, surviving a full queue for a while.
#ifndef ENGINE_BASE_THROTTLED_POST_H
#define ENGINE_BASE_THROTTLED_POST_H

#include <cstdint>

#include "platform/clock.h"
#include "platform/message_target.h"

namespace vaulder {

// Posts the message to `target`, trying up to 150 times and sleeping 100 ms after each
// refused post (about 15 s in all). Returns only when a post succeeded; after 150 refusals
// (a queue that stays full, or a null target) the fatal stop with "message queue overflow".
// Any thread may call it; `clock` supplies the sleep.
void ThrottledPostMessage(platform::MessageTarget* target, uint32_t message, uintptr_t wparam,
                          intptr_t lparam, platform::Clock& clock = platform::SystemClock());

}  // namespace vaulder

#endif  // ENGINE_BASE_THROTTLED_POST_H
