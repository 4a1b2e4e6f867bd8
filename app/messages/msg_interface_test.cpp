// The message interface over doubles of its seams: filter membership and command masks online
// and offline, command enabling, the private-data merge, create responses, notifications,
// receipts and the recovery notices, reply and forward, sending from a window, the session's
// state; the list commands (download, delete and unshare, mark for deletion and restore, empty
// deleted, mark read, flag, audit, e-mail notification): what each queues, asks and refuses.
#include "app/messages/msg_interface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>

#include "app/core/action_types.h"
#include "app/messages/msg_main_frame.h"
#include "app/testing/recording_msg_seams.h"
#include "engine/records/share_list.h"
#include "engine/records/testing/fixture_office.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/secure_edit/no_key_log_edit.h"
#include "platform/profile_settings.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using ids = std::vector<uint64_t>;
using filters = std::vector<uint32_t>;
using strings = std::vector<std::string>;

using ListDouble = RecordingMsgList;

// Fixture for a session of carol. The doubles hold what the interface is told and record what it
// asks, queues and shows, so a test sets fields on them, calls one command and reads the records
// back. GoogleTest builds a new fixture for each test, so recorded dialogs and queued actions do
// not carry over between tests, but within one test they pile up until cleared by hand.
class MsgInterfaceTest : public ::testing::Test {
 protected:
  // The users are clones from the shared office, so renaming, disabling or giving them an address
  // here touches the clone and not the office's own record. GoogleTest runs this before the test
  // body; a derived fixture that overrides it has to call it first, as the list command fixture
  // does.
  void SetUp() override {
    auto& office = vaulder::records_testing::fixture_office::at_level(0);
    const std::pair<const char*, const char*> members[] = {
        {"alice", "Alice Archer"}, {"bob", "Bob Baker"}, {"carol", "Carol Clark"}};
    for (const auto& [name, full_name] : members) {
      engine_.users.push_back(office.clone_user(name));
      engine_.users.back()->set_full_name(full_name);
    }
    // The disabled member is a second clone of bob under another user name. The cases that leave
    // out or refuse a disabled recipient depend on her.
    auto disabled = office.clone_user("bob");
    disabled->set_username("dora");
    disabled->set_enabled(false);
    engine_.users.push_back(std::move(disabled));
    // Full names are held in two places, on the user records above and in this table, and the
    // expected notice and quote texts spell them out. A changed name has to be changed in both
    // places and in those texts.
    engine_.full_names = {{"alice", "Alice Archer"},
                          {"bob", "Bob Baker"},
                          {"carol", "Carol Clark"},
                          {"dora", "Dora Dean"}};
    // The list and the settings come through setters, not the constructor. They are set here
    // because many tests call UpdateMessages or a command without calling Start first.
    msg_.SetListView(&list_);
    msg_.SetSettings(&settings_);
  }
  // Stop ends the session while the doubles still exist. Qt windows released with deleteLater wait
  // for an event loop, which no test runs, so the pending deletions are delivered by hand;
  // otherwise a window could outlive the fixture members it works with.
  void TearDown() override {
    msg_.Stop();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A void helper, because ASSERT_TRUE returns from the function it stands in. A failure here
  // marks the test as failed and leaves Start, but the calling test goes on with its next line.
  void Start() { ASSERT_TRUE(msg_.Start(MsgSessionStart{})); }
  // Gives null for no window and also for two or more, so a test that checks the result for null
  // checks the window count as well. The cast relies on the state object holding message frames
  // and nothing else.
  CMsgMainFrame* OnlyWindow() {
    auto windows = msg_.GetStateObject().Windows();
    return windows.size() == 1 ? static_cast<CMsgMainFrame*>(windows[0]) : nullptr;
  }

  FakeMsgEngine engine_;
  MemoryMsgFilters filters_;
  RecordingMsgCentral central_;
  RecordingMsgDialogs dialogs_;
  ListDouble list_;
  platform::InMemoryProfileSettings settings_;
  // Declared last, so it is built after the doubles it is handed and destroyed before them. The
  // one engine double fills three constructor parameters, so a field set on engine_ is seen
  // through each of those seams.
  CMsgInterface msg_{central_, engine_, engine_, engine_, filters_, dialogs_};
};

// Runs each kind of message twice, online and then offline, through UpdateMessages. The filters
// must come out the same both times; what changes with the connection is the command mask. Each
// row names the filters without 205, which the loop adds for itself.
TEST_F(MsgInterfaceTest, FilterMembershipAndMasksOnlineAndOffline) {
  struct Row {
    const char* name;
    std::string sender;
    strings recipients;
    bool hidden, unread, unsynchronized;
    int32_t flag;
    filters expected;
    uint64_t online_mask, offline_mask;
  };
  // The commands that stay available offline in each row. Viewing, audit and e-mail notification
  // need no change to the message on the server.
  const uint64_t base = msg_mask::kView | msg_mask::kAudit | msg_mask::kEmailNotification;
  // These bits are granted online in each row and offline in none, even for the hidden message.
  const uint64_t answer =
      msg_mask::kDelete | msg_mask::kReply | msg_mask::kReplyAll | msg_mask::kForward;
  // Online the flag bit is granted whatever the flag state. Offline it appears just where the
  // row's state is not 0: states 2 and 3 below have it, the four rows with state 0 do not.
  const uint64_t flag = msg_mask::kFlag;
  // Membership and mask follow different rules. The hidden row is unread, flagged and without
  // content, yet it is filed in 203 alone and not in 201, 204, 206 or 207; its online mask still
  // carries mark read, flag and download, plus restore. Being unread counts only for received
  // mail: the two rows sent by carol have the unread field set, but get neither filter 206 nor the
  // mark read bit.
  const Row rows[] = {
      {"received, unread",
       "alice",
       {"carol"},
       false,
       true,
       false,
       0,
       {201, 206},
       base | answer | flag | msg_mask::kMarkRead,
       base},
      {"received, read, flagged: offline the flag can be read",
       "alice",
       {"carol"},
       false,
       false,
       false,
       2,
       {201, 204},
       base | answer | flag,
       base | flag},
      {"sent to others",
       "carol",
       {"bob"},
       false,
       true,
       false,
       0,
       {202},
       base | answer | flag,
       base},
      {"sent to oneself: inbox and sent, never unread",
       "carol",
       {"bob", "carol"},
       false,
       true,
       false,
       0,
       {201, 202},
       base | answer | flag,
       base},
      {"hidden: only deleted, whatever else",
       "alice",
       {"carol"},
       true,
       true,
       true,
       3,
       {203},
       base | answer | msg_mask::kDownload | msg_mask::kMarkRead | msg_mask::kFlag |
           msg_mask::kRestore,
       base | msg_mask::kFlag},
      {"content not held",
       "alice",
       {"carol"},
       false,
       false,
       true,
       0,
       {201, 207},
       base | answer | flag | msg_mask::kDownload,
       base},
  };
  // Raised before use, so the six rows take ids 101 to 106 and no row meets the filter entries of
  // an earlier one.
  uint64_t id = 100;
  for (const Row& row : rows) {
    // Add returns a reference to the engine's own object, so the fields set through it are what
    // UpdateMessages finds. The same object serves the online and the offline pass.
    auto& object = engine_.Add(++id, row.sender, row.recipients);
    object.private_data.Hidden = row.hidden;
    object.private_data.Unread = row.unread;
    object.private_data.FlagState = row.flag;
    object.unsynchronized = row.unsynchronized;
    for (const bool online : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (online ? " online" : " offline"));
      // Connection 1 is online, 2 offline and 0 disconnected. The central double and the two
      // engine fields are separate, so a test that switches has to change all three together or
      // the interface hears two different answers.
      central_.connection = online ? 1 : 2;
      engine_.online = online;
      engine_.offline = !online;
      // Put in by hand before the update, to show that refiling a message recomputes its other
      // filters and leaves a search result where it is. The offline pass adds the same id again,
      // and 205 must still be reported once.
      filters_.AddObjIDToFilter(205, id);
      msg_.UpdateMessages({id}, false);
      filters expected = row.expected;
      expected.push_back(205);
      // The comparison is by position. For the first row, appending gives 201, 206, 205, while the
      // filters are reported as 201, 205, 206.
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(filters_.Of(id), expected) << "the search filter is left alone";
      EXPECT_EQ(msg_.GetCommandMask(id), online ? row.online_mask : row.offline_mask);
    }
  }
}

