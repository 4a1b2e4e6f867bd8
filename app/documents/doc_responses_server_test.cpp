// The document responses with two members A and B logged in to one in-process test server (one
// server and session pair for the suite). B (the documents' Manager) publishes versions,
// renames, overrides and deletes; A (an Author) holds viewing copies written from the content
// it downloaded, and the lock and unlock actions the test queues go to the server through A's
// engine port before their answers reach A's responses, as the central interface hands them on.
// Lock responses as one table, one lock action per row: unchanged and current copies kept
// (moved when B renamed the document), outdated ones wiped, changed ones asked about (Keep,
// Abort and the All answers), the property-change lock leaving the copy alone; the unlock
// making the kept copies read-only. B overriding A's lock and deleting documents A holds: A's
// messages and the wipe asked; A's own deletion from another client handled as the answer to
// its request. Download All across a dropped connection: the iterator waits unchanged and the
// next session finishes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_responses.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/document.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_members.h"
#include "app/testing/prompt_answerer.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_file_access.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/client/client_result_records.h"
#include "engine/client/object_request_parameters.h"
#include "engine/messages/chunk_messages.h"
#include "engine/messages/object_messages.h"
#include "engine/records/object_info.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using vaulder::client_testing::eventually;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsWritable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0200) != 0;
}

// A server notice as A's engine reported it.
struct Notice {
  std::vector<uint64_t> ids;
  std::vector<uint32_t> changes;
  std::string user;
};

class DocResponsesServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // B's documents, without versions: B (Manager) may override A's lock and delete; A (Author)
    // reads and locks.
    office_ = NewTwoMemberDocumentOffice("vaulder_doc_responses", 1, 20, documents_);
  }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }

  DocResponsesServerTest()
      : a_(office_->member(0)),
        b_(office_->member(1)),
        engine_(*a_.port),
        central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        working_(central_, *a_.port, queue_),
        checker_(nullptr, &engine_),
        responses_(docs_, central_, files_, working_, checker_, nullptr),
        downloads_(docs_, central_, filters_, actions_, *a_.port) {
    EXPECT_TRUE(office_->failure().empty()) << office_->failure();
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    central_.root = dir_.path().string() + "/";
    central_.user = a_.name;
    docs_.SetActive(true);
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocResponsesServerTest() override {
    docs_.Stop();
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

  // B publishes a version of `id` and A's client comes to hold it as the newest; its id.
  uint32_t Publish(uint64_t id, uint8_t seed) {
    uint32_t version = 0;
    EXPECT_TRUE(UploadVersion(*b_.port, *b_.recorder, id,
                              vaulder::stream_testing::RandomBytes(3000 + seed, seed), &version));
    EXPECT_TRUE(eventually([&] {
      vaulder_object_info info;
      return a_.port->get_object_info(id, vaulder_object_info::kVersionSummary, info) &&
             info.get_last_complete_version_id() == version;
    })) << "A never heard of version "
        << version << " of " << id;
    return version;
  }
  // A's read-only viewing copy of `version`, recorded as its work entry with its checksums.
  std::string ViewingCopy(uint64_t id, uint32_t version) {
    const std::string path = WorkingPathOf(*a_.port, working_, id);
    EXPECT_FALSE(path.empty());
    EXPECT_TRUE(FetchContent(*a_.port, *a_.recorder, id)) << id;
    const VersionWriteResult written =
        working_.WriteVersionToDisk(nullptr, id, version, path, false, false, true);
    EXPECT_TRUE(written.success && written.checksums.size() == 1) << id;
    if (!written.success || written.checksums.empty()) return path;
    fs::permissions(path, fs::perms::owner_read);
    docs_.GetStateObject().SetWorkInfo(id, static_cast<int32_t>(version), false, path,
                                       written.checksums[0]);
    return path;
  }
  // The user writes into the read-only copy (made writable for it, as an editor would).
  static void Change(const std::string& path) {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(path, std::ios::app | std::ios::binary) << " edited by A";
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
  }
  // B renames the document (lock, new name and unique id, the change releasing the lock) and
  // A's client comes to hold the new name.
  void Rename(uint64_t id, const std::string& name) {
    ASSERT_TRUE(SetLock(*b_.port, *b_.recorder, id, true));
    vaulder_object_info info;
    ASSERT_TRUE(b_.port->get_object_info(
        id, vaulder_object_info::kHeader | vaulder_object_info::kMetadata, info));
    auto* header = dynamic_cast<VaulderDocument*>(info.get_header_object().get());
    ASSERT_NE(header, nullptr);
    header->SetDocumentName(name);
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(header->GetLeadingString(), header->GetPathFolders(), key);
    auto changes =
        std::make_shared<std::vector<vaulder_client_modify_object_metadata_parameters>>(1);
    vaulder_client_modify_object_metadata_parameters& change = changes->front();
    ASSERT_TRUE(b_.port->make_object_unique_id(key, change.unique_id));
    change.object_id = id;
    change.header = std::move(info.get_header_object());
    change.metadata = std::move(info.get_metadata_object());
    int32_t request = 0;
    ASSERT_TRUE(b_.port->enqueue_request_modify_object_metadata(changes, request));
    ASSERT_EQ(b_.recorder->completion(request), vaulder::kEventRequestSucceeded);
    ASSERT_TRUE(eventually([&] {
      vaulder_object_info seen;
      if (!a_.port->get_object_info(id, vaulder_object_info::kHeader | vaulder_object_info::kLock,
                                    seen) ||
          seen.get_is_locked()) {
        return false;
      }
      const auto* now = dynamic_cast<const VaulderDocument*>(seen.get_header_object().get());
      return now != nullptr && now->GetLeadingString() == name;
    }));
  }

  // A's lock or unlock action, queued and taken as the request maker does, sent through A's
  // engine port; on success its answer goes to the responses as the result dispatch hands it.
  void RunLock(const std::vector<uint64_t>& ids, bool property_change) {
    auto queued = std::make_unique<Action>();
    queued->InitLockObjects(0, kDocumentObjectType, ids);
    queued->continue_after_lock = property_change;
    ASSERT_TRUE(actions_.EnqueueAction(std::move(queued), true));
    std::unique_ptr<Action> action = actions_.Take();
    ASSERT_EQ(action->type, kActionLockObjects);
    int32_t request = 0;
    ASSERT_TRUE(a_.port->request_lock_objects(action->object_ids, request));
    ASSERT_EQ(a_.recorder->completion(request), vaulder::kEventRequestSucceeded);
    responses_.ServerResponseObjectsLocked(action->object_ids, action->continue_after_lock);
  }
  void RunUnlock(const std::vector<uint64_t>& ids) {
    auto queued = std::make_unique<Action>();
    queued->InitUnlockObjects(0, kDocumentObjectType, ids);
    ASSERT_TRUE(actions_.EnqueueAction(std::move(queued), true));
    std::unique_ptr<Action> action = actions_.Take();
    ASSERT_EQ(action->type, kActionUnlockObjects);
    int32_t request = 0;
    ASSERT_TRUE(a_.port->request_unlock_objects(action->object_ids, request));
    ASSERT_EQ(a_.recorder->completion(request), vaulder::kEventRequestSucceeded);
    responses_.ServerResponseObjectsUnlocked(*action);
  }

  // Waits for A's engine to report a notice of `code` (from event `mark` on) naming `id`.
  bool WaitForNotice(size_t mark, int32_t code, uint64_t id, Notice& out) {
    return eventually([&] {
      const std::vector<vaulder::engine_event> events = a_.recorder->events();
      for (size_t i = mark; i < events.size(); ++i) {
        if (events[i].code != code) continue;
        std::unique_ptr<vaulder_client_notification_data> record;
        if (!a_.port->pop_notification_data(events[i].data_id, record) || record == nullptr) {
          continue;
        }
        for (size_t k = 0; k < record->ids.size(); ++k) {
          if (static_cast<uint64_t>(record->ids[k]) != id) continue;
          for (const int64_t each : record->ids) out.ids.push_back(static_cast<uint64_t>(each));
          out.changes = record->numbers;
          out.user = record->text;
          return true;
        }
      }
      return false;
    });
  }

  bool Entry(uint64_t id, std::string& file, bool& locked) {
    int32_t version = 0;
    return docs_.GetStateObject().GetWorkInfo(id, file, version, locked);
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
  LoggedInMember& a_;
  LoggedInMember& b_;
  EnginePort& engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  RecordingWipeQueue queue_;
  WorkingFiles working_;
  RecordingFileAccess files_;
  ChecksumDialogChecker checker_;
  DocResponses responses_;
  RecordingDocumentActions actions_;
  DocDownloads downloads_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  PromptAnswerer<CEditDocViewFileChangedDialog> answerer_;
};
LoggedInOffice* DocResponsesServerTest::office_ = nullptr;
std::vector<uint64_t> DocResponsesServerTest::documents_;
size_t DocResponsesServerTest::next_ = 0;

TEST_F(DocResponsesServerTest, LockAndUnlockResponsesOnViewingCopies) {
  enum Outcome { kKept, kMoved, kWiped, kLeftAlone };
  const struct {
    const char* what;
    int count;      // documents under the row's one lock action
    bool renamed;   // by B after A's copy was written
    bool outdated;  // B published a newer version after A's copy was written
    bool changed;   // A wrote into the copy
    std::vector<int> answers;
    bool property_change;
    Outcome outcome;
  } rows[] = {
      {"unchanged and current", 1, false, false, false, {}, false, kKept},
      {"unchanged and current, renamed by B", 1, true, false, false, {}, false, kMoved},
      {"unchanged and outdated", 1, false, true, false, {}, false, kWiped},
      {"changed, Keep", 1, false, false, true, {kPromptKeep}, false, kKept},
      {"changed and outdated, Abort", 1, false, true, true, {kPromptAbort}, false, kWiped},
      {"two changed, Keep All asked once", 2, false, false, true, {kPromptKeepAll}, false, kKept},
      {"two changed and outdated, Abort All asked once",
       2,
       false,
       true,
       true,
       {kPromptAbortAll},
       false,
       kWiped},
      {"changed, locked for a property change", 1, false, false, true, {}, true, kLeftAlone},
  };
  constexpr size_t kSpareAnswers = 3;
  std::vector<uint64_t> still_locked;
  uint8_t seed = 1;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint64_t> ids;
    std::vector<std::string> copies, contents;
    for (int i = 0; i < row.count; ++i) {
      const uint64_t id = Take();
      const uint32_t version = Publish(id, seed++);
      copies.push_back(ViewingCopy(id, version));
      if (row.changed) Change(copies.back());
      if (row.outdated) Publish(id, seed++);
      if (row.renamed) ASSERT_NO_FATAL_FAILURE(Rename(id, "renamed by B " + std::to_string(id)));
      contents.push_back(ReadText(copies.back()));
      ids.push_back(id);
    }
    // Spare Aborts answer a prompt the row does not expect, so that it fails instead of
    // waiting for an answer.
    const int prompts = answerer_.prompts;
    answerer_.answers.assign(row.answers.begin(), row.answers.end());
    answerer_.answers.insert(answerer_.answers.end(), kSpareAnswers, kPromptAbort);
    ASSERT_NO_FATAL_FAILURE(RunLock(ids, row.property_change));
    EXPECT_EQ(answerer_.prompts - prompts, static_cast<int>(row.answers.size()));
    EXPECT_EQ(answerer_.answers.size(), kSpareAnswers);
    answerer_.answers.clear();

    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(LockStateOf(*a_.port, ids[i]), 1) << "the lock is A's at the server";
      std::string file;
      bool locked = false;
      const bool entry = Entry(ids[i], file, locked);
      switch (row.outcome) {
        case kKept:
        case kMoved: {
          const std::string expected =
              row.outcome == kMoved ? WorkingPathOf(*a_.port, working_, ids[i]) : copies[i];
          ASSERT_TRUE(entry);
          EXPECT_EQ(file, expected);
          EXPECT_TRUE(locked);
          EXPECT_TRUE(IsWritable(file));
          EXPECT_EQ(ReadText(file), contents[i]);
          if (row.outcome == kMoved) {
            EXPECT_NE(expected, copies[i]);
            EXPECT_FALSE(fs::exists(copies[i]));
          }
          still_locked.push_back(ids[i]);
          break;
        }
        case kWiped:
          EXPECT_FALSE(entry);
          EXPECT_FALSE(fs::exists(copies[i]));
          EXPECT_NE(std::find(files_.silent.begin(), files_.silent.end(), copies[i]),
                    files_.silent.end());
          break;
        case kLeftAlone:
          ASSERT_TRUE(entry);
          EXPECT_EQ(file, copies[i]);
          EXPECT_FALSE(locked);
          EXPECT_FALSE(IsWritable(file));
          EXPECT_EQ(ReadText(file), contents[i]);
          still_locked.push_back(ids[i]);
          break;
      }
    }
  }
  EXPECT_TRUE(files_.asked.empty()) << "no wipe of a lock response asks";

  // The unlock gives every lock up at the server and makes the work files read-only copies.
  ASSERT_NO_FATAL_FAILURE(RunUnlock(still_locked));
  for (const uint64_t id : still_locked) {
    std::string file;
    bool locked = true;
    ASSERT_TRUE(Entry(id, file, locked)) << id;
    EXPECT_FALSE(locked) << id;
    EXPECT_TRUE(fs::exists(file)) << id;
    EXPECT_FALSE(IsWritable(file)) << id;
    EXPECT_EQ(LockStateOf(*a_.port, id), 0) << id;
    EXPECT_TRUE(eventually([&] { return LockStateOf(*b_.port, id) == 0; })) << id;
  }
}

