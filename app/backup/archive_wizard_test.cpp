// The archive wizard offscreen: the name rules and the save dialog's proposal, the phrase
// question and the mismatch balloon, the wait page during and after the save, the end of a
// session (the popup registry) during the save, and a program resource of the wrong size.
#include "app/backup/archive_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/testing/recording_archive_documents.h"
#include "app/testing/recording_engine_port.h"
#include "archive_format/file_archive.h"
#include "archive_format/testing/reference_archive.h"
#include "archive_format/testing/test_folder.h"
#include "engine/secure/clear_string.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/balloon_probe.h"
#include "gui_components/testing/qt_test_printers.h"
#include "gui_components/testing/scripted_file_dialogs.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace archive = vaulder::archive;
using vaulder::archive_testing::bytes;
using vaulder::archive_testing::read_file;
using vaulder::archive_testing::test_folder;
using vaulder::archive_testing::write_file;
using vaulder_gui::CBalloonHelp;

std::string ClearText(const ObfuscatedString& text) {
  ClearString clear;
  text.GetClearString(clear);
  return clear.text;
}

// Both name rules are static, so they are checked here without a wizard.
// "/tmp/docs/report.final.doc" loses everything up to the last '/', then everything from the first
// dot, which leaves "report". ".profile" has its first dot at the start, so nothing is left in
// front of the ending.
TEST(ArchiveWizardNamesTest, ProposalAndEnding) {
  const struct {
    const char* first_file;
    const char* proposal;
  } proposals[] = {
      {"/tmp/docs/report.final.doc", "report.archive"},
      {"/tmp/other folder/report.final.doc", "report.archive"},
      {"/tmp/docs/notes", "notes.archive"},
      {"/tmp/docs/.profile", ".archive"},
      {"minutes.txt", "minutes.archive"},
  };
  for (const auto& row : proposals) {
    EXPECT_EQ(CArchivePageFileList::ProposedName(row.first_file), row.proposal) << row.first_file;
  }
  // The ending has 8 characters and a name must be longer than that to count as having it:
  // "x.archive" has 9 and is kept, ".archive" has exactly 8 and gets the ending again.
  const struct {
    const char* chosen;
    const char* kept;
  } names[] = {
      {"a", "a.archive"},
      {"/home/ann/Board papers", "/home/ann/Board papers.archive"},
      {"a.ARCHIVE", "a.ARCHIVE.archive"},  // the ending in small letters only
      {"x.archive", "x.archive"},          // longer than the ending: kept
      {".archive", ".archive.archive"},    // only the ending
      {"old.archive.bak", "old.archive.bak.archive"},
  };
  for (const auto& row : names) {
    EXPECT_EQ(CArchivePageFileList::ArchiveName(row.chosen), row.kept) << row.chosen;
  }
}