// For a hidden message locked by someone else, the delete bit depends on the engine's answer to
// whether the user may delete it. UpdateMessages is called again after the answer changes, so that
// the mask is worked out from the new one.
TEST_F(MsgInterfaceTest, DeletingAHiddenMessageLockedByAnotherAsksTheEngine) {
  auto& object = engine_.Add(7, "alice", {"carol"});
  object.private_data.Hidden = true;
  object.locked_remotely = true;
  engine_.may_delete = false;
  msg_.UpdateMessages({7}, false);
  EXPECT_EQ(msg_.GetCommandMask(7) & msg_mask::kDelete, 0u);
  engine_.may_delete = true;
  msg_.UpdateMessages({7}, false);
  EXPECT_NE(msg_.GetCommandMask(7) & msg_mask::kDelete, 0u);
}

// Message 1 is unread and message 2 read, which is enough to tell commands that need one suitable
// message in the selection from those that need the whole selection to allow them. The second half
// covers which filter may be shown, and the search command's dependence on it.
TEST_F(MsgInterfaceTest, CommandEnabling) {
  engine_.Add(1, "alice", {"carol"}).private_data.Unread = true;
  engine_.Add(2, "alice", {"carol"}).private_data.Unread = false;
  msg_.UpdateMessages({1, 2}, false);
  struct Row {
    const char* name;
    int32_t command;
    ids selected;
    int32_t connection;
    bool transaction;
    bool expected;
  };
  // Three kinds of rule meet here. Viewing wants exactly one message, mark read wants at least one
  // unread one, so {1, 2} passes and {2} fails, and delete wants each one to allow it. Commands
  // with no selection look at the session or at a filter: 75 passes because message 1 is in the
  // unread filter, 78 fails because nothing is hidden. During a transaction 65 still works while
  // 66 does not.
  const Row rows[] = {
      {"view one", 66, {1}, 1, false, true},
      {"view two", 66, {1, 2}, 1, false, false},
      {"mark read: any unread", 74, {1, 2}, 1, false, true},
      {"mark read: none unread", 74, {2}, 1, false, false},
      {"delete: all must allow", 64, {1, 2}, 1, false, true},
      {"delete offline", 64, {1}, 2, false, false},
      {"reply offline", 68, {1}, 2, false, false},
      {"view offline", 66, {1}, 2, false, true},
      {"new online", 67, {}, 1, false, true},
      {"new offline", 67, {}, 2, false, false},
      {"select all during a transaction", 65, {}, 1, true, true},
      {"view during a transaction", 66, {1}, 1, true, false},
      {"disconnected", 65, {}, 0, false, false},
      {"mark all read: unread filter not empty", 75, {}, 1, false, true},
      {"empty deleted: deleted filter empty", 78, {}, 1, false, false},
      {"print with a selection", 82, {1}, 1, false, true},
      {"remove local copy is never granted", 73, {1}, 1, false, false},
      {"search", 83, {}, 1, false, true},
  };
  for (const Row& row : rows) {
    list_.selected = row.selected;
    central_.connection = row.connection;
    engine_.online = row.connection == 1;
    engine_.offline = row.connection == 2;
    // The transaction is switched off while the masks are refreshed and set to the row's value
    // afterwards, so a refusal in the transaction rows comes from IsCommandEnabled and not from
    // masks computed under a transaction.
    central_.transaction = false;
    msg_.UpdateMessages({1, 2}, false);  // the session's masks
    central_.transaction = row.transaction;
    EXPECT_EQ(msg_.IsCommandEnabled(row.command), row.expected) << row.name;
  }
  // Back to a plain online session, whatever the last row of the table left behind, so the filter
  // checks below do not depend on the order of the rows.
  central_.connection = 1;
  engine_.online = true;
  engine_.offline = false;
  central_.transaction = false;
  msg_.SetFilter(205, false);
  EXPECT_FALSE(msg_.IsCommandEnabled(83)) << "search while the search filter is shown";
  msg_.SetFilter(201, false);
  EXPECT_TRUE(msg_.IsCommandEnabled(83));
  // Filter 204 is a valid number but the user's options hide it, so asking for it must not make it
  // active.
  central_.user_options.HiddenFilters = {204};
  msg_.SetFilter(204, false);
  EXPECT_EQ(msg_.GetActiveFilter(), 201u) << "a hidden filter falls back to the inbox";
  // One below and one above the accepted range of 200 to 208; neither may become the active
  // filter.
  msg_.SetFilter(199, false);
  msg_.SetFilter(209, false);
  EXPECT_EQ(msg_.GetActiveFilter(), 201u);
  msg_.SetFilter(208, false);
  EXPECT_EQ(msg_.GetActiveFilter(), 208u) << "200 and 208 are accepted";
}

// Fills in new values for unread, receipt and flag whatever the bits say. A merge that ignored
// ChangeBits would therefore show up at once: with 0x1 only the unread value may be taken over,
// although a flag state of 4 is in the record too.
std::unique_ptr<VaulderMessagePrivateDataChanges> ChangeOf(uint32_t bits) {
  auto change = std::make_unique<VaulderMessagePrivateDataChanges>();
  change->ChangeBits = bits;
  change->NewUnread = false;
  change->NewReceiptHandled = true;
  change->NewFlagState = 4;
  return change;
}

// Ids and changes are paired by position, so losing the middle id must also pass over the middle
// change. Message 13 has to get the third change, 0x8, and come out with flag 4 and still unread.
// Were the list closed up first, it would get the second change, 0x1, and come out read with no
// flag.
TEST_F(MsgInterfaceTest, MergeDropsTheMiddleMessageThatIsGone) {
  for (const uint64_t id : {11, 13}) engine_.Add(id, "alice", {"carol"});
  // A field that no change record mentions. It shows that the merged data start from what the
  // engine holds for the message and not from an empty record.
  engine_.objects[13].private_data.ReservedStrings = {"kept"};
  // Message 12 is known to the filters and not to the engine, which is how a message that has
  // vanished looks to the interface.
  filters_.AddObjIDToFilter(201, 12);
  filters_.AddObjIDToFilter(205, 12);
  Action action;
  PrivateDataChangeList changes;
  // 0x21 joins 0x1, the unread bit, and 0x20, the receipt bit. The first message must therefore
  // come out read and with its receipt handled, while its flag stays 0 though the record offers 4.
  changes.push_back(ChangeOf(0x21));
  changes.push_back(ChangeOf(0x1));
  changes.push_back(ChangeOf(0x8));
  action.InitSetPrivateData(1, 2, {11, 12, 13}, std::move(changes));
  ASSERT_TRUE(msg_.ApplyPrivateDataChanges(action));
  EXPECT_EQ(action.object_ids, (ids{11, 13}));
  // After the merge the ids and the change records no longer line up: two ids stand against three
  // records. The merged list is the one that matches the remaining ids, two against two.
  EXPECT_EQ(action.private_data_changes.size(), 3u) << "the change list keeps its records";
  ASSERT_EQ(action.merged_private_data->size(), 2u);
  const auto& first = (*action.merged_private_data)[0];
  const auto& second = (*action.merged_private_data)[1];
  EXPECT_EQ(first.object_id, 11u);
  EXPECT_EQ(second.object_id, 13u);
  const auto& a = static_cast<const VaulderMessagePrivateData&>(*first.object);
  EXPECT_FALSE(a.Unread);
  EXPECT_TRUE(a.ReceiptHandled);
  EXPECT_EQ(a.FlagState, 0);
  const auto& c = static_cast<const VaulderMessagePrivateData&>(*second.object);
  EXPECT_TRUE(c.Unread);
  EXPECT_EQ(c.FlagState, 4);
  EXPECT_EQ(c.FlagText, "");
  EXPECT_EQ(c.ReservedStrings, strings{"kept"});
  EXPECT_TRUE(filters_.Of(12).empty()) << "gone: out of every filter, the search filter too";
}

