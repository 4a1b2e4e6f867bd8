// The message interface end to end on one in-process test server: the members A (user01),
// B (user02) and C (user03) each run a message interface over the engine port. A sends to B
// and C asking a receipt; the server's record carries the share list and B's client reads the
// header and metadata with the message classes; B files it in the inbox and unread filters,
// views it (answering Yes to the receipt), and the read mark and the receipt reach the server
// and A. B replies to all and forwards; the welcome message.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/core/front_end_object_builder.h"
#include "app/messages/msg_interface.h"
#include "app/messages/msg_main_frame.h"
#include "app/records/message.h"
#include "app/shell/central/engine_callbacks.h"
#include "app/shell/front_end_classes.h"
#include "app/testing/logged_in_office.h"
#include "app/testing/port_msg_central.h"
#include "app/testing/recording_msg_seams.h"
#include "engine/client/client_result_records.h"
#include "engine/messages/chunk_messages.h"
#include "engine/messages/object_messages.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/share_list.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/secure_edit/no_key_log_edit.h"
#include "platform/profile_settings.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::client_testing::event_recorder;
using vaulder::client_testing::eventually;
using vaulder::test_peer::office;
using strings = std::vector<std::string>;
using ids = std::vector<uint64_t>;

struct Member {
  std::string name;
  event_recorder* recorder = nullptr;
  EnginePort* port = nullptr;
  std::unique_ptr<PortMsgCentral> central;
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
    options.callbacks = UseFrontEndClasses;
    login_ = new LoggedInOffice(std::move(options));
    ASSERT_EQ(login_->failure(), "");
    office_ = &login_->office();
    members_ = new std::vector<Member>(3);
    for (size_t i = 0; i < 3; ++i) {
      Member& m = (*members_)[i];
      m.name = login_->member(i).name;
      m.recorder = login_->member(i).recorder.get();
      m.port = login_->member(i).port.get();
      m.central = std::make_unique<PortMsgCentral>(*m.port, *m.recorder, m.name);
      m.msg = std::make_unique<CMsgInterface>(*m.central, *m.port, *m.port, *m.port, m.filters,
                                              m.dialogs);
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
  // Whether `m` comes to hold message `id` (others it held before may arrive in any order).
  static bool Holds(Member& m, uint64_t id) {
    return eventually([&] {
      ids out;
      return m.port->fetch_object_ids(2, out) && std::find(out.begin(), out.end(), id) != out.end();
    });
  }
  // Sends `subject` from `from` to `to` through a compose window; the new message's id.
  static uint64_t Send(Member& from, const strings& to, const std::string& subject) {
    ids before;
    EXPECT_TRUE(from.port->fetch_object_ids(2, before));
    EXPECT_TRUE(from.msg->ComposeNewMessage(to));
    CMsgMainFrame* compose = LastWindow(from);
    if (compose == nullptr) return 0;
    compose->SubjectField()->SetText(QString::fromStdString(subject));
    compose->Body()->setPlainText("See the attached minutes.");
    compose->Send();
    EXPECT_EQ(from.central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
    return MessagesOf(from, before.size() + 1).back();
  }
  static bool LockedRemotely(Member& m, uint64_t id) {
    vaulder_object_info info;
    return m.port->get_object_info(id, vaulder_object_info::kLock, info) &&
           info.get_is_locked_remotely();
  }
  // Requests of `type` the server received from `m` (connections in the members' order).
  static size_t Received(size_t member, uint32_t type) {
    const auto all = login_->server().received_types();
    return member < all.size()
               ? static_cast<size_t>(std::count(all[member].begin(), all[member].end(), type))
               : 0;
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

TEST_F(MsgServerTest, EachRecipientAnswersTheReceiptRequestForHimself) {
  ids a_before, c_before;
  ASSERT_TRUE(A().port->fetch_object_ids(2, a_before));
  ASSERT_TRUE(C().port->fetch_object_ids(2, c_before));
  ASSERT_TRUE(A().msg->ComposeNewMessage({B().name, C().name}));
  CMsgMainFrame* compose = LastWindow(A());
  ASSERT_NE(compose, nullptr);
  compose->SubjectField()->SetText("Receipts, please");
  compose->Body()->setPlainText("Both of you.");
  compose->ReceiptBox()->setChecked(true);
  compose->Send();
  ASSERT_EQ(A().central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  const uint64_t id = MessagesOf(A(), a_before.size() + 1).back();

  // C views it and answers Yes: his read mark and his receipt, which reaches A.
  ASSERT_EQ(MessagesOf(C(), c_before.size() + 1).back(), id);
  C().msg->UpdateMessages({id}, false);
  EXPECT_EQ(C().filters.Of(id), (std::vector<uint32_t>{201, 206}));
  C().dialogs.yes = true;
  C().dialogs.shown.clear();
  ASSERT_TRUE(C().msg->ViewMessage(id));
  // The question, then key signing on demand for A, whose key C's client does not yet trust.
  EXPECT_EQ(C().dialogs.shown,
            (strings{"ask: A receipt has been requested by the sender of this message.\n\nDo you "
                     "wish to send a receipt?",
                     "key signing 0"}));
  EXPECT_EQ(C().central->Pump(), std::vector<int32_t>(3, vaulder::kEventRequestSucceeded));
  VaulderMessage header;
  VaulderMessageMetadata metadata;
  VaulderMessagePrivateData data;
  ASSERT_TRUE(HeaderOf(C(), id, header, metadata, data));
  EXPECT_FALSE(data.Unread);
  EXPECT_TRUE(data.ReceiptHandled);
  LastWindow(C())->CloseFrame();
  const ids at_a = MessagesOf(A(), a_before.size() + 2);
  ASSERT_TRUE(HeaderOf(A(), at_a.back(), header, metadata, data));
  EXPECT_EQ(header.Sender, C().name);
  EXPECT_EQ(header.Recipients, strings{A().name});
  EXPECT_EQ(header.Subject, "Message Receipt: Receipts, please");
  EXPECT_EQ(metadata.Body.rfind("This receipt notification has been automatically generated.\n\n"
                                "This message confirms that " +
                                    C().name +
                                    " has viewed the message with the following subject:\n\n"
                                    "Receipts, please\n\nThis event occured: ",
                                0),
            0u);

  // B answers No: his read mark only; the request stays open for him, and A gets nothing.
  B().dialogs.yes = false;
  B().msg->UpdateMessages({id}, false);
  ASSERT_TRUE(B().msg->ViewMessage(id));
  EXPECT_EQ(B().central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  ASSERT_TRUE(HeaderOf(B(), id, header, metadata, data));
  EXPECT_FALSE(data.Unread);
  EXPECT_FALSE(data.ReceiptHandled);
  LastWindow(B())->CloseFrame();
  B().dialogs.yes = true;
  ids a_after;
  ASSERT_TRUE(A().port->fetch_object_ids(2, a_after));
  EXPECT_EQ(a_after.size(), a_before.size() + 2);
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

TEST_F(MsgServerTest, ListCommandsOfTwoMembers) {
  RecordingMsgList a_list, b_list;
  A().msg->SetListView(&a_list);
  B().msg->SetListView(&b_list);
  struct Unlist {
    ~Unlist() {
      A().msg->SetListView(nullptr);
      B().msg->SetListView(nullptr);
    }
  } unlist;
  const uint64_t id = Send(A(), {B().name}, "Minutes");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(Holds(B(), id));
  B().msg->UpdateMessages({id}, false);
  EXPECT_EQ(B().filters.Of(id), (std::vector<uint32_t>{201, 206}));
  b_list.selected = {id};

  // A message without content to fetch: Download asks the server for nothing.
  const size_t downloads_before = Received(1, msg_cr_download_object_version_chunks::kType);
  EXPECT_FALSE(B().msg->Download());
  EXPECT_TRUE(B().central->Pump().empty());
  EXPECT_EQ(Received(1, msg_cr_download_object_version_chunks::kType), downloads_before);

  // B flags it.
  B().dialogs.flag_answer = 1200;
  B().dialogs.flag_chosen = 4;
  B().dialogs.note_chosen = "Read before Monday";
  ASSERT_TRUE(B().msg->Flag(0));
  EXPECT_EQ(B().central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  VaulderMessage header;
  VaulderMessageMetadata metadata;
  VaulderMessagePrivateData data;
  ASSERT_TRUE(HeaderOf(B(), id, header, metadata, data));
  EXPECT_EQ(data.FlagState, 4);
  EXPECT_EQ(data.FlagText, "Read before Monday");
  EXPECT_EQ(B().filters.Of(id), (std::vector<uint32_t>{201, 204, 206}));

  // B marks it for deletion, then restores it.
  ASSERT_TRUE(B().msg->Delete(false));
  EXPECT_EQ(B().central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  EXPECT_EQ(B().filters.Of(id), (std::vector<uint32_t>{203}));
  ASSERT_TRUE(B().msg->RestoreDeleted());
  EXPECT_EQ(B().central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  EXPECT_EQ(B().filters.Of(id), (std::vector<uint32_t>{201, 204, 206}));
  ASSERT_TRUE(B().msg->Delete(false));
  EXPECT_EQ(B().central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});

  // The audit: A's creation.
  B().msg->ShowAudit(id);
  ASSERT_FALSE(B().dialogs.audits.empty());
  const auto& audits = B().dialogs.audits.back();
  EXPECT_NE(std::find(audits.begin(), audits.end(), std::make_pair(1, A().name)), audits.end());

  // While A holds a lock, B's Empty Deleted Filter finds nothing it may destroy.
  int32_t request = 0;
  ASSERT_TRUE(A().port->request_lock_objects({id}, request));
  ASSERT_EQ(A().recorder->completion(request), vaulder::kEventRequestSucceeded);
  ASSERT_TRUE(eventually([&] { return LockedRemotely(B(), id); }));
  B().dialogs.shown.clear();
  EXPECT_FALSE(B().msg->EmptyDeletedFilter(0));
  EXPECT_EQ(B().dialogs.shown,
            strings{"inform: There are no message that can be permanently destroyed at this "
                    "time."});
  EXPECT_TRUE(B().central->Pump().empty());
  ASSERT_TRUE(A().port->request_unlock_objects({id}, request));
  ASSERT_EQ(A().recorder->completion(request), vaulder::kEventRequestSucceeded);
  ASSERT_TRUE(eventually([&] { return !LockedRemotely(B(), id); }));

  // Unlocked: B's empty unshares it (B did not send it); A keeps it, B is off its list.
  B().dialogs.shown.clear();
  ASSERT_TRUE(B().msg->EmptyDeletedFilter(0));
  EXPECT_EQ(B().dialogs.shown,
            strings{"confirm: Are you sure you want to permanently delete this message?\n\nThis "
                    "message was not sent by you, and so will only be deleted for you."});
  EXPECT_EQ(B().central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  uint32_t permissions = 0;
  ASSERT_NE(office_->object_copy(id), nullptr);
  EXPECT_FALSE(office_->object_copy(id)->get_share_list().get_permissions(B().name, &permissions));
  EXPECT_TRUE(B().filters.Of(id).empty());
  EXPECT_TRUE(eventually([&] {
    ids held;
    return B().port->fetch_object_ids(2, held) &&
           std::find(held.begin(), held.end(), id) == held.end();
  }));

  // A, the sender, deletes it for everyone with Shift held.
  a_list.selected = {id};
  const size_t deletes_before = Received(0, msg_cr_delete_objects::kType);
  ASSERT_TRUE(A().msg->Delete(true));
  EXPECT_EQ(A().dialogs.shown.back(),
            "confirm: Are you sure you want to permanently delete this message?\n\nThis message "
            "was sent by you, and so will be deleted for everyone.");
  EXPECT_EQ(A().central->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  EXPECT_EQ(Received(0, msg_cr_delete_objects::kType), deletes_before + 1);
  EXPECT_EQ(office_->object_copy(id), nullptr);
  EXPECT_TRUE(A().filters.Of(id).empty());
}

TEST_F(MsgServerTest, ARecipientDownloadsTheSendersFinishedUploadThroughTheList) {
  RecordingMsgList b_list;
  B().msg->SetListView(&b_list);
  struct Unlist {
    ~Unlist() { B().msg->SetListView(nullptr); }
  } unlist;
  const uint64_t id = Send(A(), {B().name}, "Plan attached");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(Holds(B(), id));

  // A adds the attachment's content as a version of the message, in three chunks.
  int32_t request = 0;
  ASSERT_TRUE(A().port->request_lock_objects({id}, request));
  ASSERT_EQ(A().recorder->completion(request), vaulder::kEventRequestSucceeded);
  VaulderMessageVersionMetadata version_metadata;
  ASSERT_TRUE(
      A().port->request_create_object_version(id, true, 3, 0, &version_metadata, nullptr, request));
  ASSERT_EQ(A().recorder->completion(request), vaulder::kEventRequestSucceeded);
  const uint32_t version_id = office_->object_copy(id)->get_versions().back()->get_version_id();
  // Bytes that do not compress, so that the sizes below cannot shrink below the content's.
  std::vector<uint8_t> content(5000);
  uint32_t x = 12345;
  for (uint8_t& byte : content) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(x >> 24);
  }
  auto source = std::make_unique<MemoryConstructorInputStream>(
      2048, vaulder::stream_identity{}, nullptr, content.data(),
      static_cast<uint32_t>(content.size()));
  ASSERT_TRUE(A().port->request_upload_object_version(id, false, version_id, false,
                                                      std::move(source), request));
  ASSERT_TRUE(A().recorder->wait_for_event(vaulder::kEventUploadFinished, request));
  // The server holds the version complete, with at least the content's bytes (encrypted).
  ASSERT_TRUE(office_->object_copy(id)->get_versions().back()->is_complete());
  const size_t stored = office_->version_content(id, version_id).size();
  ASSERT_GE(stored, content.size());

  // B's client hears of the finished version: the message waits in the Download filter.
  ASSERT_TRUE(eventually([&] {
    vaulder_object_info info;
    return B().port->get_object_info(id, vaulder_object_info::kVersionSummary, info) &&
           info.get_is_unsynchronized() && !info.get_has_incomplete_version();
  }));
  B().msg->UpdateMessages({id}, false);
  EXPECT_EQ(B().filters.Of(id), (std::vector<uint32_t>{201, 206, 207}));

  // Download through the list: one transfer, and the message is held locally afterwards.
  b_list.selected = {id};
  const size_t downloads_before = Received(1, msg_cr_download_object_version_chunks::kType);
  ASSERT_TRUE(B().msg->Download());
  EXPECT_EQ(B().central->Pump(), std::vector<int32_t>{vaulder::kEventDownloadFinished});
  EXPECT_GT(Received(1, msg_cr_download_object_version_chunks::kType), downloads_before);
  EXPECT_EQ(B().filters.Of(id), (std::vector<uint32_t>{201, 206}));
  EXPECT_FALSE(B().msg->Download()) << "nothing left to fetch";

  // B's row and preview: the whole size, held locally, the body.
  B().msg->SetFilter(kFilterMessageInbox, true);
  B().msg->UpdateMessageRow(id);
  ASSERT_EQ(b_list.rows.count(id), 1u);
  EXPECT_GE(b_list.rows[id].size, stored);
  EXPECT_EQ(b_list.rows[id].subject, "Plan attached");
  b_list.preview = MsgPreview{};
  B().msg->ShowPreview();
  EXPECT_EQ(b_list.preview.id, id);
  EXPECT_TRUE(b_list.preview.held_locally);
  EXPECT_EQ(b_list.preview.body, "See the attached minutes.");
  B().central->Pump();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
