// The receiving side of the inter-office copy over a copy folder written here, the fake
// engine's stored documents and the recording queue: a collection that does not load, a wizard
// cancelled (the folder wiped) or closed by the registry (nothing touched); then a job whose
// records cannot all be created: a missing version file reported and passed over, a document
// this office holds already getting only the sent private data, another user's documents
// folder placed under "Users", and the end of the job wiping the folder.
#include "app/documents/export/doc_inter_office_copy.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/create/create_wiz_dlg.h"
#include "app/documents/doc_interface.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "app/records/inter_office_documents.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_import.h"
#include "app/testing/recording_engine_port.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/records/share_list.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

struct Sent {
  std::string name;
  std::vector<std::string> folders;
};

class DocInterOfficeCopyTest : public ::testing::Test {
 protected:
  DocInterOfficeCopyTest()
      : central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        working_(central_, engine_, queue_),
        copy_(docs_, central_, filters_, list_, actions_, files_, import_engine_, import_engine_,
              working_, nullptr) {
    central_.root = dir_.path().string() + "/";
    central_.user = "u";
    fs::create_directories(central_.GetCopyFolder());
    vaulder_gui::SetMessageBoxes(&boxes_);
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocInterOfficeCopyTest() override {
    docs_.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // A copy folder as a sender writes it: one record per document, sent by "x" (its Manager),
  // each with one version file.
  std::string MakeCopy(const std::vector<Sent>& sent) {
    const std::string folder = central_.GetCopyFolder() + "job/";
    VaulderInterOfficeDocuments collection;
    uint32_t n = 0;
    for (const Sent& document : sent) {
      auto record = std::make_unique<VaulderInterOfficeDocument>();
      auto header = std::make_unique<VaulderDocument>();
      header->SetDocumentName(document.name);
      header->SetPathFolders(document.folders);
      auto metadata = std::make_unique<VaulderDocumentMetadata>();
      metadata->SetHeader(header.get());
      record->SetDocument(std::move(header));
      record->SetDocumentMetadata(std::move(metadata));
      auto flag = std::make_unique<VaulderDocumentPrivateData>();
      flag->FlagNote = "sent with " + document.name;
      record->SetDocumentPrivateData(std::move(flag));
      record->GetShareList().set_permissions("x", vaulder_object_share_list::kManager);
      const std::string file = VaulderInterOfficeDocument::MakeVersionFilename(++n);
      record->AddDocumentVersion(file, false, std::make_unique<VaulderDocumentVersionMetadata>());
      const fs::path path =
          folder + file.substr(0, 2) + "/" + file.substr(3, 2) + "/" + file.substr(6);
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "content of " << document.name;
      collection.Add(std::move(record));
    }
    EXPECT_TRUE(collection.StoreToFile(folder));
    return folder;
  }
  std::vector<uint64_t> Jobs() {
    std::vector<uint64_t> jobs;
    docs_.GetStateObject().GetCopyJobIDs(jobs);
    return jobs;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text.toStdString());
    return texts;
  }
  std::vector<int32_t> QueuedTypes() const {
    std::vector<int32_t> types;
    for (const auto& action : actions_.queued) types.push_back(action->type);
    return types;
  }

  platform::testing::TempDir dir_;
  RecordingDocumentsPort engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  RecordingDocumentActions actions_;
  RealFileAccess files_;
  FakeImportEngine import_engine_;
  RecordingWipeQueue queue_;
  WorkingFiles working_;
  DocInterOfficeCopy copy_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};

TEST_F(DocInterOfficeCopyTest, AnUnreadableCopyAndAWizardCancelledOrClosedStartNoJob) {
  // The collection does not load.
  {
    const std::string folder = MakeCopy({{"a.txt", {"A"}}});
    std::ofstream(folder + "documents.dat", std::ios::trunc) << "not a collection";
    int wizards = 0;
    copy_.run_wizard = [&](CreateWizDlgParams&) {
      ++wizards;
      return kCreateWizFinish;
    };
    copy_.DoInterOfficeCopyReceive(folder);
    EXPECT_EQ(wizards, 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Unable to load master copy file."});
    fs::remove_all(folder);
  }
  // Closed by the registry: nothing more, the folder stays.
  {
    const std::string folder = MakeCopy({{"a.txt", {"A"}}});
    copy_.run_wizard = [](CreateWizDlgParams&) { return -2; };
    copy_.DoInterOfficeCopyReceive(folder);
    EXPECT_FALSE(RegularFilesBelow(folder).empty());
    EXPECT_TRUE(central_.status_messages.empty());
    fs::remove_all(folder);
  }
  // Cancelled: every file of the copy is securely deleted.
  const std::string folder = MakeCopy({{"a.txt", {"A"}}, {"b.txt", {"B"}}});
  const std::vector<std::string> files = RegularFilesBelow(folder);
  ASSERT_EQ(files.size(), 3u);
  copy_.run_wizard = [](CreateWizDlgParams& params) {
    EXPECT_EQ(params.mode, kCreateWizInterOfficeCopy);
    return kCreateWizCancel;
  };
  copy_.DoInterOfficeCopyReceive(folder);
  EXPECT_EQ(files_.deleted, files);
  EXPECT_TRUE(RegularFilesBelow(folder).empty());
  EXPECT_EQ(central_.status_messages, std::vector<std::string>{"Copy aborted"});
  EXPECT_TRUE(Jobs().empty());
  EXPECT_TRUE(actions_.queued.empty());
}

TEST_F(DocInterOfficeCopyTest, RecordsThatCannotBeCreatedArePassedOverAndTheJobGoesOn) {
  const std::string folder =
      MakeCopy({{"Gone.txt", {"Sent"}}, {"Held.txt", {"Sent"}}, {"Mine.txt", {"x's documents"}}});
  fs::remove(folder + "00/00/00000001");
  std::vector<std::string> key;
  VaulderDocument::BuildUniqueID("Held.txt", {"In", "Sent"}, key);
  import_engine_.stored[FakeImportEngine::Key(key)] = 77;
  copy_.run_wizard = [](CreateWizDlgParams& params) {
    params.params->folder_path = {"In"};
    return kCreateWizFinish;
  };
  copy_.DoInterOfficeCopyReceive(folder);
  ASSERT_EQ(Jobs().size(), 1u);
  const uint64_t job = Jobs()[0];

  // The missing version file: told, and the job's own step follows.
  EXPECT_EQ(Texts(),
            std::vector<std::string>{"Copy error: file not found: " + folder + "00/00/00000001"});
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionCopyNextFile});
  EXPECT_EQ(actions_.queued[0]->copy_job_id, job);