TEST_F(DocResponsesServerTest, BOverridesALockAndDeletesDocumentsAHolds) {
  const uint64_t overridden = Take();
  const uint64_t edited = Take();
  const uint64_t viewed = Take();
  std::vector<std::string> copies;
  uint8_t seed = 60;
  for (const uint64_t id : {overridden, edited, viewed}) {
    copies.push_back(ViewingCopy(id, Publish(id, seed++)));
  }
  // A checks the first two out: their copies become the work files.
  ASSERT_NO_FATAL_FAILURE(RunLock({overridden, edited}, false));
  for (const uint64_t id : {overridden, edited}) {
    ASSERT_TRUE(docs_.IsOpenForEditing(id, nullptr)) << id;
    ASSERT_TRUE(eventually([&] { return LockStateOf(*b_.port, id) == 2; })) << id;
  }

  // B's unlock overrides A's lock: A hears it from B, is told, and the wipe of the work file
  // is asked.
  size_t mark = a_.recorder->events().size();
  ASSERT_TRUE(SetLock(*b_.port, *b_.recorder, overridden, false));
  Notice notice;
  ASSERT_TRUE(WaitForNotice(mark, vaulder::kEventObjectsModified, overridden, notice));
  EXPECT_EQ(notice.user, b_.name);
  ASSERT_EQ(notice.ids.size(), notice.changes.size());
  for (size_t i = 0; i < notice.ids.size(); ++i) {
    if (notice.ids[i] == overridden) EXPECT_NE(notice.changes[i] & 0x04, 0u) << "lock overridden";
  }
  responses_.ServerNotificationLockOverridden(overridden, notice.user);
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "The lock on the following document, which you were editing, has been "
                         "overridden:\n\n" +
                         fs::path(copies[0]).filename().string() +
                         "\n\nYour lock was overridden by the following user:\n\n" + b_.name});
  EXPECT_EQ(files_.asked, std::vector<std::string>{copies[0]});
  EXPECT_FALSE(fs::exists(copies[0]));
  EXPECT_FALSE(docs_.GetStateObject().HasWork(overridden));
  EXPECT_EQ(LockStateOf(*a_.port, overridden), 0);

  // B deletes the document A has checked out and one A views: one message, for the edited one;
  // its wipe is asked, the viewing copy's is not.
  mark = a_.recorder->events().size();
  int32_t request = 0;
  ASSERT_TRUE(b_.port->request_delete_objects({edited, viewed}, request));
  ASSERT_EQ(b_.recorder->completion(request), vaulder::kEventRequestSucceeded);
  Notice deleted;
  ASSERT_TRUE(WaitForNotice(mark, vaulder::kEventObjectsDeleted, edited, deleted));
  EXPECT_EQ(deleted.user, b_.name);
  std::sort(deleted.ids.begin(), deleted.ids.end());
  EXPECT_EQ(deleted.ids, (std::vector<uint64_t>{edited, viewed}));
  responses_.ServerNotificationObjectsDeleted(deleted.ids, deleted.user);
  ASSERT_EQ(Texts().size(), 2u);
  EXPECT_EQ(Texts()[1], "The following document, which you were editing, has been deleted:\n\n" +
                            fs::path(copies[1]).filename().string() +
                            "\n\nYour lock was overridden by the following user:\n\n" + b_.name);
  EXPECT_EQ(files_.asked, (std::vector<std::string>{copies[0], copies[1]}));
  EXPECT_EQ(files_.silent, std::vector<std::string>{copies[2]});
  for (size_t i = 1; i < 3; ++i) EXPECT_FALSE(fs::exists(copies[i])) << copies[i];
  EXPECT_FALSE(docs_.GetStateObject().HasWork(edited));
  EXPECT_FALSE(docs_.GetStateObject().HasWork(viewed));
}

