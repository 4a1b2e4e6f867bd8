// A member's message interface logged in to an in-process test server without a frame: the
// central interface as the message area sees it (`PortMsgCentral`), running the queued actions
// through the engine port when the test pumps, and the engine callbacks of the application's
// front-end classes. Private-data changes, deletes, unshares and downloads update the
// message interface as the central interface's result dispatch does. Header-only: only the test
// programs that link the test server include it.
#ifndef APP_TESTING_PORT_MSG_CENTRAL_H
#define APP_TESTING_PORT_MSG_CENTRAL_H

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/core/front_end_object_builder.h"
#include "app/messages/msg_interface.h"
#include "app/messages/msg_seams.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/engine_callbacks.h"
#include "engine/client/client_result_records.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app::testing {

// The central interface of one member: queued actions run, in order, when the test pumps,
// through the engine port as the central interface's request maker runs them.
class PortMsgCentral final : public MsgCentral {
 public:
  PortMsgCentral(EnginePort& port, vaulder::client_testing::event_recorder& recorder,
                 std::string user)
      : port_(port), recorder_(recorder), user_(std::move(user)) {
    office_options_.Configured = true;
  }
  void SetInterface(CMsgInterface* msg) { msg_ = msg; }

  std::string GetUserName() override { return user_; }
  std::string GetUserFullName() override {
    std::string name;
    return port_.get_user_full_name(user_, name) ? name : std::string();
  }
  std::string GetOfficeName() override { return "orrinvale office"; }
  int32_t GetConnectionState() override { return port_.is_online_session() ? 1 : 0; }
  bool IsTransaction() override { return false; }
  bool IsShutdownPending() override { return false; }
  bool IsSessionEnding() override { return false; }
  bool IsMessagesActive() override { return true; }
  bool AreInterfacesStarted() override { return true; }
  void ShowMessagesFilter(uint32_t filter) override { shown.push_back(filter); }
  const COfficeOptions& GetOfficeOptions() override { return office_options_; }
  const COptions& GetUserOptions() override { return user_options_; }
  int32_t GetKeyExpiryMonths() override { return -1; }
  int32_t NewActionGroupId() override { return next_group_++; }
  bool EnqueueAction(std::unique_ptr<Action> action, bool) override {
    queue_.push_back(std::move(action));
    return true;
  }
  void PostPumpActions() override {}
  void SetStatusCountText(const std::string&) override {}
  void SetStatusMessage(const std::string&, const std::vector<std::string>&) override {}
  void UpdateTrayIcon() override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void DebugLog(const std::string&) override {}
  std::string GetWelcomeMessageText() override { return "Welcome to the office."; }
  SpellChecker* GetSpellChecker() override { return nullptr; }
  std::string MakeUniqueTempSubdir() override { return {}; }
  void SecureDeleteFile(const std::string&) override {}
  bool CreateMessageArchive(const std::string&) override { return false; }

  // Runs every queued action; each answer goes to the message interface. The codes of the
  // completions, in order.
  std::vector<int32_t> Pump() {
    std::vector<int32_t> codes;
    while (!queue_.empty()) {
      std::unique_ptr<Action> action = std::move(queue_.front());
      queue_.erase(queue_.begin());
      int32_t request = 0;
      bool sent = false;
      if (action->type == kActionCreateObjects) {
        sent = port_.enqueue_request_create_objects(action->create_parameters, request);
      } else if (action->type == kActionSetPrivateData) {
        sent = msg_->ApplyPrivateDataChanges(*action) &&
               port_.enqueue_request_set_object_private_data(action->merged_private_data, request);
      } else if (action->type == kActionSetUserKeySignatures) {
        sent = port_.request_set_user_key_signatures(action->key_signatures, request);
      } else if (action->type == kActionDeleteObjects) {
        sent = port_.request_delete_objects(action->object_ids, request);
      } else if (action->type == kActionUnshareObjects) {
        sent = port_.request_unshare_objects(action->object_ids, request);
      } else if (action->type == kActionDownloadVersions) {
        sent = port_.request_download_object_versions(action->object_ids.front(), request);
      }
      if (!sent) {
        codes.push_back(-1);
        continue;
      }
      if (action->type == kActionDownloadVersions) {
        // A transfer ends with its own event; the message's row and filters follow.
        const bool done = recorder_.wait_for_event(vaulder::kEventDownloadFinished, request);
        codes.push_back(done ? vaulder::kEventDownloadFinished : 0);
        msg_->UpdateMessages(action->object_ids, false);
        continue;
      }
      const int32_t code = recorder_.completion(request);
      codes.push_back(code);
      std::unique_ptr<vaulder_client_request_data> data;
      for (const vaulder::engine_event& e : recorder_.events()) {
        if (e.parameter == request && e.code == code) {
          static_cast<void>(port_.pop_request_data(e.data_id, data));
        }
      }
      if (action->type == kActionCreateObjects) {
        if (code == vaulder::kEventRequestSucceeded && data != nullptr) {
          action->object_ids.assign(data->first_ids.begin(), data->first_ids.end());
          msg_->ServerResponseCreateSuccess(*action);
        } else {
          msg_->ServerResponseCreateFailure(*action);
          // The central interface drops the rest of the group.
          const int32_t group = action->group_id;
          std::erase_if(queue_, [&](const auto& a) { return group != 0 && a->group_id == group; });
        }
      } else if (code == vaulder::kEventRequestSucceeded &&
                 (action->type == kActionSetPrivateData || action->type == kActionDeleteObjects ||
                  action->type == kActionUnshareObjects)) {
        msg_->UpdateMessages(action->object_ids, false);
      }
    }
    return codes;
  }

  std::vector<uint32_t> shown;

 private:
  EnginePort& port_;
  vaulder::client_testing::event_recorder& recorder_;
  std::string user_;
  CMsgInterface* msg_ = nullptr;
  COfficeOptions office_options_;
  COptions user_options_;
  int32_t next_group_ = 1;
  std::vector<std::unique_ptr<Action>> queue_;
};

// The application's class callbacks (the front-end object builder and the record classes) in
// `c`, as the program sets them.
inline void UseFrontEndClasses(vaulder_client_callbacks& c) {
  c.object_builder = VaulderFrontEndObjectBuilder;
  c.header_object_class = GetHeaderObjectClassCallback;
  c.metadata_object_class = GetMetadataObjectClassCallback;
  c.version_metadata_object_class = GetVersionMetadataObjectClassCallback;
  c.private_data_object_class = GetPrivateDataObjectClassCallback;
  c.private_data_default_object = GetPrivateDataDefaultObjectCallback;
  c.persistent_state_object_class = GetPersistentStateObjectClassCallback;
  c.persistent_state_default_object = GetPersistentStateDefaultObjectCallback;
  c.unique_id = GetUniqueIDCallback;
}

// The test callbacks with the event recorder, and the application's classes.
inline vaulder_client_callbacks FrontEndTestCallbacks(
    vaulder::client_testing::event_recorder* recorder) {
  vaulder_client_callbacks c = vaulder::client_testing::test_callbacks(recorder);
  UseFrontEndClasses(c);
  return c;
}

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_PORT_MSG_CENTRAL_H
