// The work-file workflows over an engine client logged in to the in-process test server (one
// server for the suite; documents filed as the documents office files them, their content
// uploaded once): View writes a read-only copy byte-identical to the uploaded content and
// hands it to the launcher, a new version makes the next View rewrite it, View With goes
// through the Open With chooser without the trust check, the untrusted prompt's Export exports
// instead; content not held locally is downloaded first with the view as follow-up; Edit locks
// first and opens the writable file only after the lock's answer; Keep File and Abort File;
// auto-work level 1; Work with Latest Version and the clearing of work files as one table;
// Compare's argument vectors in both directions (a hostile name runs nothing else) and the
// script kind; Explore; Archive hands flat files to the wizard and wipes them when it closes.
// Programs are never started: the process launcher records their argument vectors.
#include "app/documents/workflows/doc_view_edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QMessageBox>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_responses.h"
#include "app/documents/export/doc_archive.h"
#include "app/documents/export/doc_export.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/doc_compare.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/doc_work_latest.h"
#include "app/documents/workflows/working_files.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/prompt_answerer.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_wipe_queue.h"
#include "app/testing/work_files_area.h"
#include "engine/records/object_info.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/recording_process_launcher.h"
#include "gui_components/testing/scripted_file_dialogs.h"
#include "gui_components/utilities/launching.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// Checks the list through its lookup, so the lowering of case and the whole-word comparison are
// covered along with the entries themselves.
TEST(DangerousExtensionsTest, ProgramsOfBothDesktopsAreNeverOfferedForTrust) {
  // "EXE" and "AppImage" need the lowering of case. "shx" and "desktopx" begin with listed entries
  // and must still be refused a match, which shows that no prefix comparison is made.
  const struct {
    const char* extension;
    bool dangerous;
  } rows[] = {{"exe", true},  {"EXE", true},  {"wsh", true},      {"desktop", true}, {"sh", true},
              {"bash", true}, {"run", true},  {"AppImage", true}, {"jar", true},     {"py", true},
              {"pl", true},   {"bin", true},  {"txt", false},     {"docx", false},   {"pdf", false},
              {"", false},    {"shx", false}, {"desktopx", false}};
  for (const auto& row : rows) {
    EXPECT_EQ(IsDangerousExtension(row.extension), row.dangerous) << row.extension;
  }
  // The size is pinned, so adding or removing an entry means changing this number and the split in
  // the message: 40 + 16 = 56.
  EXPECT_EQ(DangerousExtensions().size(), 56u) << "40 of the other desktop, 16 of Linux";
}

// The command is split into words before the paths are put in, so blanks or quotes in a path
// cannot create further arguments. %1, %2 and %3 stand for the three paths in the order they are
// passed.
TEST(CompareArgumentsTest, PathsStayWholeArgumentsAndAreNeverExpandedAgain) {
  const std::string hostile = "/t/a$(touch x);b.txt";
  // In "%%1" the first percent sign is no code and stays, then %1 is replaced, giving "%/b.txt". A
  // command that is empty, blank or has an open quote gives no arguments at all rather than a
  // partial list.
  const struct {
    const char* what;
    std::string command;
    std::vector<std::string> argv;  // empty: no command
  } rows[] = {
      {"the default", "meld %1 %2", {"meld", "/b.txt", "/c.txt"}},
      {"with options", "code --diff %1 %2", {"code", "--diff", "/b.txt", "/c.txt"}},
      {"all three", "tool %1 %2 %3", {"tool", "/b.txt", "/c.txt", "/r.txt"}},
      {"inside a word", "tool --left=%1 --out=%3", {"tool", "--left=/b.txt", "--out=/r.txt"}},
      {"quoted words", "\"my tool\" \"%2\"", {"my tool", "/c.txt"}},
      {"other codes stay", "tool %4 %%1", {"tool", "%4", "%/b.txt"}},
      {"empty", "", {}},
      {"blanks only", "   ", {}},
      {"unterminated quote", "tool \"%1", {}},
  };
  for (const auto& row : rows) {
    const auto argv = CompareArguments(row.command, "/b.txt", "/c.txt", "/r.txt");
    if (row.argv.empty()) {
      EXPECT_FALSE(argv.has_value()) << row.what;
    } else {
      ASSERT_TRUE(argv.has_value()) << row.what;
      EXPECT_EQ(*argv, row.argv) << row.what;
    }
  }
  // A name holding shell syntax and a code of its own is one argument, as it is.
  const auto argv = CompareArguments("tool %1 %2", hostile + "%2", hostile, "/r");
  ASSERT_TRUE(argv.has_value());
  // The "%2" at the end of the first name is still there, so text that came from a path is not
  // searched for codes a second time.
  EXPECT_EQ(*argv, (std::vector<std::string>{"tool", hostile + "%2", hostile}));
}

// A file that cannot be opened gives an empty vector, so comparing it with uploaded content, which
// is at least 2000 bytes long, fails the check instead of throwing.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  return {bytes.begin(), bytes.end()};
}

// Truncates an existing file in place, so its permissions and inode stay the same. A failed open
// goes unreported here, which is why the tests add write permission before changing a read-only
// copy.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The mask keeps the permission bits and drops the file type that st_mode also holds. A failed
// stat is reported and leaves the zeroed value, so callers still get a defined result.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// An equal inode before and after a call shows that the file was kept or renamed rather than
// written anew. The reverse does not hold, as a file system may reuse the number of a deleted
// file.
ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// The session folders' file tests and secure deletion, over the real files.
class WipingFileAccess final : public DocumentFileAccess {
 public:
  // Existence is the whole test and the mode is ignored, so read and exclusive requests get the
  // same answer and no file ever counts as being in use by another program.
  bool CanOpenFile(Mode, const std::string& path) override { return fs::exists(path); }
  // Notes each path before removing it. A path without a file is noted as well, since fs::remove
  // reports a missing file by returning false rather than by throwing.
  void SecureDeleteFiles(const std::vector<std::string>& files, bool) override {
    for (const auto& file : files) {
      wiped.push_back(file);
      fs::remove(file);
    }
  }
  // Paths in the order of the wipe requests. Files that the tests delete themselves with
  // fs::remove do not appear here.
  std::vector<std::string> wiped;
};