// With no message left there is nothing to merge, and the false result tells the caller not to
// send the action.
TEST_F(MsgInterfaceTest, MergeOfMessagesThatAllVanishedSendsNothing) {
  Action action;
  PrivateDataChangeList changes;
  changes.push_back(ChangeOf(0x1));
  action.InitSetPrivateData(1, 2, {40}, std::move(changes));
  EXPECT_FALSE(msg_.ApplyPrivateDataChanges(action));
  EXPECT_TRUE(action.object_ids.empty());
}

// Follows one sent message through both possible answers. The compose id on the action ties it to
// its window, so a failure can unlock that window for editing and a success can close it.
TEST_F(MsgInterfaceTest, CreateResponsesCloseOrReopenTheirWindow) {
  Start();
  ASSERT_TRUE(msg_.ComposeNewMessage({"bob"}));
  CMsgMainFrame* frame = OnlyWindow();
  ASSERT_NE(frame, nullptr);
  frame->SubjectField()->SetText("Plans");
  frame->Body()->setPlainText("Body text");
  frame->Send();
  ASSERT_EQ(central_.queued.size(), 1u);
  // A reference to the queued action itself. Its fields are filled in below as a server's answer
  // would fill them, and it is handed back for the failure and then for the success.
  Action& sent = *central_.queued.back();
  EXPECT_EQ(sent.compose_id, frame->GetComposeId());
  EXPECT_TRUE(frame->IsSending());
  EXPECT_TRUE(frame->windowTitle().startsWith("Sending Vaulder Message...  carol - orrinvale"));
  // Refused: back to editing, the content kept.
  msg_.ServerResponseCreateFailure(sent);
  EXPECT_FALSE(frame->IsSending());
  EXPECT_EQ(frame->SubjectField()->toPlainText(), "Plans");
  EXPECT_EQ(msg_.GetStateObject().WindowCount(), 1u);
  // Accepted: the window closes and the new message is selected.
  engine_.Add(500, "carol", {"bob"}, "Plans");
  // The engine has to hold message 500 before the success is reported, since the handler looks it
  // up to file, show and select it.
  sent.object_ids = {500};
  sent.select_new_message = true;
  msg_.ServerResponseCreateSuccess(sent);
  EXPECT_EQ(msg_.GetStateObject().WindowCount(), 0u);
  // The message went from carol to bob, so it belongs to filter 202 and not to the inbox, and that
  // filter is brought up before the row is selected.
  EXPECT_EQ(central_.shown_filters, filters{202});
  EXPECT_EQ(list_.selected, ids{500});
}

// One notification about a message the engine still has, and one about a message it has lost. The
// first must leave the row in place; the second must take the row and the filter entries away,
// though it arrives as a modification and not as a deletion.
TEST_F(MsgInterfaceTest, NotificationsRefreshOrDrop) {
  engine_.Add(3, "alice", {"carol"});
  msg_.UpdateMessages({3}, false);
  EXPECT_TRUE(list_.HasRow(3));
  vaulder::test_support::log_capture log;
  msg_.ServerNotificationObjectModified(3, 0x4);
  EXPECT_TRUE(log.contains("modify flags 0x4")) << "another member's doing is logged, not fatal";
  // Erasing from the engine's map leaves the list row and the filters as they were, so the checks
  // below show what the notification itself removed.
  engine_.objects.erase(3);
  msg_.ServerNotificationObjectModified(3, 0x20);
  EXPECT_FALSE(list_.HasRow(3));
  EXPECT_TRUE(filters_.Of(3).empty());
}

// An offer needs a requested receipt, a sender other than the user and no earlier handling.
// Message 20 meets all three; 21 fails on the sender and 22 on the handled mark. The last two are
// turned down without a question.
TEST_F(MsgInterfaceTest, ReceiptsAreOfferedOnlyWhenDue) {
  auto& asked = engine_.Add(20, "alice", {"carol"}, "Plans");
  asked.metadata.ReadReceiptRequested = true;
  engine_.Add(21, "carol", {"carol"}).metadata.ReadReceiptRequested = true;
  auto& handled = engine_.Add(22, "alice", {"carol"});
  handled.metadata.ReadReceiptRequested = true;
  handled.private_data.ReceiptHandled = true;
  EXPECT_FALSE(msg_.OfferReceipt(21, true, 5)) << "a message from oneself";
  EXPECT_FALSE(msg_.OfferReceipt(22, true, 5)) << "handled before";
  EXPECT_TRUE(dialogs_.shown.empty());
  // Answering No must not mark the receipt as handled. The same message is offered again just
  // below, and that offer has to succeed.
  dialogs_.yes = false;
  EXPECT_FALSE(msg_.OfferReceipt(20, true, 5));
  EXPECT_TRUE(central_.queued.empty()) << "No sends nothing and marks nothing";
  dialogs_.yes = true;
  ASSERT_TRUE(msg_.OfferReceipt(20, true, 5));
  // Yes queues two actions in a fixed order: the receipt message for alice, then the private data
  // change that records the receipt as handled, so that it is not offered again.
  ASSERT_EQ(central_.queued.size(), 2u);
  const Action& create = *central_.queued[0];
  EXPECT_EQ(create.type, kActionCreateObjects);
  EXPECT_EQ(create.group_id, 5);
  EXPECT_EQ(create.progress_text, "Sending 1 receipt...");
  EXPECT_EQ(create.completion_text, "Receipt sent");
  const auto& p = (*create.create_parameters)[0];
  const auto& header = static_cast<const VaulderMessage&>(*p.header);
  EXPECT_EQ(header.Subject, "Message Receipt: Plans");
  EXPECT_EQ(header.Recipients, strings{"alice"});
  const auto& body = static_cast<const VaulderMessageMetadata&>(*p.metadata).Body;
  // Finding the text at position 0 with a search limited to position 0 is a test for a prefix.
  // What follows is the time of viewing, which differs from run to run and is left out of the
  // comparison.
  EXPECT_EQ(body.rfind("This receipt notification has been automatically generated.\n\nThis "
                       "message confirms that carol has viewed the message with the following "
                       "subject:\n\nPlans\n\nThis event occured: ",
                       0),
            0u);
  uint32_t permissions = 0;
  EXPECT_TRUE(p.share_list.get_permissions("alice", &permissions));
  // The recipient of the receipt gets permission 1, the same as the recipient of an ordinary
  // message, and not the manager's permission.
  EXPECT_EQ(permissions, 1u);
  const Action& mark = *central_.queued[1];
  EXPECT_EQ(mark.type, kActionSetPrivateData);
  EXPECT_EQ(mark.progress_text, "Updating receipt info...");
  EXPECT_EQ(static_cast<const VaulderMessagePrivateDataChanges&>(*mark.private_data_changes[0])
                .ChangeBits,
            0x20u);
}

// Recipients, subjects and bodies are matched by position and sent as one batch. A single disabled
// recipient stops the whole batch, so alice gets nothing in the first call although she could
// receive hers.
TEST_F(MsgInterfaceTest, ReceiptsToADisabledRecipientAreRefused) {
  EXPECT_FALSE(msg_.SendReceipt({"alice", "dora"}, {"s1", "s2"}, {"b1", "b2"}, nullptr, 0));
  EXPECT_EQ(dialogs_.shown, strings{"warn: One or more of the recipients of these receipts are "
                                    "disabled. The receipts cannot be sent at this time."});
  EXPECT_TRUE(central_.queued.empty());
  ASSERT_TRUE(msg_.SendReceipt({"alice", "bob"}, {"s1", "s2"}, {"b1", "b2"}, nullptr, 0));
  // The wording follows the count. Two receipts give the plural in both texts, where the single
  // receipt of the offer test gives "1 receipt" and "Receipt sent".
  EXPECT_EQ(central_.queued.back()->progress_text, "Sending 2 receipts...");
  EXPECT_EQ(central_.queued.back()->completion_text, "Receipts sent");
  EXPECT_EQ(central_.pumps, 1) << "group 0 posts the pump";
}

