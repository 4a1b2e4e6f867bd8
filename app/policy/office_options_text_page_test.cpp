// The text customization page with scripted file dialogs: imports of one-byte, empty and
// oversized files, the two slots that cannot be customised, and exports that end with one zero
// byte and import back to the same text.
#include "app/policy/office_options_text_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/policy/office_policy_texts.h"
#include "app/policy/policy_controls.h"
#include "app/records/office_options.h"
#include "app/testing/recording_policy_services.h"
#include "app/testing/users_fixtures.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/scripted_file_dialogs.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

class TextPageTest : public ::testing::Test {
 protected:
  TextPageTest() {
    // These process-wide hooks are set before the sheet exists, so whatever it opens from the
    // start goes to the fixture's objects.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::SetFileDialogs(&dialogs_);
    policy_.Configured = true;
    policy_.SecurityLevel = 0;
    sheet_ = std::make_unique<COfficeOptionsDlg>(policy_, services_, &parent_);
    sheet_->show();
    // The tests need a filled list, so the page's tab is opened and pending events are run before
    // page_ is used.
    sheet_->tabs()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    page_ = sheet_->Pages().text;
  }
  // The sheet goes first, while the hooks are still in place. The hooks are then cleared, as they
  // point at members about to be destroyed.
  ~TextPageTest() override {
    sheet_.reset();
    vaulder_gui::SetFileDialogs(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // The list allows a single selection, so making a row current selects it and updates the
  // buttons. Call this before a click, because a disabled button ignores click().
  void Select(int slot) { page_->List()->setCurrentItem(page_->List()->topLevelItem(slot)); }

  // The file is closed when this returns, so its bytes are on disk before the path is used.
  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = folder_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
  }

  void Import(int slot, const QString& path) {
    Select(slot);
    // The answer has to be set before the click, since the whole import runs inside click().
    dialogs_.SetNextAnswer(QStringList{path});
    page_->Button(kPolicyImportText)->click();
  }

  // Returns an empty string when no box was shown, so a comparison fails instead of reading from
  // an empty list.
  QString LastBox() const {
    return boxes_.shown().empty() ? QString() : boxes_.shown().back().text;
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::ScriptedFileDialogs dialogs_;
  testing::RecordingPolicyServices services_;
  COfficeOptions policy_;
  // As the sheet's Qt parent this would delete the sheet if it were destroyed first, and sheet_
  // would delete it again; the destructor's reset of sheet_ avoids that.
  QWidget parent_;
  QTemporaryDir folder_;
  std::unique_ptr<COfficeOptionsDlg> sheet_;
  // Points into the sheet, so it is valid only as long as sheet_ is.
  COfficeOptionsTextCustomizationPage* page_ = nullptr;
};

TEST_F(TextPageTest, NewPolicyRowsAndButtons) {
  ASSERT_EQ(page_->List()->topLevelItemCount(), 20);
  for (int slot = 0; slot < 20; ++slot) EXPECT_EQ(page_->List()->topLevelItem(slot)->text(1), "no");
  EXPECT_EQ(page_->List()->topLevelItem(9)->text(0), "Account Recovery Threshold Warning");
  for (int id : {kPolicyViewText, kPolicyImportText, kPolicyExportText, kPolicyResetText})
    EXPECT_FALSE(page_->Button(id)->isEnabled());
  Select(0);
  // Slot 0 still has its default, so it can be viewed and imported but there is nothing to reset.
  EXPECT_TRUE(page_->Button(kPolicyViewText)->isEnabled());
  EXPECT_TRUE(page_->Button(kPolicyImportText)->isEnabled());
  EXPECT_FALSE(page_->Button(kPolicyResetText)->isEnabled());
  // The welcome document and the welcome message have no preview.
  for (int slot : {18, 19}) {
    Select(slot);
    EXPECT_FALSE(page_->Button(kPolicyViewText)->isEnabled());
  }
  Select(5);
  page_->Button(kPolicyViewText)->click();
  EXPECT_EQ(services_.calls, std::vector<std::string>{"warning 5"});
  // A click marks the sheet as on every page; the policy itself is unchanged.
  EXPECT_TRUE(sheet_->OkButton()->isEnabled());
  EXPECT_FALSE(policy_.Changed);
}

TEST_F(TextPageTest, ImportsOfOneByteEmptyAndOversizedFiles) {
  Import(2, WriteFile("one.rtf", "x"));
  EXPECT_EQ(policy_.CustomTexts[2], "x");
  EXPECT_EQ(page_->List()->topLevelItem(2)->text(1), "yes");
  EXPECT_TRUE(policy_.Changed);
  EXPECT_TRUE(sheet_->OkButton()->isEnabled());
  EXPECT_TRUE(page_->Button(kPolicyResetText)->isEnabled());
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].title, "Choose a file to import");
  EXPECT_FALSE(dialogs_.requests[0].save);

  // The flag is cleared by hand so that the second import shows whether storing an equal text sets
  // it again.
  policy_.Changed = false;
  Import(2, WriteFile("one.rtf", "x"));
  EXPECT_FALSE(policy_.Changed) << "the same text again changes nothing";

  // Slot 3 is used for both refused files and stays empty until the largest permitted one is
  // imported.
  Import(3, WriteFile("empty.rtf", ""));
  EXPECT_EQ(LastBox(), "File is empty.");
  EXPECT_EQ(policy_.CustomTexts[3], "");