// Documents of the office (client_document_office_facts): "document N.txt"; N % 4 == 1 in
// Office\Shared\Plans, 2 in Users\user01's documents, 0 in Office\Shared (3 is a backups
// folder and multiples of 5 are hidden: neither is used).
const std::vector<uint64_t> kUploaded = {1, 2, 4, 6, 8, 9, 12, 13, 14, 16, 17, 18, 21, 22, 24, 26};
// Must equal the folders in the document's header, because AutoWork looks up the folder id by that
// path.
const std::vector<std::string> kPlansPath = {"Office", "Shared", "Plans"};
// Any value but 0 would do: AutoWork takes 0 as a folder it does not know and prepares nothing.
constexpr uint32_t kPlansFolder = 1101;

// The logged-in engine and its server are shared by the suite, while the folders, recorders and
// work state are new for each test. Locks, uploads and dropped content therefore outlast a test.
// Documents 2, 6, 14, 22 and 26 get locked and document 4 loses its local content, so a new test
// should not expect those in their first state.
class DocWorkFilesServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoggedInEngineOptions options;
    options.office.user_count = 2;
    options.office.object_count = 0;
    vaulder::test_server::use_client_document_office(options.office.makers, 0);
    options.folder = "vaulder_doc_work_files";
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    // The ids have to come out as 1 to 26 in order, because name and folder of a document are
    // derived from its id; the check reports any other numbering.
    options.prepare = [](vaulder::test_peer::office& office) {
      for (uint64_t i = 0; i < 26; ++i)
        EXPECT_EQ(office.create_document(office.user_name(0)), i + 1);
    };
    session_ = new LoggedInEngine(std::move(options));
    // Nothing is uploaded after a failed start. The fixture's constructor checks the same failure
    // text, so it shows up in the tests as well.
    if (!session_->failure().empty()) return;
    int seed = 0;
    for (const uint64_t id : kUploaded) {
      // Size and seed differ for each document, from 2000 bytes with seed 90 up to 6500 bytes with
      // seed 105 for the sixteenth, so content written for the wrong document cannot pass a
      // comparison.
      contents_[id] = vaulder::stream_testing::RandomBytes(2000 + 300 * seed, 90 + seed);
      ++seed;
      uint32_t version = 0;
      EXPECT_TRUE(UploadDocument(*session_, id, contents_[id], version));
      // The version number assigned by the upload is kept, as the tests compare it with the work
      // entries and use it to build file names.
      versions_[id] = version;
    }
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  // The trust host reports no connection change and an enabled Options command, the state in which
  // Make Trusted is accepted. Changed options are only collected.
  DocWorkFilesServerTest()
      : launch_(dir_.path() / "data"),
        area_(session_->engine(), files_, (dir_.path() / "session").string() + "/",
              session_->user(),
              DocViewEdit::TrustHost{[] { return false; }, [] { return true; },
                                     [this](std::unique_ptr<COptions> options) {
                                       // Collected but not applied: central_.options keeps its old
                                       // values, so an extension made trusted in a test is still
                                       // untrusted for the next view in that test.
                                       updated_options_.push_back(std::move(options));
                                     }}),
        compare_(parts_, [this](const std::string& program) {
          // Stands in for the search for an installed program. The same answer is given whatever
          // the program, and the name asked for is noted.
          programs_asked_.push_back(program);
          return office_present_;
        }) {
    EXPECT_TRUE(session_->failure().empty()) << session_->failure();
    EXPECT_TRUE(area_.started);
    // Names all three codes, so the launch records show the result path beside the two compared
    // files.
    central_.options.CompareCommand = "difftool %1 %2 %3";
  }

  static std::string Name(uint64_t id) {
    return vaulder::test_server::client_document_office_facts(id).name;
  }
  // The document's working path.
  fs::path WorkPath(uint64_t id) {
    // Built from the office's facts and not with CreateWorkingFileName, so a match with the
    // launched path also checks the folder layout and the file name.
    fs::path path = fs::path(central_.GetWorkingFolder());
    for (const auto& folder : vaulder::test_server::client_document_office_facts(id).folders) {
      path /= folder;
    }
    return path / Name(id);
  }
  std::string Status() const {
    return central_.status_messages.empty() ? std::string() : central_.status_messages.back();
  }
  std::vector<std::string> LastBoxTexts(size_t from) const {
    std::vector<std::string> texts;
    for (size_t i = from; i < boxes_.shown().size(); ++i) {
      texts.push_back(boxes_.shown()[i].text.toStdString());
    }
    return texts;
  }
  // Locks through the engine alone and checks that the request succeeded. The documents area is
  // not told, so a test that needs its reaction has to call ServerResponseObjectsLocked itself.
  bool Lock(uint64_t id) {
    int32_t request = 0;
    return session_->engine().request_lock_objects({id}, request) &&
           session_->recorder().completion(request) == vaulder::kEventRequestSucceeded;
  }
  // The work entry: version, locked; false without one.
  bool Entry(uint64_t id, std::string& file, int32_t& version, bool& locked) {
    return docs_.GetStateObject().GetWorkInfo(id, file, version, locked);
  }
  // A read-only copy of the document's current version recorded as its work entry.
  void ViewCopy(uint64_t id) {
    // Goes through Work with Latest Version instead of View, so the copy gets its entry without a
    // launch being recorded and launch counts in the test start at zero.
    static_cast<void>(work_.WorkWithDocuments({id}, nullptr, nullptr));
    ASSERT_EQ(ReadAll(WorkPath(id)), contents_[id]);
  }

  // Shared by all tests of the suite. A test that uploads a new version must update contents_ and
  // versions_ too, or later tests would compare with outdated bytes.
  static LoggedInEngine* session_;
  static std::map<uint64_t, std::vector<uint8_t>> contents_;
  static std::map<uint64_t, uint32_t> versions_;
  // The order of the members matters, since they are initialised as declared: launch_ and area_
  // take paths from dir_, area_ takes files_, and the references below bind to parts of area_ and
  // launch_.
  platform::testing::TempDir dir_;
  WipingFileAccess files_;
  std::vector<std::unique_ptr<COptions>> updated_options_;
  LaunchDoubles launch_;
  WorkFilesArea area_;
  RecordingDocumentsCentral& central_ = area_.central;
  SetDocumentFilters& filters_ = area_.filters;
  RecordingDocumentActions& actions_ = area_.actions;
  CDocInterface& docs_ = area_.docs;
  DocResponses& responses_ = area_.responses;
  std::vector<int32_t>& warnings_ = area_.warnings;
  DocWorkflowParts& parts_ = area_.parts;
  DocWorkLatest& work_ = area_.work;
  DocViewEdit& view_ = area_.view;
  std::vector<std::string> programs_asked_;
  bool office_present_ = true;
  DocCompare compare_;
  vaulder_gui::ScriptedMessageBoxes& boxes_ = launch_.boxes;
  vaulder_gui::ScriptedFileDialogs& file_dialogs_ = launch_.file_dialogs;
  vaulder_gui::RecordingProcessLauncher& launcher_ = launch_.launcher;
  vaulder_gui::ScriptedOpenWithChooser& chooser_ = launch_.chooser;
  // Each answerer replies to one type of dialog from its `answers` queue and counts the dialogs in
  // `prompts`, so a test can prove both that a question came and that none did.
  PromptAnswerer<CEditDocViewFileChangedDialog> changed_answers_;
  PromptAnswerer<CEditDocFileExistsDialog> exists_answers_;
  PromptAnswerer<UntrustedFileDialog> untrusted_answers_;
};
LoggedInEngine* DocWorkFilesServerTest::session_ = nullptr;
std::map<uint64_t, std::vector<uint8_t>> DocWorkFilesServerTest::contents_;
std::map<uint64_t, uint32_t> DocWorkFilesServerTest::versions_;

