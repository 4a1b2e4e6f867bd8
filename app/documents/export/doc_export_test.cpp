// Export over an engine client logged in to the in-process test server (one server for the
// suite; documents filed as the documents office files them, their content uploaded once): the
// "(n)" rule as a table; then one export table: a single document through the save dialog, several
// into a folder, the folder Office\Shared with its subfolder rebuilt, e-mail mode with the whole
// folder path, the overwrite answers (No to All, Yes to All, Cancel with "Export cancelled"), each
// file byte-identical to the content uploaded as its version. The availability questions that
// export shares with archive and work with, in each command's words.
#include "app/documents/export/doc_export.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cerrno>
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
#include "app/documents/export/doc_email.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/doc_workflow.h"
#include "app/documents/workflows/working_files.h"
#include "app/mail/simple_mapi.h"
#include "app/mail/testing/recording_xdg_email.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/prompt_answerer.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/records/object_info.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/scripted_file_dialogs.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// Each row names its rule. The slash and dot rows pin where the number goes, the "taken twice" row
// that numbered candidates are compared as well.
TEST(UniqueExportPathTest, ATakenPathGetsTheNextFreeNumberBeforeItsLastDot) {
  const struct {
    const char* what;
    std::string path;
    std::vector<std::string> chosen;
    std::string expected;
  } rows[] = {
      {"free", "/t/Report.doc", {"/t/Other.doc"}, "/t/Report.doc"},
      {"taken", "/t/Report.doc", {"/t/Report.doc"}, "/t/Report(2).doc"},
      {"taken twice", "/t/Report.doc", {"/t/Report.doc", "/t/Report(2).doc"}, "/t/Report(3).doc"},
      {"case does not tell apart", "/t/report.DOC", {"/t/Report.doc"}, "/t/report(2).DOC"},
      {"no dot", "/t/README", {"/t/README"}, "/t/README(2)"},
      {"a dot only in the folder", "/t.d/README", {"/t.d/README"}, "/t.d/README(2)"},
      {"the last dot", "/t/a.tar.gz", {"/t/a.tar.gz"}, "/t/a.tar(2).gz"},
  };
  // `row.what` is attached to the failure message, since all rows share one line of code.
  for (const auto& row : rows) {
    EXPECT_EQ(UniqueExportPath(row.path, row.chosen), row.expected) << row.what;
  }
}

// A file that cannot be opened gives an empty vector, so a missing export shows up as a mismatch
// with the uploaded content and not as a crash.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Documents of the office by number (client_document_office_facts): 1 is in
// Office\Shared\Plans, 4 and 8 in Office\Shared, 2 and 6 in Users\user01's documents.
constexpr uint64_t kPlans = 1, kShared = 4, kShared2 = 8, kOwn = 2;

// One logged-in engine serves the suite, while the objects under test, the recorders and the
// scripted dialogs are made new for each test. Files go below a temporary folder of the test, so
// exports from one test are not seen by the next.
class DocExportServerTest : public ::testing::Test {
 protected:
  // The office's documents carry its records' classes, named and filed as the documents office
  // files them by number; the member uploads random content to four of them, so the content is
  // held locally and known to the test.
  static void SetUpTestSuite() {
    LoggedInEngineOptions options;
    options.office.user_count = 2;
    // The office makes no objects of its own; the nine documents come from `prepare` below.
    options.office.object_count = 0;
    vaulder::test_server::use_client_document_office(options.office.makers, 0);
    options.folder = "vaulder_doc_export";
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    options.prepare = [](vaulder::test_peer::office& office) {
      // The expectation pins the ids to 1 through 9 in order of creation, which the constants
      // above and the facts by number rely on.
      for (int i = 0; i < 9; ++i) EXPECT_EQ(office.create_document(office.user_name(0)), i + 1u);
    };
    session_ = new LoggedInEngine(std::move(options));
    // Stops before any upload when the login failed. The fixture's constructor then reports the
    // failure text in each test.
    if (!session_->failure().empty()) return;
    int seed = 0;
    for (const uint64_t id : {kPlans, kShared, kShared2, kOwn}) {
      // Sizes run 3000, 4000, 5000, 6000 with seeds 70 to 73, so no two documents have equal
      // content and a file written from the wrong document is noticed.
      contents_[id] = vaulder::stream_testing::RandomBytes(3000 + 1000 * seed, 70 + seed);
      ++seed;
      uint32_t version = 0;
      EXPECT_TRUE(UploadDocument(*session_, id, contents_[id], version));
    }
  }
  static void TearDownTestSuite() {
    // The pointer is reset as well, so nothing can use the engine after the suite.
    delete session_;
    session_ = nullptr;
  }

