// Read marks and private-data merges by the documents area over an engine client logged in to
// the in-process test server (one server for the suite), with the application's document
// classes on both sides: the merge of change records into the stored private data as a table
// of successive requests (what the server then holds, decoded), a document gone before the
// request leaving the action, and Mark as Read queuing only what is unseen.
#include "app/documents/doc_private_data.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "app/core/action.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/recording_doc_actions.h"
#include "engine/records/object_private_data.h"
#include "engine/records/user.h"
#include "gui_components/controls/combo_box_ex.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using C = VaulderDocumentPrivateDataChanges;

// Fixture whose engine session and server documents are made once, while the documents area, the
// recorders and the message boxes are new for each test. Because the server's data outlives a
// test, each test works on documents of its own: `others_` 0, then 1 and 2, then 3, then 4 and 5,
// and last `receipted_`. Reusing an index would let one test's read marks or flags show up in
// another's expectations.
class DocPrivateDataServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoggedInEngineOptions options;
    options.folder = "vaulder_doc_private_data";
    options.office.object_count = 0;
    // The lambda captures nothing and can still fill `others_`, `receipted_` and `versions_`
    // because they are static. It has to be in `options` before the session is constructed from
    // them.
    options.prepare = [](vaulder::test_peer::office& office) {
      // Documents of the second member, each with two complete versions of the second member.
      for (int i = 0; i < 6; ++i) {
        const uint64_t id = office.create_document(office.user_name(1));
        for (int v = 0; v < 2; ++v) {
          VaulderDocumentVersionMetadata metadata;
          uint32_t version = 0;
          // The create call writes `version` and the upload call reads it, so the two must stay in
          // this order.
          office.change_object(id, office.user_name(1), [&](vaulder_object& o, vaulder_user& u) {
            o.action_create_version(office.manager(), u, 3, 0, &metadata, &version);
            o.action_upload_version_chunk(office.manager(), u, version,
                                          ClearBuffer("stream metadata"),
                                          ClearBuffer("stream hmac"), 10, true, 1.0);
          });
          // Ids are appended in creation order, so `front` is the older version and `back` the
          // newest; the tests on read marks and receipts rely on that.
          versions_[id].push_back(version);
        }
        others_.push_back(id);
      }
      // One whose two versions ask for read receipts.
      receipted_ = office.create_document(office.user_name(1));
      for (int v = 0; v < 2; ++v) {
        VaulderDocumentVersionMetadata metadata;
        // The one setting that differs from the documents above, and the reason the receipts test
        // finds something owed here.
        metadata.ReadReceiptRequested = 1;
        uint32_t version = 0;
        office.change_object(
            receipted_, office.user_name(1), [&](vaulder_object& o, vaulder_user& u) {
              o.action_create_version(office.manager(), u, 3, 0, &metadata, &version);
              o.action_upload_version_chunk(office.manager(), u, version,
                                            ClearBuffer("stream metadata"),
                                            ClearBuffer("stream hmac"), 10, true, 1.0);
            });
        versions_[receipted_].push_back(version);
      }
    };
    UseDocumentClasses(options);
    session_ = new LoggedInEngine(options);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  // `data_` refers to `docs_` and `actions_`, and `docs_` is built over the recorders and filters.
  // Members are constructed in declaration order, so `docs_` and `data_` have to stay declared
  // last; they are then also destroyed first.
  DocPrivateDataServerTest()
      : engine_(session_->engine()),
        central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        data_(docs_, actions_, session_->engine()) {
    // These two settings are global and point into this fixture object, which is why the
    // destructor has to set them back to null before the members go away.
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    central_.user = session_->user();
  }
  ~DocPrivateDataServerTest() override {
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // The request maker's part for a set-private-data action: the merge, the request, the
  // completion's code (-1 when nothing was sent).
  int32_t Send(Action& action) {
    // The merge comes first because it fills `merged_private_data`, which is the payload of the
    // request below. A result of -1 covers both an action with nothing left to merge and a request
    // the engine did not accept.
    if (!data_.ApplyPrivateDataChanges(action)) return -1;
    int32_t request = 0;
    if (!session_->engine().enqueue_request_set_object_private_data(action.merged_private_data,
                                                                    request)) {
      return -1;
    }
    // `request` was written by the enqueue call and picks out this request's completion among
    // those the recorder holds.
    return session_->recorder().completion(request);
  }

  // Builds an action by hand, without the marking and flagging code. `changes[i]` belongs to
  // `ids[i]`, so both vectors must have the same length and order. The records are held by unique
  // pointers and are moved into the list, leaving the caller's vector empty.
  static std::unique_ptr<Action> ChangeAction(std::vector<uint64_t> ids,
                                              std::vector<std::unique_ptr<C>> changes) {
    PrivateDataChangeList list;
    for (auto& change : changes) list.push_back(std::move(change));
    auto action = std::make_unique<Action>();
    action->InitSetPrivateData(0, kDocumentObjectType, ids, std::move(list));
    return action;
  }

  // What the server holds of the member's private data of `id`, decoded.
  static std::unique_ptr<VaulderDocumentPrivateData> ServerPrivateData(uint64_t id) {
    auto record = session_->office().object_private_data(session_->user(), id);
    if (record == nullptr) return nullptr;
    std::unique_ptr<vaulder_user> owner = session_->office().find_user(session_->user());
    std::unique_ptr<vaulder_serialized_object> object;
    if (!record->get_private_data(session_->office().manager(), *owner,
                                  vaulder::test_server::client_records_builder, 0x10005, object)) {
      return nullptr;
    }
    return std::unique_ptr<VaulderDocumentPrivateData>(
        dynamic_cast<VaulderDocumentPrivateData*>(object.release()));
  }

  static LoggedInEngine* session_;
  static std::vector<uint64_t> others_;
  static uint64_t receipted_;
  // Document id to its version ids, oldest first.
  static std::map<uint64_t, std::vector<uint32_t>> versions_;
  EnginePort& engine_;
  RecordingDocumentsCentral central_;
  RecordingDocumentList list_;
  RecordingDocumentActions actions_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::PopupRegistry registry_;
  SetDocumentFilters filters_;
  CDocInterface docs_;
  DocPrivateData data_;
};
LoggedInEngine* DocPrivateDataServerTest::session_ = nullptr;
std::vector<uint64_t> DocPrivateDataServerTest::others_;
uint64_t DocPrivateDataServerTest::receipted_ = 0;
std::map<uint64_t, std::vector<uint32_t>> DocPrivateDataServerTest::versions_;

