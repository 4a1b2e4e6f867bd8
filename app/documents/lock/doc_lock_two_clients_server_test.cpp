// The lock workflow with two members A and B logged in to one in-process test server (one
// server and session pair for the suite): each member's documents area runs the commands and
// the actions they queue go to the server through that member's engine port as the request
// maker sends them; each sees the other's doing through the server's notices.
// Check Out of three documents while B holds one, then A's Check In of the one A changed,
// which B downloads and rebuilds byte for byte. B overriding A's lock: A is told, and while
// A's check-in options are open only that document leaves the check-in. Unsharing a document
// B holds is refused until B lets it go. An upload the server dropped after two chunks: other
// bytes of the same size at the resume fail the engine's check of the held prefix and nothing
// is appended; the right bytes send only the rest, which B rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/documents/doc_delete.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_responses.h"
#include "app/documents/lock/doc_lock_workflow.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/options.h"
#include "app/testing/document_lock_requests.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/logged_in_office.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_command_host.h"
#include "app/testing/recording_wipe_queue.h"
#include "app/testing/session_file_access.h"
#include "engine/client/client_result_records.h"
#include "engine/client/streaming_settings.h"
#include "engine/messages/chunk_messages.h"
#include "engine/records/object_info.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using vaulder::client_testing::eventually;

constexpr size_t kChunk = 16 * 1024;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// One member's documents area with the lock workflow, its responses and its working files.
struct LockMember {
  LockMember(LoggedInMember& member, const std::string& root)
      : name(member.name),
        port(*member.port),
        recorder(*member.recorder),
        engine(*member.port),
        central(),
        docs(central, filters, list, engine, engine, engine),
        working(central, *member.port, queue),
        checker(nullptr, &engine),
        responses(docs, central, files, working, checker, nullptr),
        flow(docs, central, filters, list, actions, files, responses, checker, engine, engine, host,
             nullptr),
        removal(docs, central, filters, list, actions, files, engine, host, nullptr) {
    central.root = root;
    central.user = member.name;
    central.options.ShowCheckInOptions = false;
    docs.SetActive(true);
    EXPECT_TRUE(docs.Start(DocStartRecord()));
  }
  ~LockMember() { docs.Stop(); }

  int32_t RunNext() { return RunQueuedLockAction(port, recorder, actions); }
  // 0 unlocked, 1 locked here, 2 locked elsewhere, as this client holds it.
  int LockState(uint64_t id) {
    vaulder_object_info info;
    if (!port.get_object_info(id, vaulder_object_info::kLock, info)) return -1;
    if (!info.get_is_locked()) return 0;
    return info.get_is_locked_locally() ? 1 : 2;
  }
  bool Sees(uint64_t id, int state) {
    return eventually([&] { return LockState(id) == state; });
  }
  // The newest complete version as this client knows it (0 without one).
  uint32_t LastComplete(uint64_t id) {
    vaulder_object_info info;
    if (!port.get_object_info(id, vaulder_object_info::kVersionSummary, info)) return 0;
    return info.get_last_complete_version_id();
  }
  // A checked-out work file of `version` at `path` (as the edit command writes it after the
  // lock), then overwritten with `content` when given.
  bool CheckedOutCopy(uint64_t id, uint32_t version, const std::string& path,
                      const std::vector<uint8_t>* content) {
    if (!WriteCheckedOutCopy(working, docs.GetStateObject(), id, version, path)) return false;
    if (content != nullptr) WriteAll(path, *content);
    return true;
  }

  std::string name;
  EnginePort& port;
  vaulder::client_testing::event_recorder& recorder;
  EnginePort& engine;
  RecordingDocumentsCentral central;
  SetDocumentFilters filters;
  RecordingDocumentList list;
  CDocInterface docs;
  RecordingWipeQueue queue;
  WorkingFiles working;
  SessionFolderFileAccess files;
  ChecksumDialogChecker checker;
  DocResponses responses;
  RecordingDocumentActions actions;
  RecordingDocCommandHost host;
  DocLockWorkflow flow;
  DocDelete removal;
};

class DocLockTwoClientsServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoggedInOfficeOptions options;
    options.folder = "vaulder_doc_lock_two";
    options.office.user_count = 2;
    options.office.object_count = 0;
    vaulder::test_server::use_client_records(options.office.makers, options.office.level);
    // Uploads go in chunks of kChunk, so that a dropped upload leaves a held prefix of whole
    // chunks behind.
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
      callbacks.streaming_settings = [](vaulder_serialized_object& user_options,
                                        vaulder::streaming_settings& out) {
        COptions::GetStreamingSettingsCallback(user_options, out);
        out.upload_chunk_size = static_cast<int64_t>(kChunk);
      };
    };
    // A's documents (A Manager, B Author) and B's (B Manager, A Author), without versions.
    options.prepare = [](vaulder::test_peer::office& office) {
      for (int i = 0; i < 4; ++i) of_a_.push_back(office.create_document(office.user_name(0)));
      for (int i = 0; i < 4; ++i) of_b_.push_back(office.create_document(office.user_name(1)));
    };
    office_ = new LoggedInOffice(options);
  }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }

  DocLockTwoClientsServerTest() {
    EXPECT_TRUE(office_->failure().empty()) << office_->failure();
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    a_ = std::make_unique<LockMember>(office_->member(0), dir_.path().string() + "/a/");
    b_ = std::make_unique<LockMember>(office_->member(1), dir_.path().string() + "/b/");
  }
  ~DocLockTwoClientsServerTest() override {
    b_.reset();
    a_.reset();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // The next unused document of A or B, given a complete version of `content` uploaded by its
  // owner and downloaded by the other member.
  uint64_t TakeWithVersion(bool of_b, const std::vector<uint8_t>& content, uint32_t& version) {
    std::vector<uint64_t>& pool = of_b ? of_b_ : of_a_;
    size_t& next = of_b ? next_of_b_ : next_of_a_;
    if (next >= pool.size()) {
      ADD_FAILURE() << "documents used up";
      return 0;
    }
    const uint64_t id = pool[next++];
    LockMember& owner = of_b ? *b_ : *a_;
    LockMember& other = of_b ? *a_ : *b_;
    int32_t request = 0;
    if (!UploadMemberVersion(owner.port, owner.recorder, id, content, version) || !eventually([&] {
          return other.LastComplete(id) == version && other.LockState(id) == 0;
        }) ||
        !other.port.request_download_object_versions(id, request) ||
        !other.recorder.wait_for_event(vaulder::kEventDownloadFinished, request)) {
      ADD_FAILURE() << "version of " << id << " not held by both";
    }
    return id;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text.toStdString());
    return texts;
  }
  // Runs every queued action of `m`; false at the first that did not succeed.
  static bool RunAll(LockMember& m) {
    while (!m.actions.queued.empty()) {
      const int32_t type = m.actions.queued.front()->type;
      const int32_t code = m.RunNext();
      if (code != vaulder::kEventRequestSucceeded && code != vaulder::kEventUploadFinished) {
        ADD_FAILURE() << "action " << type << " ended with " << code;
        return false;
      }
    }
    return true;
  }

  static LoggedInOffice* office_;
  static std::vector<uint64_t> of_a_;
  static std::vector<uint64_t> of_b_;
  static size_t next_of_a_;
  static size_t next_of_b_;
  platform::testing::TempDir dir_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  std::unique_ptr<LockMember> a_;
  std::unique_ptr<LockMember> b_;
};
LoggedInOffice* DocLockTwoClientsServerTest::office_ = nullptr;
std::vector<uint64_t> DocLockTwoClientsServerTest::of_a_;
std::vector<uint64_t> DocLockTwoClientsServerTest::of_b_;
size_t DocLockTwoClientsServerTest::next_of_a_ = 0;
size_t DocLockTwoClientsServerTest::next_of_b_ = 0;

