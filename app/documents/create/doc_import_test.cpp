// The folder import and its per-file step over real local files, the fake engine's stored
// documents and the recording queue: the copy's renaming rule and the names a document cannot
// have as tables; a tree of three levels (hidden file taken, pipe and link left out) queued one
// file at a time in list order with the wizard's choices on every document; the folder option
// 0, 1 and 2; an empty folder; a file another program is writing, a missing one and invalid
// names reported in the status bar and passed over; an existing document asked about (Yes
// skips, No ends the import) and passed over silently when resuming; 100,000 files that do not
// open passed over in one call (the step loops: a call per file overflowed the stack); the
// in-office copy moving its files into the working folder under "Copy of" names; the e-mail
// notification of an import naming each document the import makes.
#include "app/documents/create/doc_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/email_notification_params.h"
#include "app/documents/create/doc_create.h"
#include "app/documents/doc_interface.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_version_metadata.h"
#include "app/records/file_iterator.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_import.h"
#include "app/testing/users_fixtures.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

TEST(NextCopyNameTest, TakenNamesGetTheNextCopyName) {
  const struct {
    const char* name;
    const char* next;
  } rows[] = {
      {"Plan.doc", "Copy of Plan.doc"},
      {"Copy of Plan.doc", "Copy (2) of Plan.doc"},
      {"Copy (2) of Plan.doc", "Copy (3) of Plan.doc"},
      {"Copy (9) of Plan.doc", "Copy (10) of Plan.doc"},
      {"Copy (0) of Plan.doc", "Copy (2) of Plan.doc"},
      {"Copy (007) of Plan.doc", "Copy (8) of Plan.doc"},
      {"Copy (x) of Plan.doc", "Copy of Copy (x) of Plan.doc"},
      {"Copy () of Plan.doc", "Copy of Copy () of Plan.doc"},
      {"Copy (3a) of Plan.doc", "Copy of Copy (3a) of Plan.doc"},
      {"Copy (3)of Plan.doc", "Copy of Copy (3)of Plan.doc"},
      {"Copy (3", "Copy of Copy (3"},
      {"Copy ofPlan.doc", "Copy of Copy ofPlan.doc"},
      {"copy of plan.doc", "Copy of copy of plan.doc"},
      {"Copy (99999999999999999999) of a", "Copy (2) of a"},
  };
  for (const auto& row : rows) EXPECT_EQ(NextCopyName(row.name), row.next) << row.name;
}

TEST(NextCopyNameTest, ImportableNamesRefuseABackslashAnywhereAndTheWizardsCharactersInTheName) {
  const std::vector<std::string> folders = {"A", "B"};
  EXPECT_TRUE(IsImportableName("plain.txt", folders));
  EXPECT_TRUE(IsImportableName(".hidden", folders));
  EXPECT_TRUE(IsImportableName("semi;colon, comma & (x).txt", folders));
  for (const char* bad : {"a\\b.txt", "a:b", "a*", "what?", "say \"x\"", "<a", "b>", "a|b"}) {
    EXPECT_FALSE(IsImportableName(bad, folders)) << bad;
  }
  EXPECT_FALSE(IsImportableName("ok.txt", {"A", "x\\y"}));
  EXPECT_TRUE(IsImportableName("ok.txt", {"A", "x:y"})) << "the wizard takes them in folders";
}