  // One byte over the limit; chop(1) below brings the same data to exactly the limit, so both
  // sides of the boundary are tried.
  QByteArray large(kLargestText + 1, 'a');
  Import(3, WriteFile("large.rtf", large));
  EXPECT_EQ(LastBox(), "The file is too large.");
  EXPECT_EQ(policy_.CustomTexts[3], "");
  large.chop(1);
  Import(3, WriteFile("largest.rtf", large));
  EXPECT_EQ(policy_.CustomTexts[3].size(), static_cast<size_t>(kLargestText));

  // This file was never written, so opening it fails. The system's text varies, so only the start
  // of the box is compared.
  Import(4, folder_.filePath("missing.rtf"));
  EXPECT_TRUE(LastBox().startsWith("Unable to open file:\n\n"));
  EXPECT_EQ(policy_.CustomTexts[4], "");
}

TEST_F(TextPageTest, FixedSlotsRefuseImportAndAskBeforeExport) {
  for (int slot : {10, 12}) {
    SCOPED_TRACE(slot);
    // The first round's export adds a request of its own, so the second round compares with the
    // count at its start rather than with zero.
    const size_t requests = dialogs_.requests.size();
    Select(slot);
    page_->Button(kPolicyImportText)->click();
    EXPECT_EQ(LastBox(), "This warning cannot be customized.");
    EXPECT_EQ(boxes_.shown().back().icon, QMessageBox::Information);
    EXPECT_EQ(dialogs_.requests.size(), requests) << "no file is asked for";
    EXPECT_EQ(policy_.CustomTexts[slot], "");

    // Answering No must end the export before a file is asked for.
    boxes_.SetNextAnswer(QMessageBox::No);
    page_->Button(kPolicyExportText)->click();
    EXPECT_EQ(LastBox(),
              "This warning cannot be customized.\n\nDo you wish to export the warning anyway?");
    EXPECT_EQ(dialogs_.requests.size(), requests);

    const QString path = folder_.filePath(QString("fixed%1.rtf").arg(slot));
    boxes_.SetNextAnswer(QMessageBox::Yes);
    dialogs_.SetNextAnswer(QStringList{path});
    page_->Button(kPolicyExportText)->click();
    EXPECT_EQ(LastBox(), "Export complete.");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Without a policy GetWarningText can only give the default, which is what a fixed slot should
    // export.
    EXPECT_EQ(file.readAll(), QByteArray::fromStdString(GetWarningText(nullptr, slot)) + '\0');
  }
}

TEST_F(TextPageTest, ExportsEndWithOneZeroByteAndImportBack) {
  policy_.SetCustomText(0, "{\\rtf1 our edit warning}");
  // The text was set behind the page's back, so the list and buttons have to be brought up to date
  // by hand.
  page_->RefreshCustomWarningsStatus();
  // Slot 0 has a custom text, slot 1 a default one, and 18 and 19 are the welcome texts, so each
  // branch that picks the text to export is taken.
  for (int slot : {0, 1, 18, 19}) {
    SCOPED_TRACE(slot);
    Select(slot);
    const QString extension = slot == 19 ? "txt" : "rtf";
    const QString path = folder_.filePath(QString("export%1.%2").arg(slot).arg(extension));
    dialogs_.SetNextAnswer(QStringList{path});
    page_->Button(kPolicyExportText)->click();
    const vaulder_gui::FileDialogRequest& request = dialogs_.requests.back();
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.title, "Choose save file");
    EXPECT_EQ(request.initial_file, page_->List()->topLevelItem(slot)->text(0) + "." + extension);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.back(), '\0');
    // The first zero is also the last byte, so there is exactly one.
    EXPECT_EQ(bytes.indexOf('\0'), bytes.size() - 1);
    // Taken before the import, which changes the policy. For slots that had their default, the
    // import then stores that same text as a custom one.
    const std::string in_force = slot == 18   ? GetWelcomeDocumentText(&policy_)
                                 : slot == 19 ? GetWelcomeMessageText(&policy_)
                                              : GetWarningText(&policy_, slot);
    Import(slot, path);
    EXPECT_EQ(policy_.GetCustomText(slot), in_force);
  }
}

TEST_F(TextPageTest, ExportThatCannotBeWrittenSaysSoAndLeavesTheTarget) {
  Select(0);
  // A folder where the file should go: nothing can be written in its place.
  ASSERT_TRUE(QDir(folder_.path()).mkdir("Edit Warning.rtf"));
  const QString path = folder_.filePath("Edit Warning.rtf");
  dialogs_.SetNextAnswer(QStringList{path});
  page_->Button(kPolicyExportText)->click();
  EXPECT_TRUE(LastBox().startsWith("Unable to create file:\n\n")) << LastBox().toStdString();
  EXPECT_TRUE(QFileInfo(path).isDir());
  // No partly written file may be left beside the target either.
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files), QStringList{});
}

TEST_F(TextPageTest, ResetReturnsTheDefault) {
  Import(7, WriteFile("key.rtf", "{\\rtf1 keys}"));
  // Answering No must keep the imported text; only Yes clears it.
  boxes_.SetNextAnswer(QMessageBox::No);
  page_->Button(kPolicyResetText)->click();
  EXPECT_EQ(policy_.CustomTexts[7], "{\\rtf1 keys}");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  page_->Button(kPolicyResetText)->click();
  EXPECT_EQ(policy_.CustomTexts[7], "");
  EXPECT_EQ(page_->List()->topLevelItem(7)->text(1), "no");
  // The row is still selected, so Reset is off because the stored text is empty, not for want of a
  // selection.
  EXPECT_FALSE(page_->Button(kPolicyResetText)->isEnabled());
}

}  // namespace
}  // namespace vaulder_app