TEST_F(DocLockTwoClientsServerTest, CheckOutPassesOverBsDocumentAndBRebuildsTheCheckedInFile) {
  uint32_t v1 = 0;
  uint32_t unused = 0;
  const std::vector<uint8_t> original = vaulder::stream_testing::RandomBytes(200000, 21);
  const uint64_t changed = TakeWithVersion(false, original, v1);
  uint32_t same_version = 0;
  const uint64_t same =
      TakeWithVersion(false, vaulder::stream_testing::RandomBytes(3000, 22), same_version);
  const uint64_t held =
      TakeWithVersion(false, vaulder::stream_testing::RandomBytes(100, 23), unused);
  int32_t request = 0;
  ASSERT_TRUE(b_->port.request_lock_objects({held}, request));
  ASSERT_EQ(b_->recorder.completion(request), vaulder::kEventRequestSucceeded);
  ASSERT_TRUE(a_->Sees(held, 2));

  // Check Out of the three: the question names the one B holds; OK locks the other two.
  a_->list.selected = {static_cast<int64_t>(changed), static_cast<int64_t>(same),
                       static_cast<int64_t>(held)};
  boxes_.SetNextAnswer(QMessageBox::Ok);
  ASSERT_TRUE(a_->flow.OnCheckOut(0));
  EXPECT_EQ(Texts(),
            std::vector<std::string>{
                "You cannot check out 1 of the selected documents.\nThis is because either you "
                "do not have sufficient permissions,\nor because they are currently locked by "
                "other users.\n\nDo you wish to continue without these documents?"});
  ASSERT_EQ(a_->actions.queued.size(), 1u);
  EXPECT_EQ(a_->actions.queued[0]->progress_text, "Locking 2 documents...");
  EXPECT_EQ(a_->actions.queued[0]->object_ids, (std::vector<uint64_t>{changed, same}));
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  EXPECT_EQ(a_->LockState(changed), 1);
  EXPECT_EQ(a_->LockState(same), 1);
  EXPECT_EQ(a_->LockState(held), 2) << "B's lock stands";
  ASSERT_TRUE(b_->Sees(changed, 2));

  // A changes one work file and leaves the other; Check In of both: one group of an unlock,
  // a create-version and its upload.
  std::vector<uint8_t> edited = original;
  for (size_t i = 90000; i < 90400; ++i) edited[i] = static_cast<uint8_t>(edited[i] + 1);
  edited.insert(edited.end(), {1, 2, 3});
  const std::string path = a_->central.root + "work/changed.bin";
  ASSERT_TRUE(a_->CheckedOutCopy(changed, v1, path, &edited));
  ASSERT_TRUE(a_->CheckedOutCopy(same, same_version, a_->central.root + "work/same.bin", nullptr));
  ASSERT_TRUE(a_->flow.CheckIn({changed, same}, false, 0));
  ASSERT_EQ(a_->actions.queued.size(), 3u);
  EXPECT_EQ(a_->actions.queued[0]->type, kActionUnlockObjects);
  EXPECT_EQ(a_->actions.queued[0]->object_ids, std::vector<uint64_t>{same});
  EXPECT_EQ(a_->actions.queued[1]->type, kActionCreateVersion);
  EXPECT_EQ(a_->actions.queued[2]->type, kActionUploadVersion);
  for (const auto& action : a_->actions.queued) {
    EXPECT_EQ(action->group_id, a_->actions.queued[0]->group_id);
  }
  ASSERT_TRUE(RunAll(*a_));

  // B hears of the new version, downloads it and rebuilds A's file from its own copy.
  uint32_t v2 = 0;
  ASSERT_TRUE(eventually([&] {
    v2 = b_->LastComplete(changed);
    return v2 != 0 && v2 != v1 && b_->LockState(changed) == 0;
  }));
  EXPECT_TRUE(b_->Sees(same, 0)) << "the unchanged one is only unlocked";
  EXPECT_EQ(b_->LastComplete(same), same_version);
  ASSERT_TRUE(b_->port.request_download_object_versions(changed, request));
  ASSERT_TRUE(b_->recorder.wait_for_event(vaulder::kEventDownloadFinished, request));
  const std::string rebuilt = b_->central.root + "rebuilt.bin";
  fs::create_directories(b_->central.root);
  ASSERT_TRUE(
      b_->working.WriteVersionToDisk(nullptr, changed, v2, rebuilt, false, false, false).success);
  EXPECT_TRUE(ReadAll(rebuilt) == edited) << "B rebuilds A's file byte for byte";
  ASSERT_TRUE(b_->port.request_unlock_objects({held}, request));
  ASSERT_EQ(b_->recorder.completion(request), vaulder::kEventRequestSucceeded);
}