// A's own deletion from another client of A's: the server names A, and the notice is handled
// as the answer to A's own request (no message, every file wiped without asking). The test
// server tells only other members of a request's changes, so the test sends the notice it
// would send A's first client.
TEST_F(DocResponsesServerTest, ADeletionFromAsSecondClientIsHandledAsTheResponse) {
  const uint64_t edited = Take();
  const uint64_t viewed = Take();
  std::vector<std::string> copies;
  uint8_t seed = 70;
  for (const uint64_t id : {edited, viewed}) copies.push_back(ViewingCopy(id, Publish(id, seed++)));
  ASSERT_NO_FATAL_FAILURE(RunLock({edited}, false));
  ASSERT_TRUE(docs_.IsOpenForEditing(edited, nullptr));

  const size_t mark = a_.recorder->events().size();
  msg_sn_delete_objects sent;
  sent.user_name = a_.name;
  sent.object_ids = {edited, viewed};
  for (const uint64_t id : sent.object_ids) office_->office().delete_object(id);
  sent.object_timestamp = office_->office().last_timestamp();
  office_->server().push_to(a_.name, sent);
  Notice deleted;
  ASSERT_TRUE(WaitForNotice(mark, vaulder::kEventObjectsDeleted, edited, deleted));
  EXPECT_EQ(deleted.user, a_.name);
  responses_.ServerNotificationObjectsDeleted(deleted.ids, deleted.user);
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(files_.asked.empty());
  std::sort(files_.silent.begin(), files_.silent.end());
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(files_.silent, copies);
  for (const std::string& copy : copies) EXPECT_FALSE(fs::exists(copy)) << copy;
  EXPECT_FALSE(docs_.GetStateObject().HasWork(edited));
  EXPECT_FALSE(docs_.GetStateObject().HasWork(viewed));
}

