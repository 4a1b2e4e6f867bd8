// A member's chat interface logged in to an in-process test server without a frame: the
// central interface as the chat area sees it (`PortChatCentral`), running the queued actions
// through the engine port when the test pumps and handing the engine's chat events (and the
// presence changes) to the interface as the central interface's dispatch does. Header-only:
// only the test programs that link the test server include it.
#ifndef APP_TESTING_PORT_CHAT_CENTRAL_H
#define APP_TESTING_PORT_CHAT_CENTRAL_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/messages/chat_interface.h"
#include "app/testing/recording_chat_seams.h"
#include "engine/client/client_result_records.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app::testing {

class PortChatCentral final : public RecordingChatCentral {
 public:
  PortChatCentral(EnginePort& port, vaulder::client_testing::event_recorder& recorder,
                  std::string user_name)
      : port_(port), recorder_(recorder) {
    user = std::move(user_name);
    connection = 1;
  }
  void SetInterface(CChatInterface* chat) { chat_ = chat; }

  // Runs every queued action through the engine port; the answers go to the interface. The
  // codes of the completions, in order (-1 for a request the engine refused to send).
  std::vector<int32_t> Pump() {
    std::vector<int32_t> codes;
    while (!queue.empty()) {
      std::unique_ptr<Action> action = std::move(queue.front());
      queue.erase(queue.begin());
      int32_t request = 0;
      bool sent = false;
      switch (action->type) {
        case kActionOpenChat:
          sent = port_.request_open_chat(action->names, action->chat_value_a, request);
          break;
        case kActionSendChatMessage:
          sent = port_.request_chat_message(action->chat_id, *action->chat_object, request);
          break;
        case kActionLeaveChat:
          sent = port_.request_leave_chat(action->chat_id, request);
          break;
        case kActionSetUserKeySignatures:
          sent = port_.request_set_user_key_signatures(action->key_signatures, request);
          break;
        default:
          break;
      }
      if (!sent) {
        codes.push_back(-1);
        continue;
      }
      const int32_t code = recorder_.completion(request);
      codes.push_back(code);
      if (code != vaulder::kEventRequestSucceeded || chat_ == nullptr) continue;
      if (action->type == kActionOpenChat) {
        std::unique_ptr<vaulder_client_request_data> data;
        for (const vaulder::engine_event& e : recorder_.events()) {
          if (e.parameter == request && e.code == code) {
            static_cast<void>(port_.pop_request_data(e.data_id, data));
          }
        }
        if (data == nullptr) continue;
        action->chat_id = static_cast<uint64_t>(data->first_value);
        chat_->ServerResponseOpenChat(*action, data->number);
      } else if (action->type == kActionSendChatMessage) {
        chat_->ServerResponseChatMessage(*action);
      }
    }
    return codes;
  }

  // Hands the chat events (43 to 45) and the presence changes that came since the last call
  // to the interface; how many were handed.
  int Deliver() {
    const std::vector<vaulder::engine_event> events = recorder_.events();
    int handed = 0;
    for (; seen_ < events.size(); ++seen_) {
      const vaulder::engine_event& e = events[seen_];
      if (e.code != vaulder::kEventChatOpened && e.code != vaulder::kEventChatMessage &&
          e.code != vaulder::kEventChatLeft && e.code != vaulder::kEventUserActivity) {
        continue;
      }
      std::unique_ptr<vaulder_client_notification_data> record;
      if (!port_.pop_notification_data(e.data_id, record) || record == nullptr) continue;
      const auto chat_id = static_cast<uint64_t>(record->values[0]);
      ++handed;
      switch (e.code) {
        case vaulder::kEventChatOpened:
          chat_->ServerNotificationNewChat(chat_id, record->text, record->texts,
                                           static_cast<int32_t>(record->values[1]));
          break;
        case vaulder::kEventChatMessage:
          chat_->ServerNotificationChatMessage(chat_id, record->object.get(), record->text);
          break;
        case vaulder::kEventChatLeft:
          chat_->ServerNotificationLeftChat(chat_id, record->text);
          break;
        default:
          if (record->first_flag) {
            chat_->ServerNotificationUserStatus(record->text, record->second_text);
          }
          break;
      }
    }
    return handed;
  }
  // Waits (bounded) until an event of `code` beyond those handed has come.
  bool WaitFor(int32_t code) {
    return vaulder::client_testing::eventually([&] {
      const std::vector<vaulder::engine_event> events = recorder_.events();
      for (size_t i = seen_; i < events.size(); ++i) {
        if (events[i].code == code) return true;
      }
      return false;
    });
  }

 private:
  EnginePort& port_;
  vaulder::client_testing::event_recorder& recorder_;
  CChatInterface* chat_ = nullptr;
  size_t seen_ = 0;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_PORT_CHAT_CENTRAL_H
