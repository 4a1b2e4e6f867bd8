// The bridge from engine-client events to the user interface's window messages.
#ifndef ENGINE_BASE_POST_NOTIFICATION_H
#define ENGINE_BASE_POST_NOTIFICATION_H

#include <cstdint>

#include "platform/clock.h"
#include "platform/message_target.h"

namespace vaulder {

// Engine events reach their window as this message plus the event code.
constexpr uint32_t kEngineEventMessageBase = 3025;

// The engine client's event callback. With a target, posts kEngineEventMessageBase +
// event_code with wparam = parameter and lparam = result_id through ThrottledPostMessage (a
// queue that stays full ends in the fatal stop); without one it does nothing. Any thread may
// call it; it only posts.
void PostNotificationCallback(int32_t event_code, platform::MessageTarget* target,
                              int32_t parameter, int32_t result_id,
                              platform::Clock& clock = platform::SystemClock());

}  // namespace vaulder

#endif  // ENGINE_BASE_POST_NOTIFICATION_H