// Last of the suite: A's connection is dropped and A logs in again.
TEST_F(DocResponsesServerTest, DownloadAllAcrossADroppedConnectionGoesOnInTheNextSession) {
  std::vector<uint64_t> ids;
  for (uint8_t seed = 80; seed < 83; ++seed) {
    ids.push_back(Take());
    Publish(ids.back(), seed);
  }
  std::vector<uint64_t> needing;
  docs_.SelectDownloadDocuments(ids, needing, true, false);
  ASSERT_EQ(needing, ids) << "A holds none of the contents B published";
  ASSERT_TRUE(downloads_.DownloadDocuments(nullptr, ids, false, false, nullptr));
  std::unique_ptr<Action> first = actions_.Take();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->object_ids, std::vector<uint64_t>{ids[0]});
  const uint64_t iterator = first->download_batch_id;

  // The connection goes with the download's first chunk request: the session ends with the
  // action unanswered (the central interface drops its queue), and the iterator stays in the
  // area's state exactly as it was, for the next session.
  office_->server().drop_next(msg_cr_download_object_version_chunks::kType);
  int32_t request = 0;
  ASSERT_TRUE(a_.port->request_download_object_versions(ids[0], request));
  ASSERT_TRUE(eventually([&] { return a_.port->get_state() == kEngineClosed; }));
  central_.state = kDocDisconnected;
  EXPECT_FALSE(a_.recorder->wait_for_event(vaulder::kEventDownloadFinished, request, 0))
      << "the dropped download did not finish";
  EXPECT_FALSE(downloads_.DownloadNextDocument(iterator, 3, false, nullptr, false))
      << "nothing is queued without a session";
  EXPECT_TRUE(actions_.queued.empty());
  ASSERT_EQ(docs_.GetStateObject().DownloadIterators().size(), 1u);
  EXPECT_EQ(docs_.GetStateObject().GetDownloadIteratorInfo(iterator), ids);

  // The next session: A logs in again and the session's start resumes the iterator.
  const auto summaries = [&] {
    size_t count = 0;
    for (const auto& event : a_.recorder->events()) {
      count += event.code == vaulder::kEventSynchronisationSummary ? 1 : 0;
    }
    return count;
  };
  const size_t before = summaries();
  EngineConnectionSettings settings;
  settings.server_host = "127.0.0.1";
  settings.server_port = office_->server().port();
  settings.data_directory = (office_->directory() / a_.name).string();
  settings.user_name = a_.name;
  settings.office_name = office_->office().name();
  settings.password = a_.passphrase.get();
  EngineOpenFailure failure;
  ASSERT_TRUE(a_.port->open(settings, &failure)) << failure.reason;
  ASSERT_TRUE(a_.port->start_online());
  ASSERT_TRUE(eventually([&] { return summaries() > before; }));
  a_.port->release_blocked_notifications();
  central_.state = kDocOnline;
  const int32_t total = static_cast<int32_t>(ids.size());
  ASSERT_TRUE(downloads_.DownloadNextDocument(iterator, total, false, nullptr, false));
  for (size_t i = 0; i < ids.size(); ++i) {
    std::unique_ptr<Action> action = actions_.Take();
    ASSERT_NE(action, nullptr) << i;
    EXPECT_EQ(action->object_ids, std::vector<uint64_t>{ids[i]});
    EXPECT_TRUE(action->progress_text.starts_with("Beginning document download (" +
                                                  std::to_string(i + 1) + " of 3): "))
        << action->progress_text;
    EXPECT_EQ(action->last_of_batch, i + 1 == ids.size());
    ASSERT_TRUE(a_.port->request_download_object_versions(ids[i], request));
    ASSERT_TRUE(a_.recorder->wait_for_event(vaulder::kEventDownloadFinished, request));
    downloads_.ServerResponseDownloadDequeue(*action);
  }
  EXPECT_TRUE(actions_.queued.empty());
  EXPECT_TRUE(docs_.GetStateObject().DownloadIterators().empty());
  std::vector<uint64_t> still;
  docs_.SelectDownloadDocuments(ids, still, true, false);
  EXPECT_TRUE(still.empty()) << "all three are held locally";
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