// Runs the wizard against scripted message boxes, scripted file dialogs and a popup registry of
// its own, with three real files in a temporary folder. An answer has to be scripted before the
// step that opens its box or dialog, since that step takes it at once.
class ArchiveWizardTest : public ::testing::Test {
 protected:
  ArchiveWizardTest() {
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::SetFileDialogs(&dialogs_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    write_file(folder_.file("report.final.doc"), vaulder::archive_testing::text_bytes(9000, 3));
    // A document of no bytes must be listed and archived like the others: the tests count three
    // rows and three files with it.
    write_file(folder_.file("empty.txt"), {});
    write_file(folder_.file("photo.jpg"), vaulder::archive_testing::noise_bytes(4096, 4));
  }
  ~ArchiveWizardTest() override {
    // The wizard goes first, while everything it uses still exists: the wait page's destructor may
    // have to wait for the save thread and delete an archive through documents_, and the sheet is
    // a registered popup.
    wizard_.reset();
    vaulder_gui::CloseBalloons();
    // The three setters hold pointers to members of this fixture. They are reset before the
    // members go, so that no later test reaches a destroyed object.
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetFileDialogs(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // The user name stays empty, so the wizard takes the one from documents_, and the extractor
  // stays the embedded one. A test that needs something else changes the returned copy before
  // Open.
  ArchiveParameters Parameters() {
    ArchiveParameters parameters;
    parameters.documents = &documents_;
    parameters.files = {folder_.file("report.final.doc"), folder_.file("empty.txt"),
                        folder_.file("photo.jpg")};
    return parameters;
  }
  // A second call in the same test builds the new wizard before the assignment destroys the old
  // one. The first page opens the save dialog as soon as it is active, so its answer must be set
  // before this call.
  CArchiveWizard& Open(ArchiveParameters parameters) {
    wizard_ = std::make_unique<CArchiveWizard>(std::move(parameters));
    wizard_->show();
    // QApplication::focusWidget() has nothing to report without an active window, and several
    // tests check where the focus went.
    QApplication::setActiveWindow(wizard_.get());
    QCoreApplication::processEvents();
    return *wizard_;
  }
  CArchiveWizard& Open() { return Open(Parameters()); }
  // Clicks the real button, so the page's validatePage decides whether the wizard moves. Callers
  // check currentPage afterwards, because a refusal leaves the same page up.
  void Next() { QTest::mouseClick(wizard_->button(QWizard::NextButton), Qt::LeftButton); }
  // From the first page to the wait page, the archive named `name`, the phrase typed twice.
  void SaveAs(const std::string& name, const char* phrase) {
    dialogs_.SetNextAnswer(QStringList{QString::fromStdString(folder_.file(name))});
    Open(Parameters());
    Next();
    // A failed ASSERT leaves this helper but not the test that called it, which is why the callers
    // check the state of the wait page again themselves.
    ASSERT_EQ(wizard_->currentPage(), wizard_->PasswordPage());
    wizard_->PasswordPage()->PhraseEdit()->SetSecureText(ObfuscatedString(phrase));
    wizard_->PasswordPage()->ConfirmEdit()->SetSecureText(ObfuscatedString(phrase));
    Next();
    ASSERT_EQ(wizard_->currentPage(), wizard_->WaitPage());
  }
  // Keeps the event loop running while it waits. The end of the save is handled on the GUI thread,
  // so a wait that blocked this thread would never see the page complete.
  void WaitForTheSave() { QTRY_VERIFY_WITH_TIMEOUT(wizard_->WaitPage()->isComplete(), 60000); }
  // True for a button the user can really press. Its negation does not prove a button hidden, as a
  // visible but disabled one fails too; tests for hidden buttons ask isVisible directly.
  bool Shows(QWizard::WizardButton which) {
    return wizard_->button(which)->isVisible() && wizard_->button(which)->isEnabled();
  }

  test_folder folder_;
  testing::RecordingEnginePort port_;
  // Takes the address of port_, which must therefore be declared before it.
  testing::RecordingArchiveDocuments documents_{&port_};
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::ScriptedFileDialogs dialogs_;
  vaulder_gui::PopupRegistry registry_;
  std::unique_ptr<CArchiveWizard> wizard_;
};

TEST_F(ArchiveWizardTest, TheFileListAsksForANameAtOnceAndRefusesNone) {
  CArchiveWizard& wizard = Open();  // the save dialog is cancelled
  EXPECT_EQ(wizard.windowTitle(), "Vaulder - Save Archive");
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].title, "New Archive File Name");
  EXPECT_EQ(dialogs_.requests[0].initial_file, "report.archive");
  EXPECT_TRUE(dialogs_.requests[0].save);
  CArchivePageFileList* page = wizard.FileListPage();
  EXPECT_TRUE(page->NameEdit()->isReadOnly());
  EXPECT_TRUE(Shows(QWizard::NextButton));
  EXPECT_FALSE(wizard.button(QWizard::BackButton)->isVisible());
  ASSERT_EQ(page->Documents()->topLevelItemCount(), 3);
  EXPECT_EQ(page->Documents()->headerItem()->text(0), "Document Name");
  EXPECT_EQ(page->Documents()->topLevelItem(0)->text(0), "report.final.doc");
  EXPECT_EQ(page->Documents()->topLevelItem(2)->text(0), "photo.jpg");

  // The cancelled dialog left the name empty, so Next must be refused: same page, a balloon, and
  // the focus on the name edit.
  Next();
  EXPECT_EQ(wizard.currentPage(), page);
  CBalloonHelp* balloon = vaulder_gui::ShownBalloon();
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->windowTitle(), "Invalid Archive Name");
  EXPECT_EQ(balloon->Message(), "The archive name cannot be empty");
  EXPECT_EQ(QApplication::focusWidget(), page->NameEdit());

