#include "engine/base/post_notification.h"

#include "engine/base/throttled_post.h"

namespace vaulder {

void PostNotificationCallback(int32_t event_code, platform::MessageTarget* target,
                              int32_t parameter, int32_t result_id, platform::Clock& clock) {
  if (target == nullptr) return;
  // The parameter travels as a signed value widened into wparam, as a Windows WPARAM would
  // carry a cast int.
  ThrottledPostMessage(target, kEngineEventMessageBase + static_cast<uint32_t>(event_code),
                       static_cast<uintptr_t>(static_cast<intptr_t>(parameter)),
                       static_cast<intptr_t>(result_id), clock);
}

}  // namespace vaulder
