// The edits under lock with two members A and B logged in to one in-process test server (one
// server and session pair for the suite): A's documents area runs the workflows over the
// recording pages and the actions it queues go to the server through A's engine port as the
// request maker sends them; B's client sees the results through the server's notices, and B
// locks documents to stand in A's way.
// Versions: the read-only offer while B holds the lock, the metadata of version 2 changed with
// a roll-back to 3 queued behind it, Cancel unlocking only a lock taken for the edit. Share
// lists: the mode prompt while B holds one document, B's word changed at the server and A's
// lock given up by the request, OK without a change unlocking. Properties: B (an Author) is
// offered basic information read-only, A's description reaches B. Move: the new folder
// reaches B; a document B holds is refused with its reason. Notes and tasks: A's note and B's
// reply, A's task completed by B, as the server's record holds them and A's client reads them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/edits/doc_edit_pages.h"
#include "app/documents/edits/doc_edit_workflow.h"
#include "app/documents/edits/doc_move.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_members.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_command_host.h"
#include "app/testing/recording_doc_edit_pages.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/object_version_info.h"
#include "engine/records/share_list.h"
#include "engine/records/testing/memory_database.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {

namespace {
namespace VAULDER_UNITY_ID {

using vaulder::client_testing::eventually;

// No member here keeps a read-only copy on disk: there is never anything to clear.
bool NothingToClear(const std::vector<uint64_t>& ids) { return ids.empty(); }

// One member's documents area over its engine port, with the recording pages and host.
struct MemberArea {
  MemberArea(LoggedInMember& member, const std::string& root)
      : port(*member.port),
        recorder(*member.recorder),
        engine(*member.port),
        central(),
        docs(central, filters, list, engine, engine, engine),
        marks(docs, actions, *member.port),
        edits(docs, central, filters, list, actions, engine, engine, host, pages, &marks,
              NothingToClear, nullptr),
        move(docs, central, filters, list, actions, engine, engine, host, pages, NothingToClear,
             nullptr) {
    central.root = root;
    central.user = member.name;
    docs.SetActive(true);
    EXPECT_TRUE(docs.Start(DocStartRecord()));
  }
  ~MemberArea() { docs.Stop(); }

  // Sends the oldest queued request action as the request maker does; its completion code
  // (17 succeeded). A user-interface action is handed back in `job` instead (code 0).
  int32_t RunNext(std::unique_ptr<Action>* job = nullptr) {
    std::unique_ptr<Action> action = actions.Take();
    if (action == nullptr) return -1;
    int32_t request = 0;
    bool sent = false;
    switch (action->type) {
      case kActionLockObjects:
        sent = port.request_lock_objects(action->object_ids, request);
        break;
      case kActionUnlockObjects:
        sent = port.request_unlock_objects(action->object_ids, request);
        break;
      case kActionModifyMetadata:
        sent = port.enqueue_request_modify_object_metadata(action->metadata_parameters, request);
        break;
      case kActionModifySharelists:
        sent =
            port.enqueue_request_modify_object_share_lists(action->sharelist_parameters, request);
        break;
      case kActionModifyVersionMetadata: {
        std::vector<vaulder_serialized_object*> metadata;
        for (const auto& object : action->version_metadata_list) metadata.push_back(object.get());
        sent = port.request_modify_object_version_metadata(
            action->object_ids[0], action->keep_locked, action->version_ids[0], metadata,
            action->private_data_to_set.get(), request);
        break;
      }
      case kActionSetPrivateData:
        sent = marks.ApplyPrivateDataChanges(*action) && action->merged_private_data != nullptr &&
               port.enqueue_request_set_object_private_data(action->merged_private_data, request);
        break;
      default:
        if (job != nullptr) *job = std::move(action);
        return 0;
    }
    return sent ? recorder.completion(request) : -1;
  }
  // Runs every queued request; false at the first that did not succeed.
  bool RunAll() {
    while (!actions.queued.empty()) {
      const int32_t type = actions.queued.front()->type;
      if (RunNext() != vaulder::kEventRequestSucceeded) {
        ADD_FAILURE() << "action " << type << " failed";
        return false;
      }
    }
    return true;
  }
  // 0 unlocked, 1 locked here, 2 locked elsewhere, as this client holds it.
  int LockState(uint64_t id) { return LockStateOf(port, id); }