  // The document held already: its private data only, then the next step in the same group.
  actions_.queued.clear();
  EXPECT_TRUE(copy_.CopyNextFile(job, false));
  ASSERT_EQ(QueuedTypes(), (std::vector<int32_t>{kActionSetPrivateData, kActionCopyNextFile}));
  const Action& data = *actions_.queued[0];
  EXPECT_EQ(data.object_ids, std::vector<uint64_t>{77});
  EXPECT_EQ(data.progress_text, "Document exists, updating private data (document 2 of 3)...");
  EXPECT_EQ(data.completion_text, "Private data update complete");
  EXPECT_EQ(data.group_id, actions_.queued[1]->group_id);

  // Another user's documents folder lands below "Users"; one create, outside any group.
  actions_.queued.clear();
  EXPECT_TRUE(copy_.CopyNextFile(job, false));
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionCreateObjects});
  const Action& create = *actions_.queued[0];
  EXPECT_EQ(create.group_id, 0);
  EXPECT_EQ(create.progress_text, "Creating document: Mine.txt (3 of 3)...");
  EXPECT_EQ(create.file_names, std::vector<std::string>{folder + "00/00/00000003"});
  EXPECT_TRUE(create.secure_delete_source);
  EXPECT_FALSE(create.keep_locked) << "no further version follows";
  EXPECT_EQ(create.copy_job_id, job);
  ASSERT_EQ(create.create_parameters->size(), 1u);
  const vaulder_client_create_object_parameters& p = (*create.create_parameters)[0];
  EXPECT_EQ(dynamic_cast<const VaulderDocument&>(*p.header).GetPathFolders(),
            (std::vector<std::string>{"In", "Users", "x's documents"}));
  EXPECT_EQ(dynamic_cast<const VaulderDocumentPrivateData&>(*p.private_data).FlagNote,
            "sent with Mine.txt");
  // "x" is no user here: only the receiving user shares the new document, as its Manager.
  uint32_t word = 0;
  EXPECT_FALSE(p.share_list.get_permissions("x", &word));
  ASSERT_TRUE(p.share_list.get_permissions("u", &word));
  EXPECT_EQ(word, vaulder_object_share_list::kManager);

  // The upload of the last record ends the job: the folder is wiped.
  actions_.queued.clear();
  EXPECT_FALSE(copy_.CopyNextFile(job, false));
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(central_.status_messages.back(), "Copy complete");
  EXPECT_TRUE(RegularFilesBelow(folder).empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