TEST(ImportNotificationTest, TheWizardsShareListIsToldOfEachDocumentTheImportMakes) {
  platform::testing::TempDir dir;
  std::vector<std::string> paths;
  for (const char* name : {"a.txt", "b.txt"}) {
    paths.push_back((dir.path() / name).string());
    std::ofstream(paths.back()) << name;
  }
  const std::unique_ptr<vaulder_user_info> users =
      MakeUserList({{"user01", "Ann Owner"}, {"user02", "Ben Reader"}, {"user03", "Cat Author"}});
  CreateWizParams choices;
  choices.share_list.set_permissions("user01", vaulder_object_share_list::kManager);
  const VaulderFileIterator two(paths, std::vector<std::string>{"Projects", "2026"});
  EMAIL_NOTIFICATION_PARAMS alone;
  EXPECT_FALSE(CreateWizParamsToEmailNotificationParams(choices, &two, *users, "user01", alone))
      << "shared with nobody else";

  choices.share_list.set_permissions("user02", vaulder_object_share_list::kReader);
  choices.share_list.set_permissions("user03", vaulder_object_share_list::kAuthor);
  // A member the user list does not hold yet is told by user name only.
  choices.share_list.set_permissions("user09", vaulder_object_share_list::kReader);
  EMAIL_NOTIFICATION_PARAMS mail;
  ASSERT_TRUE(CreateWizParamsToEmailNotificationParams(choices, &two, *users, "user01", mail));
  EXPECT_TRUE(mail.automatic);
  EXPECT_EQ(mail.kind, EMAIL_NOTIFICATION_PARAMS::kDocuments);
  EXPECT_EQ(mail.names, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(mail.folders, (std::vector<std::string>{"Projects\\2026", "Projects\\2026"}));
  std::vector<std::string> told;
  for (const auto& recipient : mail.recipients) {
    told.push_back(recipient.user_name + "|" + recipient.full_name + "|" + recipient.email_address +
                   (recipient.on_every_share_list ? "|all" : "|some"));
  }
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"user02|Ben Reader|user02@orrinvale.example|all",
                                            "user03|Cat Author|user03@orrinvale.example|all",
                                            "user09|||all"}));

  // One file the user renamed in the wizard: the document's name is the typed one.
  choices.name = "Minutes.txt";
  const VaulderFileIterator one(std::vector<std::string>{paths[0]},
                                std::vector<std::string>{"Board"});
  EMAIL_NOTIFICATION_PARAMS renamed;
  ASSERT_TRUE(CreateWizParamsToEmailNotificationParams(choices, &one, *users, "user01", renamed));
  EXPECT_EQ(renamed.names, std::vector<std::string>{"Minutes.txt"});
  EXPECT_EQ(renamed.folders, std::vector<std::string>{"Board"});

  // Without an iterator: the wizard's one document.
  choices.folder_path = {"Board", "2026"};
  EMAIL_NOTIFICATION_PARAMS single;
  ASSERT_TRUE(CreateWizParamsToEmailNotificationParams(choices, nullptr, *users, "user01", single));
  EXPECT_EQ(single.names, std::vector<std::string>{"Minutes.txt"});
  EXPECT_EQ(single.folders, std::vector<std::string>{"Board\\2026"});

  // Files that all vanished before the listing name no document.
  const VaulderFileIterator gone(std::vector<std::string>{(dir.path() / "gone.txt").string()},
                                 std::vector<std::string>{"Board"});
  EMAIL_NOTIFICATION_PARAMS nothing;
  EXPECT_FALSE(CreateWizParamsToEmailNotificationParams(choices, &gone, *users, "user01", nothing));
}