  EnginePort& port;
  vaulder::client_testing::event_recorder& recorder;
  EnginePort& engine;
  RecordingDocumentsCentral central;
  SetDocumentFilters filters;
  RecordingDocumentList list;
  CDocInterface docs;
  RecordingDocumentActions actions;
  DocPrivateData marks;
  RecordingDocCommandHost host;
  RecordingDocEditPages pages;
  DocEditWorkflow edits;
  DocMove move;
};

class DocEditServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A's documents (A manager, B author), without versions.
    office_ = NewTwoMemberDocumentOffice("vaulder_doc_edit", 0, 10, documents_);
  }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }

  DocEditServerTest() {
    EXPECT_TRUE(office_->failure().empty()) << office_->failure();
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    a_ = std::make_unique<MemberArea>(office_->member(0), dir_.path().string() + "/a/");
    b_ = std::make_unique<MemberArea>(office_->member(1), dir_.path().string() + "/b/");
  }
  ~DocEditServerTest() override {
    b_.reset();
    a_.reset();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  static uint64_t Take() {
    if (next_ >= documents_.size()) {
      ADD_FAILURE() << "documents used up";
      return 0;
    }
    return documents_[next_++];
  }

  // A complete version of `content` uploaded by `m` (lock, create, upload releasing the lock).
  static bool Upload(MemberArea& m, uint64_t id, const std::vector<uint8_t>& content) {
    return UploadVersion(m.port, m.recorder, id, content);
  }
  // `m` locks or unlocks directly (a check-out and its end, outside the edits).
  static bool Lock(MemberArea& m, uint64_t id, bool lock) {
    return SetLock(m.port, m.recorder, id, lock);
  }
  // Waits until `m`'s client holds the lock state `state` of `id`.
  static bool Sees(MemberArea& m, uint64_t id, int state) {
    return eventually([&] { return m.LockState(id) == state; });
  }
  // `m` opens the notes or tasks page of `id` through the edit workflow (lock, then the page
  // with `edit` playing the user) and sends what it queued.
  static void EditPage(MemberArea& m, uint64_t id, int32_t mode,
                       std::function<void(PropertiesPageParams&)> edit) {
    ASSERT_TRUE(m.edits.EditDocumentProperties(id, mode, "", false, nullptr));
    ASSERT_EQ(m.RunNext(), vaulder::kEventRequestSucceeded);
    std::unique_ptr<Action> job;
    ASSERT_EQ(m.RunNext(&job), 0);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(DocEditWorkflow::ConvertActionTypeToPropertiesMode(job->type), mode);
    m.pages.edit_properties = std::move(edit);
    const bool before = job->lock_before.at(0);
    ASSERT_TRUE(m.edits.EditDocumentProperties(id, mode, job->start_text, job->read_only, &before));
    m.pages.edit_properties = nullptr;
    ASSERT_TRUE(m.RunAll());
  }
  // The header and metadata of `id` as the server's record holds them, opened with `reader`'s
  // key entry as that member's client opens them (the change the peer prepares is dropped).
  static bool ServerRecord(uint64_t id, const std::string& reader, vaulder_object_info& info) {
    vaulder::test_peer::office& office = office_->office();
    if (office.object_copy(id) == nullptr) return false;
    bool opened = false;
    // Private data is not asked for, so the database stays empty.
    vaulder::records_testing::memory_database database;
    static_cast<void>(
        office.prepare_change(id, reader, [&](vaulder_object& copy, vaulder_user& user) {
          opened = copy.get_info(
              office.manager(), user, database,
              vaulder_object_info::kHeader | vaulder_object_info::kMetadata, info,
              vaulder::test_server::client_records_builder, [](uint32_t) { return 0x10000u; },
              [](uint32_t) { return 0x10001u; }, [](uint32_t, uint32_t) { return 0u; },
              [](uint32_t) { return 0u; });
        }));
    return opened;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text.toStdString());
    return texts;
  }

  static LoggedInOffice* office_;
  static std::vector<uint64_t> documents_;
  static size_t next_;
  platform::testing::TempDir dir_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  std::unique_ptr<MemberArea> a_;
  std::unique_ptr<MemberArea> b_;
};
LoggedInOffice* DocEditServerTest::office_ = nullptr;
std::vector<uint64_t> DocEditServerTest::documents_;
size_t DocEditServerTest::next_ = 0;