// Reads the first create parameter and casts without a check, so it may be given only an action
// that creates a message. The returned reference belongs to the action and ends with it, for
// instance when the queue is cleared.
const VaulderMessage& HeaderOf(const Action& action) {
  return static_cast<const VaulderMessage&>(*(*action.create_parameters)[0].header);
}
// The body sits in the metadata and not in the header, so it has a helper of its own with the same
// precondition.
const std::string& BodyOf(const Action& action) {
  return static_cast<const VaulderMessageMetadata&>(*(*action.create_parameters)[0].metadata).Body;
}

// Takes four recovery notices in turn and clears the queue between them, so that index 0 is the
// first action of the call under test.
TEST_F(MsgInterfaceTest, RecoveryNoticesRecipientsAndTexts) {
  msg_.SendKeyRecoveryMessages(true, "bob", ObfuscatedString("Temp-Pass-1"));
  // One call gives two messages with different readers. The log holds the temporary password and
  // goes to carol alone; the notice to all enabled users names bob but must not contain the
  // password. Swapping recipients or bodies would disclose it, which is why both are checked in
  // full.
  ASSERT_EQ(central_.queued.size(), 2u);
  EXPECT_EQ(HeaderOf(*central_.queued[0]).Recipients, strings{"carol"});
  EXPECT_EQ(HeaderOf(*central_.queued[0]).Subject, "Password Reset Log");
  EXPECT_EQ(BodyOf(*central_.queued[0]),
            "Username:               bob (Bob Baker)\nPassword:               Temp-Pass-1\n");
  EXPECT_TRUE(central_.queued[0]->select_new_message);
  EXPECT_EQ(HeaderOf(*central_.queued[1]).Recipients, (strings{"alice", "bob", "carol"}))
      << "every eligible user; the disabled one left out";
  EXPECT_EQ(central_.queued[1]->progress_text, "Sending notification message to all users...");
  EXPECT_EQ(BodyOf(*central_.queued[1]),
            "The following user's keys have been recovered using password reset:\n\nbob (Bob "
            "Baker)\n\nThe password reset was coordinated by the following Security "
            "Officer:\n\ncarol (Carol Clark)\n\nThis user's existing keys should be considered "
            "untrusted. You will not be able to share new information with this user until the "
            "user has generated new keys. You will receive a message informing you when the user "
            "has generated new keys.\n\nPlease contact a Security Officer for more information.");
  uint32_t permissions = 0;
  // Carol is a recipient and also the sender. Her entry must carry the manager's permission and
  // not the plain permission 1 that a recipient gets.
  ASSERT_TRUE((*central_.queued[1]->create_parameters)[0].share_list.get_permissions("carol",
                                                                                     &permissions));
  EXPECT_EQ(permissions, vaulder_object_share_list::kManager) << "the user is Manager";

  central_.queued.clear();
  // A name in the first list makes the call refuse, an empty first list lets it send. The count of
  // one action after the second call also shows that the refused call queued nothing.
  EXPECT_FALSE(msg_.SendAccountRecoveryDisclosureCompleteMessage({"alice"}, "bob", {"alice"}, 9));
  ASSERT_TRUE(msg_.SendAccountRecoveryDisclosureCompleteMessage({}, "bob", {"alice"}, 9));
  ASSERT_EQ(central_.queued.size(), 1u);
  EXPECT_EQ(HeaderOf(*central_.queued[0]).Recipients, (strings{"alice", "bob", "carol"}));
  EXPECT_EQ(central_.queued[0]->progress_text,
            "Sending disclosure notification message (1 of 1)...");
  EXPECT_EQ(BodyOf(*central_.queued[0]).rfind("The following agent declined participation", 0), 0u);
  // The last argument, 9, has to reach the create parameters unchanged.
  EXPECT_EQ((*central_.queued[0]->create_parameters)[0].last_known_user_timestamp, 9);

  central_.queued.clear();
  ASSERT_TRUE(
      msg_.SendAccountRecoveryParticipationRequest("bob", {"dora", "alice", "carol", "bob"}));
  ASSERT_EQ(central_.queued.size(), 2u) << "the disabled agent and the user himself are skipped";
  // The counter gives the agent's position in the list passed in, not the number of messages sent.
  // Of dora, alice, carol and bob, position 1 is disabled and position 3 is the user, so the two
  // requests read 2 of 4 and 4 of 4. Carol is added as a recipient of each request.
  EXPECT_EQ(central_.queued[0]->progress_text, "Sending request (2 of 4)...");
  EXPECT_EQ(HeaderOf(*central_.queued[0]).Recipients, (strings{"alice", "carol"}));
  EXPECT_EQ(central_.queued[1]->progress_text, "Sending request (4 of 4)...");

  central_.queued.clear();
  msg_.SendKeyRecoveryCompletionMessage();
  ASSERT_EQ(central_.queued.size(), 1u);
  // This notice carries the login check mark, as the welcome message does.
  EXPECT_TRUE(central_.queued[0]->login_check);
  EXPECT_EQ(HeaderOf(*central_.queued[0]).Subject, "Key Recovery Completion Notification");
}

// Builds a reply and then a forward from the same original and compares what each takes over. The
// reply keeps recipients, quote marks and the id chain; the forward takes the body but starts with
// no recipients and no chain.
TEST_F(MsgInterfaceTest, ReplyAndForwardOpenQuotedComposeWindows) {
  Start();
  auto& original = engine_.Add(30, "alice", {"carol", "bob", "ghost"}, "Plans");
  // The original is itself the third message of a conversation. A reply must append the original's
  // own id, giving 10, 20, 30.
  original.header.IdChain = {10, 20};
  original.metadata.Body = "Line one";
  // Filed as its notification files it: unread, so the read mark goes with the reply.
  msg_.UpdateMessages({30}, false);
  ASSERT_TRUE(msg_.ReplyMessage(30, true));
  CMsgMainFrame* reply = OnlyWindow();
  ASSERT_NE(reply, nullptr);
  // Replying to all drops carol, who is the one replying, keeps bob and ghost in their order and
  // puts the sender, alice, at the end.
  EXPECT_EQ(reply->RecipientsField()->text(), "bob; ghost; alice");
  EXPECT_EQ(reply->SubjectField()->toPlainText(), "Re: Plans");
  const QString body = reply->Body()->toPlainText();
  // The quoted header lists the original recipients, carol included, unlike the recipients field.
  // No full name is known for ghost, so the bare user name stands there without brackets.
  EXPECT_TRUE(body.contains("To: Carol Clark (carol); Bob Baker (bob); ghost\n"))
      << body.toStdString();
  EXPECT_TRUE(body.endsWith("> Line one\n"));
  EXPECT_EQ(reply->Info().id_chain, (ids{10, 20, 30}));
  EXPECT_EQ(reply->windowTitle(), "Re: Plans - Vaulder Message - carol - orrinvale");
  // The read mark was queued with the reply.
  ASSERT_FALSE(central_.queued.empty());
  EXPECT_EQ(central_.queued[0]->type, kActionSetPrivateData);
  reply->CloseFrame();
  // Delivers the deferred deletion so that the reply window is gone before the forward opens; with
  // two windows OnlyWindow would give null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  central_.queued.clear();
  // Queued actions are recorded and not carried out, so the test applies the read mark itself. An
  // original that was still unread would have its read mark queued along with the forward, and the
  // checks below rely on exactly two actions at positions 0 and 1.
  engine_.objects[30].private_data.Unread = false;
  msg_.UpdateMessages({30}, false);  // the read mark's answer
  ASSERT_TRUE(msg_.ForwardMessage(30));
  CMsgMainFrame* forward = OnlyWindow();
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(forward->RecipientsField()->text(), "");
  EXPECT_EQ(forward->SubjectField()->toPlainText(), "Fwd: Plans");
  EXPECT_TRUE(forward->Body()->toPlainText().endsWith("Line one")) << "no prefix by default";
  EXPECT_TRUE(forward->Info().id_chain.empty());
  // Sending the forward marks the original forwarded.
  forward->RecipientsField()->setText("bob");
  forward->Send();
  // The new message is queued first, then the change to the original, which names message 30 and
  // not the message being sent.
  ASSERT_EQ(central_.queued.size(), 2u);
  EXPECT_EQ(central_.queued[0]->type, kActionCreateObjects);
  EXPECT_EQ(central_.queued[0]->progress_text, "Sending message to bob...");
  const auto& p = (*central_.queued[0]->create_parameters)[0];
  EXPECT_EQ(p.object_type, 2u);
  EXPECT_FALSE(p.first_version);
  uint32_t permissions = 0;
  // Recipient and sender get different entries: permission 1 for bob, the manager's permission for
  // carol, who was not typed as a recipient.
  EXPECT_TRUE(p.share_list.get_permissions("bob", &permissions));
  EXPECT_EQ(permissions, 1u);
  EXPECT_TRUE(p.share_list.get_permissions("carol", &permissions));
  EXPECT_EQ(permissions, vaulder_object_share_list::kManager);
  EXPECT_EQ(central_.queued[1]->type, kActionSetPrivateData);
  EXPECT_EQ(central_.queued[1]->object_ids, ids{30});
}