TEST_F(DocLockTwoClientsServerTest, BsOverrideIsToldToAAndLeavesAnOpenCheckInWithoutThatDocument) {
  // B's documents, so that B may override A's locks.
  uint32_t v_told = 0;
  uint32_t v_kept = 0;
  uint32_t v_lost = 0;
  const uint64_t told =
      TakeWithVersion(true, vaulder::stream_testing::RandomBytes(2000, 31), v_told);
  const uint64_t kept =
      TakeWithVersion(true, vaulder::stream_testing::RandomBytes(2000, 32), v_kept);
  const uint64_t lost =
      TakeWithVersion(true, vaulder::stream_testing::RandomBytes(2000, 33), v_lost);
  ASSERT_TRUE(a_->flow.CheckOut({told, kept, lost}, 0));
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  ASSERT_TRUE(b_->Sees(told, 2));
  ASSERT_TRUE(b_->Sees(lost, 2));

  // B overrides the lock on `told`: A's client hears who did it, and A is told.
  const std::string told_path = a_->central.root + "work/told.bin";
  ASSERT_TRUE(a_->CheckedOutCopy(told, v_told, told_path, nullptr));
  const size_t mark = a_->recorder.events().size();
  b_->host.answers = {kPromptOk};
  ASSERT_TRUE(b_->flow.Override({told}, 0));
  ASSERT_EQ(b_->host.prompts.size(), 1u);
  ASSERT_EQ(b_->RunNext(), vaulder::kEventRequestSucceeded);
  ASSERT_TRUE(a_->Sees(told, 0));
  std::string overrider;
  ASSERT_TRUE(eventually([&] {
    const std::vector<vaulder::engine_event> events = a_->recorder.events();
    for (size_t i = mark; i < events.size() && overrider.empty(); ++i) {
      std::unique_ptr<vaulder_client_notification_data> record;
      if (events[i].code != vaulder::kEventObjectsModified ||
          !a_->port.pop_notification_data(events[i].data_id, record) || record == nullptr) {
        continue;
      }
      for (size_t k = 0; k < record->ids.size() && k < record->numbers.size(); ++k) {
        if (static_cast<uint64_t>(record->ids[k]) == told && (record->numbers[k] & 0x04) != 0) {
          overrider = record->text;
        }
      }
    }
    return !overrider.empty();
  })) << "no lock-overridden notice for A";
  EXPECT_EQ(overrider, b_->name);
  a_->responses.ServerNotificationLockOverridden(told, overrider);
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "The lock on the following document, which you were editing, has been "
                         "overridden:\n\ntold.bin\n\nYour lock was overridden by the following "
                         "user:\n\n" +
                         b_->name});
  EXPECT_FALSE(a_->docs.GetStateObject().HasWork(told));

  // A changes both others and checks in with Shift; B overrides `lost` while the options are
  // open: `lost` leaves the check-in with a message, `kept` goes on.
  const std::vector<uint8_t> kept_bytes = vaulder::stream_testing::RandomBytes(2500, 34);
  const std::string kept_path = a_->central.root + "work/kept.bin";
  const std::string lost_path = a_->central.root + "work/lost.bin";
  const std::vector<uint8_t> lost_bytes = vaulder::stream_testing::RandomBytes(2500, 35);
  ASSERT_TRUE(a_->CheckedOutCopy(kept, v_kept, kept_path, &kept_bytes));
  ASSERT_TRUE(a_->CheckedOutCopy(lost, v_lost, lost_path, &lost_bytes));
  a_->host.options.email = CheckInOptions::kEmailNone;
  bool overridden = false;
  a_->host.on_options = [&] {
    b_->host.answers = {kPromptOk};
    overridden = b_->flow.Override({lost}, 0) && b_->RunNext() == vaulder::kEventRequestSucceeded &&
                 a_->Sees(lost, 0);
  };
  const size_t shown = boxes_.shown().size();
  ASSERT_TRUE(a_->flow.CheckIn({kept, lost}, true, 0));
  ASSERT_TRUE(overridden);
  ASSERT_EQ(boxes_.shown().size(), shown + 1);
  EXPECT_NE(boxes_.shown().back().text.toStdString().find(lost_path), std::string::npos)
      << "the message names the document passed over";
  ASSERT_EQ(a_->actions.queued.size(), 2u);
  for (const auto& action : a_->actions.queued) {
    EXPECT_EQ(action->object_ids, std::vector<uint64_t>{kept});
  }
  ASSERT_TRUE(RunAll(*a_));
  EXPECT_TRUE(eventually([&] { return b_->LastComplete(kept) != v_kept; }))
      << "the other document is checked in";
  EXPECT_EQ(b_->LastComplete(lost), v_lost) << "no version from A for the overridden one";
  EXPECT_TRUE(ReadAll(lost_path) == lost_bytes) << "its work file is kept";
  EXPECT_TRUE(a_->docs.GetStateObject().HasWork(lost));
}