TEST_F(DocEditServerTest, VersionDescriptionsWithARollBackAndTheLocksOfTheEdit) {
  const uint64_t id = Take();
  for (uint8_t seed = 1; seed <= 5; ++seed) {
    ASSERT_TRUE(Upload(*a_, id, vaulder::stream_testing::RandomBytes(3000, seed)));
  }
  // Locked by B: offered read-only; closing the page queues nothing.
  const uint64_t held = Take();
  ASSERT_TRUE(Lock(*b_, held, true));
  ASSERT_TRUE(Sees(*a_, held, 2));
  boxes_.SetNextAnswer(QMessageBox::Yes);
  a_->edits.EditDocumentVersions(held, false, nullptr);
  ASSERT_EQ(a_->pages.opened.size(), 1u);
  EXPECT_TRUE(a_->pages.opened[0].read_only);
  EXPECT_EQ(Texts().back(),
            "You cannot lock this document because it is locked by another user.\n\nDo you wish "
            "to view the versions in read-only mode?");
  EXPECT_TRUE(a_->actions.queued.empty());
  ASSERT_TRUE(Lock(*b_, held, false));
  ASSERT_TRUE(Sees(*a_, held, 0));

  // A edits: the lock first, then the page through action 42.
  ASSERT_TRUE(a_->edits.EditDocumentVersions(id, false, nullptr));
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  EXPECT_EQ(a_->LockState(id), 1);
  std::unique_ptr<Action> job;
  ASSERT_EQ(a_->RunNext(&job), 0);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->type, kActionDocumentVersions);
  std::vector<uint32_t> version_ids;
  a_->pages.edit_versions = [&](VersionsPageParams& params) {
    auto& versions = params.info->get_versions();
    ASSERT_EQ(versions.GetSize(), 5);
    for (int32_t i = 0; i < 5; ++i) {
      version_ids.push_back(versions.GetAt(i)->version_id);
      auto& metadata =
          dynamic_cast<VaulderDocumentVersionMetadata&>(*versions.GetAt(i)->metadata_object);
      metadata.SetDescription("changed by A");
    }
    params.changed_versions = {version_ids[1], version_ids[4]};
    params.roll_back_to = version_ids[2];
  };
  const bool before = job->lock_before.at(0);
  ASSERT_TRUE(a_->edits.EditDocumentVersions(id, job->read_only, &before));
  ASSERT_EQ(a_->actions.queued.size(), 2u);
  const Action& modify = *a_->actions.queued[0];
  const Action& roll_back = *a_->actions.queued[1];
  EXPECT_EQ(modify.type, kActionModifyVersionMetadata);
  EXPECT_EQ(modify.version_ids, std::vector<uint32_t>{version_ids[1]});
  EXPECT_TRUE(modify.keep_locked);
  EXPECT_EQ(roll_back.type, kActionRollBackVersion);
  EXPECT_EQ(roll_back.version_ids, std::vector<uint32_t>{version_ids[2]});
  EXPECT_FALSE(roll_back.keep_locked) << "the last request gives up the lock taken for the edit";

  // Version 2's metadata is sent; version 5's stays as it was.
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  const auto description = [&](int32_t index) {
    vaulder_object_info info;
    if (!a_->port.get_object_info(
            id, vaulder_object_info::kVersions | vaulder_object_info::kVersionMetadata, info) ||
        info.get_versions().GetSize() <= index) {
      return std::string();
    }
    const auto* metadata = dynamic_cast<const VaulderDocumentVersionMetadata*>(
        info.get_versions().GetAt(index)->metadata_object.get());
    return metadata != nullptr ? metadata->GetLeadingString() : std::string();
  };
  EXPECT_TRUE(eventually([&] { return description(1) == "changed by A"; }));
  EXPECT_EQ(description(4), "original");
  EXPECT_EQ(a_->LockState(id), 1) << "kept for the roll-back";
  // The engine rolls back only a newest incomplete version: the queued roll-back of complete
  // versions is not sent here; A gives the lock up.
  a_->actions.queued.clear();
  ASSERT_TRUE(Lock(*a_, id, false));

  // Cancel after a lock taken for the edit unlocks it at the server.
  a_->pages.edit_versions = nullptr;
  a_->pages.result = kPageCancel;
  ASSERT_TRUE(a_->edits.EditDocumentVersions(id, false, nullptr));
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  ASSERT_EQ(a_->RunNext(&job), 0);
  const bool taken = false;
  ASSERT_TRUE(a_->edits.EditDocumentVersions(id, false, &taken));
  ASSERT_TRUE(a_->RunAll());
  EXPECT_EQ(a_->LockState(id), 0);

  // A lock held before (checked out) stays after Cancel.
  ASSERT_TRUE(Lock(*a_, id, true));
  EXPECT_FALSE(a_->edits.EditDocumentVersions(id, false, nullptr));
  EXPECT_TRUE(a_->actions.queued.empty());
  EXPECT_EQ(a_->LockState(id), 1);
  ASSERT_TRUE(Lock(*a_, id, false));
}