  // Browse again proposes the same; a chosen name without the ending gets it.
  dialogs_.SetNextAnswer(QStringList{QString::fromStdString(folder_.file("Board papers"))});
  QTest::mouseClick(page->BrowseButton(), Qt::LeftButton);
  ASSERT_EQ(dialogs_.requests.size(), 2u);
  EXPECT_EQ(dialogs_.requests[1].initial_file, "report.archive");
  Next();
  EXPECT_EQ(wizard.currentPage(), wizard.PasswordPage());
  // The ending is added by validatePage when Next is pressed: "Board papers" was chosen and "Board
  // papers.archive" is what the page holds from then on.
  EXPECT_EQ(page->ArchivePath(), folder_.file("Board papers.archive"));
  EXPECT_TRUE(Shows(QWizard::BackButton));
  EXPECT_TRUE(Shows(QWizard::NextButton));
  // Back: the name stays and no dialog opens; Browse now proposes the name chosen.
  QTest::mouseClick(wizard.button(QWizard::BackButton), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs_.requests.size(), 2u);
  // No answer is scripted for this third dialog. Only its proposal matters, which is now the full
  // path held by the edit instead of a name made from the first document.
  QTest::mouseClick(page->BrowseButton(), Qt::LeftButton);
  EXPECT_EQ(dialogs_.requests.back().initial_file,
            QString::fromStdString(folder_.file("Board papers.archive")));
}

TEST_F(ArchiveWizardTest, ThePhraseQuestionAndTheMismatchBalloon) {
  dialogs_.SetNextAnswer(QStringList{QString::fromStdString(folder_.file("a.archive"))});
  CArchiveWizard& wizard = Open();
  Next();
  CArchivePagePassword* page = wizard.PasswordPage();
  ASSERT_EQ(wizard.currentPage(), page);
  const auto set = [page](const char* phrase, const char* confirmation) {
    page->PhraseEdit()->SetSecureText(ObfuscatedString(phrase));
    page->ConfirmEdit()->SetSecureText(ObfuscatedString(confirmation));
  };
  const QString question = QStringLiteral(
      "Without a secret phrase, this archive is insecure.\nAre you sure you don't want to set a "
      "secret phrase?");

  // No: stay, on the phrase. A box closed without an answer: stay too.
  set("", "");
  boxes_.SetNextAnswer(QMessageBox::No);
  // validatePage is called directly instead of through Next: a true result then does not move the
  // wizard on, and the one page can go through all the cases below.
  EXPECT_FALSE(page->validatePage());
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, question);
  EXPECT_EQ(QApplication::focusWidget(), page->PhraseEdit());
  boxes_.SetNextAnswer(QMessageBox::NoButton);
  EXPECT_FALSE(page->validatePage());
  EXPECT_EQ(boxes_.shown().size(), 2u);

  // A confirmation that differs, character by character or in length.
  for (const auto& [phrase, confirmation] : std::vector<std::pair<const char*, const char*>>{
           {"abc", "abd"}, {"abc", "ab"}, {"ab", "abc"}, {"", "x"}}) {
    SCOPED_TRACE(std::string(phrase) + " / " + confirmation);
    // A balloon left from the row before would satisfy the checks below even if this row showed
    // none.
    vaulder_gui::CloseBalloons();
    set(phrase, confirmation);
    // The question about an empty phrase comes before the comparison. The row with an empty phrase
    // and "x" needs a Yes to get as far as the mismatch.
    if (*phrase == '\0') boxes_.SetNextAnswer(QMessageBox::Yes);
    EXPECT_FALSE(page->validatePage());
    CBalloonHelp* balloon = vaulder_gui::ShownBalloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->windowTitle(), "Invalid Secret Phrase");
    EXPECT_EQ(balloon->Message(), "The secret phrase did not match the confirmation");
    EXPECT_EQ(page->PhraseEdit()->DisplayText(), "");
    EXPECT_EQ(page->ConfirmEdit()->DisplayText(), "");
    EXPECT_EQ(QApplication::focusWidget(), page->PhraseEdit());
  }

  // Matching: taken. Empty and confirmed with Yes: taken as no phrase.
  set("sept \xc3\xa9toiles", "sept \xc3\xa9toiles");
  // The boxes shown so far, to prove that a matching phrase that is not empty asks nothing more.
  const std::size_t asked = boxes_.shown().size();
  EXPECT_TRUE(page->validatePage());
  // The bytes c3 a9 are one "é" in UTF-8; the phrase must come back from the edit with the same
  // bytes, since the archive is opened with them.
  EXPECT_EQ(ClearText(page->Phrase()), "sept \xc3\xa9toiles");
  EXPECT_EQ(boxes_.shown().size(), asked);
  set("", "");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  EXPECT_TRUE(page->validatePage());
  // The phrase accepted just before must not survive: an empty one replaces it.
  EXPECT_EQ(page->Phrase().GetLength(), 0);

  // Unmask shows both in clear, and masks them again.
  set("pw", "pw");
  QTest::mouseClick(page->Unmask(), Qt::LeftButton);
  EXPECT_EQ(page->PhraseEdit()->DisplayText(), "pw");
  EXPECT_EQ(page->ConfirmEdit()->DisplayText(), "pw");
  QTest::mouseClick(page->Unmask(), Qt::LeftButton);
  // One star for each character, so the two letters of "pw" give two stars.
  EXPECT_EQ(page->PhraseEdit()->DisplayText(), "**");
}

