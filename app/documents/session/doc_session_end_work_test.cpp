// The documents' work across sessions over real files in a temporary user root, the fake
// engine and the recording central interface: the disconnect as a table (an orderly close, a
// lost connection, a file another program holds, a failed or skipped store, a user without a
// local-database key), the question before a disconnect, and the resume at login as a table
// of cases (a renamed document's copy renamed, a checked-out file deleted outside, an upload
// completed meanwhile, the questions for imports and copy jobs, Yes leaving each copy job to
// its step, No to downloads, a copy job whose collection did not load).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/documents/doc_interface.h"
#include "app/documents/session/doc_session_end.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "app/records/file_iterator.h"
#include "app/records/inter_office_documents.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/recording_doc_actions.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// Drives DocSessionEnd against real files, with the engine, central interface, file access and
// message boxes replaced by doubles that the tests script and inspect. A test puts documents into
// the engine and files on disk, ties them together with entries in the document state, then calls
// OnClientDisconnect, CanDisconnect or SessionStateInit. Results are read back from the state, the
// list of files to wipe, the disk and the texts shown. This class refuses the paths in its held
// set and deletes files at once, whereas the disconnect only adds names to the list in docs_.
class HeldFiles final : public DocumentFileAccess {
 public:
  // The mode is ignored and paths compare exactly. Nothing really locks the file; this refusal
  // alone makes the disconnect drop it from its candidates.
  bool CanOpenFile(Mode, const std::string& path) override { return held.count(path) == 0; }
  void SecureDeleteFiles(const std::vector<std::string>& files, bool ask) override {
    for (const auto& file : files) {
      wiped.push_back(file);
      fs::remove(file);
    }
    // One entry per call, not per file.
    asked.push_back(ask);
  }
  std::set<std::string> held;
  std::vector<std::string> wiped;
  std::vector<bool> asked;
};