TEST_F(DocEditServerTest, ShareListsWithTheModePromptAndWithoutAChange) {
  const uint64_t mine = Take();
  const uint64_t held = Take();
  const std::string user_b = office_->member(1).name;
  ASSERT_TRUE(Lock(*b_, held, true));
  ASSERT_TRUE(Sees(*a_, held, 2));

  // B holds one of the two: the mode prompt; Edit goes on with the other.
  a_->list.selected = {static_cast<int64_t>(mine), static_cast<int64_t>(held)};
  a_->host.answers = {kPromptEdit};
  a_->edits.OnSharing();
  ASSERT_EQ(a_->host.prompts.size(), 1u);
  ASSERT_EQ(a_->actions.queued.size(), 2u);
  EXPECT_EQ(a_->actions.queued[0]->object_ids, std::vector<uint64_t>{mine});
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  std::unique_ptr<Action> job;
  ASSERT_EQ(a_->RunNext(&job), 0);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->type, kActionDocumentShareLists);
  a_->pages.edit_sharing = [&](SharingPageParams& params) {
    EXPECT_FALSE(params.read_only);
    params.share_list->set_permissions(user_b, vaulder_object_share_list::kReader);
  };
  ASSERT_TRUE(a_->edits.EditDocumentShareList(job->object_ids, job->sharing_mode, job->read_only,
                                              &job->lock_before));
  ASSERT_TRUE(a_->RunAll());
  EXPECT_TRUE(eventually([&] {
    vaulder_object_info info;
    uint32_t word = 0;
    return b_->port.get_object_info(mine, vaulder_object_info::kShareList, info) &&
           info.get_share_list().get_permissions(user_b, &word) &&
           word == vaulder_object_share_list::kReader;
  })) << "B is a Reader of A's document";
  EXPECT_EQ(a_->LockState(mine), 0) << "the request gave up the lock taken for the edit";
  ASSERT_TRUE(Lock(*b_, held, false));

  // OK without a change: the message, then the unlock.
  const uint64_t same = Take();
  a_->pages.edit_sharing = nullptr;
  ASSERT_TRUE(a_->edits.EditDocumentShareList({same}, 0, false, nullptr));
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  ASSERT_EQ(a_->RunNext(&job), 0);
  ASSERT_TRUE(a_->edits.EditDocumentShareList(job->object_ids, job->sharing_mode, job->read_only,
                                              &job->lock_before));
  EXPECT_EQ(Texts().back(),
            "The share list was not changed. The selected documents will not be modified.");
  ASSERT_TRUE(a_->RunAll());
  EXPECT_EQ(a_->LockState(same), 0);
}

TEST_F(DocEditServerTest, BasicInformationOfAnAuthorIsReadOnlyAndTheManagersChangeReachesB) {
  const uint64_t id = Take();
  // B, an Author, lacks the right to change basic information.
  boxes_.SetNextAnswer(QMessageBox::No);
  EXPECT_FALSE(b_->edits.EditDocumentProperties(id, PropertiesPageParams::kBasicInformation, "",
                                                false, nullptr));
  EXPECT_EQ(Texts().back(),
            "You do not have sufficient permissions for this operation on the selected "
            "document.\n\nDo you wish to view it in read-only mode?");
  EXPECT_TRUE(b_->actions.queued.empty());

  // A, the Manager: lock, page, one metadata change that releases the lock.
  ASSERT_TRUE(a_->edits.EditDocumentProperties(id, PropertiesPageParams::kBasicInformation, "",
                                               false, nullptr));
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  std::unique_ptr<Action> job;
  ASSERT_EQ(a_->RunNext(&job), 0);
  ASSERT_EQ(job->type, kActionDocumentProperties);
  a_->pages.edit_properties = [](PropertiesPageParams& params) {
    EXPECT_EQ(params.access_level, PropertiesPageParams::kManager);
    dynamic_cast<VaulderDocument&>(*params.info->get_header_object())
        .SetDescription("described by A");
  };
  const bool before = job->lock_before.at(0);
  ASSERT_TRUE(a_->edits.EditDocumentProperties(
      id, DocEditWorkflow::ConvertActionTypeToPropertiesMode(job->type), job->start_text,
      job->read_only, &before));
  ASSERT_TRUE(a_->RunAll());
  EXPECT_TRUE(eventually([&] {
    vaulder_object_info info;
    if (!b_->port.get_object_info(id, vaulder_object_info::kHeader, info)) return false;
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    return header != nullptr && header->GetDescription() == "described by A";
  }));
  EXPECT_EQ(a_->LockState(id), 0);
}