// A message can be created only while connected, so the offline call must refuse. Once online, the
// message goes from carol to herself.
TEST_F(MsgInterfaceTest, WelcomeMessageOnlyOnline) {
  central_.connection = 2;
  EXPECT_FALSE(msg_.CreateWelcomeMessage());
  central_.connection = 1;
  ASSERT_TRUE(msg_.CreateWelcomeMessage());
  const Action& action = *central_.queued.back();
  EXPECT_EQ(HeaderOf(action).Subject, "Welcome to Vaulder");
  EXPECT_EQ(HeaderOf(action).Recipients, strings{"carol"});
  EXPECT_EQ(BodyOf(action), "Welcome to the office.");
  EXPECT_TRUE(action.select_new_message);
  EXPECT_TRUE(action.login_check);
  EXPECT_EQ(action.progress_text, "Creating welcome message...");
  // Sender and recipient are the same user, so the share list holds one entry and not two.
  EXPECT_EQ((*action.create_parameters)[0].share_list.get_share_count(), 1);
}

// Carries a draft across two sessions: open windows are stored, read back as the next session
// would read them, held back while offline and opened once online. Of the two windows only the one
// with content may be stored.
TEST_F(MsgInterfaceTest, UnsentComposeWindowsComeBackNextSession) {
  Start();
  ASSERT_TRUE(msg_.ComposeNewMessage({}));
  // Fetched before the second window opens, because OnlyWindow gives null as soon as there are
  // two.
  CMsgMainFrame* typed = OnlyWindow();
  typed->RecipientsField()->setText("bob; nobody");
  typed->SubjectField()->SetText("Draft");
  ASSERT_TRUE(msg_.ComposeNewMessage({}));  // left empty
  // Storing comes first, while both compose windows are open and their fields can still be read.
  // Stop then ends the session that owns them.
  msg_.StoreState();
  msg_.Stop();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(engine_.stored_state.empty());
  // The next session reads what was stored.
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(engine_.stored_state.data(), engine_.stored_state.size());
  vaulder_serializer serializer(buffer);
  // Puts the serializer in reading mode, so that the bufferize call below fills the empty pointer
  // from the buffer. Without it the same call would be on the writing side.
  serializer.deserialize();
  std::unique_ptr<CMsgState> stored;
  serializer.bufferize(stored);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->UnsentMessages().size(), 1u) << "the empty window is not kept";
  EXPECT_EQ(stored->UnsentMessages()[0]->Recipients, (strings{"bob", "nobody"}))
      << "recipients as typed, the invalid one too";
  // Hands the state to the engine double, which gives it out at the next Start. The pointer is
  // empty after the move, so the checks on the stored content have to come before it.
  engine_.retrieved = std::move(stored);
  central_.connection = 2;
  engine_.online = false;
  engine_.offline = true;
  Start();
  // Offline the draft cannot be sent, so the user is told and no window opens. The draft must stay
  // in the state, because the second call below, in the same session, still has to find it.
  msg_.RestoreComposeMessages();
  EXPECT_EQ(dialogs_.shown.back(),
            "inform: The message you were composing in your last online session will be\n"
            "available to you the next time you connect online.");
  EXPECT_EQ(msg_.GetStateObject().WindowCount(), 0u);
  central_.connection = 1;
  engine_.online = true;
  engine_.offline = false;
  msg_.RestoreComposeMessages();
  CMsgMainFrame* back = OnlyWindow();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->RecipientsField()->text(), "bob; nobody");
  EXPECT_EQ(back->SubjectField()->toPlainText(), "Draft");
  // A restored draft leaves the stored list once its window is open, so a further restore would
  // not open it twice.
  EXPECT_TRUE(msg_.GetStateObject().UnsentMessages().empty());
}

// Locks the session with a draft open and checks three things: the content and subject are hidden,
// sending and closing are refused with a warning each, and unlocking brings the same window back
// with its draft.
TEST_F(MsgInterfaceTest, LockoutLocksEveryWindowAndRefusesCloseAndSend) {
  Start();
  ASSERT_TRUE(msg_.ComposeNewMessage({"bob"}));
  CMsgMainFrame* frame = OnlyWindow();
  frame->SubjectField()->SetText("Locked draft");
  frame->UpdateTitle();
  msg_.DoLockout(true);
  EXPECT_TRUE(frame->IsLocked());
  EXPECT_TRUE(frame->LockoutView()->isVisible());
  EXPECT_FALSE(frame->ToolBar()->isVisible());
  // The subject disappears from the title as well, since a title can be read in the task bar while
  // the window itself is covered.
  EXPECT_EQ(frame->windowTitle(), "Vaulder Message - carol - orrinvale");
  frame->Send();
  EXPECT_EQ(dialogs_.shown.back(), "warn: You cannot send a message while your session is locked.");
  // A refusal, not a question about the draft: while locked, the window stays whatever it
  // contains.
  EXPECT_FALSE(frame->TryClose());
  EXPECT_EQ(dialogs_.shown.back(),
            "warn: This message cannot be closed while the session is locked.");
  EXPECT_TRUE(central_.queued.empty());
  msg_.DoLockout(false);
  EXPECT_FALSE(frame->LockoutView()->isVisible());
  EXPECT_TRUE(frame->ToolBar()->isVisible());
  EXPECT_EQ(frame->windowTitle(), "Locked draft - Vaulder Message - carol - orrinvale");
}

// The list commands' cases: members with e-mail addresses, and the engine answering that the
// user may delete only her own messages.
class MsgListCommandsTest : public MsgInterfaceTest {
 protected:
  // The base set-up has to run first, because the addresses are given to the users it creates.
  void SetUp() override {
    MsgInterfaceTest::SetUp();
    for (const auto& user : engine_.users) {
      user->set_email(user->get_username() + "@orrinvale.example");
    }
    // The general answer is No, and Add lists the exceptions by id. This is what splits a
    // permanent delete in two: messages sent by carol are deleted for everyone, others are only
    // unshared from her.
    engine_.may_delete = false;
  }
  // A message of `sender` to carol (the user) and bob, filed and masked as the session has it.
  FakeMsgEngine::Object& Add(uint64_t id, const std::string& sender, bool hidden = false) {
    auto& object = engine_.Add(id, sender, {"carol", "bob"}, "Subject " + std::to_string(id));
    object.private_data.Hidden = hidden;
    object.private_data.Unread = true;
    // The sender manages the message and the other readers get permission 1. The loop passes over
    // the sender, so that a manager's entry is not replaced by a reader's.
    object.share_list.set_manager(sender);
    for (const char* reader : {"carol", "bob"}) {
      if (sender != reader) object.share_list.set_permissions(reader, 1);
    }
    // Entered before the update, because the mask depends on the engine's answer about deleting. A
    // test that changes a field of the returned object later, and wants filters and masks to
    // follow, has to call UpdateMessages again, as the download and mark as read cases do.
    if (sender == "carol") engine_.may_delete_ids.insert(id);
    msg_.UpdateMessages({id}, false);
    return object;
  }
  // Changes the three connection fields together and leaves masks and filters as they are.
  void Offline() {
    central_.connection = 2;
    engine_.online = false;
    engine_.offline = true;
  }
  // Type, group and ids of every queued action.
  struct Queued {
    int32_t type;
    int32_t group;
    ids objects;
    // Lets whole lists of actions be compared in one check, so that a wrong type, group, id or
    // order in any of them fails it.
    bool operator==(const Queued&) const = default;
  };
  // Returns copies in queue order, which stay usable after the queue is cleared. The object type
  // is checked here for each action, so the tests need not repeat it.
  std::vector<Queued> QueuedActions() {
    std::vector<Queued> out;
    for (const auto& action : central_.queued) {
      EXPECT_EQ(action->object_type, kMessageObject);
      out.push_back({action->type, action->group_id, action->object_ids});
    }
    return out;
  }
  // Both lookups use at and the cast is to a reference, so a missing action or a record of another
  // type throws and fails the test instead of reading wrong memory.
  const VaulderMessagePrivateDataChanges& ChangeAt(size_t action, size_t index) {
    return dynamic_cast<const VaulderMessagePrivateDataChanges&>(
        *central_.queued.at(action)->private_data_changes.at(index));
  }
};

