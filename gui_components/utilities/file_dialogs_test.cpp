/*
 * Drives the file and folder helpers with scripted dialogs and message boxes, so no real dialog
 * has to be answered. A test queues an answer, calls a helper, then inspects both the result and
 * the request that the dialogs recorded. Where no answer is queued the call counts as cancelled,
 * which is how the tests check that earlier names and the last folder are kept.
 */
#include "gui_components/utilities/file_dialogs.h"

#include <gtest/gtest.h>

#include "gui_components/testing/scripted_file_dialogs.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/shell_utilities.h"

namespace vaulder_gui {
namespace {

class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFileDialogs(&dialogs_);
    SetMessageBoxes(&boxes_);
  }
  // The scripted objects are members and die with the fixture, so the process-wide pointers must
  // be cleared before that.
  void TearDown() override {
    SetFileDialogs(nullptr);
    SetMessageBoxes(nullptr);
  }
  ScriptedFileDialogs dialogs_;
  ScriptedMessageBoxes boxes_;
};

TEST_F(FileDialogsTest, OneFilterPerExtension) {
  QString text_description;
  // The wording depends on the desktop, so the expected filter is built from the description found
  // at run time.
  ASSERT_TRUE(GetFileTypeDescription("txt", text_description));
  const struct {
    std::vector<QString> extensions;
    QStringList filters;
  } cases[] = {
      {{"*", "exe", "zzqq"}, {"All Files (*)", "Executable files (*.exe)", "(*.zzqq)"}},
      {{"txt"}, {text_description + "s (*.txt)"}},
      {{}, {"All Files (*)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildFileDialogFilters(c.extensions), c.filters);
}

TEST_F(FileDialogsTest, ChosenFilesReplaceTheInitialNamesAndCancelKeepsThem) {
  std::vector<QString> names{"/tmp/start.doc"};
  dialogs_.SetNextAnswer(QStringList{"/home/u/a.doc", "/home/u/b.doc"});
  ASSERT_TRUE(GetOpenPathFilenames("doc", names, "doc", nullptr));
  EXPECT_EQ(names, (std::vector<QString>{"/home/u/a.doc", "/home/u/b.doc"}));
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].initial_file, "/tmp/start.doc");
  EXPECT_TRUE(dialogs_.requests[0].multiple);
  EXPECT_FALSE(dialogs_.requests[0].save);

  EXPECT_FALSE(GetOpenPathFilenames("", names, "", nullptr));  // cancelled
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(dialogs_.requests[1].filters, QStringList{"All Files (*)"});

  QString file = "report.txt";
  dialogs_.SetNextAnswer(QStringList{"/home/u/report.txt"});
  ASSERT_TRUE(GetSavePathFilename(file, "txt", "txt", nullptr));
  EXPECT_EQ(file, "/home/u/report.txt");
  EXPECT_TRUE(dialogs_.requests[2].save);
  EXPECT_EQ(dialogs_.requests[2].default_suffix, "txt");
}

TEST_F(FileDialogsTest, TooManyFilesForTheNameBufferAreRefused) {
  QStringList many;
  // Each path has 18 + 100 = 118 bytes, 119 with its zero, so 300 of them need 35,701 bytes where
  // 26,000 are allowed.
  for (int i = 0; i < 300; ++i) many << QString("/home/user/folder/%1").arg(QString(100, 'x'));
  std::vector<QString> names;
  dialogs_.SetNextAnswer(many);
  EXPECT_FALSE(GetOpenPathFilenames("", names, "", nullptr));
  EXPECT_TRUE(names.empty());
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text,
            "You have selected too many files.\nPlease try again, selecting fewer files at a "
            "time.");
}

TEST_F(FileDialogsTest, TheChosenFolderEndsInASlashAndStartsTheNextBrowse) {
  dialogs_.SetNextFolder(QString("/home/u/docs"));
  EXPECT_EQ(BrowseForFolder("Pick", "/start", nullptr), "/home/u/docs/");
  EXPECT_EQ(BrowseForFolder("Pick", "", nullptr), "");  // cancelled
  // The second start is the first choice with its slash, so an empty start falls back to the
  // remembered folder.
  EXPECT_EQ(dialogs_.browse_starts, (std::vector<QString>{"/start", "/home/u/docs/"}));
  EXPECT_EQ(LastBrowsedFolder(), "/home/u/docs/");
}

}  // namespace
}  // namespace vaulder_gui