TEST_F(ArchiveWizardTest, TheWaitPageHoldsTheUserUntilTheArchiveIsWritten) {
  SaveAs("report.archive", "pw");
  CArchivePageWait* page = wizard_->WaitPage();
  // The key derivation alone takes two seconds: the save is still under way here.
  ASSERT_TRUE(page->Saving());
  EXPECT_EQ(page->Status()->text(), "Creating Archive...");
  EXPECT_FALSE(wizard_->button(QWizard::BackButton)->isVisible());
  EXPECT_FALSE(wizard_->button(QWizard::NextButton)->isVisible());
  EXPECT_FALSE(wizard_->button(QWizard::FinishButton)->isVisible());
  EXPECT_FALSE(wizard_->button(QWizard::CancelButton)->isEnabled());
  wizard_->reject();  // Escape or the window's close button
  EXPECT_TRUE(wizard_->isVisible());
  const int before = page->Progress()->value();
  page->OnTimer();
  // The bar moves by 5 and starts again after 100: 95 gives 100, and 100 gives 105 % 105 = 0. No
  // events run between reading the value and calling OnTimer, so the page's own timer cannot add a
  // step in between.
  EXPECT_EQ(page->Progress()->value(), (before + 5) % 105);

  WaitForTheSave();
  EXPECT_EQ(page->Status()->text(), "Finished.");
  EXPECT_EQ(page->Progress()->value(), 100);
  EXPECT_TRUE(Shows(QWizard::FinishButton));
  EXPECT_EQ(wizard_->button(QWizard::FinishButton)->text(), "Close");
  EXPECT_FALSE(wizard_->button(QWizard::CancelButton)->isVisible());
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_FALSE(port_.Calls("make_pseudorandom_bytes").empty());
  // Even after the save has finished, reject does not close the sheet; Close does, and gives
  // Accepted as the result.
  wizard_->reject();
  EXPECT_TRUE(wizard_->isVisible());
  QTest::mouseClick(wizard_->button(QWizard::FinishButton), Qt::LeftButton);
  EXPECT_FALSE(wizard_->isVisible());
  EXPECT_EQ(wizard_->result(), QDialog::Accepted);

  vaulder::archive_testing::reference_archive read;
  // The reader returns an error text, empty on success, so a failure prints its reason. The
  // archive is read back with the phrase that was typed, which proves that the phrase reached the
  // save thread.
  ASSERT_EQ(vaulder::archive_testing::reference_read(read_file(folder_.file("report.archive")),
                                                     archive::kExtractorSize, "pw", &read),
            "");
  EXPECT_EQ(read.descriptions[1], "by user01");
  EXPECT_EQ(read.descriptions[2], "3 files");
  ASSERT_EQ(read.files.size(), 3u);
  EXPECT_TRUE(read.entries[0].data == read_file(folder_.file("report.final.doc")));
  // The wait page's destructor is where a finished archive may be deleted, after a kill during the
  // save. The wizard therefore has to be gone before the list of deleted files is checked.
  wizard_.reset();
  EXPECT_TRUE(documents_.deleted.empty());
}

