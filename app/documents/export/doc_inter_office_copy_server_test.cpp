// The inter-office copy between two offices, each an in-process test server with its own
// office ("Orrinvale Office" and "Brightwater Office", the same member names), one session of
// user01 on each for the suite. A's documents area writes the copy folder from documents it
// uploaded (three versions with deltas; a first version followed by one never uploaded; four
// versions; its welcome document, left out); the folder is handed over as another instance
// hands it (MoveInterOfficeCopy) and B's documents area takes it: in B's office user02 is
// disabled and user03's key has expired, so both leave the share lists, and the job's first
// step creates the first document in the wizard's folder. B's session ends after version 2 of
// the four-version document; the next login resumes the job with version 3, and at its end
// B's server holds every version byte-identical and the copy folder is wiped. A document B
// holds already takes only the sent private data, which reaches B's server.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/create/create_wiz_dlg.h"
#include "app/documents/create/doc_create.h"
#include "app/documents/create/doc_import_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_responses.h"
#include "app/documents/export/doc_hand_over.h"
#include "app/documents/export/doc_inter_office_copy.h"
#include "app/documents/session/doc_session_end.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "app/records/inter_office_documents.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_import.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/object_version.h"
#include "engine/records/share_list.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Random(size_t size, uint32_t seed) {
  const auto bytes = vaulder::stream_testing::RandomBytes(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

// A later version: the text with a changed middle and a new tail, so it goes as a delta.
std::string Edited(const std::string& text, uint32_t seed) {
  std::string out = text;
  const std::string middle = Random(512, seed);
  out.replace(out.size() / 2, middle.size(), middle);
  return out + Random(700, seed + 1);
}

// One office's documents area for user01 over the suite's session.
struct Side {
  Side(LoggedInEngine& session, const std::string& root)
      : port(session.engine()),
        engine(port),
        central(),
        docs(central, filters, list, engine, engine, engine),
        working(central, port, queue),
        checker(nullptr, &engine),
        responses(docs, central, files, working, checker, nullptr),
        create(docs, central, actions, working, port, [] { return std::string(); }),
        marks(docs, actions, port),
        copy(docs, central, filters, list, actions, files, port, port, working, nullptr) {
    central.user = session.user();
    central.office = session.office().name();
    central.root = root;
    for (const std::string& folder :
         {central.GetTempFolder(), central.GetWorkingFolder(), central.GetCopyFolder()}) {
      fs::create_directories(folder);
    }
    responses.continue_job = [this](uint64_t, uint64_t, uint64_t job, const Action&) {
      if (job != 0) static_cast<void>(copy.CopyNextFile(job, false));
    };
    docs.SetActive(true);
    EXPECT_TRUE(docs.Start(DocStartRecord()));
  }
  ~Side() { docs.Stop(); }

  EnginePort& port;
  EnginePort& engine;
  RecordingDocumentsCentral central;
  SetDocumentFilters filters;
  RecordingDocumentList list;
  CDocInterface docs;
  RecordingDocumentActions actions;
  RecordingWipeQueue queue;
  WorkingFiles working;
  RealFileAccess files;
  ChecksumDialogChecker checker;
  DocResponses responses;
  DocCreate create;
  DocPrivateData marks;
  DocInterOfficeCopy copy;
};

class DocInterOfficeCopyServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoggedInEngineOptions a;
    a.folder = "vaulder_copy_a";
    a.office.object_count = 0;
    UseDocumentClasses(a);
    a_ = new LoggedInEngine(a);
    LoggedInEngineOptions b;
    b.folder = "vaulder_copy_b";
    b.office.office_name = "Brightwater Office";
    b.office.object_count = 0;
    b.office.members["user02"].disabled = true;
    b.office.members["user03"].key_time =
        static_cast<int64_t>(std::time(nullptr)) - 3 * 366LL * 86400;
    UseDocumentClasses(b);
    b_ = new LoggedInEngine(b);
  }
  static void TearDownTestSuite() {
    delete b_;
    delete a_;
    b_ = nullptr;
    a_ = nullptr;
  }

  DocInterOfficeCopyServerTest() {
    EXPECT_TRUE(a_->failure().empty()) << a_->failure();
    EXPECT_TRUE(b_->failure().empty()) << b_->failure();
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    sender_ = std::make_unique<Side>(*a_, dir_.path().string() + "/a/");
    receiver_ = std::make_unique<Side>(*b_, dir_.path().string() + "/b/");
    // B's policy: keys older than a year are expired.
    receiver_->central.policy.KeyExpiryMonths = 12;
  }
  ~DocInterOfficeCopyServerTest() override {
    receiver_.reset();
    sender_.reset();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // A document of `session`'s user01 (A's: user02 and user03 Authors) flagged in its private
  // data, with one complete version per content, each after the first a delta of the one
  // before, and, when `incomplete`, a further version created and never uploaded. Its id, 0
  // after a recorded failure.
  static uint64_t MakeSent(const std::string& name, const std::vector<std::string>& folders,
                           const std::vector<std::string>& contents, bool incomplete,
                           LoggedInEngine* session = a_) {
    EnginePort& port = session->engine();
    auto& recorder = session->recorder();
    std::vector<vaulder_client_create_object_parameters> create(1);
    vaulder_client_create_object_parameters& p = create[0];
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(name);
    header->SetPathFolders(folders);
    header->SetDescription("sent " + name);
    auto metadata = std::make_unique<VaulderDocumentMetadata>();
    metadata->SetHeader(header.get());
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, folders, key);
    if (!port.make_object_unique_id(key, p.unique_id)) return 0;
    std::unique_ptr<vaulder_user_info> users;
    if (!port.get_user_info(users) || users == nullptr) return 0;
    p.last_known_user_timestamp = users->get_newest_timestamp();
    p.object_type = kDocumentObject;
    p.first_version = true;
    p.share_list.set_permissions("user01", vaulder_object_share_list::kManager);
    // In B's office the other two cannot be shared with.
    if (session == a_) {
      p.share_list.set_permissions("user02", vaulder_object_share_list::kAuthor);
      p.share_list.set_permissions("user03", vaulder_object_share_list::kAuthor);
    }
    auto first = std::make_unique<VaulderDocumentVersionMetadata>();
    first->SetDescription("version 1 of " + name);
    p.first_version_metadata = std::move(first);
    auto flag = std::make_unique<VaulderDocumentPrivateData>();
    flag->FlagValue = 4;
    flag->FlagNote = "flagged in " + session->office().name();
    p.private_data = std::move(flag);
    p.header = std::move(header);
    p.metadata = std::move(metadata);
    Action action;
    action.InitCreateObjects(0, kDocumentObject, std::move(create));
    const std::vector<uint64_t> ids = RunCreateRequest(*session, action.create_parameters);
    if (ids.size() != 1) {
      ADD_FAILURE() << "create " << name;
      return 0;
    }
    const uint64_t id = ids[0];
    uint32_t version = 1;
    for (size_t i = 0; i < contents.size(); ++i) {
      int32_t request = 0;
      if (i > 0) {
        VaulderDocumentVersionMetadata described;
        described.SetDescription("version " + std::to_string(i + 1) + " of " + name);
        const uint32_t parent = version;
        if (!port.request_create_object_version(id, true, 1, parent, &described, nullptr, request,
                                                &version) ||
            recorder.completion(request) != vaulder::kEventRequestSucceeded) {
          ADD_FAILURE() << "version " << i + 1 << " of " << name;
          return 0;
        }
      }
      const bool last = i + 1 == contents.size() && !incomplete;
      auto source = std::make_unique<MemoryConstructorInputStream>(
          64 * 1024, vaulder::stream_identity{}, nullptr,
          reinterpret_cast<const uint8_t*>(contents[i].data()),
          static_cast<uint32_t>(contents[i].size()));
      if (!port.request_upload_object_version(id, !last, version, false, std::move(source),
                                              request) ||
          !recorder.wait_for_event(vaulder::kEventUploadFinished, request)) {
        ADD_FAILURE() << "upload " << i + 1 << " of " << name;
        return 0;
      }
    }
    if (incomplete) {
      VaulderDocumentVersionMetadata described;
      int32_t request = 0;
      if (!port.request_create_object_version(id, true, 1, version, &described, nullptr, request) ||
          recorder.completion(request) != vaulder::kEventRequestSucceeded) {
        ADD_FAILURE() << "incomplete version of " << name;
        return 0;
      }
    }
    return id;
  }

  // B's queue run as the request maker and the result dispatch run it, until it is empty or
  // `stop` says the next action is not to be sent; the documents created, in order.
  std::vector<uint64_t> RunReceiver(const std::function<bool(const Action&)>& stop = nullptr) {
    Side& b = *receiver_;
    std::vector<uint64_t> made;
    auto& recorder = b_->recorder();
    for (int guard = 0; guard < 200; ++guard) {
      if (b.actions.queued.empty()) break;
      if (stop && stop(*b.actions.queued.front())) break;
      std::unique_ptr<Action> action = b.actions.Take();
      int32_t request = 0;
      switch (action->type) {
        case kActionCreateObjects: {
          const std::vector<uint64_t> ids = RunCreateRequest(*b_, action->create_parameters);
          if (ids.size() != 1) {
            ADD_FAILURE() << "create";
            return made;
          }
          action->object_ids = ids;
          made.push_back(ids[0]);
          EXPECT_TRUE(b.create.ServerResponseCreateSuccess(*action));
          break;
        }
        case kActionCreateVersion: {
          uint32_t version = 0;
          // As the program's request maker sends it: the upload that follows needs the lock.
          EXPECT_TRUE(b.port.request_create_object_version(
              action->object_ids[0], true, static_cast<uint32_t>(action->create_version_value),
              static_cast<uint32_t>(action->base_version_id), action->version_metadata.get(),
              nullptr, request, &version));
          EXPECT_EQ(recorder.completion(request), vaulder::kEventRequestSucceeded);
          for (auto& queued : b.actions.queued) {
            if (queued->group_id == action->group_id && queued->takes_new_version_id) {
              queued->version_ids = {version};
            }
          }
          action->version_ids = {version};
          b.responses.ServerResponseObjectsModified(*action);
          break;
        }
        case kActionUploadVersion: {
          const uint64_t id = action->object_ids[0];
          EXPECT_TRUE(b.port.request_upload_object_version(
              id, action->keep_locked, action->version_ids[0], action->upload_no_delta,
              std::move(action->upload_stream), request));
          EXPECT_TRUE(recorder.wait_for_event(vaulder::kEventUploadFinished, request));
          b.create.TakeUploadChecksum(id, true);
          b.responses.ServerResponseUploadDequeue(*action);
          break;
        }
        case kActionSetPrivateData:
          EXPECT_TRUE(b.marks.ApplyPrivateDataChanges(*action));
          EXPECT_TRUE(
              b.port.enqueue_request_set_object_private_data(action->merged_private_data, request));
          EXPECT_EQ(recorder.completion(request), vaulder::kEventRequestSucceeded);
          break;
        case kActionCopyNextFile:
          static_cast<void>(b.copy.CopyNextFile(action->copy_job_id, false));
          break;
        default:
          ADD_FAILURE() << "unexpected action " << action->type;
          return made;
      }
    }
    return made;
  }

  // Each version of B's document `id` as B's server holds it: the local copy dropped,
  // downloaded again and rebuilt.
  std::vector<std::string> ServerVersions(uint64_t id) {
    std::vector<std::string> contents;
    const std::unique_ptr<vaulder_object> stored = b_->office().object_copy(id);
    if (stored == nullptr) {
      ADD_FAILURE() << "not on the server";
      return contents;
    }
    EnginePort& port = b_->engine();
    int32_t request = 0;
    if (!port.desynchronize_object_versions(id) ||
        !port.request_download_object_versions(id, request) ||
        !b_->recorder().wait_for_event(vaulder::kEventDownloadFinished, request)) {
      ADD_FAILURE() << "download";
      return contents;
    }
    const std::string rebuilt = dir_.path().string() + "/rebuilt";
    for (const auto& version : stored->get_versions()) {
      if (!receiver_->working
               .WriteVersionToDisk(nullptr, id, version->get_version_id(), rebuilt, false, false,
                                   false)
               .success) {
        ADD_FAILURE() << "version " << version->get_version_id();
        continue;
      }
      contents.push_back(ReadAll(rebuilt));
      fs::remove(rebuilt);
    }
    return contents;
  }

  static LoggedInEngine* a_;
  static LoggedInEngine* b_;
  platform::testing::TempDir dir_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::PopupRegistry registry_;
  std::unique_ptr<Side> sender_;
  std::unique_ptr<Side> receiver_;
};
LoggedInEngine* DocInterOfficeCopyServerTest::a_ = nullptr;
LoggedInEngine* DocInterOfficeCopyServerTest::b_ = nullptr;