// Takes one document through the reuse and rewrite branches of ViewDocument in turn; each step
// starts from the file and entry that the step before it left.
TEST_F(DocWorkFilesServerTest, ViewHandsAReadOnlyCopyToTheLauncherAndANewVersionRewritesIt) {
  const fs::path path = WorkPath(1);
  static_cast<void>(view_.ViewDocument(1, false, false));
  ASSERT_EQ(launcher_.launched.size(), 1u);
  EXPECT_EQ(launcher_.launched[0], (std::vector<std::string>{"xdg-open", path.string()}));
  EXPECT_EQ(ReadAll(path), contents_[1]);
  // 0333 covers the write and execute bits of owner, group and others, so only read permission may
  // be left.
  EXPECT_EQ(ModeOf(path) & 0333, 0u) << "read-only and never executable";
  EXPECT_EQ(warnings_, std::vector<int32_t>{1});
  std::string file;
  int32_t version = 0;
  bool locked = true;
  ASSERT_TRUE(Entry(1, file, version, locked));
  EXPECT_EQ(file, path.string());
  EXPECT_EQ(static_cast<uint32_t>(version), versions_[1]);
  EXPECT_FALSE(locked);
  EXPECT_EQ(untrusted_answers_.prompts, 0) << "txt is trusted by default";

  // Unchanged and current: opened again as it is.
  const ino_t first = InodeOf(path);
  static_cast<void>(view_.ViewDocument(1, false, false));
  // The entry names the current version and the file is read-only, so the view goes straight to
  // reuse: nothing is wiped or written and the inode stays.
  EXPECT_EQ(InodeOf(path), first);

  // A new version: the next view replaces the copy without a question.
  contents_[1] = vaulder::stream_testing::RandomBytes(5000, 501);
  uint32_t v2 = 0;
  ASSERT_TRUE(UploadDocument(*session_, 1, contents_[1], v2));
  versions_[1] = v2;
  const size_t boxes = boxes_.shown().size();
  static_cast<void>(view_.ViewDocument(1, false, false));
  // No question is due, because a read-only copy is not examined for changes; the difference
  // between the entry's version and the new one is enough to replace it.
  EXPECT_EQ(boxes_.shown().size(), boxes);
  EXPECT_EQ(ReadAll(path), contents_[1]);
  ASSERT_TRUE(Entry(1, file, version, locked));
  EXPECT_EQ(static_cast<uint32_t>(version), v2);
  // The old copy was wiped exactly once, before the new version was written to the same path. The
  // second view added nothing to this list.
  EXPECT_EQ(files_.wiped, std::vector<std::string>{path.string()});
  EXPECT_EQ(launcher_.launched.size(), 3u);

  // A copy made writable and changed: Yes to "abort the changes" rewrites it.
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  // Write permission is what makes the view compare the content at all; without the line above,
  // the copy would be taken as unchanged. The rewrite that follows makes the file read-only again,
  // so the next step has to repeat it.
  WriteText(path, "changed by the user");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  static_cast<void>(view_.ViewDocument(1, false, false));
  EXPECT_EQ(ReadAll(path), contents_[1]);
  // No opens the changed file as it is.
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  WriteText(path, "changed again");
  boxes_.SetNextAnswer(QMessageBox::No);
  static_cast<void>(view_.ViewDocument(1, false, false));
  // The answer No keeps both the content and the file, and the launch below shows that the changed
  // file itself was opened.
  EXPECT_EQ(ReadText(path), "changed again");
  EXPECT_EQ(launcher_.launched.back(), (std::vector<std::string>{"xdg-open", path.string()}));
}