class DocSessionWorkTest : public ::testing::Test {
 public:
  // The root and the user are set before Start, and so are the global popup registry and message
  // boxes. The root ends in a slash because relative names are appended to it directly. The null
  // pointer is the parent window for the questions.
  DocSessionWorkTest()
      : central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        end_(docs_, central_, files_, engine_, nullptr) {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    central_.root = dir_.path().string() + "/";
    central_.user = "u";
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  // The registry and the message boxes are members, so the globals must stop pointing at them
  // before they are destroyed. The check on IsStarted covers a test that ended between a stop and
  // the next start.
  ~DocSessionWorkTest() override {
    if (docs_.IsStarted()) docs_.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // A file of `size` bytes below the user root.
  std::string File(const std::string& relative, size_t size) {
    const std::string path = central_.root + relative;
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so all bytes are on disk
    // when the path is returned. The size matters to tests that add up what was stored.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }
  DocFacts& Document(uint64_t id, bool locked_here) {
    DocFacts facts;
    facts.id = id;
    facts.locked = locked_here;
    facts.locked_locally = locked_here;
    engine_.Put(facts);
    // Returns the engine's own record rather than the local copy, so a test can go on changing
    // facts after the document was put in.
    return engine_.objects[id];
  }
  std::vector<std::string> Texts() {
    // Everything shown since the fixture was built, never reset. Tests therefore look at the last
    // text or compare counts.
    std::vector<std::string> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text.toStdString());
    return texts;
  }
  // The next login: the state as stored, read back (copy jobs without their collections).
  void Reload() {
    // The bytes are taken while the session still runs, and the state read from them must be in
    // place before Start. A reference to the earlier state object should not be used after this;
    // the tests fetch it again. A failed assertion leaves only this helper, not the calling test.
    const std::vector<uint8_t> bytes = StoredDocStateBytes(docs_.GetStateObject());
    docs_.Stop();
    central_.stored_state = ReadStoredDocState(bytes);
    ASSERT_NE(central_.stored_state, nullptr);
    ASSERT_TRUE(docs_.Start(DocStartRecord()));
  }
  // A copy job over `folder`, with its "documents.dat" when `with_collection`.
  uint64_t CopyJob(const std::string& folder, bool with_collection) {
    fs::create_directories(folder);
    auto master = std::make_unique<VaulderInterOfficeDocuments>();
    // Without the file the job still has its collection in memory, so the loss shows only after
    // Reload, when the collection has to come from the folder.
    if (with_collection) EXPECT_TRUE(master->StoreToFile(folder));
    return docs_.GetStateObject().AddCopyJob(folder, std::move(master),
                                             std::make_unique<CreateWizParams>());
  }
  // Looks at the names the disconnect queued, not at the disk or at the files HeldFiles deleted. A
  // listed file normally still exists at this point.
  bool Wiped(const std::string& path) {
    const auto& list = docs_.FilesToSecureDelete();
    return std::find(list.begin(), list.end(), path) != list.end();
  }

  // The order of the members matters: docs_ is built from the engine, central interface, filters
  // and list, and end_ from docs_ and files_, so each must follow what it uses. The directory
  // comes first and is thus removed last.
  platform::testing::TempDir dir_;
  RecordingDocumentsPort engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  HeldFiles files_;
  DocSessionEnd end_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};

TEST_F(DocSessionWorkTest, TheDisconnectStoresTheFreeWorkFilesAndKeepsWhatItMust) {
  struct Row {
    const char* name;
    bool lost;
    // In order: the store completed, the files were stored, the store was skipped. Only a
    // completed store with neither of the other two brings up the warning.
    WorkFileStore answer;
    bool null_key;
    bool stored;       // a store ran
    bool copy_wiped;   // the read-only copy is wiped and its entry gone
    bool files_wiped;  // the stored candidates are wiped at stop
    bool warning;      // the storage warning
  };
  // The read-only copy is dealt with before the store, so its fate depends on the lost connection
  // alone, even with a null key or a failed store. The edited file is queued for the wipe only
  // once the store reports its files as stored; in the other rows it stays on disk as the one copy
  // of the user's work.
  const Row rows[] = {
      {"orderly close", false, {true, true, false}, false, true, true, true, false},
      {"lost connection", true, {true, true, false}, false, true, false, true, false},
      {"files not stored", false, {true, false, false}, false, true, true, false, true},
      {"skipped", false, {true, false, true}, false, true, true, false, false},
      {"store killed", false, {false, false, false}, false, true, true, false, false},
      {"null key", false, {true, true, false}, true, false, true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row begins with empty folders and an empty wipe list, so files left by the row before
    // cannot become candidates or orphans.
    fs::remove_all(central_.root + "work");
    fs::remove_all(central_.root + "copy");
    docs_.FilesToSecureDelete().clear();
    // The boxes keep their history across rows, so the warning is checked as an increase over this
    // count.
    const size_t warnings = boxes_.shown().size();
    CDocState& state = docs_.GetStateObject();
    const std::string edited = File("work/Office/edited.doc", 100);
    const std::string viewed = File("work/Office/viewed.doc", 20);
    const std::string held = File("work/Office/held.doc", 7);
    const std::string orphan = File("copy/00/00/00000001", 3);
    files_.held = {held};
    Document(1, true);
    Document(2, false);
    // The flag tells a checked-out file (true) from a read-only copy (false), and the disconnect
    // treats the two differently.
    state.SetWorkInfo(1, 1, true, edited, {});
    state.SetWorkInfo(2, 1, false, viewed, {});
    central_.store_answer = row.answer;
    engine_.null_key = row.null_key;
    central_.work_file_stores = 0;

    end_.OnClientDisconnect(row.lost);
    EXPECT_EQ(central_.work_file_stores, row.stored ? 1 : 0);
    if (row.stored) {
      // An orderly close takes the 20-byte copy out first and stores the 100 bytes of the edited
      // file. A lost connection stores both, 100 + 20 = 120. The held file would add 7 to either
      // sum.
      EXPECT_EQ(central_.stored_file_bytes, row.copy_wiped ? 100u : 120u)
          << "the held file is never read";
    }
    EXPECT_EQ(state.HasWork(2), !row.copy_wiped);
    // There are two ways onto the list: as a read-only copy nobody holds, or as a stored
    // candidate. On a lost connection it is the second, so the file is wiped while its entry stays
    // in the state for the next session.
    EXPECT_EQ(Wiped(viewed), row.copy_wiped || (row.files_wiped && !row.copy_wiped));
    EXPECT_EQ(Wiped(edited), row.files_wiped);
    EXPECT_TRUE(state.HasWork(1)) << "still locked here";
    EXPECT_FALSE(Wiped(held)) << "a file another program holds is neither stored nor wiped";
    EXPECT_TRUE(Wiped(orphan)) << "a copy file of no job";
    EXPECT_EQ(boxes_.shown().size(), warnings + (row.warning ? 1u : 0u));
    if (row.warning) {
      EXPECT_EQ(Texts().back().substr(0, 55),
                "Work file storage failed. Work files will not be secure");
    }
    state.RemoveWork(1);
    // The disconnect has already removed this entry in the rows that wipe the copy.
    if (state.HasWork(2)) state.RemoveWork(2);
    // A new start for the next row.
    docs_.Stop();
    ASSERT_TRUE(docs_.Start(DocStartRecord()));
  }
}

// Three entries, one outcome each: work on a document no longer locked here goes, an upload with a
// lock here and an incomplete version stays, and an upload whose lock remains but whose version is
// complete goes.
TEST_F(DocSessionWorkTest, TheDisconnectDropsEntriesWhoseWorkIsOver) {
  CDocState& state = docs_.GetStateObject();
  Document(1, false);  // the lock was overridden meanwhile
  DocFacts& uploading = Document(2, true);
  uploading.incomplete_version = true;
  Document(3, true);  // its upload has completed
  state.SetWorkInfo(1, 1, true, File("work/a.doc", 1), {});
  state.SetUploadInfo(2, 2, File("work/b.doc", 1), false, false, false, 0, 0, 0);
  state.SetUploadInfo(3, 2, File("work/c.doc", 1), false, false, false, 0, 0, 0);
  // With a null key no store runs, so what is left in the state comes from the checks on the
  // entries alone.
  engine_.null_key = true;
  end_.OnClientDisconnect(false);
  EXPECT_FALSE(state.HasWork(1));
  EXPECT_TRUE(state.HasUpload(2));
  EXPECT_FALSE(state.HasUpload(3));
}

TEST_F(DocSessionWorkTest, TheQuestionBeforeADisconnectCountsTheLockedDocuments) {
  Document(1, true);
  Document(2, true);
  // The session started before these documents existed, so the filter of locked documents is
  // filled by hand. With an empty filter there would be nothing to ask and CanDisconnect would
  // return true at once.
  filters_.AddObjIDtoFilter(105, 1);
  filters_.AddObjIDtoFilter(105, 2);
  boxes_.SetNextAnswer(QMessageBox::No);
  EXPECT_FALSE(end_.CanDisconnect());
  EXPECT_EQ(Texts().back(),
            "You currently have 2 documents still locked.\n\nAre you sure you want to disconnect?");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  EXPECT_TRUE(end_.CanDisconnect());
  // The detection runs before the locked documents are looked at, so its true ends the call with
  // no question.
  end_.detect_new_work_files = [] { return true; };
  EXPECT_FALSE(end_.CanDisconnect()) << "the user chose to stop in the detection";
}

// ---- Resume at login -------------------------------------------------------------------------

TEST_F(DocSessionWorkTest, ResumeRenamesAViewedCopyAndReportsWhatWasLost) {
  CDocState& state = docs_.GetStateObject();
  // A read-only copy of a document renamed meanwhile.
  Document(1, false);
  const std::string old_name = File("work/Office/old.doc", 5);
  const std::string new_name = central_.root + "work/Office/new.doc";
  state.SetWorkInfo(1, 1, false, old_name, {});
  // Supplies the name a document's file should have now. Only document 1 gets one, and it differs
  // from the recorded name, which is what calls for the rename on disk and in the state.
  end_.working_file_name = [&](uint64_t id, std::string& path) {
    path = id == 1 ? new_name : std::string();
    return id == 1;
  };
  // A checked-out file deleted outside the program.
  Document(2, true);
  // The path is recorded but no file is created there, which is how a deletion outside the program
  // looks at login.
  state.SetWorkInfo(2, 1, true, central_.root + "work/Office/gone.doc", {});
  // An upload whose version became the last complete one meanwhile: silent.
  DocFacts& done = Document(3, false);
  // The same version number as in the upload entry below: version 7 is complete, so nothing is
  // left to resume or to report.
  done.last_complete_version = 7;
  state.SetUploadInfo(3, 7, File("work/up.doc", 1), false, false, false, 0, 0, 0);

  std::vector<uint64_t> refresh;
  ASSERT_TRUE(end_.SessionStateInit(refresh));
  EXPECT_TRUE(fs::exists(new_name));
  EXPECT_FALSE(fs::exists(old_name));
  std::string recorded;
  ASSERT_TRUE(state.GetWorkFilename(1, recorded));
  EXPECT_EQ(recorded, new_name);
  ASSERT_EQ(Texts().size(), 1u) << "the completed upload leaves silently";
  EXPECT_EQ(Texts()[0],
            "The following document, which you were editing in a previous session, no longer "
            "exists on disk:\n\ngone.doc");
  EXPECT_FALSE(state.HasWork(2));
  EXPECT_TRUE(files_.wiped.empty()) << "a file gone is not asked about";
  EXPECT_FALSE(state.HasUpload(3));
  // Document 2 must be among the documents to refresh; the check leaves room for others.
  EXPECT_NE(std::find(refresh.begin(), refresh.end(), 2u), refresh.end());
}

TEST_F(DocSessionWorkTest, ResumeQuestionsForImportsAndCopyJobsAndDownloads) {
  struct Row {
    const char* name;
    int imports;
    int jobs;
    QMessageBox::StandardButton answer;
    const char* question;
  };
  const Row rows[] = {
      {"one import", 1, 0, QMessageBox::Yes,
       "You have 1 batch import in progress. If you choose not to resume it, it will be "
       "cancelled.\n\nDo you wish to resume this import?"},
      {"two imports", 2, 0, QMessageBox::No,
       "You have 2 batch imports in progress. If you choose not to resume them, they will be "
       "cancelled.\n\nDo you wish to resume these imports?"},
      {"two copy jobs", 0, 2, QMessageBox::No,
       "You have 2 copy jobs in progress. If you choose not to resume then, they will be "
       "cancelled.\n\nDo you wish to resume these jobs?"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    docs_.Stop();
    ASSERT_TRUE(docs_.Start(DocStartRecord()));
    for (int i = 0; i < row.imports; ++i) {
      auto iterator = std::make_unique<VaulderFileIterator>(
          std::vector<std::string>{File("import/1", 1), File("import/2", 1)},
          std::vector<std::string>{"Office"});
      // At the first of two files, so the import still has work ahead of it.
      iterator->current_index = 0;
      docs_.GetStateObject().AddFileIteratorInfo(std::move(iterator), nullptr);
    }
    for (int i = 0; i < row.jobs; ++i) {
      // The collection is written to disk, since a job that cannot load it is dropped before the
      // question is asked.
      CopyJob(central_.root + "copy/job" + std::to_string(i) + "/", true);
    }
    Reload();
    CDocState& state = docs_.GetStateObject();
    // Noted after the reload and before the resume, to compare with the ids handed to the hook and
    // those left afterwards.
    std::vector<uint64_t> iterators;
    state.GetFileIteratorIDs(iterators);
    std::vector<uint64_t> resumed;
    // Both hooks only record the id and report success, so any entry that disappears was removed
    // by the resume itself.
    end_.resume_import = [&](uint64_t id) {
      resumed.push_back(id);
      return true;
    };
    end_.resume_copy_job = [&](uint64_t id) {
      resumed.push_back(id);
      return true;
    };
    boxes_.SetNextAnswer(row.answer);
    std::vector<uint64_t> refresh;
    ASSERT_TRUE(end_.SessionStateInit(refresh));
    EXPECT_EQ(Texts().back(), row.question);
    std::vector<uint64_t> left;
    state.GetFileIteratorIDs(left);
    std::vector<uint64_t> left_jobs;
    state.GetCopyJobIDs(left_jobs);
    // After Yes the import goes to its hook once and stays in the state, because finishing it is
    // the hook's business. After No no hook runs and the entries are gone, for imports and copy
    // jobs alike.
    if (row.answer == QMessageBox::Yes) {
      EXPECT_EQ(resumed, iterators);
      EXPECT_EQ(left, iterators);
    } else {
      EXPECT_TRUE(resumed.empty());
      EXPECT_TRUE(left.empty());
      EXPECT_TRUE(left_jobs.empty());
    }
  }
}

// Yes hands each copy job to its step: one whose records were all done when the last session
// ended is removed by its step, and one whose step cannot be taken now stays for the next
// login; neither is removed by the resume as well.
TEST_F(DocSessionWorkTest, YesLeavesEachCopyJobToItsStep) {
  // These ids come from before the reload and are compared with ids seen after it, so a job must
  // keep its id through storing and reading back.
  const uint64_t done = CopyJob(central_.root + "copy/done/", true);
  const uint64_t waiting = CopyJob(central_.root + "copy/waiting/", true);
  Reload();
  CDocState& state = docs_.GetStateObject();
  std::vector<uint64_t> continued;
  end_.resume_copy_job = [&](uint64_t id) {
    continued.push_back(id);
    // Removes the job while the resume is still going through the jobs, so the resume has to cope
    // with the state's list shrinking under it.
    if (id == done) state.RemoveCopyJob(id);
  };
  boxes_.SetNextAnswer(QMessageBox::Yes);
  std::vector<uint64_t> refresh;
  ASSERT_TRUE(end_.SessionStateInit(refresh));
  EXPECT_EQ(std::set<uint64_t>(continued.begin(), continued.end()),
            (std::set<uint64_t>{done, waiting}));
  std::vector<uint64_t> left;
  state.GetCopyJobIDs(left);
  // Had the resume removed jobs after handing them over, this list would be empty.
  EXPECT_EQ(left, std::vector<uint64_t>{waiting});
}

TEST_F(DocSessionWorkTest, NoToDownloadsRefreshesTheirDocumentsAndDropsTheIterators) {
  CDocState& state = docs_.GetStateObject();
  state.AddDownloadIteratorInfo({4, 5});
  boxes_.SetNextAnswer(QMessageBox::No);
  std::vector<uint64_t> refresh;
  ASSERT_TRUE(end_.SessionStateInit(refresh));
  EXPECT_EQ(Texts().back(), "Do you wish to resume your downloads from the previous session?");
  // Exactly the documents of the dropped iterator, in its order, and nothing else.
  EXPECT_EQ(refresh, (std::vector<uint64_t>{4, 5}));
  std::vector<uint64_t> left;
  state.GetDownloadIteratorIDs(left);
  EXPECT_TRUE(left.empty());
}

TEST_F(DocSessionWorkTest, ACopyJobWhoseCollectionDidNotLoadIsNotOfferedAndIsDropped) {
  // The folder exists but holds no collection, so the reload brings the job back without its
  // master.
  const uint64_t job = CopyJob(central_.root + "copy/lost/", false);
  Reload();
  bool offered = false;
  // Assigns the flag and returns true in one expression; a single call would make the check below
  // fail.
  end_.resume_copy_job = [&](uint64_t) { return offered = true; };
  std::vector<uint64_t> refresh;
  ASSERT_TRUE(end_.SessionStateInit(refresh));
  // The last text is this message and not a question, since no job that could be resumed is left.
  EXPECT_EQ(Texts().back(),
            "Unable to load one or more copy job master objects. Some copy jobs will not "
            "continue.");
  EXPECT_FALSE(offered);
  std::vector<uint64_t> left;
  docs_.GetStateObject().GetCopyJobIDs(left);
  EXPECT_TRUE(left.empty()) << job;
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