TEST_F(DocInterOfficeCopyServerTest,
       ACopyOfThreeDocumentsReachesBWithTheMembersBCannotShareWithLeftOut) {
  // A's documents.
  std::vector<std::string> plan = {Random(40000, 1)};
  plan.push_back(Edited(plan[0], 2));
  plan.push_back(Edited(plan[1], 4));
  const std::vector<std::string> notes = {Random(9000, 6)};
  std::vector<std::string> big = {Random(70000, 7)};
  for (uint32_t i = 1; i < 4; ++i) big.push_back(Edited(big.back(), 8 + 2 * i));
  const std::vector<std::string> mine = {"Users", "user01's documents"};
  std::vector<int64_t> chosen;
  for (const uint64_t id :
       {MakeSent("Plan.txt", {"Projects"}, plan, false), MakeSent("Notes.txt", mine, notes, true),
        MakeSent("Welcome to Vaulder.rtf", mine, {"welcome"}, false),
        MakeSent("Big.bin", {"Projects", "Deep"}, big, false)}) {
    ASSERT_NE(id, 0u);
    chosen.push_back(static_cast<int64_t>(id));
  }

  // A writes the copy folder.
  Side& a = *sender_;
  a.list.selected = chosen;
  int download_prompts = 0;
  a.copy.download_prompt = [&](bool, uint64_t) {
    ++download_prompts;
    return 2;
  };
  const std::string sent = dir_.path().string() + "/sent";
  bool complete = false;
  EXPECT_FALSE(a.copy.DoInterOfficeCopySend(kCopySelectedRows, sent, complete));
  ASSERT_TRUE(complete);
  EXPECT_EQ(download_prompts, 0) << "A holds what it uploaded";
  const auto& status = a.central.status_messages;
  EXPECT_NE(std::find(status.begin(), status.end(), "Skipping Welcome document"), status.end());
  EXPECT_NE(std::find(status.begin(), status.end(),
                      "Document version is incomplete and will be skipped: Notes.txt, version 2"),
            status.end());
  EXPECT_EQ(status.back(), "Copy preparation complete");
  {
    std::unique_ptr<VaulderInterOfficeDocuments> written_copy;
    ASSERT_TRUE(VaulderInterOfficeDocuments::LoadFromFile(sent + "/", written_copy));
    ASSERT_EQ(written_copy->GetCount(), 3);
    const std::vector<int32_t> counts = {3, 1, 4};
    int32_t n = 0;
    for (int32_t i = 0; i < 3; ++i) {
      const VaulderInterOfficeDocument& record = written_copy->Get(i);
      ASSERT_EQ(record.GetDocumentVersionCount(), counts[static_cast<size_t>(i)]);
      for (int32_t v = 0; v < record.GetDocumentVersionCount(); ++v) {
        EXPECT_EQ(record.GetDocumentVersionFilename(v),
                  VaulderInterOfficeDocument::MakeVersionFilename(static_cast<uint32_t>(++n)));
        EXPECT_EQ(record.GetDocumentVersionDelta(v), v > 0);
      }
      EXPECT_NE(record.GetDocument().GetDescription().find(
                    "\r\n\r\nOriginal metadata last modified: user01, "),
                std::string::npos);
    }
    EXPECT_EQ(ReadAll(sent + "/00/00/00000002"), plan[1]);
  }

  // The hand-over into B's copy folder, then B's wizard: the folder "From A".
  Side& b = *receiver_;
  const std::string target = b.central.GetCopyFolder() + "job/";
  fs::create_directories(target);
  ASSERT_TRUE(MoveInterOfficeCopy(sent, target));
  std::vector<std::string> offered;
  b.copy.run_wizard = [&](CreateWizDlgParams& params) {
    EXPECT_EQ(params.mode, kCreateWizInterOfficeCopy);
    for (int32_t p = params.params->share_list.get_first_share_position(); p >= 0;) {
      std::string name;
      uint32_t word = 0;
      params.params->share_list.get_next_share(&p, &name, &word);
      offered.push_back(name);
    }
    params.params->folder_path = {"From A"};
    return kCreateWizFinish;
  };
  b.copy.DoInterOfficeCopyReceive(target);
  EXPECT_EQ(offered, std::vector<std::string>{"user01"}) << "user02 disabled, user03 expired";

  // The cleaned lists were written back: the copy reloads the same at the next session.
  std::unique_ptr<VaulderInterOfficeDocuments> kept;
  ASSERT_TRUE(VaulderInterOfficeDocuments::LoadFromFile(target, kept));
  for (int32_t i = 0; i < kept->GetCount(); ++i) {
    EXPECT_TRUE(kept->Get(i).GetShareList().is_shared_with("user01"));
    EXPECT_FALSE(kept->Get(i).GetShareList().is_shared_with("user02"));
    EXPECT_FALSE(kept->Get(i).GetShareList().is_shared_with("user03"));
  }
  // The job's first step: Plan.txt with its first version, in "From A".
  ASSERT_FALSE(b.actions.queued.empty());
  const Action& create = *b.actions.queued.front();
  ASSERT_EQ(create.type, kActionCreateObjects);
  EXPECT_EQ(create.progress_text, "Creating document: Plan.txt (1 of 3)...");
  EXPECT_TRUE(create.keep_locked) << "two more versions follow";
  EXPECT_EQ(
      dynamic_cast<const VaulderDocument&>(*(*create.create_parameters)[0].header).GetPathFolders(),
      (std::vector<std::string>{"From A", "Projects"}));
  EXPECT_EQ(ReadAll(create.file_names.at(0)), plan[0]);

  // B's queue runs until Big.bin's third version is next: the session ends there, after
  // version 2 of 4, and its queue with it.
  const auto third_of_big = [](const Action& next) {
    return next.progress_text.find("(version 3 of 4, document 3 of 3)") != std::string::npos;
  };
  std::vector<uint64_t> made = RunReceiver(third_of_big);
  ASSERT_EQ(made.size(), 3u);
  ASSERT_FALSE(b.actions.queued.empty());
  b.actions.queued.clear();
  EXPECT_FALSE(RegularFilesBelow(target).empty()) << "the job is not over";

  // The next login reads back the stored state and resumes the job with version 3.
  const std::vector<uint8_t> stored = StoredDocStateBytes(b.docs.GetStateObject());
  b.docs.Stop();
  b.central.stored_state = ReadStoredDocState(stored);
  ASSERT_NE(b.central.stored_state, nullptr);
  ASSERT_TRUE(b.docs.Start(DocStartRecord()));
  DocSessionEnd end(b.docs, b.central, b.files, b.engine, nullptr);
  end.resume_copy_job = [&b](uint64_t job) { return b.copy.CopyNextFile(job, true); };
  boxes_.SetNextAnswer(QMessageBox::Yes);
  std::vector<uint64_t> refresh;
  ASSERT_TRUE(end.SessionStateInit(refresh));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_NE(boxes_.shown().back().text.toStdString().find("copy job"), std::string::npos);
  ASSERT_FALSE(b.actions.queued.empty());
  EXPECT_NE(b.actions.queued.front()->progress_text.find("(version 3 of 4, document 3 of 3)"),
            std::string::npos);
  EXPECT_TRUE(RunReceiver().empty()) << "no document made twice";

  // The job ended with its last version: the copy folder is wiped.
  EXPECT_EQ(b.central.status_messages.back(), "Copy complete");
  EXPECT_TRUE(RegularFilesBelow(target).empty());
  std::vector<uint64_t> jobs;
  b.docs.GetStateObject().GetCopyJobIDs(jobs);
  EXPECT_TRUE(jobs.empty());

  // B's server holds every version as A had it.
  const std::vector<std::vector<std::string>> expected = {plan, notes, big};
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ServerVersions(made[i]), expected[i]);
  }
}