TEST_F(DocWorkFilesServerTest, ViewWithSkipsTheTrustCheckAndTheUntrustedPromptMayExportInstead) {
  // Leaves "doc" as the only trusted extension, so every .txt document of the office would now
  // bring up the prompt.
  central_.options.TrustedExtensions = {"doc"};
  chooser_.SetNextAnswer(0);
  // With open_with set, ViewDocument does not call TrustCheck, so the prompt count stays at 0
  // although .txt is untrusted here.
  static_cast<void>(view_.ViewDocument(13, true, false));
  EXPECT_EQ(untrusted_answers_.prompts, 0);
  ASSERT_EQ(chooser_.offered.size(), 1u);
  EXPECT_EQ(chooser_.offered[0], std::vector<std::string>{"Viewer"});
  ASSERT_EQ(launcher_.launched.size(), 1u);
  // Answer 0 picks the first program offered, "Viewer", and its command runs with the work file in
  // place of xdg-open.
  EXPECT_EQ(launcher_.launched[0], (std::vector<std::string>{"viewer", WorkPath(13).string()}));

  // Untrusted, answered Export: the document goes through the save dialog, nothing launches.
  const fs::path exported = dir_.path() / "exported.txt";
  file_dialogs_.SetNextAnswer(QStringList{QString::fromStdString(exported.string())});
  untrusted_answers_.answers = {kPromptExport};
  static_cast<void>(view_.ViewDocument(17, false, false));
  EXPECT_EQ(untrusted_answers_.prompts, 1);
  EXPECT_EQ(ReadAll(exported), contents_[17]);
  // Export ends the view inside TrustCheck, before any work file is written, so the document
  // exists only at the path chosen in the dialog and the launch count stays at 1.
  EXPECT_FALSE(fs::exists(WorkPath(17)));
  EXPECT_EQ(launcher_.launched.size(), 1u);

  // Make Trusted adds the extension to a copy of the options handed over and goes on.
  untrusted_answers_.answers = {kPromptMakeTrusted};
  static_cast<void>(view_.ViewDocument(17, false, false));
  ASSERT_EQ(updated_options_.size(), 1u);
  // The name only supplies its extension. The view of document 17 went on in the same call,
  // without waiting for the changed options to come into force.
  EXPECT_TRUE(updated_options_[0]->IsExtensionTrusted("x.txt"));
  EXPECT_EQ(launcher_.launched.size(), 2u);
  EXPECT_EQ(ReadAll(WorkPath(17)), contents_[17]);
}

TEST_F(DocWorkFilesServerTest, ViewOfContentNotHeldDownloadsFirstWithTheViewAsFollowUp) {
  // Drops the content of document 4 held on this side while the server keeps it, which is the
  // state that makes a download necessary.
  ASSERT_TRUE(session_->engine().desynchronize_object_versions(4));
  // True here means that work was queued, not that the file was opened; the launch list is still
  // empty.
  EXPECT_TRUE(view_.ViewDocument(4, false, false));
  EXPECT_TRUE(launcher_.launched.empty());
  ASSERT_EQ(actions_.queued.size(), 1u) << "no prompt: under the automatic download limit";
  const Action& download = *actions_.queued[0];
  EXPECT_EQ(download.type, kActionDownloadVersions);
  EXPECT_EQ(download.object_ids, std::vector<uint64_t>{4});
  // The view is attached to the download instead of being queued beside it, which is why the queue
  // holds one action and not two.
  ASSERT_EQ(download.follow_ups.size(), 1u);
  EXPECT_EQ(download.follow_ups[0]->type, kActionViewDocument);
  EXPECT_EQ(download.follow_ups[0]->object_ids, std::vector<uint64_t>{4});
}