TEST_F(MsgListCommandsTest, DownloadQueuesOneActionOfItsOwnGroupPerMessageWithoutContent) {
  Add(1, "alice").unsynchronized = true;
  Add(2, "alice");
  Add(3, "bob").unsynchronized = true;
  // The content fields were set after Add had filed the messages, so a second update is needed to
  // put 1 and 3 into filter 207 and to grant them the download command.
  msg_.UpdateMessages({1, 2, 3}, false);
  filters_.AddObjIDToFilter(201, 9);  // gone from the engine
  list_.selected = {1, 2, 3, 9};
  ASSERT_TRUE(msg_.Download());
  const auto queued = QueuedActions();
  // Of the four selected, 2 already has its content and 9 no longer exists, which leaves 1 and 3.
  // Neither of the others stops the command or brings up a message.
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].type, kActionDownloadVersions);
  EXPECT_EQ(queued[0].objects, ids{1});
  EXPECT_EQ(queued[1].objects, ids{3});
  EXPECT_NE(queued[0].group, queued[1].group) << "each download is a group of its own";
  EXPECT_NE(queued[0].group, 0);
  EXPECT_EQ(central_.pumps, 1);
  EXPECT_TRUE(dialogs_.shown.empty()) << "no question for the selection";
  EXPECT_TRUE(filters_.Of(9).empty()) << "the vanished message left its filters";

  // Download All asks first, with the count of filter 207; No queues nothing.
  central_.queued.clear();
  dialogs_.yes = false;
  // Nothing was really downloaded, so 1 and 3 are still in filter 207 and the question speaks of 2
  // messages.
  EXPECT_FALSE(msg_.DownloadAll());
  EXPECT_EQ(dialogs_.shown,
            strings{"ask: If you choose to continue, the attachments of 2 messages will be "
                    "downloaded.\n\nDo you wish to continue?"});
  EXPECT_TRUE(central_.queued.empty());

  // Nothing needs content: nothing queued, nothing shown.
  dialogs_.shown.clear();
  list_.selected = {2};
  EXPECT_FALSE(msg_.Download());
  engine_.objects[1].unsynchronized = engine_.objects[3].unsynchronized = false;
  // Takes both messages out of filter 207. With the filter empty, Download All must return before
  // it asks anything, though the dialog double would still answer No.
  msg_.UpdateMessages({1, 3}, false);
  EXPECT_FALSE(msg_.DownloadAll());
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(central_.queued.empty());
}

// Plain Delete treats each message by its present state. An unmarked one is moved to the deleted
// filter, a marked one is removed for good, and a removal becomes a delete or an unshare depending
// on the engine's answer for that id.
TEST_F(MsgListCommandsTest, DeleteMarksTheUnmarkedAndRemovesTheMarkedInOneGroup) {
  Add(1, "alice");
  Add(2, "alice", true);  // marked, another's: unshared
  Add(3, "carol", true);  // marked, the user's own: deleted for everyone
  list_.selected = {1, 2, 3};
  ASSERT_TRUE(msg_.Delete(false));
  // Two questions in this order: one for marking message 1, one for removing 2 and 3 together. The
  // second counts both removals and, as they are mixed, explains both outcomes.
  EXPECT_EQ(dialogs_.shown,
            (strings{"mark hidden",
                     "confirm: Are you sure you want to permanently delete these 2 messages?\n\n"
                     "Messages that were sent by you will be deleted for everyone.\nMessages that "
                     "were not sent by you will only be deleted for you."}));
  const auto queued = QueuedActions();
  ASSERT_EQ(queued.size(), 3u);
  const int32_t group = queued[0].group;
  EXPECT_NE(group, 0);
  // The order and the shared group are part of the rule: marking first, then deleting 3, then
  // unsharing 2, all under one group number that the command made for itself.
  EXPECT_EQ(queued, (std::vector<Queued>{{kActionSetPrivateData, group, {1}},
                                         {kActionDeleteObjects, group, {3}},
                                         {kActionUnshareObjects, group, {2}}}));
  EXPECT_EQ(ChangeAt(0, 0).ChangeBits, VaulderMessagePrivateDataChanges::kHidden);
  EXPECT_TRUE(ChangeAt(0, 0).NewHidden);
  EXPECT_EQ(central_.queued[0]->progress_text, "Marking 1 message for delete...");
  EXPECT_EQ(central_.queued[0]->completion_text, "Mark-for-delete complete");
  EXPECT_EQ(central_.queued[1]->progress_text, "Deleting 1 message...");
  EXPECT_EQ(central_.queued[1]->completion_text, "Message deleted");
  EXPECT_EQ(central_.queued[2]->progress_text, "Unsharing 1 message...");
  EXPECT_EQ(central_.queued[2]->completion_text, "Message unshared");
  EXPECT_EQ(central_.pumps, 1) << "the pump once, by Delete";
}