class DocImportTest : public ::testing::Test {
 protected:
  DocImportTest()
      : central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        import_(docs_, central_, actions_, files_, import_engine_, import_engine_, host_) {
    central_.root = dir_.path().string() + "/";
    central_.user = "u";
    central_.options.NewDocumentFolder = 0;
    fs::create_directories(central_.GetTempFolder());
    fs::create_directories(central_.GetWorkingFolder());
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocImportTest() override { docs_.Stop(); }

  std::string Write(const std::string& relative, const std::string& content) {
    const fs::path path = dir_.path() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  // The document key of a name in a folder, as the fake engine stores it.
  static std::string KeyOf(const std::string& name, const std::vector<std::string>& folders) {
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, folders, key);
    return FakeImportEngine::Key(key);
  }
  struct Created {
    std::string name;
    std::vector<std::string> folders;
    std::string path;
    int64_t size = 0;
    std::string progress;
  };
  // The create action at the head of the queue, taken out.
  Created TakeCreate() {
    std::unique_ptr<Action> action = actions_.Take();
    Created created;
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return created;
    EXPECT_EQ(action->type, kActionCreateObjects);
    EXPECT_EQ(action->create_parameters->size(), 1u);
    const auto& p = (*action->create_parameters)[0];
    const auto* header = dynamic_cast<const VaulderDocument*>(p.header.get());
    const auto* version =
        dynamic_cast<const VaulderDocumentVersionMetadata*>(p.first_version_metadata.get());
    EXPECT_NE(header, nullptr);
    EXPECT_NE(version, nullptr);
    EXPECT_FALSE(p.skip_unique_id_check);
    EXPECT_TRUE(p.first_version);
    EXPECT_EQ(action->file_names.size(), 1u);
    EXPECT_EQ(action->open_handles.size(), 1u);
    EXPECT_EQ(action->version_ids, std::vector<uint32_t>{1});
    if (header == nullptr || version == nullptr || action->file_names.empty()) return created;
    created.name = header->GetLeadingString();
    created.folders = header->GetPathFolders();
    created.path = action->file_names[0];
    created.size = version->FileSize;
    created.progress = action->progress_text;
    last_group_ = action->group_id;
    last_iterator_ = action->file_iterator_id;
    return created;
  }
  // Everything the import makes, one upload finishing after the other.
  std::vector<Created> RunToTheEnd() {
    std::vector<Created> all;
    for (int guard = 0; guard < 100 && !actions_.queued.empty(); ++guard) {
      while (!actions_.queued.empty() && actions_.queued.front()->type != kActionCreateObjects) {
        actions_.Take();
      }
      if (actions_.queued.empty()) break;
      all.push_back(TakeCreate());
      EXPECT_TRUE(actions_.queued.empty()) << "one file at a time";
      import_.ImportNextFile(last_iterator_, last_group_, false);
    }
    return all;
  }
  std::vector<uint64_t> Iterators() {
    std::vector<uint64_t> ids;
    docs_.GetStateObject().GetFileIteratorIDs(ids);
    return ids;
  }
  // An import of `files` (not opened at registration) into folder A.
  uint64_t AddIterator(const std::vector<std::string>& files) {
    auto iterator = std::make_unique<VaulderFileIterator>();
    iterator->kind = kFileIteratorChosenFiles;
    iterator->target_path = "A";
    iterator->files = files;
    iterator->file_sizes.assign(files.size(), 1);
    return docs_.GetStateObject().AddFileIteratorInfo(std::move(iterator),
                                                      std::make_unique<CreateWizParams>());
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
  RecordingImportHost host_;
  DocImport import_;
  int32_t last_group_ = 0;
  uint64_t last_iterator_ = 0;
};

TEST_F(DocImportTest, AThreeLevelTreeBecomesDocumentsOneFileAtATimeWithTheWizardsChoices) {
  const std::string root = (dir_.path() / "Reports").string();
  Write("Reports/top.txt", "top");
  Write("Reports/.hidden", "hidden!");
  Write("Reports/one/mid.txt", "middle file");
  Write("Reports/one/two/deep.bin", std::string(5000, 'd'));
  ASSERT_EQ(::mkfifo((root + "/one/pipe").c_str(), 0600), 0);
  fs::create_symlink(root + "/top.txt", root + "/one/two/link.txt");
  host_.wizard = [](ImportWizardRequest& request) {
    request.parameters->status = "Draft";
    request.parameters->description = "quarterly";
    request.parameters->version_description = "first";
    request.parameters->request_read_receipt = true;
    request.parameters->keep_locked = true;
    request.recursive = true;
    request.key_signatures.push_back(std::make_unique<vaulder_user_key_signature>());
  };

  ASSERT_TRUE(import_.ImportDirectory(root + "/", ""));
  EXPECT_EQ(host_.warnings, 1);
  EXPECT_EQ(host_.wizard_root, root);
  EXPECT_EQ(host_.proposed_folders, std::vector<std::string>{"Reports"});
  EXPECT_GE(actions_.pumps, 1);
  ASSERT_EQ(actions_.queued.size(), 2u);
  const std::unique_ptr<Action> sign = actions_.Take();
  EXPECT_EQ(sign->type, kActionSetUserKeySignatures) << "the signatures run before the creates";
  EXPECT_EQ(sign->progress_text, "Updating key signatures...");
  EXPECT_EQ(sign->completion_text, "Key signatures updated");
  const int32_t group = sign->group_id;
  const CDocState& state = docs_.GetStateObject();
  static_cast<void>(state);

  // Each create carries the wizard's choices; the next file waits for the upload's end.
  std::vector<Created> created;
  {
    const std::unique_ptr<Action>& first = actions_.queued.front();
    EXPECT_EQ(first->group_id, group);
    EXPECT_TRUE(first->first_file);
    EXPECT_TRUE(first->keep_locked);
    const auto& p = (*first->create_parameters)[0];
    const auto* header = dynamic_cast<const VaulderDocument*>(p.header.get());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetStatus(), "Draft");
    EXPECT_EQ(header->GetDescription(), "quarterly");
    const auto* version =
        dynamic_cast<const VaulderDocumentVersionMetadata*>(p.first_version_metadata.get());
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->GetLeadingString(), "first");
    EXPECT_EQ(version->ReadReceiptRequested, 1);
    uint32_t permissions = 0;
    EXPECT_TRUE(p.share_list.get_permissions("u", &permissions));
    EXPECT_EQ(permissions, 0xFFFu);
  }
  created = RunToTheEnd();
  ASSERT_EQ(created.size(), 4u) << "the pipe and the link are left out";
  std::vector<std::string> names;
  for (size_t i = 0; i < created.size(); ++i) {
    const Created& c = created[i];
    names.push_back(c.name);
    EXPECT_EQ(c.progress,
              "Creating new document (" + std::to_string(i + 1) + " of 4): " + c.name + "...");
    EXPECT_EQ(c.size, static_cast<int64_t>(fs::file_size(c.path)));
    const std::string relative = c.path.substr(root.size() + 1);
    std::vector<std::string> expected = {"Reports"};
    for (size_t s = 0, n = relative.find('/'); n != std::string::npos;
         s = n + 1, n = relative.find('/', s)) {
      expected.push_back(relative.substr(s, n - s));
    }
    EXPECT_EQ(c.folders, expected) << c.path;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "deep.bin", "mid.txt", "top.txt"}));
  EXPECT_TRUE(Iterators().empty()) << "the finished import leaves the state";
}