TEST_F(DocLockTwoClientsServerTest, UnsharingADocumentBHoldsIsRefusedUntilBLetsItGo) {
  uint32_t version = 0;
  const uint64_t id =
      TakeWithVersion(true, vaulder::stream_testing::RandomBytes(1000, 41), version);
  int32_t request = 0;
  ASSERT_TRUE(b_->port.request_lock_objects({id}, request));
  ASSERT_EQ(b_->recorder.completion(request), vaulder::kEventRequestSucceeded);
  ASSERT_TRUE(a_->Sees(id, 2));

  // A, an Author, can only unshare B's document: refused while B holds it, before any question.
  a_->list.selected = {static_cast<int64_t>(id)};
  a_->removal.OnDelete(true);
  EXPECT_TRUE(a_->host.prompts.empty());
  EXPECT_TRUE(a_->actions.queued.empty());
  EXPECT_EQ(Texts(), std::vector<std::string>{"This document is locked by another user and so "
                                              "cannot be unshared at this time."});

  // Once B unlocks, the same command unshares it at the server: A no longer has it, B does.
  ASSERT_TRUE(b_->port.request_unlock_objects({id}, request));
  ASSERT_EQ(b_->recorder.completion(request), vaulder::kEventRequestSucceeded);
  ASSERT_TRUE(a_->Sees(id, 0));
  a_->host.answers = {kPromptOk};
  a_->removal.OnDelete(true);
  ASSERT_EQ(a_->actions.queued.size(), 1u);
  EXPECT_EQ(a_->actions.queued[0]->type, kActionUnshareObjects);
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  EXPECT_TRUE(eventually([&] { return a_->LockState(id) == -1; })) << "gone for A";
  EXPECT_EQ(b_->LockState(id), 0) << "still B's";
}