// Each case selects from messages 1 to 5, none of them marked as deleted, and deletes at once. The
// question depends on the number of messages and on whose they are; a lock held by someone else
// replaces the action with a warning.
TEST_F(MsgListCommandsTest, PermanentDeleteQuestionsAndRefusals) {
  struct Case {
    const char* name;
    ids selected;
    bool yes;
    std::vector<int32_t> types;
    std::string shown;
  };
  // 1, 2 the user's own; 3, 4 another's; 5 another's, locked by another user.
  Add(1, "carol");
  Add(2, "carol");
  Add(3, "alice");
  Add(4, "alice");
  Add(5, "alice").locked_remotely = true;
  // A case with no types expects nothing queued and a false result, and an empty text means that
  // the dialog is not checked. In the last case message 1 could be deleted and 3 unshared, yet the
  // lock on 5 stops the whole command, so a selection is never half removed.
  const Case cases[] = {
      {"one own",
       {1},
       true,
       {kActionDeleteObjects},
       "confirm: Are you sure you want to permanently delete this message?\n\nThis message was "
       "sent by you, and so will be deleted for everyone."},
      {"two own",
       {1, 2},
       true,
       {kActionDeleteObjects},
       "confirm: Are you sure you want to permanently delete these 2 messages?\n\nThese "
       "messages were sent by you, and so will be deleted for everyone."},
      {"one another's",
       {3},
       true,
       {kActionUnshareObjects},
       "confirm: Are you sure you want to permanently delete this message?\n\nThis message was "
       "not sent by you, and so will only be deleted for you."},
      {"two another's",
       {3, 4},
       true,
       {kActionUnshareObjects},
       "confirm: Are you sure you want to permanently delete these 2 messages?\n\nThese "
       "messages were not sent by you, and so will only be deleted for you."},
      {"answered No", {1, 3}, false, {}, ""},
      {"one locked by another",
       {5},
       true,
       {},
       "warn: This message is locked by another user and so cannot be unshared at this time."},
      {"a locked one among others queues nothing at all",
       {1, 3, 5},
       true,
       {},
       "warn: One or more of these messages is locked by another user and so cannot be "
       "unshared at this time."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.shown.clear();
    central_.queued.clear();
    central_.pumps = 0;
    dialogs_.yes = c.yes;
    list_.selected = c.selected;
    EXPECT_EQ(msg_.Delete(true), !c.types.empty()) << "Shift+Delete deletes at once";
    std::vector<int32_t> types;
    for (const auto& action : central_.queued) {
      types.push_back(action->type);
      // Holds because each case that queues anything has messages of one kind, so its single
      // action carries the whole selection. A case mixing own and foreign messages would need the
      // ids split.
      EXPECT_EQ(action->object_ids, c.selected);
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(central_.pumps, c.types.empty() ? 0 : 1);
    if (!c.shown.empty()) EXPECT_EQ(dialogs_.shown.back(), c.shown);
    // Deleting at once must not go through the mark for deletion question, even for messages that
    // are not yet marked.
    EXPECT_EQ(std::count(dialogs_.shown.begin(), dialogs_.shown.end(), "mark hidden"), 0);
  }
  // A message whose delete question the engine cannot answer is passed over.
  engine_.unanswerable = {1};
  dialogs_.yes = true;
  central_.queued.clear();
  list_.selected = {1};
  // Nothing else is selected, so passing over message 1 leaves no work, and the command reports
  // false.
  EXPECT_FALSE(msg_.Delete(true));
  EXPECT_TRUE(central_.queued.empty());
}

// Marking and restoring are the same private data change with opposite values. The test covers
// both directions, the ways of declining, a vanished message and the offline refusal.
TEST_F(MsgListCommandsTest, MarkingAndRestoringOnlineOnly) {
  Add(1, "alice");
  Add(2, "alice", true);
  Add(3, "bob", true);
  // Restoring: the marked ones, group 0 as given, one pump.
  list_.selected = {1, 2, 3};
  ASSERT_TRUE(msg_.RestoreDeleted());
  // Message 1 is not marked, so it is passed over and the action holds 2 and 3. Group 0 is passed
  // on unchanged here, unlike a permanent delete, which makes a group of its own.
  ASSERT_EQ(QueuedActions(), (std::vector<Queued>{{kActionSetPrivateData, 0, {2, 3}}}));
  EXPECT_FALSE(ChangeAt(0, 0).NewHidden);
  EXPECT_EQ(ChangeAt(0, 1).ChangeBits, VaulderMessagePrivateDataChanges::kHidden);
  EXPECT_EQ(central_.queued[0]->progress_text, "Restoring 2 deleted messages...");
  EXPECT_EQ(central_.queued[0]->completion_text, "Restore complete");
  EXPECT_EQ(central_.pumps, 1);

  // The mark-for-deletion prompt answered No, or closed by the registry: nothing.
  for (const int answer : {2, -2}) {
    central_.queued.clear();
    // 2 is the answer No, -2 a dialog closed from outside; neither may count as consent. The 1 set
    // further down is the answer that goes ahead.
    dialogs_.mark_hidden_answer = answer;
    list_.selected = {1};
    EXPECT_FALSE(msg_.Delete(false));
    EXPECT_TRUE(central_.queued.empty());
  }
  // A vanished one is told and the others go on.
  dialogs_.mark_hidden_answer = 1;
  dialogs_.shown.clear();
  // Message 7 was never in the engine. It costs a warning but does not stop the marking of message
  // 1, which is queued in the group passed in.
  EXPECT_TRUE(msg_.SetHiddenStatus({1, 7}, true, 5));
  EXPECT_EQ(dialogs_.shown, (strings{"mark hidden",
                                     "warn: One of the message you have selected no longer "
                                     "exists."}));
  EXPECT_EQ(QueuedActions(), (std::vector<Queued>{{kActionSetPrivateData, 5, {1}}}));

  // Offline nothing is marked, nothing asked.
  Offline();
  central_.queued.clear();
  dialogs_.shown.clear();
  list_.selected = {1};
  EXPECT_FALSE(msg_.Delete(false));
  EXPECT_FALSE(msg_.RestoreDeleted());
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(central_.queued.empty());
}

// The deleted filter can hold entries that must not be destroyed, so the command checks each
// message again instead of trusting the filter. The first run finds nothing suitable, the second
// finds one message among the same unsuitable ones.
TEST_F(MsgListCommandsTest, EmptyDeletedTakesOnlyWhatCanBeDestroyed) {
  Add(1, "alice", true).locked_remotely = true;  // another's, locked by another: kept
  Add(2, "alice");
  // Added straight to the filter after Add has filed the message, so no update has corrected it.
  // Destroying message 2 on the strength of this entry would lose a message the user did not
  // delete.
  filters_.AddObjIDToFilter(203, 2);  // stale: no longer marked
  filters_.AddObjIDToFilter(203, 8);  // gone from the engine
  EXPECT_FALSE(msg_.EmptyDeletedFilter(0));
  EXPECT_EQ(dialogs_.shown,
            strings{"inform: There are no message that can be permanently destroyed at this "
                    "time."});
  EXPECT_TRUE(filters_.Of(8).empty());

  Add(3, "carol", true);
  dialogs_.shown.clear();
  // The locked message 1 is still in the filter. It neither blocks the command nor is counted in
  // the question, in contrast to a selection with a locked message, which is refused as a whole.
  ASSERT_TRUE(msg_.EmptyDeletedFilter(0));
  EXPECT_EQ(dialogs_.shown,
            strings{"confirm: Are you sure you want to permanently delete this message?\n\nThis "
                    "message was sent by you, and so will be deleted for everyone."});
  const auto queued = QueuedActions();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].type, kActionDeleteObjects);
  EXPECT_EQ(queued[0].objects, ids{3});
  EXPECT_NE(queued[0].group, 0) << "group 0 becomes a group of its own";
  EXPECT_EQ(central_.pumps, 1);
}

TEST_F(MsgListCommandsTest, MarkAsReadTakesTheUnreadOnes) {
  Add(1, "alice");
  Add(2, "alice").private_data.Unread = false;
  Add(3, "bob");
  // Message 2 was made read after it had been filed as unread, so this takes it out of the unread
  // filter.
  msg_.UpdateMessages({2}, false);
  list_.selected = {1, 2, 3};
  ASSERT_TRUE(msg_.MarkSelectedAsRead(0));
  ASSERT_EQ(QueuedActions(), (std::vector<Queued>{{kActionSetPrivateData, 0, {1, 3}}}));
  EXPECT_EQ(ChangeAt(0, 1).ChangeBits, VaulderMessagePrivateDataChanges::kUnread);
  EXPECT_FALSE(ChangeAt(0, 1).NewUnread);
  EXPECT_EQ(central_.queued[0]->progress_text, "Marking 2 messages as read...");
  EXPECT_EQ(central_.queued[0]->completion_text, "Mark-as-read complete");
  EXPECT_EQ(central_.pumps, 1);

  // All read already: nothing, silently.
  central_.queued.clear();
  // Message 2 is already read, so there is no change to send and no reason to trouble the user.
  list_.selected = {2};
  EXPECT_FALSE(msg_.MarkSelectedAsRead(0));
  EXPECT_TRUE(dialogs_.shown.empty());

  // Mark All As Read asks; a vanished unread message ends it with nothing queued.
  dialogs_.yes = false;
  EXPECT_FALSE(msg_.MarkAllAsRead(4));
  EXPECT_EQ(dialogs_.shown, strings{"ask: Are you sure you want to mark all messages as read?"});
  dialogs_.yes = true;
  dialogs_.shown.clear();
  // Message 3 is gone from the engine while the unread filter still lists it. The first attempt
  // stops at it and queues nothing, not even for message 1, but it drops the stale entry, so the
  // same call made again succeeds with message 1 alone.
  engine_.objects.erase(3);
  EXPECT_FALSE(msg_.MarkAllAsRead(4));
  EXPECT_EQ(dialogs_.shown.back(), "warn: One of the messages you have selected no longer exists.");
  EXPECT_TRUE(central_.queued.empty());
  dialogs_.shown.clear();
  ASSERT_TRUE(msg_.MarkAllAsRead(4));
  EXPECT_EQ(QueuedActions(), (std::vector<Queued>{{kActionSetPrivateData, 4, {1}}}));
}

