// The message interface end to end on one in-process test server: the members A (user01),
// B (user02) and C (user03) each run a message interface over the engine port. A sends to B
// and C asking a receipt; the server's record carries the share list and B's client reads the
// header and metadata with the message classes; B files it in the inbox and unread filters,
// views it (answering Yes to the receipt), and the read mark and the receipt reach the server
// and A. B replies to all and forwards; the welcome message.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/core/front_end_object_builder.h"
#include "app/messages/msg_engine.h"
#include "app/messages/msg_interface.h"
#include "app/messages/msg_main_frame.h"
#include "app/records/message.h"
#include "app/shell/central/engine_callbacks.h"
#include "app/shell/front_end_classes.h"
#include "app/testing/logged_in_office.h"
#include "app/testing/recording_msg_seams.h"
#include "engine/client/client_result_records.h"
#include "engine/messages/object_messages.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/share_list.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/secure_edit/no_key_log_edit.h"
#include "platform/profile_settings.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app::testing {
namespace {

using vaulder::client_testing::event_recorder;
using vaulder::client_testing::eventually;
using vaulder::test_peer::office;
using strings = std::vector<std::string>;
using ids = std::vector<uint64_t>;

// The central interface of one member: queued actions run, in order, when the test pumps,
// through the engine port as the central interface's request maker runs them.
class PortCentral final : public MsgCentral {
 public:
  PortCentral(EnginePort& port, event_recorder& recorder, std::string user)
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
  void UpdateTrayIcon() override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void DebugLog(const std::string&) override {}
  std::string GetWelcomeMessageText() override { return "Welcome to the office."; }
  SpellChecker* GetSpellChecker() override { return nullptr; }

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
      }
      if (!sent) {
        codes.push_back(-1);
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
      } else if (action->type == kActionSetPrivateData && code == vaulder::kEventRequestSucceeded) {
        msg_->UpdateMessages(action->object_ids, false);
      }
    }
    return codes;
  }

  std::vector<uint32_t> shown;

 private:
  EnginePort& port_;
  event_recorder& recorder_;
  std::string user_;
  CMsgInterface* msg_ = nullptr;
  COfficeOptions office_options_;
  COptions user_options_;
  int32_t next_group_ = 1;
  std::vector<std::unique_ptr<Action>> queue_;
};

// The application's front-end classes over the test callbacks.
void AddFrontEndClasses(vaulder_client_callbacks& c) {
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

// A logged-in member (its port and recorder the suite's office's) with its message
// interface.
struct Member {
  std::string name;
  event_recorder* recorder = nullptr;
  EnginePort* port = nullptr;
  std::unique_ptr<EnginePortMsgEngine> engine;
  std::unique_ptr<PortCentral> central;
  MemoryMsgFilters filters;
  RecordingMsgDialogs dialogs;
  platform::InMemoryProfileSettings settings;
  std::unique_ptr<CMsgInterface> msg;
};

class MsgServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    RegisterFrontEndClasses();
    LoggedInOfficeOptions options;
    options.office.user_count = 3;
    options.office.object_count = 0;
    options.folder = "vaulder_msg_server_test";
    options.callbacks = AddFrontEndClasses;
    login_ = new LoggedInOffice(std::move(options));
    ASSERT_EQ(login_->failure(), "");
    office_ = &login_->office();
    members_ = new std::vector<Member>(3);
    for (size_t i = 0; i < 3; ++i) {
      Member& m = (*members_)[i];
      m.name = login_->member(i).name;
      m.recorder = login_->member(i).recorder.get();
      m.port = login_->member(i).port.get();
      m.engine = std::make_unique<EnginePortMsgEngine>(*m.port);
      m.central = std::make_unique<PortCentral>(*m.port, *m.recorder, m.name);
      m.msg = std::make_unique<CMsgInterface>(*m.central, *m.engine, m.filters, m.dialogs);
      m.msg->SetSettings(&m.settings);
      m.central->SetInterface(m.msg.get());
      ASSERT_TRUE(m.msg->Start(MsgSessionStart{}));
    }
  }
  static void TearDownTestSuite() {
    if (members_ != nullptr) {
      for (Member& m : *members_) {
        if (m.msg != nullptr) m.msg->Stop();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m.msg.reset();
      }
    }
    delete members_;
    delete login_;
  }

 protected:
  static Member& A() { return (*members_)[0]; }
  static Member& B() { return (*members_)[1]; }
  static Member& C() { return (*members_)[2]; }
  static CMsgMainFrame* LastWindow(Member& m) {
    auto windows = m.msg->GetStateObject().Windows();
    return windows.empty() ? nullptr : static_cast<CMsgMainFrame*>(windows.back());
  }
  // The ids `m`'s engine holds of messages, once there are at least `count`.
  static ids MessagesOf(Member& m, size_t count) {
    ids out;
    eventually([&] {
      out.clear();
      return m.port->fetch_object_ids(2, out) && out.size() >= count;
    });
    return out;
  }
  static bool HeaderOf(Member& m, uint64_t id, VaulderMessage& header,
                       VaulderMessageMetadata& metadata, VaulderMessagePrivateData& data) {
    vaulder_object_info info;
    if (!m.port->get_object_info(id, 0x8300, info)) return false;
    header = dynamic_cast<VaulderMessage&>(*info.get_header_object());
    metadata = dynamic_cast<VaulderMessageMetadata&>(*info.get_metadata_object());
    data = dynamic_cast<VaulderMessagePrivateData&>(*info.get_private_data_object());
    return true;
  }

  static LoggedInOffice* login_;
  static office* office_;
  static std::vector<Member>* members_;
};