// The rows run in order on one document, and each expectation includes what the earlier rows left
// behind, so rows can't be reordered or removed singly. For example, the second row sends read
// version 3 while 5 is held, and 5 stays.
TEST_F(DocPrivateDataServerTest, ChangesMergeIntoWhatTheServerHolds) {
  ASSERT_TRUE(session_->failure().empty()) << session_->failure();
  const uint64_t id = others_[0];
  // Fills every field whatever the mask says, so a merge that ignored the mask would bring in the
  // flag or the counters too early. The seen timestamp is one more than the share-list timestamp
  // to tell the two sources apart: the first row yields 500 from the read mark, the last one 701
  // from the field itself.
  const auto change = [](int32_t mask, int32_t read, int32_t share_list) {
    auto c = std::make_unique<C>();
    c->Mask = mask;
    c->ReadVersionId = read;
    c->ShareListTimestamp = share_list;
    c->FlagValue = 3;
    c->FlagNote = "see me";
    c->Hidden = true;
    c->ReceiptVersions = {read};
    c->NotesSeenCounter = 7;
    c->TasksSeenCounter = 8;
    c->ShareListSeenTimestamp = share_list + 1;
    return c;
  };
  struct Expect {
    int32_t read, share_list_seen, flag;
    std::vector<int32_t> receipts;
    int32_t notes;
  };
  const struct {
    const char* what;
    int32_t mask, read, share_list;
    Expect expected;
  } rows[] = {
      {"a read mark sets the share-list-seen timestamp once",
       C::kReadVersion,
       5,
       500,
       {5, 500, 0, {}, 0}},
      {"a read mark never moves back", C::kReadVersion, 3, 900, {5, 500, 0, {}, 0}},
      {"a later read mark keeps the share-list-seen timestamp",
       C::kReadVersion,
       6,
       900,
       {6, 500, 0, {}, 0}},
      {"receipts are only added", C::kReceiptVersions, 2, 0, {6, 500, 0, {2}, 0}},
      {"a flag alone", C::kFlag, 0, 0, {6, 500, 3, {2}, 0}},
      {"every field: the read mark still not back, receipts added",
       C::kAll,
       4,
       700,
       {6, 701, 3, {2, 4}, 7}},
  };
  // Each row is its own action and request, and the server is read back before the next one. A
  // failed request or missing record ends the test, since the later rows would start from the
  // wrong state.
  for (const auto& row : rows) {
    std::vector<std::unique_ptr<C>> changes;
    changes.push_back(change(row.mask, row.read, row.share_list));
    auto action = ChangeAction({id}, std::move(changes));
    ASSERT_EQ(Send(*action), vaulder::kEventRequestSucceeded) << row.what;
    std::unique_ptr<VaulderDocumentPrivateData> held = ServerPrivateData(id);
    ASSERT_NE(held, nullptr) << row.what;
    EXPECT_EQ(held->LastReadVersionId, row.expected.read) << row.what;
    EXPECT_EQ(held->ShareListSeenTimestamp, row.expected.share_list_seen) << row.what;
    EXPECT_EQ(held->FlagValue, row.expected.flag) << row.what;
    EXPECT_EQ(held->ReceiptVersions, row.expected.receipts) << row.what;
    EXPECT_EQ(held->NotesSeenCounter, row.expected.notes) << row.what;
  }
}

