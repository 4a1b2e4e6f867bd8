// The page base and the basic information page over a fixture document: the caption and OK
// across fill, edit and cancel; name and folder validation (a table); the rename question on
// an extension change with case ignored; the proposed name by rights and work entries; the
// document id's digits; what OK writes into the header.
#include "app/documents/properties/properties_basic_info.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/testing/recording_property_page_host.h"
#include "app/testing/users_fixtures.h"
#include "gui_components/controls/read_only_field.h"
#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/path/cipher_path_tree_ctrl.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/balloon_probe.h"
#include "gui_components/testing/in_memory_folder_tree.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::MakePageInfo;
using testing::RecordingPageHost;

// Every test starts from document 42, "report.doc", with manager rights, scripted message boxes
// and a small folder tree. The tests build the page themselves, so they can change params_ or the
// header before it opens.
class BasicInfoPageTest : public ::testing::Test {
 protected:
  BasicInfoPageTest() {
    // The registry and the message boxes are installed as pointers to fixture members, so the
    // destructor has to take both out again before those members go.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    info_ = MakePageInfo(42, "report.doc");
    params_.host = &host_;
    params_.info = info_.get();
    params_.access = kAccessManager;
    // The page gets its folder tree from this factory. The tree holds the folder the document
    // lives in, Users/u's documents, and a second top-level folder, Projects, to move it to.
    params_.folders = [](vaulder_gui::TreeCtrlModel& model) {
      auto tree = std::make_unique<vaulder_gui::InMemoryFolderTree>(model);
      tree->AddFolder({"Users", "u's documents"});
      tree->AddFolder({"Projects"});
      return std::unique_ptr<vaulder_gui::CFolderTree>(std::move(tree));
    };
  }
  ~BasicInfoPageTest() override {
    // A balloon left open by a test is closed while the registry and the boxes are still
    // installed; the two pointers are cleared after it.
    vaulder_gui::CloseBalloons();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  VaulderDocument& Header() { return PageHeader(*info_, "test"); }

  // Members are destroyed in reverse order, so params_, which only points at host_ and info_, goes
  // before them and the profile goes last.
  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingPageHost host_;
  std::unique_ptr<vaulder_object_info> info_;
  DocDialogParams params_;
};

TEST_F(BasicInfoPageTest, OpensUnmodifiedAndAnEditMarksTheCaptionOnce) {
  Header().SetStatus("Unlisted");
  CDocBasicInfoDlg page(params_);
  page.show();
  EXPECT_EQ(page.windowTitle(), "Vaulder - Document Properties");
  // Setting a field's text in code emits textChanged just as typing does, so this checks that the
  // fill is not taken for an edit.
  EXPECT_FALSE(page.IsModified());
  EXPECT_FALSE(page.OkButton()->isEnabled());
  EXPECT_EQ(page.NameEdit()->text(), "report.doc");
  EXPECT_EQ(page.PathEdit()->text(), "Users/u's documents");
  EXPECT_EQ(page.StatusBox()->currentText(), "Unlisted");
  EXPECT_EQ(page.DescriptionEdit()->toPlainText(), "A description");
  EXPECT_EQ(page.Creator()->text(), "creator");
  // The id is padded with zeros to nine digits: 42 becomes seven zeros and 42.
  EXPECT_EQ(page.DocumentId()->text(), "000000042");
  EXPECT_FALSE(page.Created()->text().isEmpty());

  // Three edits in two fields must add a single asterisk, and the explicit UpdateCaption call
  // below must not add a second one.
  page.DescriptionEdit()->setPlainText("new");
  page.DescriptionEdit()->setPlainText("newer");
  page.StatusBox()->setEditText("Final");
  EXPECT_EQ(page.windowTitle(), "Vaulder - Document Properties *");
  EXPECT_TRUE(page.OkButton()->isEnabled());
  page.UpdateCaption();
  EXPECT_EQ(page.windowTitle(), "Vaulder - Document Properties *");

  // A cancelled child leaves the state the page had before it.
  page.SetModifiedFlag(false);
  EXPECT_EQ(page.windowTitle(), "Vaulder - Document Properties");
  EXPECT_FALSE(page.OkButton()->isEnabled());
  // A change reported while the page is suppressed is dropped, not kept for later: the flag is
  // still false after the suppression ends.
  page.SetSuppress(true);
  page.MarkModified();
  page.SetSuppress(false);
  EXPECT_FALSE(page.IsModified());
}

TEST_F(BasicInfoPageTest, DocumentIdDigits) {
  // Nine digits is a minimum, not a limit: 1234567890 keeps its ten digits. Id 0 shows as an empty
  // field instead of nine zeros.
  const std::pair<uint64_t, const char*> rows[] = {
      {42, "000000042"}, {1234567890, "1234567890"}, {0, ""}};
  for (const auto& [id, text] : rows) {
    // The information is declared before the page, so it outlives the page that reaches it through
    // params_.
    auto info = MakePageInfo(id, "a.doc");
    params_.info = info.get();
    CDocBasicInfoDlg page(params_);
    page.show();
    EXPECT_EQ(page.DocumentId()->text(), text) << id;
    page.done(2);
  }
}

TEST_F(BasicInfoPageTest, NameAndFolderValidation) {
  struct Row {
    const char* name;
    const char* path;  // null: as filled
    int answer;        // the rename question's answer, 0 when none is expected
    const char* balloon_title;
    const char* balloon_text;
    int result;  // 1 closed with OK, 0 still open
  };
  // The extension is compared without case, so report.DOC raises no question, while report.txt and
  // the bare report, which loses its extension, do. Answering No leaves the page open without a
  // balloon. Projects/Sub is accepted although the fixture tree has no such folder. The slash
  // separates folders, and a colon or a backslash inside a folder name is refused.
  const Row rows[] = {
      {"", nullptr, 0, "Invalid Document Name", "The document name cannot be empty", 0},
      {"a\\b.doc", nullptr, 0, "Invalid Document Name",
       "A document name cannot contain the following characters:\n\n    \\ / : * ? \" < > |", 0},
      {"a|b.doc", nullptr, 0, "Invalid Document Name",
       "A document name cannot contain the following characters:\n\n    \\ / : * ? \" < > |", 0},
      {"report.DOC", nullptr, 0, nullptr, nullptr, 1},
      {"report.txt", nullptr, QMessageBox::No, nullptr, nullptr, 0},
      {"report.txt", nullptr, QMessageBox::Yes, nullptr, nullptr, 1},
      {"report", nullptr, QMessageBox::No, nullptr, nullptr, 0},
      {"report.doc", "Projects/Sub", 0, nullptr, nullptr, 1},
      {"report.doc", "Projects/a:b", 0, "Invalid Folder",
       "A folder name cannot contain the following characters:\n\n    \\ / : * ? \" < > |", 0},
      {"report.doc", "Projects/a\\b", 0, "Invalid Folder",
       "A folder name cannot contain the following characters:\n\n    \\ / : * ? \" < > |", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto info = MakePageInfo(42, "report.doc");
    params_.info = info.get();
    // A fresh set of boxes per row makes shown() count this row's questions alone.
    vaulder_gui::ScriptedMessageBoxes boxes;
    vaulder_gui::SetMessageBoxes(&boxes);
    if (row.answer != 0) boxes.SetNextAnswer(static_cast<QMessageBox::StandardButton>(row.answer));
    CDocBasicInfoDlg page(params_);
    page.show();
    page.NameEdit()->setText(row.name);
    if (row.path != nullptr) page.PathEdit()->setText(row.path);
    page.OkButton()->click();
    // The exact count also catches a question that should not appear, and the assertion guards the
    // [0] reads below.
    ASSERT_EQ(boxes.shown().size(), row.answer != 0 ? 1u : 0u);
    if (row.answer != 0) {
      EXPECT_EQ(boxes.shown()[0].title, "Vaulder - Rename");
      EXPECT_EQ(boxes.shown()[0].text,
                "If you change a filename extension, the file may become unusable.\n\nAre you "
                "sure you want to change it?");
    }
    vaulder_gui::CBalloonHelp* balloon = vaulder_gui::ShownBalloon();
    if (row.balloon_title != nullptr) {
      ASSERT_NE(balloon, nullptr);
      EXPECT_EQ(balloon->windowTitle(), row.balloon_title);
      EXPECT_EQ(balloon->Message(), row.balloon_text);
    } else {
      EXPECT_EQ(balloon, nullptr);
    }
    EXPECT_EQ(page.isVisible(), row.result == 0);
    if (row.result == 1) {
      const VaulderDocument& header = PageHeader(*info, "test");
      EXPECT_EQ(header.GetLeadingString(), row.name);
      if (row.path != nullptr) {
        EXPECT_EQ(header.GetPathString("/"), row.path);
      }
    } else {
      // A page that stayed open must not have moved the document, so the header still has the
      // fixture's folder.
      EXPECT_EQ(PageHeader(*info, "test").GetPathString("/"), "Users/u's documents");
    }
    // The balloon has to go before the next row, which would otherwise find it with ShownBalloon
    // and take it for its own.
    vaulder_gui::CloseBalloons();
    page.done(2);
  }
}

TEST_F(BasicInfoPageTest, OkWritesTheHeaderAndNothingElse) {
  CDocBasicInfoDlg page(params_);
  page.show();
  page.DescriptionEdit()->setPlainText("second draft");
  page.StatusBox()->setCurrentIndex(page.StatusBox()->findText("Final"));
  // A click toggles the box, so the true expected below also relies on the fixture document
  // starting with the notification off.
  page.EmailBox()->click();
  page.OkButton()->click();
  EXPECT_FALSE(page.isVisible());
  EXPECT_EQ(page.result(), 1);
  const VaulderDocument& header = Header();
  EXPECT_EQ(header.GetDescription(), "second draft");
  EXPECT_EQ(header.GetStatus(), "Final");
  EXPECT_TRUE(header.AutomaticEmailNotification);
  // The name was not edited, so OK must leave it as it was.
  EXPECT_EQ(header.GetLeadingString(), "report.doc");
}

TEST_F(BasicInfoPageTest, AProposedNameByRightsAndWorkEntries) {
  struct Row {
    int32_t access;
    bool read_only;
    bool work_entry;
    bool proposed;  // the page opens modified with the new name, editable
  };
  // A proposed name is taken only with manager access, a writable page and no work entry for the
  // document. The first row meets all three conditions and each later row breaks one of them.
  const Row rows[] = {
      {kAccessManager, false, false, true}, {kAccessManager, false, true, false},
      {kAccessAuthor, false, false, false}, {kAccessReader, false, false, false},
      {kAccessManager, true, false, false},
  };
  for (const Row& row : rows) {
    params_.access = row.access;
    params_.read_only = row.read_only;
    params_.new_name = "renamed.doc";
    // The host is shared by all rows, so an entry left by an earlier row is removed first. 42 is
    // the id of the fixture document.
    host_.work_entries.clear();
    if (row.work_entry) host_.work_entries.insert(42);
    CDocBasicInfoDlg page(params_);
    page.show();
    // The proposal counts as a change although nobody typed anything.
    EXPECT_EQ(page.IsModified(), row.proposed);
    EXPECT_EQ(page.NameEdit()->text(), row.proposed ? "renamed.doc" : "report.doc");
    EXPECT_EQ(page.NameEdit()->isReadOnly(), !row.proposed);
    // Behaviour and appearance are checked separately, because a field can refuse input without
    // looking read-only.
    EXPECT_EQ(vaulder_gui::LooksReadOnly(page.NameEdit()), !row.proposed);
    EXPECT_EQ(page.FolderTree()->isEnabled(), row.proposed);
    EXPECT_EQ(page.NewFolderButton()->isEnabled(), row.proposed);
    // These fields do not depend on the work entry: in the second row the name and folder are
    // locked, yet status, e-mail and description stay editable.
    const bool manager = row.access == kAccessManager && !row.read_only;
    EXPECT_EQ(page.StatusBox()->isEnabled(), manager);
    EXPECT_EQ(page.EmailBox()->isEnabled(), manager);
    EXPECT_EQ(page.DescriptionEdit()->isReadOnly(), !manager);
    EXPECT_EQ(vaulder_gui::LooksReadOnly(page.DescriptionEdit()), !manager);
    page.done(2);
  }
}

TEST_F(BasicInfoPageTest, CancelAsksOnlyWhenModified) {
  {
    CDocBasicInfoDlg page(params_);
    page.show();
    page.CancelButton()->click();
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_EQ(page.result(), 2);
  }
  CDocBasicInfoDlg page(params_);
  page.show();
  page.DescriptionEdit()->setPlainText("changed");
  // No keeps the page open with its edit, so the second Cancel asks again and needs an answer of
  // its own.
  boxes_.SetNextAnswer(QMessageBox::No);
  page.CancelButton()->click();
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Are you sure you want to discard your changes?");
  EXPECT_TRUE(page.isVisible());
  boxes_.SetNextAnswer(QMessageBox::Yes);
  page.CancelButton()->click();
  EXPECT_FALSE(page.isVisible());
  EXPECT_EQ(page.result(), 2);
  // The discarded edit must not have reached the header.
  EXPECT_EQ(Header().GetDescription(), "A description");
}

TEST_F(BasicInfoPageTest, NewFolderSelectsAChildOfTheSelectedFolder) {
  CDocBasicInfoDlg page(params_);
  page.show();
  // The page opens with the document's own folder selected, so the new folder appears below
  // Users/u's documents.
  page.NewFolderButton()->click();
  QStringList path;
  page.FolderTree()->GetSelectedPath(path);
  EXPECT_EQ(path, QStringList({"Users", "u's documents", "New Folder"}));
  EXPECT_TRUE(page.IsModified());
  // Ending the modified page with done(2) instead of the Cancel button avoids the discard
  // question, for which no answer is scripted.
  page.done(2);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