LoggedInOffice* MsgServerTest::login_ = nullptr;
office* MsgServerTest::office_ = nullptr;
std::vector<Member>* MsgServerTest::members_ = nullptr;

TEST_F(MsgServerTest, SendViewReceiptReplyForward) {
  // A composes to B and C, asking a receipt.
  ASSERT_TRUE(A().msg->ComposeNewMessage({B().name, C().name}));
  CMsgMainFrame* compose = LastWindow(A());
  ASSERT_NE(compose, nullptr);
  compose->SubjectField()->SetText("Quarterly figures");
  compose->Body()->setPlainText("The figures are ready.");
  compose->ReceiptBox()->setChecked(true);
  compose->Send();
  EXPECT_EQ(A().central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  EXPECT_EQ(A().msg->GetStateObject().WindowCount(), 0u) << "the sent window closed";
  const ids sent = MessagesOf(A(), 1);
  ASSERT_EQ(sent.size(), 1u);
  const uint64_t id = sent[0];
  EXPECT_EQ(A().filters.Of(id), (std::vector<uint32_t>{202}));

  // The server's record: a message shared with B and C as Readers, A as Manager.
  const std::unique_ptr<vaulder_object> stored = office_->object_copy(id);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->get_type(), 2u);
  uint32_t permissions = 0;
  ASSERT_TRUE(stored->get_share_list().get_permissions(B().name, &permissions));
  EXPECT_EQ(permissions, 1u);
  ASSERT_TRUE(stored->get_share_list().get_permissions(C().name, &permissions));
  EXPECT_EQ(permissions, 1u);
  ASSERT_TRUE(stored->get_share_list().get_permissions(A().name, &permissions));
  EXPECT_EQ(permissions, vaulder_object_share_list::kManager);

  // B reads it with the message classes and files it.
  ASSERT_EQ(MessagesOf(B(), 1), ids{id});
  VaulderMessage header;
  VaulderMessageMetadata metadata;
  VaulderMessagePrivateData data;
  ASSERT_TRUE(HeaderOf(B(), id, header, metadata, data));
  EXPECT_EQ(header.Subject, "Quarterly figures");
  EXPECT_EQ(header.Sender, A().name);
  EXPECT_EQ(header.Recipients, (strings{B().name, C().name}));
  EXPECT_EQ(metadata.Body, "The figures are ready.");
  EXPECT_TRUE(metadata.ReadReceiptRequested);
  EXPECT_TRUE(data.Unread);
  B().msg->UpdateMessages({id}, false);
  EXPECT_EQ(B().filters.Of(id), (std::vector<uint32_t>{201, 206}));

  // B views it and answers Yes: the read mark and the receipt.
  B().dialogs.yes = true;
  EXPECT_TRUE(B().msg->ViewMessage(id));
  const std::vector<int32_t> codes = B().central->Pump();
  EXPECT_EQ(codes, std::vector<int32_t>(3, vaulder::kEventRequestSucceeded));
  ASSERT_TRUE(HeaderOf(B(), id, header, metadata, data));
  EXPECT_FALSE(data.Unread);
  EXPECT_TRUE(data.ReceiptHandled);
  EXPECT_EQ(B().filters.Of(id), (std::vector<uint32_t>{201}));
  // The receipt reaches A.
  const ids at_a = MessagesOf(A(), 2);
  ASSERT_EQ(at_a.size(), 2u);
  const uint64_t receipt = at_a[0] == id ? at_a[1] : at_a[0];
  ASSERT_TRUE(HeaderOf(A(), receipt, header, metadata, data));
  EXPECT_EQ(header.Subject, "Message Receipt: Quarterly figures");
  EXPECT_EQ(header.Recipients, strings{A().name});
  EXPECT_EQ(metadata.Body.rfind("This receipt notification has been automatically generated.\n\n"
                                "This message confirms that " +
                                    B().name +
                                    " has viewed the message with the following subject:\n\n"
                                    "Quarterly figures\n\nThis event occured: ",
                                0),
            0u);
  LastWindow(B())->CloseFrame();

  // B replies to all: A and C, a quoted body, the id chain, the original marked replied.
  ASSERT_TRUE(B().msg->ReplyMessage(id, true));
  CMsgMainFrame* reply = LastWindow(B());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->RecipientsField()->text().toStdString(), C().name + "; " + A().name);
  EXPECT_EQ(reply->SubjectField()->toPlainText(), "Re: Quarterly figures");
  EXPECT_TRUE(reply->Body()->toPlainText().endsWith("> The figures are ready.\n"));
  reply->Send();
  EXPECT_EQ(B().central->Pump(), std::vector<int32_t>(2, vaulder::kEventRequestSucceeded));
  ASSERT_TRUE(HeaderOf(B(), id, header, metadata, data));
  EXPECT_TRUE(data.Replied);
  const ids after_reply = MessagesOf(C(), 2);
  ASSERT_EQ(after_reply.size(), 2u);
  ASSERT_TRUE(HeaderOf(C(), after_reply[1], header, metadata, data));
  EXPECT_EQ(header.IdChain, ids{id});
  EXPECT_EQ(header.Subject, "Re: Quarterly figures");

  // B forwards to C: an empty chain and the forwarded mark.
  ASSERT_TRUE(B().msg->ForwardMessage(id));
  CMsgMainFrame* forward = LastWindow(B());
  forward->RecipientsField()->setText(QString::fromStdString(C().name));
  forward->Send();
  EXPECT_EQ(B().central->Pump(), std::vector<int32_t>(2, vaulder::kEventRequestSucceeded));
  ASSERT_TRUE(HeaderOf(B(), id, header, metadata, data));
  EXPECT_TRUE(data.Forwarded);
  const ids after_forward = MessagesOf(C(), 3);
  ASSERT_TRUE(HeaderOf(C(), after_forward[2], header, metadata, data));
  EXPECT_TRUE(header.IdChain.empty());
  EXPECT_EQ(header.Subject, "Fwd: Quarterly figures");
}

TEST_F(MsgServerTest, WelcomeMessageToOneself) {
  ids before;
  ASSERT_TRUE(C().port->fetch_object_ids(2, before));
  ASSERT_TRUE(C().msg->CreateWelcomeMessage());
  EXPECT_EQ(C().central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  const ids after = MessagesOf(C(), before.size() + 1);
  const uint64_t id = after.back();
  VaulderMessage header;
  VaulderMessageMetadata metadata;
  VaulderMessagePrivateData data;
  ASSERT_TRUE(HeaderOf(C(), id, header, metadata, data));
  EXPECT_EQ(header.Subject, "Welcome to Vaulder");
  EXPECT_EQ(metadata.Body, "Welcome to the office.");
  EXPECT_EQ(C().filters.Of(id), (std::vector<uint32_t>{201, 202})) << "in inbox and sent";
  const std::unique_ptr<vaulder_object> stored = office_->object_copy(id);
  EXPECT_EQ(stored->get_share_list().get_share_count(), 1);
}

}  // namespace
}  // namespace vaulder_app::testing