TEST_F(DocEditServerTest, AMoveReachesBAndADocumentBHoldsIsRefusedWithItsReason) {
  const uint64_t id = Take();
  const uint64_t held = Take();
  const std::vector<std::string> archive = {"Office", "Archive"};
  ASSERT_TRUE(a_->move.MoveDocuments({id}, nullptr, {}, {}));
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  std::unique_ptr<Action> job;
  ASSERT_EQ(a_->RunNext(&job), 0);
  ASSERT_EQ(job->type, kActionMoveDocuments);
  a_->pages.move_to = archive;
  ASSERT_TRUE(a_->move.MoveDocuments(job->object_ids, &job->lock_before, job->folder_path,
                                     job->source_folder_path));
  ASSERT_TRUE(a_->RunAll());
  EXPECT_TRUE(eventually([&] {
    vaulder_object_info info;
    if (!b_->port.get_object_info(id, vaulder_object_info::kHeader, info)) return false;
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    return header != nullptr && header->GetPathFolders() == archive;
  }));
  EXPECT_EQ(a_->LockState(id), 0);

  ASSERT_TRUE(Lock(*b_, held, true));
  ASSERT_TRUE(Sees(*a_, held, 2));
  EXPECT_FALSE(a_->move.MoveDocuments({held}, nullptr, {}, {}));
  EXPECT_EQ(Texts().back(),
            "You cannot move this document because:\n  - it is locked by other users (or locked "
            "by you non-locally)\n");
  EXPECT_TRUE(a_->actions.queued.empty());
  ASSERT_TRUE(Lock(*b_, held, false));
}