TEST_F(DocImportTest, TheFolderOptionDecidesTheProposedPath) {
  Write("Reports/a.txt", "a");
  const std::string root = (dir_.path() / "Reports").string();
  host_.wizard_answer = 2;  // cancelled: only the proposal is looked at
  central_.options.NewDocumentFolder = 0;
  EXPECT_FALSE(import_.ImportDirectory(root, ""));
  EXPECT_EQ(host_.proposed_folders, std::vector<std::string>{"Reports"});

  central_.options.NewDocumentFolder = 1;
  EXPECT_FALSE(import_.ImportDirectory(root, ""));
  std::vector<std::string> local;
  for (const auto& piece : fs::path(root)) {
    if (piece != "/") local.push_back(piece.string());
  }
  EXPECT_EQ(host_.proposed_folders, local) << "the local path, no name added";

  central_.options.NewDocumentFolder = 2;
  host_.selected_folder = {"A", "B"};
  EXPECT_FALSE(import_.ImportDirectory(root, ""));
  EXPECT_EQ(host_.proposed_folders, std::vector<std::string>{"Reports"})
      << "no folder filter is current";
  docs_.SetFilter(1100, false, 101);
  EXPECT_FALSE(import_.ImportDirectory(root, ""));
  EXPECT_EQ(host_.proposed_folders, (std::vector<std::string>{"A", "B", "Reports"}));
  EXPECT_TRUE(actions_.queued.empty());
  EXPECT_TRUE(Iterators().empty());
}

TEST_F(DocImportTest, AnEmptyFolderSaysSoAndQueuesOnlyTheKeySignatures) {
  fs::create_directories(dir_.path() / "Empty");
  host_.wizard = [](ImportWizardRequest& request) {
    request.key_signatures.push_back(std::make_unique<vaulder_user_key_signature>());
  };
  EXPECT_FALSE(import_.ImportDirectory((dir_.path() / "Empty").string(), ""));
  EXPECT_EQ(host_.messages, std::vector<std::string>{"There are no files in this directory."});
  ASSERT_EQ(actions_.queued.size(), 1u);
  EXPECT_EQ(actions_.queued[0]->type, kActionSetUserKeySignatures);
  EXPECT_TRUE(Iterators().empty());
}