// A's session is ended and opened again around the interrupted upload.
TEST_F(DocLockTwoClientsServerTest, OtherBytesOfTheSameSizeAtTheResumeFailTheHeldPrefixCheck) {
  LoggedInMember& member = office_->member(0);
  const auto log_in_again = [&] {
    a_->recorder.clear();
    return LogInEnginePort(a_->port, a_->recorder, office_->office(), office_->server().port(),
                           member.name, (office_->directory() / member.name).string(),
                           *member.passphrase);
  };
  uint32_t v1 = 0;
  const uint64_t id = TakeWithVersion(false, vaulder::stream_testing::RandomBytes(1000, 51), v1);
  // A's next session loses its third chunk request on the way: two chunks held by both sides.
  vaulder::test_server::server_options dropping;
  dropping.drop_on_type = msg_cr_upload_object_version_chunk::kType;
  dropping.drop_on_count = 3;
  office_->server().set_options(dropping);
  a_->port.stop_online();
  ASSERT_TRUE(eventually([&] { return a_->port.get_state() == kEngineClosed; }));
  ASSERT_EQ(log_in_again(), "");
  office_->server().set_options({});

  ASSERT_TRUE(a_->flow.CheckOut({id}, 0));
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  const std::vector<uint8_t> edited = vaulder::stream_testing::RandomBytes(7 * kChunk - 100, 52);
  const std::string path = a_->central.root + "work/resumed.bin";
  ASSERT_TRUE(a_->CheckedOutCopy(id, v1, path, &edited));
  ASSERT_TRUE(a_->flow.CheckIn({id}, false, 0));
  ASSERT_EQ(a_->RunNext(), vaulder::kEventRequestSucceeded);
  std::unique_ptr<Action> upload = a_->actions.Take();
  ASSERT_NE(upload, nullptr);
  ASSERT_EQ(upload->type, kActionUploadVersion);
  const uint32_t v2 = upload->version_ids.at(0);
  // What the create-version response records for the upload.
  a_->docs.GetStateObject().SetUploadInfo(id, static_cast<int32_t>(v2), path, false, false, false,
                                          0, 0, 0);
  int32_t request = 0;
  ASSERT_TRUE(a_->port.request_upload_object_version(id, false, v2, upload->upload_no_delta,
                                                     std::move(upload->upload_stream), request));
  ASSERT_TRUE(a_->recorder.wait_for(vaulder::kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return a_->port.get_state() == kEngineClosed; }));
  const std::vector<uint8_t> held = office_->office().version_content(id, v2);
  ASSERT_EQ(held.size(), 2 * kChunk);
  ASSERT_EQ(log_in_again(), "");

  // The same size, other bytes inside the held prefix: the engine's check fails, nothing more
  // reaches the server.
  std::vector<uint8_t> other = edited;
  other[kChunk + 10] ^= 0xFF;
  WriteAll(path, other);
  EXPECT_FALSE(a_->flow.CheckIn({id}, false, 0)) << "nothing is left to check in";
  ASSERT_EQ(a_->actions.queued.size(), 1u);
  ASSERT_EQ(a_->actions.queued[0]->type, kActionUploadVersion);
  upload = a_->actions.Take();
  ASSERT_TRUE(a_->port.request_upload_object_version(id, false, v2, upload->upload_no_delta,
                                                     std::move(upload->upload_stream), request));
  EXPECT_TRUE(a_->recorder.wait_for_event(vaulder::kEventUploadStoreFailed, request));
  EXPECT_FALSE(a_->recorder.find(vaulder::kEventUploadFinished).has_value());
  EXPECT_TRUE(office_->office().version_content(id, v2) == held) << "nothing is appended";

  // The right bytes resume after the held prefix: only the rest is sent, and B rebuilds them.
  const size_t connection = office_->server().received_types().size() - 1;
  const auto chunks_received = [&] {
    const auto types = office_->server().received_types().at(connection);
    return std::count(types.begin(), types.end(), msg_cr_upload_object_version_chunk::kType);
  };
  const auto before = chunks_received();
  WriteAll(path, edited);
  EXPECT_FALSE(a_->flow.CheckIn({id}, false, 0));
  ASSERT_EQ(a_->RunNext(), vaulder::kEventUploadFinished);
  const size_t total = office_->office().version_content(id, v2).size();
  EXPECT_EQ(static_cast<size_t>(chunks_received() - before), (total + kChunk - 1) / kChunk - 2)
      << "the two held chunks are not sent again";
  ASSERT_TRUE(eventually([&] { return b_->LastComplete(id) == v2; }));
  ASSERT_TRUE(b_->port.request_download_object_versions(id, request));
  ASSERT_TRUE(b_->recorder.wait_for_event(vaulder::kEventDownloadFinished, request));
  const std::string rebuilt = b_->central.root + "resumed.bin";
  fs::create_directories(b_->central.root);
  ASSERT_TRUE(
      b_->working.WriteVersionToDisk(nullptr, id, v2, rebuilt, false, false, false).success);
  EXPECT_TRUE(ReadAll(rebuilt) == edited);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