TEST_F(DocEditServerTest, ANoteWithBsReplyAndATaskBCompletesReachTheServerAndA) {
  const uint64_t id = Take();
  const std::string user_a = office_->member(0).name;
  const std::string user_b = office_->member(1).name;
  const auto metadata_of = [](PropertiesPageParams& params) -> VaulderDocumentMetadata& {
    auto& metadata = dynamic_cast<VaulderDocumentMetadata&>(*params.info->get_metadata_object());
    metadata.SetHeader(&dynamic_cast<VaulderDocument&>(*params.info->get_header_object()));
    return metadata;
  };
  // The office made the document with notes and tasks of its own: the new ones come after.
  size_t notes = 0;
  size_t tasks = 0;
  {
    vaulder_object_info info;
    ASSERT_TRUE(a_->port.get_object_info(id, vaulder_object_info::kMetadata, info));
    const auto& metadata = dynamic_cast<VaulderDocumentMetadata&>(*info.get_metadata_object());
    notes = metadata.GetNotes().size();
    tasks = metadata.GetTasks().size();
  }
  // `m`'s client holds `added` new notes and the new task, complete when `complete`.
  const auto held = [&](MemberArea& m, size_t added, bool complete) {
    vaulder_object_info info;
    if (!m.port.get_object_info(id, vaulder_object_info::kMetadata, info)) return false;
    const auto* metadata =
        dynamic_cast<const VaulderDocumentMetadata*>(info.get_metadata_object().get());
    return metadata != nullptr && metadata->GetNotes().size() == notes + added &&
           metadata->GetTasks().size() == tasks + 1 &&
           metadata->GetTasks()[tasks]->Complete == complete;
  };

  // A writes a note and gives B a task.
  ASSERT_NO_FATAL_FAILURE(EditPage(*a_, id, PropertiesPageParams::kNotes, [&](auto& params) {
    EXPECT_FALSE(params.read_only);
    auto note = std::make_unique<CNote>();
    note->Creator = user_a;
    note->TimeWritten = 1700000000;
    note->Subject = "Figures";
    note->Text = "Check the totals";
    metadata_of(params).AddNote(std::move(note));
  }));
  ASSERT_NO_FATAL_FAILURE(EditPage(*a_, id, PropertiesPageParams::kTasks, [&](auto& params) {
    auto task = std::make_unique<CTask>();
    task->Creator = user_a;
    task->DueTime = 1900000000;
    task->Description = "Sign off";
    task->Recipients = {user_b};
    metadata_of(params).AddTask(std::move(task));
  }));
  ASSERT_TRUE(eventually([&] { return held(*b_, 1, false); })) << "B's client sees both";

  // B (an Author) replies to A's note and completes the task it was given.
  ASSERT_NO_FATAL_FAILURE(EditPage(*b_, id, PropertiesPageParams::kNotes, [&](auto& params) {
    EXPECT_FALSE(params.read_only);
    EXPECT_EQ(params.access_level, PropertiesPageParams::kAuthor);
    VaulderDocumentMetadata& metadata = metadata_of(params);
    ASSERT_EQ(metadata.GetNotes().size(), notes + 1);
    auto reply = std::make_unique<CNote>();
    reply->Creator = user_b;
    reply->TimeWritten = 1700000100;
    reply->Subject = "Re: " + metadata.GetNote(static_cast<int32_t>(notes)).GetSubject();
    reply->Text = "They add up";
    reply->ParentIndex = static_cast<int32_t>(notes);
    metadata.AddNote(std::move(reply));
  }));
  ASSERT_NO_FATAL_FAILURE(EditPage(*b_, id, PropertiesPageParams::kTasks, [&](auto& params) {
    VaulderDocumentMetadata& metadata = metadata_of(params);
    ASSERT_EQ(metadata.GetTasks().size(), tasks + 1);
    const auto index = static_cast<int32_t>(tasks);
    ASSERT_TRUE(metadata.IsTaskRecipient(index, user_b));
    CTask& task = metadata.GetTask(index);
    task.Complete = true;
    task.CompletedTime = 1800000000;
    task.CompletedBy = user_b;
    metadata.ReplaceTask(&task, index);
  }));
  EXPECT_EQ(b_->LockState(id), 0) << "each edit gave up the lock it took";

  // What the server holds and A's client reads back agree: the reply threaded under A's
  // note, the task complete by B, the header's summary brought up to date.
  const auto check = [&](vaulder_object_info& info, const std::string& who) {
    SCOPED_TRACE(who);
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    const auto* metadata =
        dynamic_cast<const VaulderDocumentMetadata*>(info.get_metadata_object().get());
    ASSERT_NE(header, nullptr);
    ASSERT_NE(metadata, nullptr);
    ASSERT_EQ(metadata->GetNotes().size(), notes + 2);
    const CNote& note = *metadata->GetNotes()[notes];
    const CNote& reply = *metadata->GetNotes()[notes + 1];
    EXPECT_EQ(note.ParentIndex, -1);
    EXPECT_EQ(note.GetCreator(), user_a);
    EXPECT_EQ(note.GetText(), "Check the totals");
    EXPECT_EQ(reply.ParentIndex, static_cast<int32_t>(notes));
    EXPECT_EQ(reply.GetCreator(), user_b);
    EXPECT_EQ(reply.GetSubject(), "Re: Figures");
    EXPECT_EQ(reply.GetText(), "They add up");
    ASSERT_EQ(metadata->GetTasks().size(), tasks + 1);
    const CTask& task = *metadata->GetTasks()[tasks];
    EXPECT_TRUE(task.Complete);
    EXPECT_EQ(task.GetCompletedBy(), user_b);
    EXPECT_EQ(task.CompletedTime, 1800000000);
    EXPECT_EQ(task.GetCreator(), user_a);
    EXPECT_EQ(task.Recipients, std::vector<std::string>{user_b});
    EXPECT_EQ(task.GetDescription(), "Sign off");
    EXPECT_TRUE(header->HasNotes);
    bool all_complete = true;
    for (const auto& each : metadata->GetTasks()) all_complete = all_complete && each->Complete;
    EXPECT_EQ(header->TasksStatus,
              all_complete ? VaulderDocument::kTasksComplete : VaulderDocument::kTasksOpen);
    EXPECT_EQ(header->LastNoteModifier, user_b);
    EXPECT_EQ(header->LastTaskModifier, user_a) << "the creator, also after a recipient's edit";
    EXPECT_EQ(metadata->NoteChangeCounter, header->NoteChangeCounter);
    EXPECT_EQ(metadata->TaskChangeCounter, header->TaskChangeCounter);
  };
  vaulder_object_info stored;
  ASSERT_TRUE(ServerRecord(id, user_a, stored));
  check(stored, "the server's record");
  ASSERT_TRUE(eventually([&] { return held(*a_, 2, true); }));
  vaulder_object_info read;
  ASSERT_TRUE(a_->port.get_object_info(
      id, vaulder_object_info::kHeader | vaulder_object_info::kMetadata, read));
  check(read, "A's client");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