// Plays both runs of an edit: the first only queues the lock and the edit, the second runs the
// queued edit once the document is locked.
TEST_F(DocWorkFilesServerTest, EditLocksFirstAndOpensTheWritableFileAfterTheLockAnswer) {
  EXPECT_TRUE(view_.EditDocument(2, false, false));
  EXPECT_TRUE(launcher_.launched.empty());
  ASSERT_EQ(actions_.queued.size(), 2u);
  EXPECT_EQ(actions_.queued[0]->type, kActionLockObjects);
  EXPECT_EQ(actions_.queued[1]->type, kActionEditDocument);
  // The shared group id ties the edit to the lock it depends on.
  EXPECT_EQ(actions_.queued[0]->group_id, actions_.queued[1]->group_id);
  EXPECT_FALSE(fs::exists(WorkPath(2)));
  // Stands in for the queued lock action, which nothing runs in this test; the next line then
  // delivers the answer to the documents area as the real response would.
  ASSERT_TRUE(Lock(2));
  responses_.ServerResponseObjectsLocked({2}, false);
  // The lock has to be taken off the queue first, since the actions come out in the order in which
  // they were queued.
  const std::unique_ptr<Action> lock = actions_.Take();
  const std::unique_ptr<Action> edit = actions_.Take();
  // Uses the id and flags stored in the queued action, so an action that lost one of them would
  // show up here. The document is now locked locally, so the call gets past the lock step.
  static_cast<void>(view_.EditDocument(edit->object_ids[0], edit->open_with, edit->no_auto_work));
  const fs::path path = WorkPath(2);
  ASSERT_EQ(launcher_.launched.size(), 1u);
  EXPECT_EQ(launcher_.launched[0], (std::vector<std::string>{"xdg-open", path.string()}));
  EXPECT_EQ(ReadAll(path), contents_[2]);
  EXPECT_NE(ModeOf(path) & 0200, 0u) << "writable";
  EXPECT_EQ(ModeOf(path) & 0111, 0u) << "never executable";
  std::string file;
  int32_t version = 0;
  bool locked = false;
  ASSERT_TRUE(Entry(2, file, version, locked));
  EXPECT_TRUE(locked);
  // A single 0, although EditDocument ran twice: the first run returned after queueing the lock,
  // before it reached the warning.
  EXPECT_EQ(warnings_, std::vector<int32_t>{0});

  // Viewing a document the user holds locked does nothing.
  EXPECT_FALSE(view_.ViewDocument(2, false, false));
  EXPECT_EQ(launcher_.launched.size(), 1u);

  // A file of the document's name already there: Keep File opens it as it is (recorded with
  // an empty checksum), Abort File replaces it with the version.
  const struct {
    uint64_t id;
    int answer;
    bool kept;
  } rows[] = {{6, kPromptKeep, true}, {14, kPromptAbort, false}};
  for (const auto& row : rows) {
    WriteText(WorkPath(row.id), "the user's own file");
    // Execute permission is added on purpose: the check below then proves that a kept file loses
    // it too, and not only one written anew.
    fs::permissions(WorkPath(row.id), fs::perms::owner_exec, fs::perm_options::add);
    ASSERT_TRUE(Lock(row.id));
    exists_answers_.answers = {row.answer};
    static_cast<void>(view_.EditDocument(row.id, false, false));
    // An empty queue shows that the dialog did come up and used the one answer given.
    EXPECT_EQ(exists_answers_.answers.size(), 0u) << row.id;
    if (row.kept) {
      EXPECT_EQ(ReadText(WorkPath(row.id)), "the user's own file");
    } else {
      EXPECT_EQ(ReadAll(WorkPath(row.id)), contents_[row.id]);
    }
    EXPECT_EQ(ModeOf(WorkPath(row.id)) & 0111, 0u) << row.id;
    ASSERT_TRUE(Entry(row.id, file, version, locked)) << row.id;
    EXPECT_TRUE(locked) << row.id;
    // A kept file is recorded under the current version as well, although its content was never
    // taken from that version; only its empty checksum tells the two cases apart.
    EXPECT_EQ(static_cast<uint32_t>(version), versions_[row.id]) << row.id;
    EXPECT_EQ(docs_.GetStateObject().GetWorkChecksum(row.id).empty(), row.kept) << row.id;
    EXPECT_EQ(launcher_.launched.back(),
              (std::vector<std::string>{"xdg-open", WorkPath(row.id).string()}));
  }
}

TEST_F(DocWorkFilesServerTest, AutoWorkLevelOneWritesTheFoldersOtherDocumentsFirst) {
  // The folder Office\Shared\Plans of the filter tree (after the start, which fills it anew).
  filters_.path_ids[kPlansPath] = kPlansFolder;
  // Document 9, the one to be viewed, is a member of its own folder, as it would be in the real
  // tree.
  for (const uint64_t id : {1, 9, 13, 17, 21}) filters_.members[kPlansFolder].insert(id);
  central_.options.WorkWithOtherFiles = 1;
  static_cast<void>(view_.ViewDocument(9, false, false));
  // The other four documents need both a file and an entry. A file without an entry would bring up
  // the overwrite question on their next view.
  for (const uint64_t id : {1, 13, 17, 21}) {
    EXPECT_EQ(ReadAll(WorkPath(id)), contents_[id]) << id;
    EXPECT_TRUE(docs_.GetStateObject().HasWork(id)) << id;
  }
  ASSERT_EQ(launcher_.launched.size(), 1u) << "only the viewed document opens";
  EXPECT_EQ(launcher_.launched[0], (std::vector<std::string>{"xdg-open", WorkPath(9).string()}));
  EXPECT_EQ(ReadAll(WorkPath(9)), contents_[9]);

  // A level of a newer client works like none.
  central_.options.WorkWithOtherFiles = 7;
  // Entry and file both have to go. A leftover entry would keep a document out of AutoWork, and a
  // leftover file would make the next view ask about overwriting.
  for (const uint64_t id : {1, 9, 13, 17, 21}) {
    if (docs_.GetStateObject().HasWork(id)) docs_.GetStateObject().RemoveWork(id);
    fs::remove(WorkPath(id));
  }
  static_cast<void>(view_.ViewDocument(9, false, false));
  // Level 7 lies outside 0 to 3 and is turned into 0, so document 13 is not prepared while the
  // viewed document is still written as usual.
  EXPECT_FALSE(fs::exists(WorkPath(13)));
  EXPECT_TRUE(fs::exists(WorkPath(9)));
}