// Checks that ids and change records stay paired when the first id drops out. The records carry
// flags 4 and 5 for `gone` and `kept`; the merged object must hold 5. A merge that indexed the
// records by the shortened id list would give 4.
TEST_F(DocPrivateDataServerTest, ADocumentGoneBeforeTheRequestLeavesTheAction) {
  const uint64_t gone = others_[1];
  const uint64_t kept = others_[2];
  ASSERT_TRUE(PushDeletion(*session_, gone, "user02"));
  std::vector<std::unique_ptr<C>> changes;
  for (int i = 0; i < 2; ++i) {
    auto c = std::make_unique<C>();
    c->Mask = C::kFlag;
    c->FlagValue = 4 + i;
    changes.push_back(std::move(c));
  }
  auto action = ChangeAction({gone, kept}, std::move(changes));
  // Called directly and not through `Send`, so the action can be examined after the merge without
  // a request being made.
  ASSERT_TRUE(data_.ApplyPrivateDataChanges(*action));
  EXPECT_EQ(action->object_ids, std::vector<uint64_t>{kept});
  EXPECT_EQ(action->private_data_changes.size(), 2u) << "the change records stay as they are";
  ASSERT_EQ(action->merged_private_data->size(), 1u);
  EXPECT_EQ((*action->merged_private_data)[0].object_id, kept);
  EXPECT_EQ(dynamic_cast<VaulderDocumentPrivateData&>(*(*action->merged_private_data)[0].object)
                .FlagValue,
            5);
  // The filters were told to forget the deleted id, once, and were not told so for the kept one.
  EXPECT_EQ(filters_.forgotten, std::vector<int64_t>{static_cast<int64_t>(gone)});
}