TEST_F(DocImportTest, NothingStartsOutsideAnUsableOnlineSessionOrWithoutUsersOrGroups) {
  Write("R/a.txt", "a");
  const std::string root = (dir_.path() / "R").string();
  central_.state = kDocOffline;
  EXPECT_FALSE(import_.ImportDirectory(root, ""));
  central_.state = kDocOnline;
  host_.locked_out = true;
  EXPECT_FALSE(import_.ImportDirectory(root, ""));
  host_.locked_out = false;
  import_engine_.has_groups = false;
  EXPECT_FALSE(import_.ImportDirectory(root, ""));
  EXPECT_EQ(host_.wizards, 0);
  import_engine_.has_groups = true;
  host_.wizard_answer = -2;
  EXPECT_FALSE(import_.ImportDirectory(root, ""));
  EXPECT_EQ(host_.wizards, 1);
  EXPECT_TRUE(actions_.queued.empty());
  EXPECT_TRUE(Iterators().empty());
}

TEST_F(DocImportTest, FilesThatCannotBeTakenAreReportedAndPassedOver) {
  const std::string held = Write("in/held.txt", "being written");
  const std::string bad_slash = Write("in/a\\b.txt", "x");
  const std::string bad_colon = Write("in/c:d.txt", "x");
  const std::string good = Write("in/good.txt", "fine");
  const std::string missing = (dir_.path() / "in/missing.txt").string();
  files_.held.insert(held);
  const uint64_t id = AddIterator({held, bad_slash, missing, bad_colon, good});
  ASSERT_TRUE(import_.ImportNextFile(id, 5, false));
  EXPECT_EQ(central_.status_messages,
            (std::vector<std::string>{"Import error: unable to open file: " + held,
                                      "Import error: invalid file name: " + bad_slash,
                                      "Import error: file not found: " + missing,
                                      "Import error: invalid file name: " + bad_colon}));
  const Created created = TakeCreate();
  EXPECT_EQ(created.path, good);
  EXPECT_EQ(created.progress, "Creating new document (5 of 5): good.txt...");
  EXPECT_EQ(last_group_, 5);
  EXPECT_FALSE(import_.ImportNextFile(id, 5, false));
  EXPECT_TRUE(Iterators().empty());
}

TEST_F(DocImportTest, AnExistingDocumentIsAskedAboutUnlessResuming) {
  const std::string a = Write("in/a.txt", "a");
  const std::string b = Write("in/b.txt", "b");
  import_engine_.stored[KeyOf("a.txt", {"A"})] = 77;

  // Yes: skipped, the next file is queued.
  uint64_t id = AddIterator({a, b});
  host_.answers = {true};
  ASSERT_TRUE(import_.ImportNextFile(id, 1, false));
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0],
            "A document already exists at the same path and name as this file:\n\na.txt\n\nDo "
            "you wish to skip this file and continuing importing the remaining files?");
  EXPECT_EQ(TakeCreate().path, b);
  EXPECT_FALSE(import_.ImportNextFile(id, 1, false));

  // No: the import ends.
  id = AddIterator({a, b});
  host_.answers = {false};
  EXPECT_FALSE(import_.ImportNextFile(id, 1, false));
  EXPECT_TRUE(actions_.queued.empty());
  EXPECT_TRUE(Iterators().empty());

  // Resuming at a file whose document was created before the session ended: silently passed.
  id = AddIterator({a, b});
  VaulderFileIterator* iterator = nullptr;
  CreateWizParams* parameters = nullptr;
  docs_.GetStateObject().GetFileIteratorInfo(id, iterator, parameters);
  iterator->current_index = 0;
  const size_t asked = host_.questions.size();
  ASSERT_TRUE(import_.ImportNextFile(id, 1, true));
  EXPECT_EQ(host_.questions.size(), asked);
  EXPECT_EQ(TakeCreate().path, b);

  // Resuming at a file not yet created re-runs that file.
  id = AddIterator({b, a});
  docs_.GetStateObject().GetFileIteratorInfo(id, iterator, parameters);
  iterator->current_index = 0;
  ASSERT_TRUE(import_.ImportNextFile(id, 1, true));
  EXPECT_EQ(TakeCreate().path, b);
}