// The rows depend on their order: document 8 is written by the second row and reused by later
// ones, and document 16 keeps the changes of one row as the starting point for the next.
TEST_F(DocWorkFilesServerTest, WorkWithLatestVersionAndClearingAsOneTable) {
  CDocState& state = docs_.GetStateObject();
  const fs::path locked_path = WorkPath(22);
  ASSERT_TRUE(Lock(22));
  WriteText(locked_path, "checked out and edited");
  // The entry is made by hand with its lock flag true, the state after an edit, so this file must
  // survive each row and both ways of clearing.
  state.SetWorkInfo(22, static_cast<int32_t>(versions_[22]), true, locked_path.string(), {});

  // `before` prepares the disk and the state, `answers` holds the replies for the dialogs
  // expected, and `check` looks at the result. An empty `answers` also asserts that no dialog
  // appears.
  const struct Row {
    const char* what;
    std::vector<uint64_t> ids;
    std::function<void()> before;
    std::deque<int> answers;
    std::function<void()> check;
  } rows[] = {
      {"a checked-out document is skipped, its file untouched",
       {22},
       [] {},
       {},
       [&] { EXPECT_EQ(ReadText(locked_path), "checked out and edited"); }},
      {"a missing copy is written read-only",
       {8},
       [] {},
       {},
       [&] {
         EXPECT_EQ(ReadAll(WorkPath(8)), contents_[8]);
         EXPECT_EQ(ModeOf(WorkPath(8)) & 0333, 0u);
       }},
      {"a current read-only copy stays as it is",
       {8},
       [] {},
       {},
       [&] { EXPECT_EQ(ReadAll(WorkPath(8)), contents_[8]); }},
      {"a stale read-only copy is replaced without a question",
       {12},
       [&] {
         WriteText(WorkPath(12), "an older version");
         // The first call removes all permissions and the second gives back owner read, which
         // makes the file mode 0400 whatever it was before.
         fs::permissions(WorkPath(12), fs::perms::all, fs::perm_options::remove);
         fs::permissions(WorkPath(12), fs::perms::owner_read, fs::perm_options::add);
         // Adding 7 gives a version number that is not the current one, which is enough to make
         // the copy count as outdated.
         state.SetWorkInfo(12, static_cast<int32_t>(versions_[12]) + 7, false,
                           WorkPath(12).string(), {});
       },
       {},
       [&] { EXPECT_EQ(ReadAll(WorkPath(12)), contents_[12]); }},
      {"a changed writable copy: Keep leaves the changes",
       {16},
       [&] {
         // A true copy is written first so that the entry holds a real checksum; the text written
         // afterwards then differs from it.
         static_cast<void>(work_.WorkWithDocuments({16}, nullptr, nullptr));
         fs::permissions(WorkPath(16), fs::perms::owner_write, fs::perm_options::add);
         WriteText(WorkPath(16), "the user's changes");
       },
       {kPromptKeep},
       [&] { EXPECT_EQ(ReadText(WorkPath(16)), "the user's changes"); }},
      {"a changed writable stale copy: Abort rewrites it",
       {16},
       [&] {
         // The file still holds the text of the row before. Passing the old checksum on keeps it
         // recognisable as changed while the version number makes it outdated too.
         state.SetWorkInfo(16, static_cast<int32_t>(versions_[16]) + 7, false,
                           WorkPath(16).string(), state.GetWorkChecksum(16));
       },
       {kPromptAbort},
       [&] { EXPECT_EQ(ReadAll(WorkPath(16)), contents_[16]); }},
      {"two untracked files: Keep All on the first keeps both",
       {18, 24},
       [&] {
         // These files get no work entry, so they are met as files found on disk and not as copies
         // already recorded.
         WriteText(WorkPath(18), "found 18");
         WriteText(WorkPath(24), "found 24");
       },
       {kPromptKeepAll},
       [&] {
         // One answer is given for two files, and the loop expects exactly one prompt, so the
         // second file must have been kept without asking.
         EXPECT_EQ(ReadText(WorkPath(18)), "found 18");
         EXPECT_EQ(ReadText(WorkPath(24)), "found 24");
         EXPECT_TRUE(state.HasWork(18) && state.HasWork(24));
         EXPECT_TRUE(state.GetWorkChecksum(24).empty());
       }},
      {"a renamed document's copy is renamed, not rewritten",
       {8},
       [&] {
         // Moves the file and the entry together to another name, which gives the state left
         // behind when a document is renamed after its copy was written.
         const fs::path old_name = WorkPath(8).parent_path() / "old name.txt";
         fs::rename(WorkPath(8), old_name);
         state.SetWorkFilename(8, old_name.string());
       },
       {},
       [&] {
         EXPECT_FALSE(fs::exists(WorkPath(8).parent_path() / "old name.txt"));
         EXPECT_EQ(ReadAll(WorkPath(8)), contents_[8]);
         std::string file;
         ASSERT_TRUE(state.GetWorkFilename(8, file));
         EXPECT_EQ(file, WorkPath(8).string());
       }},
  };
  for (const Row& row : rows) {
    // Document 8's copy, once written, is kept (or renamed) by every later row: same file.
    const ino_t inode_8 = fs::exists(WorkPath(8)) ? InodeOf(WorkPath(8)) : 0;
    row.before();
    // Set after `before` has run, as that step may itself call WorkWithDocuments; the answers and
    // the count then belong only to the call under test.
    changed_answers_.answers = row.answers;
    changed_answers_.prompts = 0;
    const size_t wiped = files_.wiped.size();
    static_cast<void>(work_.WorkWithDocuments(row.ids, nullptr, nullptr));
    EXPECT_EQ(changed_answers_.prompts, static_cast<int>(row.answers.size())) << row.what;
    EXPECT_TRUE(changed_answers_.answers.empty()) << row.what;
    row.check();
    // inode_8 is 0 until the second row has written the file, so that row is left out and the
    // comparison covers only the rows that must keep it.
    if (inode_8 != 0 && row.ids == std::vector<uint64_t>{8}) {
      EXPECT_EQ(InodeOf(WorkPath(8)), inode_8) << row.what << ": not rewritten";
      EXPECT_EQ(files_.wiped.size(), wiped) << row.what << ": nothing replaced";
    }
  }
  // Preparing work files never opens them; none of the rows above started a program.
  EXPECT_TRUE(launcher_.launched.empty());

  // Clear Work Files: read-only copies go, the checked-out file stays.
  EXPECT_TRUE(work_.ClearWorkFiles({8, 22}));
  EXPECT_FALSE(fs::exists(WorkPath(8)));
  EXPECT_FALSE(state.HasWork(8));
  // Document 22 was named in the call and is still skipped, because its entry is marked as locked.
  EXPECT_TRUE(fs::exists(locked_path));
  EXPECT_TRUE(state.HasWork(22));
  EXPECT_EQ(Status(), "Work files cleared");
  // Clear All, after its question: every unlocked entry.
  work_.OnClearAllWorkFiles();
  // This includes documents 18 and 24, whose files the user had kept: their entries are unlocked,
  // so they go with the rest.
  for (const uint64_t id : {12, 16, 18, 24}) {
    EXPECT_FALSE(state.HasWork(id)) << id;
    EXPECT_FALSE(fs::exists(WorkPath(id))) << id;
  }
  EXPECT_TRUE(state.HasWork(22));
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "Do you wish to clear all read-only work files?");
}