TEST_F(DocPrivateDataServerTest, MarkAsReadQueuesOnlyTheUnseenAndTheServerKeepsIt) {
  const uint64_t unread = others_[3];
  const uint32_t newest = versions_[unread].back();
  // Group 0 stands for no group of the caller's, which is the case where `MarkAsRead` posts the
  // pump itself.
  ASSERT_TRUE(data_.MarkAsRead(nullptr, {unread}, kReadAll, 0));
  EXPECT_EQ(actions_.pumps, 1) << "no group given: the pump is posted here";
  ASSERT_EQ(actions_.queued.size(), 1u);
  // `Take` also empties the recorded queue, so the later check for an empty queue proves that the
  // repeated calls added nothing.
  std::unique_ptr<Action> action = actions_.Take();
  EXPECT_EQ(action->type, kActionSetPrivateData);
  EXPECT_EQ(action->progress_text, "Marking 1 document as read...");
  EXPECT_EQ(action->completion_text, "Mark-as-read complete");
  ASSERT_EQ(action->private_data_changes.size(), 1u);
  const auto& mark = dynamic_cast<const C&>(*action->private_data_changes[0]);
  // Only the read bit is tested because `kReadAll` may bring other bits into the mask.
  // `C::kReadVersion` is a bit of the change record, while the plain `kReadVersion` used further
  // down is the selector passed to `MarkAsRead`.
  EXPECT_EQ(mark.Mask & C::kReadVersion, C::kReadVersion);
  EXPECT_EQ(mark.ReadVersionId, static_cast<int32_t>(newest));
  // The change must be sent and completed here; the calls below expect the document to count as
  // read.
  ASSERT_EQ(Send(*action), vaulder::kEventRequestSucceeded);
  std::unique_ptr<VaulderDocumentPrivateData> held = ServerPrivateData(unread);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->LastReadVersionId, static_cast<int32_t>(newest));

  // Read now: nothing is queued, with a group or without.
  EXPECT_FALSE(data_.MarkAsRead(nullptr, {unread}, kReadAll, 0));
  EXPECT_FALSE(data_.MarkAsRead(nullptr, {unread}, kReadVersion, 9));
  EXPECT_TRUE(actions_.queued.empty());
  // A document that no longer exists ends the operation with the message.
  EXPECT_FALSE(data_.MarkAsRead(nullptr, {unread, 999999}, kReadAll, 0));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "One of the documents you have selected no longer exists.");
}

// The documents are first given flags 2 and 3 with the same note, so the flag value alone makes
// the selection mixed. The prompt must then open empty, and its answer must replace both flags.
TEST_F(DocPrivateDataServerTest, AMixedSelectionFlagsEmptyAndTheServerHoldsTheNewFlag) {
  const std::vector<uint64_t> ids = {others_[4], others_[5]};
  for (size_t i = 0; i < ids.size(); ++i) {
    std::vector<std::unique_ptr<C>> changes;
    auto c = std::make_unique<C>();
    c->Mask = C::kFlag;
    c->FlagValue = static_cast<int32_t>(2 + i);
    c->FlagNote = "first";
    changes.push_back(std::move(c));
    auto action = ChangeAction({ids[i]}, std::move(changes));
    ASSERT_EQ(Send(*action), vaulder::kEventRequestSucceeded);
  }
  // Neither start value is an expected one, so the checks below fail if the timer callback never
  // reached the dialog.
  int32_t shown_flag = -1;
  std::string shown_note = "unset";
  // `FlagDocuments` blocks while its dialog is open, so the callback is posted beforehand and runs
  // in the dialog's own event loop. The locals it captures by reference are still alive then, as
  // the call has not returned.
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<DocumentFlagDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown_flag = dialog->FlagBox()->currentIndex();
    shown_note = dialog->GetNote();
    // The box counts from 0 and the colours from 1, so index 4 becomes the flag value 5 expected
    // below.
    dialog->FlagBox()->setCurrentIndex(4);
    dialog->NoteEdit()->setPlainText("both now");
    dialog->Button(kPromptSetFlag)->click();
  });
  ASSERT_TRUE(data_.FlagDocuments(nullptr, ids, 0));
  EXPECT_EQ(shown_flag, 0) << "value 0 preselects the first colour";
  EXPECT_EQ(shown_note, "");
  ASSERT_FALSE(boxes_.shown().empty()) << "the explanation of non-identical data";
  EXPECT_EQ(actions_.pumps, 1);
  std::unique_ptr<Action> action = actions_.Take();
  ASSERT_NE(action, nullptr);
  // The call passed group 0, yet the queued action carries a nonzero group.
  EXPECT_NE(action->group_id, 0) << "a group of its own";
  EXPECT_EQ(action->progress_text, "Updating flag for 2 documents...");
  ASSERT_EQ(Send(*action), vaulder::kEventRequestSucceeded);
  for (const uint64_t id : ids) {
    std::unique_ptr<VaulderDocumentPrivateData> held = ServerPrivateData(id);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->FlagValue, 5);
    EXPECT_EQ(held->FlagNote, "both now");
  }
}