TEST_F(ArchiveWizardTest, TheEndOfTheSessionDuringTheSaveLeavesNothing) {
  // An older file under the chosen name shows whether a cancelled save touches its target.
  write_file(folder_.file("report.archive"), {'o', 'l', 'd'});
  SaveAs("report.archive", "pw");
  ASSERT_TRUE(wizard_->WaitPage()->Saving());
  registry_.KillAllPopups();
  EXPECT_FALSE(wizard_->isVisible());
  EXPECT_EQ(wizard_->result(), vaulder_gui::kPopupKilled);
  // Holds without any events processed in between: the kill itself waits for the save thread, so
  // nothing is still writing when KillAllPopups returns.
  EXPECT_FALSE(wizard_->WaitPage()->Saving());
  QCoreApplication::processEvents();  // a completion still queued shows nothing
  wizard_.reset();
  EXPECT_TRUE(boxes_.shown().empty());
  // The file the user chose to replace is as it was, and nothing else is left.
  EXPECT_TRUE(read_file(folder_.file("report.archive")) == bytes({'o', 'l', 'd'}));
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"empty.txt", "photo.jpg", "report.archive",
                                                       "report.final.doc"}));
}

TEST_F(ArchiveWizardTest, AKilledWizardClosesWhenItIsShown) {
  // Killed before it was ever shown: exec must return at once with the killed result, and the
  // first page must not get as far as its save dialog.
  wizard_ = std::make_unique<CArchiveWizard>(Parameters());
  registry_.KillAllPopups();
  EXPECT_EQ(wizard_->exec(), vaulder_gui::kPopupKilled);
  EXPECT_TRUE(dialogs_.requests.empty());

  // Shown, on a page that would refuse to be left (no phrase): it closes without asking.
  dialogs_.SetNextAnswer(QStringList{QString::fromStdString(folder_.file("a.archive"))});
  Open();
  Next();
  ASSERT_EQ(wizard_->currentPage(), wizard_->PasswordPage());
  // The kill must not pass through validatePage, which would ask about the empty phrase and could
  // keep the sheet open.
  registry_.KillAllPopups();
  EXPECT_FALSE(wizard_->isVisible());
  EXPECT_EQ(wizard_->result(), vaulder_gui::kPopupKilled);
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(ArchiveWizardTest, AProgramResourceOfTheWrongSizeFailsTheArchive) {
  // One byte too few and one too many: the size has to match exactly, not just reach a minimum.
  for (const std::size_t size : {archive::kExtractorSize - 1, archive::kExtractorSize + 1}) {
    SCOPED_TRACE(size);
    // Assigned in place, so the address given to SetMessageBoxes stays valid while the boxes
    // recorded in the previous turn are forgotten.
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    ArchiveParameters parameters = Parameters();
    parameters.extractor = [size](std::vector<uint8_t>& program) {
      program.assign(size, 0x90);
      // Reports success, so it is the size of the program that makes the save fail, not a failed
      // load.
      return true;
    };
    dialogs_.SetNextAnswer(QStringList{QString::fromStdString(folder_.file("bad.archive"))});
    Open(std::move(parameters));
    Next();
    boxes_.SetNextAnswer(QMessageBox::Yes);  // no phrase: no key derivation
    Next();
    ASSERT_EQ(wizard_->currentPage(), wizard_->WaitPage());
    WaitForTheSave();
    // The first box is the question about the empty phrase, the second the error reported when the
    // save thread has ended.
    ASSERT_EQ(boxes_.shown().size(), 2u);
    EXPECT_EQ(boxes_.shown()[1].title, "Error");
    EXPECT_EQ(boxes_.shown()[1].text, "Failed to load archive resource");
    EXPECT_EQ(wizard_->WaitPage()->Status()->text(), "Error: could not create Archive.");
    // A failed save completes the page as well, so the user can close the wizard, and no file is
    // left under the chosen name.
    EXPECT_TRUE(Shows(QWizard::FinishButton));
    EXPECT_FALSE(vaulder::archive_testing::file_exists(folder_.file("bad.archive")));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