TEST_F(DocWorkFilesServerTest, CompareRunsTheCompareCommandWithWholePathArguments) {
  const std::string temp = central_.GetTempFolder();
  // A read-only, unchanged view copy is the base; the written version the changed file.
  ViewCopy(12);
  EXPECT_FALSE(compare_.CompareChanges(12));
  const std::string v12 = std::to_string(versions_[12]);
  ASSERT_EQ(launcher_.launched.size(), 1u);
  // The copies compared lie in the temporary folder, so the compare program does not work on the
  // work file itself. The result name tells the direction, here from the file on disk to the
  // version.
  EXPECT_EQ(
      launcher_.launched[0],
      (std::vector<std::string>{"difftool", temp + "document 12 (work).txt",
                                temp + "document 12 (version " + v12 + ").txt",
                                temp + "document 12 (file on disk to version " + v12 + ").txt"}));
  EXPECT_EQ(ReadAll(temp + "document 12 (work).txt"), contents_[12]);
  EXPECT_EQ(ReadAll(temp + "document 12 (version " + v12 + ").txt"), contents_[12]);
  // The program is also started with the temporary folder as its working directory.
  EXPECT_EQ(launcher_.folders[0], temp);

  // Checked out: the version is the base, the work copy the changed file.
  ASSERT_TRUE(Lock(26));
  // The text differs from the uploaded content, so the check further down can tell the work copy
  // from the version.
  WriteText(WorkPath(26), "edited");
  docs_.GetStateObject().SetWorkInfo(26, static_cast<int32_t>(versions_[26]), true,
                                     WorkPath(26).string(), {});
  static_cast<void>(compare_.CompareChanges(26));
  const std::string v26 = std::to_string(versions_[26]);
  ASSERT_EQ(launcher_.launched.size(), 2u);
  // Compared with document 12 the first two paths have changed places, and the result name runs
  // from the version to the file on disk.
  EXPECT_EQ(
      launcher_.launched[1],
      (std::vector<std::string>{"difftool", temp + "document 26 (version " + v26 + ").txt",
                                temp + "document 26 (work).txt",
                                temp + "document 26 (version " + v26 + " to file on disk).txt"}));
  EXPECT_EQ(ReadText(temp + "document 26 (work).txt"), "edited");

  // A name holding shell syntax is one argument and runs nothing else.
  const std::string hostile = temp + "a$(touch x);b.txt";
  const std::string other = temp + "a$(touch x);b (version 1).txt";
  WriteText(hostile, "one");
  WriteText(other, "two");
  compare_.ShowDifferences(hostile, other, temp + "r.txt");
  EXPECT_EQ(launcher_.launched.back(),
            (std::vector<std::string>{"difftool", hostile, other, temp + "r.txt"}));
  // A shell given this name would have run "touch x". The file could have appeared in the
  // temporary folder or in the test's own directory, so both are checked.
  EXPECT_FALSE(fs::exists(temp + "x"));
  EXPECT_FALSE(fs::exists("x"));

  // The refusals, each a box and no launch.
  WriteText(temp + "p.DOC", "p");
  WriteText(temp + "q.docx", "q");
  WriteText(temp + "r.docx", "r");
  const size_t launched = launcher_.launched.size();
  // Each row must be refused for its own reason, so its other values are chosen to pass; the
  // missing program, for example, is tried with two files that exist and have the same type.
  const struct {
    const char* what;
    std::string base, changed, command;
    bool office;
    std::string box;
  } rows[] = {
      {"types differ", temp + "p.DOC", temp + "q.docx", "difftool %1 %2", true,
       "Two files of different types cannot be compared."},
      {"a file is missing", temp + "q.docx", temp + "gone.docx", "difftool %1 %2", true,
       "At least one of the files you are attempting to compare does not exist."},
      {"no compare command", hostile, other, "", true,
       "This is not a document type that can be compared."},
      {"the compare program is not installed", hostile, other, "meld %1 %2", false,
       "The compare program \"meld\" is not installed.\n\nInstall it, or name the program "
       "that compares your documents in Options, Local, Compare Command."},
      {"no office program for the script", temp + "q.docx", temp + "r.docx", "", false,
       "Unable to run script.\n\nThis may also be caused by the script itself being incorrect "
       "or the script type not being supported on this machine."},
  };
  for (const auto& row : rows) {
    central_.options.CompareCommand = row.command;
    // Applies to any program asked for, so the same switch makes "meld" missing in one row and the
    // office program in another.
    office_present_ = row.office;
    const size_t boxes = boxes_.shown().size();
    compare_.ShowDifferences(row.base, row.changed, temp + "r2.docx");
    // Exactly one new box is allowed, so a refusal may not be followed by a second message about
    // the same attempt.
    ASSERT_EQ(boxes_.shown().size(), boxes + 1) << row.what;
    EXPECT_EQ(boxes_.shown().back().text.toStdString(), row.box) << row.what;
  }
  EXPECT_EQ(launcher_.launched.size(), launched);

  // A word-processor document always takes the script, whatever the command: written
  // read-only, run by the Python interpreter with the three paths.
  office_present_ = true;
  central_.options.CompareCommand = "difftool %1 %2";
  // The command set above is valid and would work for other types, so a launch of python3 shows
  // that the .docx extension decides before the command is looked at.
  compare_.ShowDifferences(temp + "q.docx", temp + "r.docx", temp + "r3.docx");
  ASSERT_EQ(launcher_.launched.size(), launched + 1);
  const std::string script = temp + "docx compare.py";
  EXPECT_EQ(launcher_.launched.back(),
            (std::vector<std::string>{"python3", script, temp + "q.docx", temp + "r.docx",
                                      temp + "r3.docx"}));
  EXPECT_EQ(ReadText(script), WordProcessorCompareScript());
  // The script is left without write and execute permission, which does not matter for the launch
  // because the interpreter is given it as an argument.
  EXPECT_EQ(ModeOf(script) & 0333, 0u);
  // The office program is what was asked for last, not the compare command named in the options.
  EXPECT_EQ(programs_asked_.back(), "soffice");
}