  // Members are built in the order of their declaration, which lets `export_` take references to
  // the ones before it. The frame is null, so prompts have no parent, and the lockout function
  // answers false throughout.
  DocExportServerTest()
      : engine_(session_->engine()),
        central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        working_(central_, session_->engine(), queue_),
        downloads_(docs_, central_, filters_, actions_, session_->engine()),
        data_(docs_, actions_, session_->engine()),
        export_(docs_, central_, working_, downloads_, data_, receipts_, nullptr,
                DocExport::Host{[this](int32_t kind, QWidget*) { warnings_.push_back(kind); },
                                [] { return false; }}) {
    EXPECT_TRUE(session_->failure().empty()) << session_->failure();
    // These three are installed for the whole process and point at members of this fixture; the
    // destructor takes them out again before those members go.
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::SetFileDialogs(&files_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    central_.user = session_->user();
    // Ends in a slash, as the target folders in this code do.
    central_.root = (dir_.path() / "session").string() + "/";
    docs_.SetActive(true);
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocExportServerTest() override {
    // Stopped while the message boxes, file dialogs and popup registry are still in place.
    docs_.Stop();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetFileDialogs(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // What the member uploaded as the document's version.
  static std::vector<uint8_t> ServerContent(uint64_t id) { return contents_[id]; }
  static std::string Name(uint64_t id) {
    return vaulder::test_server::client_document_office_facts(id).name;
  }
  // The latest status message, or empty when none was set since the list was cleared. A row that
  // expects "" thereby checks that the command stayed silent.
  std::string Status() const {
    return central_.status_messages.empty() ? std::string() : central_.status_messages.back();
  }

  static LoggedInEngine* session_;
  // Filled once by the suite and keyed by document id; the tests compare exported files with it.
  static std::map<uint64_t, std::vector<uint8_t>> contents_;
  platform::testing::TempDir dir_;
  EnginePort& engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  RecordingDocumentActions actions_;
  RecordingWipeQueue queue_;
  CDocInterface docs_;
  WorkingFiles working_;
  DocDownloads downloads_;
  DocPrivateData data_;
  RecordingDocumentReceipts receipts_;
  // The warning kinds in the order they were shown: 3 comes from an export, 13 from an e-mail.
  std::vector<int32_t> warnings_;
  DocExport export_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::ScriptedFileDialogs files_;
  vaulder_gui::PopupRegistry registry_;
  // Answers the overwrite prompts as they come up.
  PromptAnswerer<ExportOverwriteConfirmDialog> answerer_;
};
LoggedInEngine* DocExportServerTest::session_ = nullptr;
std::map<uint64_t, std::vector<uint8_t>> DocExportServerTest::contents_;

// Goes in through `ExportDocuments` with one id and no target, so it also shows that this
// combination is passed on to the single-document export and its save dialog.
TEST_F(DocExportServerTest, OneDocumentGoesThroughTheSaveDialog) {
  const fs::path target = dir_.path() / "single.txt";
  files_.SetNextAnswer(QStringList{QString::fromStdString(target.string())});
  bool written = false;
  // The result depends on whether read marks or receipts were queued, which is not the point here;
  // `written` is.
  static_cast<void>(export_.ExportDocuments({kPlans}, nullptr, {}, &written, ExportMode::kExport));
  EXPECT_TRUE(written);
  ASSERT_EQ(files_.requests.size(), 1u) << "one document is the single export";
  EXPECT_EQ(files_.requests[0].title, "Export clear file to disk");
  EXPECT_EQ(files_.requests[0].initial_file.toStdString(), Name(kPlans));
  EXPECT_EQ(warnings_, std::vector<int32_t>{3});
  EXPECT_EQ(ReadAll(target), ServerContent(kPlans));
  EXPECT_EQ(Status(), "Export complete");

  // A cancelled save dialog writes nothing.
  files_.SetNextAnswer(std::nullopt);
  // Set to true beforehand, so the check below proves that the export clears it on a cancelled
  // dialog.
  written = true;
  EXPECT_FALSE(export_.ExportDocument(kShared, 0, nullptr, false, &written));
  EXPECT_FALSE(written);
}

// The rows run in order in one folder and build on each other: the first writes the files that the
// overwrite rows then find. Moving a row changes which files exist and so how many prompts come
// up.
TEST_F(DocExportServerTest, SeveralDocumentsAsOneTable) {
  const fs::path out = dir_.path() / "out";
  const fs::path shared = out / "Shared";
  fs::create_directories(out / "mail");
  const struct Row {
    const char* what;
    std::vector<uint64_t> ids;
    // Office, Shared keeps Shared as the top folder below the target: the document in Plans lands
    // in out/Shared/Plans, the other directly in out/Shared.
    std::vector<std::string> folder_path;  // empty: none
    ExportMode mode;
    // Also the number of prompts expected. The "to All" rows have two existing files but one
    // answer, so a second prompt would fail them.
    std::deque<int> answers;
    // Empty also means that `written` must come back false.
    std::map<uint64_t, fs::path> written;  // document: file
    std::vector<fs::path> untouched;       // files the row leaves as they were
    // "No to All" expects an empty status: the list ends up empty and the command returns before
    // the writing step sets one.
    std::string status;
  } rows[] = {
      {"flat into the chosen folder",
       {kPlans, kShared, kOwn},
       {},
       ExportMode::kExport,
       {},
       {{kPlans, out / Name(kPlans)}, {kShared, out / Name(kShared)}, {kOwn, out / Name(kOwn)}},
       {},
       "Export complete"},
      {"No to All skips every existing file",
       {kPlans, kShared},
       {},
       ExportMode::kExport,
       {kPromptNoToAll},
       {},
       {out / Name(kPlans), out / Name(kShared)},
       ""},
      {"Yes to All writes this and the later ones",
       {kPlans, kShared},
       {},
       ExportMode::kExport,
       {kPromptYesToAll},
       {{kPlans, out / Name(kPlans)}, {kShared, out / Name(kShared)}},
       {},
       "Export complete"},
      {"Cancel stops before anything is written",
       {kPlans, kShared},
       {},
       ExportMode::kExport,
       {kPromptCancel},
       {},
       {out / Name(kPlans), out / Name(kShared)},
       "Export cancelled"},
      {"the folder Office\\Shared rebuilds its tree from Shared",
       {kPlans, kShared2},
       {"Office", "Shared"},
       ExportMode::kExport,
       {},
       {{kPlans, shared / "Plans" / Name(kPlans)}, {kShared2, shared / Name(kShared2)}},
       {},
       "Export complete"},
      {"e-mail mode keeps the whole folder path",
       {kPlans, kOwn},
       {},
       ExportMode::kEmail,
       {},
       {{kPlans, out / "mail" / "Office" / "Shared" / "Plans" / Name(kPlans)},
        {kOwn, out / "mail" / "Users" / "user01's documents" / Name(kOwn)}},
       {},
       "Attachments written to disk"},
  };
  for (const Row& row : rows) {
    for (const fs::path& file : row.untouched) {
      fs::create_directories(file.parent_path());
      // Gives the file a content that differs from the upload, so an overwrite that should not
      // have happened is seen.
      std::ofstream(file) << "kept";
    }
    for (const auto& [id, file] : row.written) {
      // Files left by an earlier row already hold the right bytes. Making them stale first means
      // that only a write by this row can pass the comparison.
      if (fs::exists(file)) std::ofstream(file) << "stale";
    }
    // Answers, prompt count and status list are reset so that a row is judged by its own run.
    answerer_.answers = row.answers;
    answerer_.prompts = 0;
    central_.status_messages.clear();
    const bool email = row.mode == ExportMode::kEmail;
    // E-mail mode must not open the folder chooser and gets its target as an argument instead.
    if (!email) files_.SetNextFolder(QString::fromStdString(out.string()));
    bool written = false;
    static_cast<void>(export_.ExportDocuments(
        row.ids, row.folder_path.empty() ? nullptr : &row.folder_path,
        email ? (out / "mail").string() + "/" : std::string(), &written, row.mode));
    EXPECT_EQ(written, !row.written.empty()) << row.what;
    // Together with the next check: as many prompts as answers, and every answer used.
    EXPECT_EQ(answerer_.prompts, static_cast<int>(row.answers.size())) << row.what;
    EXPECT_TRUE(answerer_.answers.empty()) << row.what;
    for (const auto& [id, file] : row.written) {
      EXPECT_EQ(ReadAll(file), ServerContent(id)) << row.what << ": " << file;
    }
    for (const fs::path& file : row.untouched) {
      const std::vector<uint8_t> held = ReadAll(file);
      EXPECT_EQ(std::string(held.begin(), held.end()), "kept") << row.what << ": " << file;
    }
    EXPECT_EQ(Status(), row.status) << row.what;
  }
  // Read marks or receipts may be queued by the rows that export; a download among the actions
  // would mean that the held versions were not recognised.
  for (const auto& action : actions_.queued) {
    EXPECT_NE(action->type, kActionDownloadVersions) << "everything was held locally";
  }
}

TEST_F(DocExportServerTest, EmailHandsTheExportedCopiesToTheMailProgram) {
  vaulder::mail_test::RecordingXdgEmail tool;
  int folders_made = 0;
  DocEmailHost host;
  host.make_temp_folder = [&] {
    // Numbered per call, so TEMP1 belongs to the first run that gets past the question and each
    // later run starts with a new folder.
    const fs::path folder = dir_.path() / ("TEMP" + std::to_string(++folders_made));
    fs::create_directories(folder);
    return folder.string() + "/";
  };
  host.show_warning = [this](int32_t kind, QWidget*) { warnings_.push_back(kind); };

  // The SMTP transport asks first; No makes no folder and starts nothing.
  central_.options.EmailTransport = 1;
  boxes_.SetNextAnswer(QMessageBox::No);
  EXPECT_FALSE(EmailDocuments(nullptr, export_, central_, {kPlans, kOwn}, host));
  EXPECT_EQ(folders_made, 0);
  EXPECT_TRUE(tool.Record().empty());
  central_.options.EmailTransport = 0;

  // False although the mail was opened, because true is kept for an export waiting on downloads.
  // Success is read from the status and the recorded arguments.
  EXPECT_FALSE(EmailDocuments(nullptr, export_, central_, {kPlans, kOwn}, host));
  const fs::path temp = dir_.path() / "TEMP1";
  const std::vector<fs::path> expected = {temp / "Office" / "Shared" / "Plans" / Name(kPlans),
                                          temp / "Users" / "user01's documents" / Name(kOwn)};
  std::vector<std::string> attached;
  // The argument count, then the arguments.
  const std::vector<std::string> argv = tool.Record();
  // Two files make four arguments, and the recorded count in front makes five entries.
  ASSERT_EQ(argv.size(), 5u) << ::testing::PrintToString(argv);
  EXPECT_EQ(argv[0], "4");
  // Walks the flag and path pairs: flags at 1 and 3, paths at 2 and 4.
  for (size_t i = 1; i < argv.size(); i += 2) {
    EXPECT_EQ(argv[i], "--attach");
    attached.push_back(argv[i + 1]);
  }
  // Sorted because the test does not depend on the order in which the folder's files are listed;
  // "Office" sorts before "Users", matching `expected`.
  std::sort(attached.begin(), attached.end());
  EXPECT_EQ(attached, (std::vector<std::string>{expected[0].string(), expected[1].string()}));
  EXPECT_EQ(ReadAll(expected[0]), ServerContent(kPlans));
  EXPECT_EQ(ReadAll(expected[1]), ServerContent(kOwn)) << "kept until the temporary files go";
  EXPECT_EQ(Status(), vaulder::kEmailOpenedStatus);
  // One entry after two calls: the refused one never got as far as the warning, and e-mail mode
  // does not show the export's own kind 3.
  EXPECT_EQ(warnings_, std::vector<int32_t>{13});

  // The start refused for too many arguments, and any other failure.
  enum class Fault { kTooBig, kNoProgram, kProgramFails };
  const struct {
    const char* what;
    Fault fault;
    std::string status, box;
  } rows[] = {
      {"too many files", Fault::kTooBig, "Error creating email -- too many files",
       "Too many documents were selected. Please select fewer and try again.\n(This is a "
       "limitation of your email system.)"},
      {"no mail program", Fault::kNoProgram, "Error creating email", "Error creating email."},
      {"the mail program failed", Fault::kProgramFails, "Error creating email",
       "Error creating email."},
  };
  for (const auto& row : rows) {
    // Held outside the `if` so that the missing program lasts through the call and ends with the
    // row.
    std::unique_ptr<vaulder::mail_test::NoXdgEmail> none;
    if (row.fault == Fault::kNoProgram) none = std::make_unique<vaulder::mail_test::NoXdgEmail>();
    // One string of the environment longer than the kernel takes (128 KiB) fails the start as
    // more attachment names than fit do.
    if (row.fault == Fault::kTooBig) {
      // 200 * 1024 is 204800 bytes against a limit of 131072, so the start fails whatever the
      // attachments are.
      setenv("VAULDER_TEST_TOO_BIG", std::string(200 * 1024, 'x').c_str(), 1);
    }
    // With 3 the program starts but ends in failure, which leads to the general message like a
    // start that failed for a reason other than size.
    tool.ExitWith(row.fault == Fault::kProgramFails ? 3 : 0);
    const size_t boxes = boxes_.shown().size();
    // A single document is enough, as e-mail mode does not use the save dialog for one.
    EXPECT_FALSE(EmailDocuments(nullptr, export_, central_, {kShared}, host)) << row.what;
    // Removed before the assertion below, which could leave the test early and hand the oversized
    // variable to whatever starts a program next.
    unsetenv("VAULDER_TEST_TOO_BIG");
    EXPECT_EQ(Status(), row.status) << row.what;
    // Exactly one box per failure, and asserted because the next line reads the last one.
    ASSERT_EQ(boxes_.shown().size(), boxes + 1) << row.what;
    EXPECT_EQ(boxes_.shown().back().text.toStdString(), row.box) << row.what;
  }
}

// The availability questions that archive, work with and export share, as each command words
// them: online two, offline three, then the one about copies on disk for editing; a refusal
// stops with the command's cancelled status.
TEST_F(DocExportServerTest, TheAvailabilityQuestionsTakeEachCommandsWords) {
  // Everything is found at once, so each row sees all the questions its online state can ask.
  Availability all;
  all.no_version = true;
  all.incomplete = true;
  all.editing = true;
  all.total = 1;
  const AvailabilityWords archive = {"archive",   "archive", "archived",
                                     "archiving", false,     "Archive cancelled"};
  // The one set with true in the fifth place. That flag swaps the two line breaks of the upload
  // question, as the rows for it show.
  const AvailabilityWords work = {"work with",    "work with", "worked with",
                                  "working with", true,        "Work cancelled"};
  // The first word differs from the others: the question about documents without a version says
  // "export", the later ones "email".
  const AvailabilityWords email = {"export",   "email", "emailed",
                                   "emailing", false,   "Email cancelled"};
  const std::string some = "One or more of the selected documents ";
  const std::string uploaded_break =
      "currently has a new version being uploaded\nto the server that is not yet complete.\n";
  // The same sentence broken at another place. Online, a false flag takes the first form and a
  // true flag this one; offline it is the other way round. The texts are compared in full, so a
  // moved break fails the row.
  const std::string version_break =
      "currently has a new version\nbeing uploaded to the server that is not yet complete.\n";
  const struct {
    // A reference to one of the locals above, which outlive the table.
    const AvailabilityWords& words;
    bool online;
    std::vector<std::string> texts;
  } rows[] = {
      {archive,
       true,
       {some + "has no complete version uploaded.\nYou cannot archive these documents.\n\nDo you "
               "wish to continue without these documents?",
        some + uploaded_break +
            "The version you will be archiving is the last complete version.\n\nDo you wish to "
            "continue?"}},
      {archive,
       false,
       {some + "has no complete version downloaded or uploaded.\nYou cannot archive these "
               "documents at this time.\n\nDo you wish to continue without these documents?",
        some + "does not have its newest version downloaded\nand so that version cannot be "
               "archived.\n\nDo you wish to instead archive the most recent version that you "
               "have downloaded?",
        some + version_break +
            "The version you will be archiving is the last complete version.\n\nDo you wish to "
            "continue?"}},
      {work,
       true,
       {some + "has no complete version uploaded.\nYou cannot work with these documents.\n\nDo "
               "you wish to continue without these documents?",
        some + version_break +
            "The version you will be working with is the last complete version.\n\nDo you wish "
            "to continue?"}},
      {work,
       false,
       {some + "has no complete version downloaded or uploaded.\nYou cannot work with these "
               "documents at this time.\n\nDo you wish to continue without these documents?",
        some + "does not have its newest version downloaded\nand so that version cannot be "
               "worked with.\n\nDo you wish to instead work with the most recent version that "
               "you have downloaded?",
        some + uploaded_break +
            "The version you will be working with is the last complete version.\n\nDo you wish "
            "to continue?"}},
      {email,
       false,
       {some + "has no complete version downloaded or uploaded.\nYou cannot export these "
               "documents at this time.\n\nDo you wish to continue without these documents?",
        some + "does not have its newest version downloaded\nand so that version cannot be "
               "emailed.\n\nDo you wish to instead email the most recent version that you have "
               "downloaded?",
        some + version_break +
            "The version you will be emailing is the last complete version.\n\nDo you wish to "
            "continue?"}},
  };
  for (const auto& row : rows) {
    // The boxes pile up over the rows, so this remembers where the row's own begin.
    const size_t before = boxes_.shown().size();
    // No answer is scripted, and the questions are passed, so the whole sequence of texts is
    // collected.
    EXPECT_TRUE(ConfirmAvailability(nullptr, central_, all, row.online, row.words));
    std::vector<std::string> texts;
    for (size_t i = before; i < boxes_.shown().size(); ++i) {
      texts.push_back(boxes_.shown()[i].text.toStdString());
    }
    // The vectors are compared as a whole, which checks the number and the order of the questions
    // as well as their words.
    EXPECT_EQ(texts, row.texts) << row.words.verb << " online " << row.online;
  }
  EXPECT_TRUE(ConfirmEditedCopies(nullptr, central_, all, archive));
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "One or more of the documents you have selected for archiving are currently\non disk "
            "for editing. The version of these documents on disk will not be archived --\nthe "
            "last version committed to the server will be archived.\n\nDo you wish to continue?");
  // A default one, with nothing found. It must pass without a box, even offline, where the most
  // questions are possible.
  Availability none;
  const size_t before = boxes_.shown().size();
  EXPECT_TRUE(ConfirmAvailability(nullptr, central_, none, false, work));
  EXPECT_TRUE(ConfirmEditedCopies(nullptr, central_, none, work));
  EXPECT_EQ(boxes_.shown().size(), before) << "nothing found, nothing asked";

  // The second question refused: the third is not asked.
  boxes_.SetNextAnswer(QMessageBox::Ok);
  // Answers are used in order: Ok for the documents without a version, No for the older downloaded
  // version.
  boxes_.SetNextAnswer(QMessageBox::No);
  EXPECT_FALSE(ConfirmAvailability(nullptr, central_, all, false, work));
  // `before` still holds, since the checks without findings showed no box; two more are the
  // answered question and the refused one.
  EXPECT_EQ(boxes_.shown().size(), before + 2);
  EXPECT_EQ(Status(), "Work cancelled");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