// The dialog opens with the flag the selected messages have in common. Each case gives two
// messages their flags, a connection and an answer, and states how the dialog must have been
// opened and what is queued from the answer.
TEST_F(MsgListCommandsTest, FlagReadsTheCommonFlagAndAppliesTheAnswer) {
  struct Case {
    const char* name;
    bool online;
    std::pair<int32_t, std::string> first, second;
    int answer;
    std::string shown;  // what the dialogs were asked, last
    // The marker for nothing queued is -1 because 0 is a real result: clearing a flag queues state
    // 0.
    int32_t flag = -1;  // the flag queued, -1 nothing queued
    std::string note{};
  };
  // Answer 1200 sets the chosen flag and 1241 clears it; 2 and -2 change nothing. The recorded
  // text is the state, the note and then a mark for mixed or read-only, so an empty note leaves
  // the extra space in "flag 0  mixed". Messages with the same state but other notes count as
  // mixed, and offline they cannot be shown at all.
  const Case cases[] = {
      {"same state, other text, online: mixed, state 0",
       true,
       {2, "a"},
       {2, "b"},
       2,
       "flag 0  mixed"},
      {"same state, other text, offline: refused",
       false,
       {2, "a"},
       {2, "b"},
       1200,
       "inform: The flag data for the messages you have selected cannot be displayed.\n\nThis is "
       "because either:\n  a) you have selected a message with no flag set; or\n  b) you have "
       "selected multiple messages with non-identical flag data.\n\nBecause you are currently "
       "not online, you can only view the flag data in read-only mode.\n\nSelect a single "
       "message which is already flagged,\nor select multiple messages with identical flag "
       "data,\nor go online, and try again.\n"},
      {"identical flags offline: read-only",
       false,
       {4, "call"},
       {4, "call"},
       2,
       "flag 4 call read-only"},
      {"set", true, {0, ""}, {0, ""}, 1200, "flag 0 ", 5, "urgent"},
      {"clear", true, {3, "x"}, {3, "x"}, 1241, "flag 3 x", 0, ""},
      {"closed by the registry", true, {3, "x"}, {3, "x"}, -2, "flag 3 x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    central_.connection = c.online ? 1 : 2;
    engine_.online = c.online;
    engine_.offline = !c.online;
    // Ids 1 and 2 are used again in each case, with state and note both set anew, so a case does
    // not depend on the one before it.
    engine_.Add(1, "alice", {"carol"}).private_data.FlagState = c.first.first;
    engine_.objects[1].private_data.FlagText = c.first.second;
    engine_.Add(2, "alice", {"carol"}).private_data.FlagState = c.second.first;
    engine_.objects[2].private_data.FlagText = c.second.second;
    msg_.UpdateMessages({1, 2}, false);
    central_.queued.clear();
    dialogs_.shown.clear();
    dialogs_.flag_answer = c.answer;
    // The dialog double offers flag 5 and the note "urgent" in each case. The clear case must
    // still queue state 0 and an empty note, which shows that the choice is ignored when the
    // answer is to clear.
    dialogs_.flag_chosen = 5;
    dialogs_.note_chosen = "urgent";
    list_.selected = {1, 2};
    // True means that a change was queued, not that the dialog was shown: the cancelled and
    // read-only cases show it and return false.
    EXPECT_EQ(msg_.Flag(0), c.flag >= 0);
    ASSERT_FALSE(dialogs_.shown.empty());
    EXPECT_EQ(dialogs_.shown.back(), c.shown);
    if (c.flag < 0) {
      EXPECT_TRUE(central_.queued.empty());
      continue;
    }
    ASSERT_EQ(QueuedActions(), (std::vector<Queued>{{kActionSetPrivateData, 0, {1, 2}}}));
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(ChangeAt(0, i).ChangeBits, VaulderMessagePrivateDataChanges::kFlag);
      EXPECT_EQ(ChangeAt(0, i).NewFlagState, c.flag);
      EXPECT_EQ(ChangeAt(0, i).NewFlagText, c.note);
    }
    EXPECT_EQ(central_.queued[0]->progress_text, "Updating flag for 2 messages...");
    EXPECT_EQ(central_.queued[0]->completion_text, "Flag update complete");
  }
  // A vanished message ends the command.
  central_.connection = 1;
  engine_.online = true;
  engine_.offline = false;
  dialogs_.shown.clear();
  // Unlike marking for deletion, which warns and goes on with the others, flagging stops at the
  // first message that is missing. The flag dialog does not appear, though message 1 exists.
  EXPECT_FALSE(msg_.FlagMessages({1, 6}, 0));
  EXPECT_EQ(dialogs_.shown,
            strings{"warn: One of the messages you have selected no longer exists."});
}

// Message 2 is unknown to the engine, so instead of an audit page the user gets a notice. The
// order of the two records shows that each call was answered once.
TEST_F(MsgListCommandsTest, AuditShowsThePageOrTellsTheMessageIsGone) {
  Add(1, "alice");
  msg_.ShowAudit(1);
  msg_.ShowAudit(2);
  EXPECT_EQ(dialogs_.shown, (strings{"audit 1", "inform: Message no longer exists"}));
}

TEST_F(MsgListCommandsTest, EmailNotificationOffersTheOtherMembers) {
  // 1 shared with alice and bob; 2 only the user's; 3 shared with bob alone.
  Add(1, "carol");
  // Removing bob leaves carol alone on the list, which makes this message unshared.
  Add(2, "carol").share_list.remove("bob");
  Add(3, "carol");
  list_.selected = {1, 2};
  msg_.SendEmailNotification();
  ASSERT_EQ(dialogs_.notifications.size(), 1u);
  {
    const EMAIL_NOTIFICATION_PARAMS& params = dialogs_.notifications.back();
    EXPECT_EQ(params.kind, EMAIL_NOTIFICATION_PARAMS::kMessages);
    EXPECT_FALSE(params.automatic);
    // Message 2 is shared with nobody, so it is left out of the names and also out of the count
    // behind on_every_share_list. Bob is on the list of message 1 alone, yet counts as being on
    // every one.
    EXPECT_EQ(params.names, strings{"Subject 1"});
    ASSERT_EQ(params.recipients.size(), 1u) << "bob; the sender is the user";
    EXPECT_EQ(params.recipients[0].user_name, "bob");
    EXPECT_EQ(params.recipients[0].full_name, "Bob Baker");
    EXPECT_EQ(params.recipients[0].email_address, "bob@orrinvale.example");
    EXPECT_TRUE(params.recipients[0].on_every_share_list);
  }
  // Bob shares 1 and 3, alice only 3: alice offered unchosen.
  engine_.objects[3].share_list.set_permissions("alice", 1);
  engine_.objects[1].share_list.remove("alice");
  list_.selected = {1, 3};
  msg_.SendEmailNotification();
  {
    // The reference points into the list of recorded notifications, which may move when another is
    // added. The braces end its life before the next command runs.
    const EMAIL_NOTIFICATION_PARAMS& params = dialogs_.notifications.back();
    EXPECT_EQ(params.names, (strings{"Subject 1", "Subject 3"}));
    ASSERT_EQ(params.recipients.size(), 2u);
    // Bob, who shares both messages, stands before alice, who shares one, although her name sorts
    // first. Only he is marked as being on every share list.
    EXPECT_EQ(params.recipients[0].user_name, "bob");
    EXPECT_TRUE(params.recipients[0].on_every_share_list);
    EXPECT_EQ(params.recipients[1].user_name, "alice");
    EXPECT_FALSE(params.recipients[1].on_every_share_list);
  }
  // Unshared only; a vanished one.
  dialogs_.shown.clear();
  list_.selected = {2};
  msg_.SendEmailNotification();
  list_.selected = {1, 9};
  msg_.SendEmailNotification();
  EXPECT_EQ(dialogs_.shown,
            (strings{"inform: None of the selected messages are shared with other users.",
                     "warn: One of the selected messages no longer exists."}));
  // Still the two from before: neither the unshared selection nor the one with a vanished message
  // may open the notification dialog, even though message 1 in the latter is shared.
  EXPECT_EQ(dialogs_.notifications.size(), 2u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