TEST_F(DocWorkFilesServerTest, ExploreOpensTheWorkingFolderInTheFileManager) {
  compare_.ExploreWorkFiles();
  ASSERT_EQ(launcher_.launched.size(), 1u);
  EXPECT_EQ(launcher_.launched[0],
            (std::vector<std::string>{"xdg-open", central_.GetWorkingFolder()}));
  // The test has put nothing into its new temporary folder and no document was written, so the
  // directory exists because the command created it.
  EXPECT_TRUE(fs::is_directory(central_.GetWorkingFolder())) << "made on demand";
}

TEST_F(DocWorkFilesServerTest, ArchiveHandsFlatFilesToTheWizardAndWipesThemWhenItCloses) {
  std::vector<ArchiveWizardParams> runs;
  // Filled while the wizard callback runs, because the files are gone by the time ArchiveDocuments
  // returns.
  std::vector<std::vector<std::vector<uint8_t>>> seen;
  // The callback reads this through a reference, so changing it later in the test changes what the
  // next wizard run returns.
  int32_t wizard_result = 1;
  std::vector<std::string> cleaned;
  int folders = 0;
  DocArchive archive(parts_, DocArchive::Host{[&](const ArchiveWizardParams& params) {
                                                runs.push_back(params);
                                                std::vector<std::vector<uint8_t>> bytes;
                                                for (const auto& file : params.files)
                                                  bytes.push_back(ReadAll(file));
                                                seen.push_back(bytes);
                                                return wizard_result;
                                              },
                                              [&] {
                                                // Counting up gives each run its own folder, A1 and
                                                // then A2, so the files of one run cannot be
                                                // mistaken for those of another.
                                                const fs::path folder =
                                                    fs::path(central_.GetTempFolder()) /
                                                    ("A" + std::to_string(++folders));
                                                fs::create_directories(folder);
                                                return folder.string() + "/";
                                              },
                                              [&](const std::string& folder) {
                                                cleaned.push_back(folder);
                                                fs::remove_all(folder);
                                              }});
  static_cast<void>(archive.ArchiveDocuments({8, 1, 16}, 0, nullptr, false));
  ASSERT_EQ(runs.size(), 1u);
  const std::string folder = central_.GetTempFolder() + "A1/";
  EXPECT_EQ(runs[0].temp_folder, folder);
  EXPECT_EQ(runs[0].user_name, session_->user());
  // The files keep the order of the ids passed in. Document 1 lies in another office folder than 8
  // and 16, yet all three end up directly in one folder.
  EXPECT_EQ(runs[0].files,
            (std::vector<std::string>{folder + Name(8), folder + Name(1), folder + Name(16)}));
  EXPECT_EQ(seen[0],
            (std::vector<std::vector<uint8_t>>{contents_[8], contents_[1], contents_[16]}));
  // One clean-up call for the whole folder, made after the wizard had returned, since the bytes
  // above could still be read inside the callback.
  EXPECT_EQ(cleaned, std::vector<std::string>{folder});
  EXPECT_FALSE(fs::exists(folder));
  // Searches all messages and not only the last one, so the check does not depend on what is
  // reported after the preparation.
  EXPECT_NE(std::find(central_.status_messages.begin(), central_.status_messages.end(),
                      "Archive preparation complete"),
            central_.status_messages.end());

  // Closed by the end of the session: the files are left to the session's clean-up.
  wizard_result = -2;
  static_cast<void>(archive.ArchiveDocuments({8}, 0, nullptr, true));
  ASSERT_EQ(runs.size(), 2u);
  // Still the one clean-up from the first run: a result of -2 leaves the folder in place, and the
  // next line finds its file there.
  EXPECT_EQ(cleaned.size(), 1u);
  EXPECT_TRUE(fs::exists(runs[1].files[0]));

  // A named version not held locally is not offered for download from the versions page.
  EXPECT_FALSE(archive.ArchiveDocuments({8}, versions_[8] + 1, nullptr, true));
  EXPECT_EQ(runs.size(), 2u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