using RecordingReceipts = RecordingDocumentReceipts;

// Runs the same request three times: refused by the message area, sent, and finally no longer
// owed. The order matters, because the second call depends on the first having recorded nothing
// and the third on the second's action having reached the server.
TEST_F(DocPrivateDataServerTest, ReceiptsGoToEachVersionsCreatorAndTheServerRecordsThem) {
  const std::vector<uint32_t>& versions = versions_[receipted_];
  const auto newest = static_cast<int32_t>(versions.back());
  RecordingReceipts receipts;
  // The message area sends nothing: the group's actions go, nothing is recorded.
  receipts.sends = false;
  EXPECT_FALSE(data_.SendReceipts(nullptr, receipts, {receipted_}, {newest}, false, 0, 0));
  ASSERT_EQ(receipts.groups.size(), 1u);
  // The group dropped from the queue must be the very one under which the messages were attempted.
  EXPECT_EQ(actions_.removed_groups, std::vector<int32_t>{receipts.groups[0]});
  EXPECT_TRUE(actions_.queued.empty());

  receipts.sends = true;
  ASSERT_TRUE(data_.SendReceipts(nullptr, receipts, {receipted_}, {newest}, true, 0, 0));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "Receipts are requested for one or more versions of this document.\n\nDo you wish to "
            "send receipts?");
  // Both versions have the same creator, and still there is one message for each version.
  EXPECT_EQ(receipts.recipients, (std::vector<std::string>{"user02", "user02"}));
  ASSERT_EQ(receipts.bodies.size(), 2u);
  EXPECT_TRUE(receipts.subjects[0].starts_with("Document Receipt: ")) << receipts.subjects[0];
  // The first message is about the older version and names two ids: the version that asked for the
  // receipt and the newer one that was actually viewed.
  const std::string expected = "Version ID receipt requested: " + std::to_string(versions[0]) +
                               "\nVersion ID viewed: " + std::to_string(newest);
  EXPECT_NE(receipts.bodies[0].find(expected), std::string::npos) << receipts.bodies[0];
  EXPECT_NE(receipts.bodies[0].find("confirms that user01 has viewed"), std::string::npos);
  std::unique_ptr<Action> action = actions_.Take();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->progress_text, "Updating receipt info for 1 document...");
  ASSERT_EQ(Send(*action), vaulder::kEventRequestSucceeded);
  std::unique_ptr<VaulderDocumentPrivateData> held = ServerPrivateData(receipted_);
  ASSERT_NE(held, nullptr);
  // Viewing the newest version settles the older one too, so both ids are recorded, oldest first.
  EXPECT_EQ(held->ReceiptVersions,
            (std::vector<int32_t>{static_cast<int32_t>(versions[0]), newest}));
  // Sent once: nothing is owed any more.
  EXPECT_FALSE(data_.SendReceipts(nullptr, receipts, {receipted_}, {newest}, false, 0, 0));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
