// Detection of new work files over an engine client logged in to the in-process test server
// (one server for the suite), as a table of the cases: the command's report and the quiet
// check before a disconnect, Cancel holding the disconnect, Ignore and an Import of no row
// deleting every detected file, a file answered No left out, a root file moved into the user's
// own folder before its import, a viewing copy made writable offered (its work entry gone), a
// locked work file never offered. The list dialog itself is driven offscreen.
#include "app/documents/create/new_work_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/documents/create/create_wiz_dlg.h"
#include "app/documents/create/detect_new_files_dialog.h"
#include "app/documents/doc_interface.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_wipe_queue.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

// Member order matters: `docs_` is built from the doubles declared before it, and `detect_` from
// `docs_` and `working_`, so each must be declared after what it refers to. Destruction then runs
// the other way round.
class NewWorkFilesTest : public ::testing::Test {
 protected:
  // Logging in once and sharing the engine keeps the cases quick, but engine state carries over
  // from one test to the next. Whatever a test needs fresh belongs in the constructor.
  static void SetUpTestSuite() {
    LoggedInEngineOptions options;
    options.folder = "vaulder_new_work_files";
    options.office.object_count = 0;
    UseDocumentClasses(options);
    session_ = new LoggedInEngine(options);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  NewWorkFilesTest()
      : engine_(session_->engine()),
        central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        working_(central_, session_->engine(), queue_),
        detect_(docs_, central_, actions_, working_, session_->engine(), session_->engine()) {
    // EXPECT is used here because ASSERT returns from its function, which a constructor doesn't
    // allow. A failed login is reported with its reason but doesn't stop the constructor.
    EXPECT_TRUE(session_->failure().empty()) << session_->failure();
    // With the scripted boxes installed, messages are recorded and answered by the test, so none
    // waits for a user.
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    central_.user = session_->user();
    central_.root = dir_.path().string() + "/";
    // The folder has to exist before the search, as a missing one would look just like an empty
    // one.
    std::filesystem::create_directories(central_.GetWorkingFolder());
    docs_.SetActive(true);
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~NewWorkFilesTest() override {
    // Stopping comes first, while the engine and the doubles are still there. The two global
    // pointers are then reset because `registry_` and `boxes_` die with this object.
    docs_.Stop();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // Relies on GetWorkingFolder ending with a slash, as the two parts are simply joined.
  std::string Work(const std::string& relative) { return central_.GetWorkingFolder() + relative; }
  // Creates the parent folders and writes the relative name as content. The mode is set after
  // writing, so that a 0400 file can be filled first and the umask has no say in the result.
  std::string Put(const std::string& relative, mode_t mode = 0600) {
    const std::string path = Work(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << relative;
    ::chmod(path.c_str(), mode);
    return path;
  }
  // The working folder of the cases: a file being edited, a read-only viewing copy, a viewing
  // copy made writable, a root file, a file in a sub-folder and a hidden one.
  void Populate() {
    CDocState& state = docs_.GetStateObject();
    // The third argument marks the entry as locked for editing. Such a file is known whatever its
    // mode, so this one is never offered although it is writable.
    state.SetWorkInfo(101, 1, true, Put("Projects/edited.doc"), {});
    // Documents 102 and 103 differ only in file mode: 0400 keeps the first a known viewing copy,
    // while 0600 makes the second a new file.
    state.SetWorkInfo(102, 1, false, Put("Projects/viewed.doc", 0400), {});
    state.SetWorkInfo(103, 1, false, Put("Projects/changed.doc", 0600), {});
    // These three have no work entry at all. With changed.doc they make the four rows the cases
    // expect.
    Put("report.doc");
    Put("Projects/2004/new.txt");
    Put("Projects/.hidden");
  }

  static LoggedInEngine* session_;
  platform::testing::TempDir dir_;
  EnginePort& engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  RecordingDocumentActions actions_;
  RecordingWipeQueue queue_;
  CDocInterface docs_;
  WorkingFiles working_;
  NewWorkFiles detect_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::PopupRegistry registry_;
};
LoggedInEngine* NewWorkFilesTest::session_ = nullptr;

// The second call runs on the same empty folder. The box count staying at 1 shows that the quiet
// check said nothing.
TEST_F(NewWorkFilesTest, AnEmptyWorkingFolderIsReportedOnlyFromTheCommand) {
  EXPECT_FALSE(detect_.DetectNewWorkFiles(true));
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(), "There were no new work files detected.");
  EXPECT_FALSE(detect_.DetectNewWorkFiles(false)) << "the disconnect goes on";
  EXPECT_EQ(boxes_.shown().size(), 1u);
}

TEST_F(NewWorkFilesTest, TheCasesOfTheListAndWhatFollows) {
  // One case: the scripted answers come first, then the outcome expected. `checked` holds row
  // positions, so {1, 3} means new.txt and report.doc.
  struct Row {
    const char* what;
    bool report;
    int answer;                   // the dialog's
    std::vector<size_t> checked;  // rows checked at Import
    // Asked for in row order. With {1, 3} and -1, the cancel comes at row 1, before report.doc at
    // row 3 is reached, so nothing has been moved; with 0 only new.txt is left out and report.doc
    // still goes on.
    int new_txt_openable;         // 1, 0 (No) or -1 (Cancel)
    int wizard;                   // the wizard's result
    bool import_started;
    // What DetectNewWorkFiles returns. Cancel gives false for the command and true for the
    // disconnect, which is why both appear in the table.
    bool result;
    bool all_deleted;
    // Separate from `import_started`, because the move comes before the wizard: cancelling the
    // wizard leaves the file moved and nothing imported.
    bool root_moved;
  };
  // Rows in path order: .hidden, 2004/new.txt, changed.doc, report.doc.
  const Row rows[] = {
      {"command, Cancel", true, kDetectCancel, {}, 1, kCreateWizFinish, false, false, false, false},
      {"disconnect, Cancel holds it",
       false,
       kDetectCancel,
       {},
       1,
       kCreateWizFinish,
       false,
       true,
       false,
       false},
      {"disconnect, Ignore wipes every file",
       false,
       kDetectIgnore,
       {},
       1,
       kCreateWizFinish,
       false,
       false,
       true,
       false},
      {"disconnect, Import of no row wipes every file",
       false,
       kDetectImport,
       {},
       1,
       kCreateWizFinish,
       false,
       false,
       true,
       false},
      {"command, Import of no row keeps them",
       true,
       kDetectImport,
       {},
       1,
       kCreateWizFinish,
       false,
       false,
       false,
       false},
      {"disconnect, Import; No for one file",
       false,
       kDetectImport,
       {1, 3},
       0,
       kCreateWizFinish,
       true,
       true,
       false,
       true},
      {"command, Cancel at the open question",
       true,
       kDetectImport,
       {1, 3},
       -1,
       kCreateWizFinish,
       false,
       false,
       false,
       false},
      {"disconnect, wizard cancelled",
       false,
       kDetectImport,
       {3},
       1,
       kCreateWizCancel,
       false,
       true,
       false,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each case starts from the same folder and entries. An earlier one may have moved report.doc,
    // and every one drops the work entry of document 103, which Populate puts back.
    std::filesystem::remove_all(central_.GetWorkingFolder());
    Populate();
    // The doubles live as long as the fixture, so their recordings would otherwise add up over the
    // rows.
    central_.deleted.clear();
    actions_.queued.clear();
    actions_.pumps = 0;
    // The lambdas below fill these by reference. They are declared inside the loop, so a dialog or
    // wizard that isn't reached leaves the empty or -1 value behind.
    std::vector<DetectedFile> listed;
    bool ignore_allowed = false;
    std::vector<std::string> wizard_files;
    int32_t wizard_mode = -1;
    std::vector<std::string> imported;
    NewWorkFilesHost host;
    host.run_dialog = [&](const std::vector<DetectedFile>& files, bool allowed,
                          std::vector<size_t>& checked) {
      listed = files;
      ignore_allowed = allowed;
      checked = row.checked;
      return row.answer;
    };
    host.can_open = [&](const std::string& path) {
      // Only new.txt gets the scripted answer; other files count as openable.
      return path.find("new.txt") != std::string::npos ? row.new_txt_openable : 1;
    };
    host.run_wizard = [&](CreateWizDlgParams& params) {
      wizard_mode = params.mode;
      // The list is copied because the pointer leads to a local of DetectNewWorkFiles, which is
      // gone by the time it is compared.
      wizard_files = *params.file_names;
      // Checks the preparation: the user must already be on the share list when the wizard opens,
      // without having chosen anything.
      EXPECT_TRUE(params.params->share_list.is_shared_with(central_.user));
      return row.wizard;
    };
    host.import_file_list = [&](int32_t, const std::vector<std::string>& files,
                                const CreateWizParams&) {
      imported = files;
      return true;
    };
    // The host refers to this round's locals, so it must be set anew in each round before the next
    // detection.
    detect_.SetHost(host);
    EXPECT_EQ(detect_.DetectNewWorkFiles(row.report), row.result);

    const std::string own = "Users/" + central_.user + "'s documents";
    // Six files were put down; edited.doc and viewed.doc are known, which leaves four. ASSERT is
    // needed because the lines below index up to 3.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].path, Work("Projects/.hidden"));
    EXPECT_EQ(listed[1].name, "new.txt");
    EXPECT_EQ(listed[1].folder, "Projects/2004");
    EXPECT_EQ(listed[2].path, Work("Projects/changed.doc")) << "a writable viewing copy";
    EXPECT_EQ(listed[3].name, "report.doc");
    EXPECT_EQ(listed[3].folder, own);
    EXPECT_TRUE(listed[3].root);
    EXPECT_EQ(ignore_allowed, !row.report);
    // Holds for every row, Cancel included, since the entry is removed while searching and not on
    // import.
    EXPECT_FALSE(docs_.GetStateObject().HasWork(103)) << "its work entry is gone";
    EXPECT_TRUE(docs_.GetStateObject().HasWork(101));
    EXPECT_TRUE(docs_.GetStateObject().HasWork(102));

    if (row.all_deleted) {
      // Ignore must hand over all listed paths in list order, including hidden and nested ones,
      // though no row was checked.
      std::vector<std::string> paths;
      for (const DetectedFile& file : listed) paths.push_back(file.path);
      EXPECT_EQ(central_.deleted, paths);
    } else {
      EXPECT_TRUE(central_.deleted.empty());
    }
    const std::string moved = Work("Users/" + central_.user + "'s documents/report.doc");
    EXPECT_EQ(std::filesystem::exists(moved), row.root_moved);
    // Also true for the deleting cases: the double only records the paths, so report.doc is still
    // on disk there.
    EXPECT_EQ(std::filesystem::exists(Work("report.doc")), !row.root_moved);
    // In the other cases the wizard either isn't reached or is cancelled, so its input is checked
    // only where a finished wizard follows a move. The path passed must be the new one, not the
    // one listed.
    if (row.wizard == kCreateWizFinish && row.root_moved) {
      EXPECT_EQ(wizard_mode, kCreateWizImportDetected);
      EXPECT_EQ(wizard_files, std::vector<std::string>{moved}) << "new.txt answered No";
    }
    EXPECT_EQ(!imported.empty(), row.import_started);
    if (row.import_started) {
      EXPECT_EQ(imported, std::vector<std::string>{moved});
      // Exactly one pump shows that the detection posts it itself, once, after the import has
      // started.
      EXPECT_EQ(actions_.pumps, 1);
    }
  }
}

// Drives the real dialog with two made-up entries; the paths needn't exist, since only what is
// shown and answered is tested.
TEST_F(NewWorkFilesTest, TheListStartsCheckedAndIgnoreAsksFirst) {
  const std::vector<DetectedFile> files = {{"/w/a.doc", "a.doc", "Projects", false},
                                           {"/w/b.txt", "b.txt", "Users\\ann's documents", true}};
  {
    CDetectNewFilesDialog dialog(files, false, nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), "Vaulder - Detect New Work Files");
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.List()->topLevelItem(1)->text(1), "Users\\ann's documents");
    EXPECT_FALSE(dialog.IgnoreButton()->isEnabled()) << "not from the command";
    // Clearing all rows and then checking the second proves that Checked returns positions: {1},
    // not a count or the first row.
    QTest::mouseClick(dialog.SelectNoneButton(), Qt::LeftButton);
    dialog.List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(dialog.ImportButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), kDetectImport);
    EXPECT_EQ(dialog.Checked(), std::vector<size_t>{1});
  }
  {
    CDetectNewFilesDialog dialog(files, true, nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.IgnoreButton()->isEnabled());
    // The first answer is No, so the dialog must stay open with its one question recorded. Only
    // after Yes to the same question does it end with kDetectIgnore.
    boxes_.SetNextAnswer(QMessageBox::No);
    QTest::mouseClick(dialog.IgnoreButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
              "This will result in the new files being deleted.\nDo you wish to continue?");
    boxes_.SetNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(dialog.IgnoreButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), kDetectIgnore);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