TEST_F(DocImportTest, AHundredThousandFilesThatDoNotOpenArePassedOverInOneCall) {
  std::vector<std::string> files;
  for (int i = 0; i < 100000; ++i) files.push_back("/nonexistent-share/f" + std::to_string(i));
  const uint64_t id = AddIterator(files);
  EXPECT_FALSE(import_.ImportNextFile(id, 1, false));
  EXPECT_EQ(central_.status_messages.size(), 100000u);
  EXPECT_EQ(central_.status_messages.back(),
            "Import error: file not found: /nonexistent-share/f99999");
  EXPECT_TRUE(actions_.queued.empty());
  EXPECT_TRUE(Iterators().empty());
}

TEST_F(DocImportTest, AnInOfficeCopyMovesItsFilesIntoTheWorkingFolderUnderCopyNames) {
  // The copy of folder A (Plan.doc three times over, a copy with an odd number) exported into
  // the temporary folder; A already holds Plan.doc and "Copy of Plan.doc".
  const std::string copy = central_.GetTempFolder() + "copy1";
  const std::string temp = central_.GetTempFolder();
  Write("temp/copy1/Plan.doc", "plan");
  Write("temp/copy1/Copy (x) of Plan.doc", "odd");
  Write("temp/copy1/sub/Plan.doc", "sub plan");
  import_engine_.stored[KeyOf("Plan.doc", {"A"})] = 1;
  import_engine_.stored[KeyOf("Copy of Plan.doc", {"A"})] = 2;
  import_engine_.stored[KeyOf("Copy (x) of Plan.doc", {"A"})] = 3;
  central_.options.NewDocumentFolder = 2;
  host_.wizard = [](ImportWizardRequest& request) {
    request.parameters->folder_path = {"A"};
    request.recursive = true;
  };
  ASSERT_TRUE(import_.ImportDirectory(copy, "Vaulder - Copy Documents"));
  EXPECT_EQ(host_.warnings, 0) << "no import warning for a copy";
  EXPECT_EQ(host_.wizard_title, "Vaulder - Copy Documents");
  const std::vector<Created> created = RunToTheEnd();
  std::vector<std::string> paths;
  for (const Created& c : created) paths.push_back(c.path);
  std::sort(paths.begin(), paths.end());
  const std::string work = central_.GetWorkingFolder();
  EXPECT_EQ(paths, (std::vector<std::string>{work + "A/Copy (2) of Plan.doc",
                                             work + "A/Copy of Copy (x) of Plan.doc",
                                             work + "A/sub/Plan.doc"}));
  for (const Created& c : created) {
    if (c.path == work + "A/Copy (2) of Plan.doc") {
      EXPECT_EQ(c.folders, std::vector<std::string>{"A"});
      EXPECT_EQ(c.name, "Copy (2) of Plan.doc");
    }
    if (c.path == work + "A/sub/Plan.doc") {
      EXPECT_EQ(c.folders, (std::vector<std::string>{"A", "sub"}));
    }
  }
  EXPECT_FALSE(fs::exists(copy + "/Plan.doc")) << "moved, not copied";
}

TEST_F(DocImportTest, TwoFilesOfOneCopyPlannedForOnePlaceAreToldApart) {
  // Two files whose names differ only in case would share one document and one work file.
  const std::string copy = central_.GetTempFolder() + "copy2";
  Write("temp/copy2/Plan.doc", "one");
  Write("temp/copy2/PLAN.doc", "two");
  host_.wizard = [](ImportWizardRequest& request) { request.parameters->folder_path = {"B"}; };
  ASSERT_TRUE(import_.ImportDirectory(copy, ""));
  const std::vector<Created> created = RunToTheEnd();
  ASSERT_EQ(created.size(), 2u);
  std::vector<std::string> names = {created[0].name, created[1].name};
  std::sort(names.begin(), names.end());
  EXPECT_TRUE(names[0].rfind("Copy of ", 0) == 0 || names[1].rfind("Copy of ", 0) == 0)
      << names[0] << " / " << names[1];
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