TEST_F(DocInterOfficeCopyServerTest, ADocumentBHoldsAlreadyOnlyTakesTheSentPrivateData) {
  // B made "Held.txt" where the copy puts A's, without A's flag; A's carries a flag.
  const uint64_t held = MakeSent("Held.txt", {"Again", "Shared"}, {"B's own"}, false, b_);
  ASSERT_NE(held, 0u);
  const uint64_t sent = MakeSent("Held.txt", {"Shared"}, {"A's content"}, false);
  ASSERT_NE(sent, 0u);
  Side& a = *sender_;
  a.list.selected = {static_cast<int64_t>(sent)};
  const std::string folder = dir_.path().string() + "/again";
  bool complete = false;
  EXPECT_FALSE(a.copy.DoInterOfficeCopySend(kCopySelectedRows, folder, complete));
  ASSERT_TRUE(complete);

  Side& b = *receiver_;
  b.copy.run_wizard = [](CreateWizDlgParams& params) {
    params.params->folder_path = {"Again"};
    return kCreateWizFinish;
  };
  b.copy.DoInterOfficeCopyReceive(folder);
  ASSERT_FALSE(b.actions.queued.empty());
  EXPECT_EQ(b.actions.queued.front()->type, kActionSetPrivateData);
  EXPECT_EQ(b.actions.queued.front()->progress_text,
            "Document exists, updating private data (document 1 of 1)...");
  EXPECT_TRUE(RunReceiver().empty()) << "nothing created";
  EXPECT_EQ(b.central.status_messages.back(), "Copy complete");
  EXPECT_TRUE(RegularFilesBelow(folder).empty());
  EXPECT_EQ(b_->office().object_copy(held)->get_versions().size(), 1u) << "no version uploaded";
  vaulder_object_info info;
  ASSERT_TRUE(b_->engine().get_object_info(held, vaulder_object_info::kPrivateData, info));
  const auto* data =
      dynamic_cast<const VaulderDocumentPrivateData*>(info.get_private_data_object().get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->FlagNote, "flagged in Orrinvale Office");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
