// The notes page over fixture documents: threading, reply subjects, the note dialog's OK and
// Cancel against the page's modified state, removal of a note with replies of replies, and the
// rights of Reader, Author, creator and Manager (a table).
#include "app/documents/properties/properties_notes.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "app/testing/recording_property_page_host.h"
#include "app/testing/users_fixtures.h"
#include "gui_components/controls/combo_box_ex.h"
#include "gui_components/controls/read_only_field.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/balloon_probe.h"
#include "gui_components/utilities/message_box.h"
#include "platform/clock.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::MakeNote;
using testing::MakePageInfo;
using testing::RecordingPageHost;

// The fixture has two threads: notes 0, 1 and 2 form a chain under Plan, and note 4 answers note
// 3, Budget. The current user is "u", who wrote 0, 2 and 4; "other" wrote 1 and 3. Access is
// Author unless a test changes it, so ownership decides what may be edited or removed.
class NotesPageTest : public ::testing::Test {
 protected:
  NotesPageTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    std::vector<std::unique_ptr<CNote>> notes;
    notes.push_back(MakeNote("Plan", "u"));              // 0
    notes.push_back(MakeNote("Re: Plan", "other", 0));   // 1
    notes.push_back(MakeNote("RE: deeper", "u", 1));     // 2
    notes.push_back(MakeNote("Budget", "other"));        // 3
    notes.push_back(MakeNote("Re: Budget", "u", 3, 2));  // 4
    info_ = MakePageInfo(7, "plan.doc", std::move(notes));
    params_.host = &host_;
    params_.info = info_.get();
    params_.access = kAccessAuthor;
    // The fake clock gives new notes a fixed time that the tests can compare exactly.
    params_.clock = &clock_;
  }
  ~NotesPageTest() override {
    vaulder_gui::CloseBalloons();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  VaulderDocumentMetadata& Metadata() { return PageMetadata(*info_, "test"); }
  // Subjects come in array order, not in tree order, so the result also shows how indices shift
  // after a removal.
  std::vector<std::string> Subjects() {
    std::vector<std::string> out;
    for (const auto& note : Metadata().GetNotes()) out.push_back(note->Subject);
    return out;
  }
  // Answers the note dialog: sets the subject (unless null) and presses OK, or cancels.
  void Answer(CDocNotesDlg& page, const char* subject, bool ok, std::string* seen = nullptr) {
    // The runner takes the place of the modal loop: the page's command calls it, and what it
    // returns is the dialog's result. It stays set until replaced, and the string behind `seen`
    // must live until the command has run.
    page.child_runner = [subject, ok, seen](QDialog& child) {
      // The cast to a reference throws if the page opens any other dialog, so a wrong child cannot
      // pass unnoticed.
      auto& note = dynamic_cast<CNewNoteDlg&>(child);
      // The fields are filled when the dialog starts, so it has to be shown before the proposed
      // subject is read.
      note.show();
      if (seen != nullptr) *seen = note.Subject()->text().toStdString();
      if (subject != nullptr) note.Subject()->setText(subject);
      if (ok) {
        note.OkButton()->click();
      } else {
        note.reject();
      }
      return note.result();
    };
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingPageHost host_;
  platform::FakeClock clock_{1750000000};
  // Declared before params_, which points to it, and therefore destroyed after it.
  std::unique_ptr<vaulder_object_info> info_;
  DocDialogParams params_;
};

TEST_F(NotesPageTest, TheTreeThreadsRepliesUnderTheirNotes) {
  CDocNotesDlg page(params_);
  page.show();
  EXPECT_EQ(page.windowTitle(), "Vaulder - Document Notes");
  // Filling the tree is not an edit, so OK is still disabled.
  EXPECT_FALSE(page.OkButton()->isEnabled());
  QTreeWidget* tree = page.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Plan");
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Re: Plan");
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(1), "other");
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->child(0)->text(0), "RE: deeper");
  // The item carries the note's array index, 4, and not its position in the tree.
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->data(0, Qt::UserRole).toInt(), 4);
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  // The first note is selected on opening, and that also puts its text into the box.
  EXPECT_EQ(page.TextBox()->toPlainText(), "Plan text");
}

TEST_F(NotesPageTest, ReplySubjectsAndTheModifiedStateAcrossTheNoteDialog) {
  struct Row {
    int32_t parent;
    const char* proposed;
  };
  // Notes 0 and 3 get the prefix. Notes 1 and 2 already have one and keep it as written, including
  // the capitals of "RE:".
  const Row rows[] = {{0, "Re: Plan"}, {1, "Re: Plan"}, {2, "RE: deeper"}, {3, "Re: Budget"}};
  for (const Row& row : rows) {
    CDocNotesDlg page(params_);
    page.show();
    page.Tree()->setCurrentItem(page.ItemOf(row.parent));
    std::string seen;
    // A cancelled reply leaves no note and the page as it was.
    Answer(page, nullptr, false, &seen);
    page.Button(CDocNotesDlg::kReply)->click();
    EXPECT_EQ(seen, row.proposed);
    EXPECT_EQ(Metadata().GetNotes().size(), 5u);
    // Starting a reply marks the page modified, so this passes only if the cancel puts the earlier
    // state back.
    EXPECT_FALSE(page.IsModified());
    // OK with nothing typed saves the reply: starting it marked the page.
    Answer(page, nullptr, true);
    page.Button(CDocNotesDlg::kReply)->click();
    // Asserted rather than expected, because the lines below read the last note as the new one.
    ASSERT_EQ(Metadata().GetNotes().size(), 6u);
    EXPECT_EQ(Metadata().GetNotes().back()->Subject, row.proposed);
    EXPECT_EQ(Metadata().GetNotes().back()->ParentIndex, row.parent);
    EXPECT_EQ(Metadata().GetNotes().back()->Creator, "u");
    EXPECT_EQ(Metadata().GetNotes().back()->TimeWritten, 1750000000);
    EXPECT_TRUE(page.IsModified());
    // The new item hangs under the note it answers and becomes the current one.
    EXPECT_EQ(page.Tree()->currentItem()->parent(), page.ItemOf(row.parent));
    // The rows share one document, so the reply at index 5 is taken out to give the next row five
    // notes again.
    Metadata().RemoveNote(5, "u");
    page.done(2);
  }
}

TEST_F(NotesPageTest, TheNoteDialogRefusesAnEmptySubjectAndOkWithoutAChangeIsCancel) {
  CDocNotesDlg page(params_);
  page.show();
  page.child_runner = [](QDialog& child) {
    auto& note = dynamic_cast<CNewNoteDlg&>(child);
    note.show();
    note.OkButton()->click();
    // The empty subject is refused before the modified flag is looked at; otherwise OK on this
    // untouched note would close the dialog as a cancel.
    EXPECT_TRUE(note.isVisible());
    vaulder_gui::CBalloonHelp* balloon = vaulder_gui::ShownBalloon();
    // The lambda returns a value, so the ASSERT macros, which return without one, cannot be used
    // here. An expectation and an explicit null check take their place.
    EXPECT_NE(balloon, nullptr);
    if (balloon != nullptr) {
      EXPECT_EQ(balloon->windowTitle(), "Invalid Note Subject");
      EXPECT_EQ(balloon->Message(), "Note subject cannot be empty");
    }
    note.reject();
    return note.result();
  };
  page.Button(CDocNotesDlg::kNew)->click();
  EXPECT_EQ(Metadata().GetNotes().size(), 5u);
  // The refused OK and the cancel after it leave no mark on the page.
  EXPECT_FALSE(page.IsModified());
  // Editing the own note "Plan" and pressing OK untouched ends as Cancel.
  page.Tree()->setCurrentItem(page.ItemOf(0));
  Answer(page, nullptr, true);
  page.Button(CDocNotesDlg::kEdit)->click();
  EXPECT_FALSE(page.IsModified());
  // An edit that ends as Cancel must not raise the counter, so it is still 5; the saved edit below
  // brings it to 6.
  EXPECT_EQ(Metadata().NoteChangeCounter, 5);
  // A saved edit counts the change.
  Answer(page, "Plan B", true);
  page.Button(CDocNotesDlg::kEdit)->click();
  EXPECT_TRUE(page.IsModified());
  EXPECT_EQ(Subjects()[0], "Plan B");
  EXPECT_EQ(page.ItemOf(0)->text(0), "Plan B");
  EXPECT_EQ(Metadata().NoteChangeCounter, 6);
}

TEST_F(NotesPageTest, RemovingANoteTakesItsRepliesOfRepliesAndKeepsTheOthers) {
  CDocNotesDlg page(params_);
  page.show();
  // Plan has index 0, with reply 1 and its own reply 2 below it, so three notes are at stake.
  page.Tree()->setCurrentItem(page.ItemOf(0));
  boxes_.SetNextAnswer(QMessageBox::No);
  page.Button(CDocNotesDlg::kRemove)->click();
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Do you wish to remove this note and all replies to it?");
  // Answering No must leave all five notes in place.
  EXPECT_EQ(Metadata().GetNotes().size(), 5u);
  boxes_.SetNextAnswer(QMessageBox::Yes);
  page.Button(CDocNotesDlg::kRemove)->click();
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"Budget", "Re: Budget"}));
  // Budget moves from index 3 to 0 and its reply from 4 to 1, so the reply's parent index has to
  // follow from 3 to 0.
  EXPECT_EQ(Metadata().GetNotes()[1]->ParentIndex, 0);
  EXPECT_TRUE(page.IsModified());
  ASSERT_EQ(page.Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(page.Tree()->topLevelItem(0)->child(0)->text(0), "Re: Budget");
  // A note without replies asks the short question and goes alone.
  page.Tree()->setCurrentItem(page.ItemOf(1));
  boxes_.SetNextAnswer(QMessageBox::Yes);
  page.Button(CDocNotesDlg::kRemove)->click();
  EXPECT_EQ(boxes_.shown().back().text, "Do you wish to remove this note?");
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"Budget"}));
}

TEST_F(NotesPageTest, RightsByReaderAuthorCreatorAndManager) {
  struct Row {
    int32_t access;
    bool read_only;
    int32_t note;  // -1: no selection
    bool new_enabled, reply_enabled, edit_enabled, remove_enabled;
    const char* edit_text;
  };
  // Without write access only viewing is left, even for a manager. An author may edit and remove
  // note 0, their own, but only view and answer note 3. A manager may also remove note 3, yet
  // still not edit it. The label has two dots when nothing is selected on a page that is not
  // writable; the last row keeps "&Edit..." from note 0, which was selected on opening.
  const Row rows[] = {
      {kAccessReader, false, -1, false, false, false, false, "&View.."},
      {kAccessReader, false, 0, false, false, true, false, "&View..."},
      {kAccessManager, true, 3, false, false, true, false, "&View..."},
      {kAccessAuthor, false, 0, true, true, true, true, "&Edit..."},
      {kAccessAuthor, false, 3, true, true, true, false, "&View..."},
      {kAccessManager, false, 3, true, true, true, true, "&View..."},
      {kAccessManager, false, 0, true, true, true, true, "&Edit..."},
      {kAccessAuthor, false, -1, true, false, false, false, "&Edit..."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.access << " " << row.note);
    params_.access = row.access;
    params_.read_only = row.read_only;
    CDocNotesDlg page(params_);
    page.show();
    page.Tree()->setCurrentItem(row.note < 0 ? nullptr : page.ItemOf(row.note));
    // The page goes by the selection and not by the current item, so the selection is cleared
    // explicitly.
    if (row.note < 0) page.Tree()->clearSelection();
    EXPECT_EQ(page.Button(CDocNotesDlg::kNew)->isEnabled(), row.new_enabled);
    EXPECT_EQ(page.Button(CDocNotesDlg::kReply)->isEnabled(), row.reply_enabled);
    EXPECT_EQ(page.Button(CDocNotesDlg::kEdit)->isEnabled(), row.edit_enabled);
    EXPECT_EQ(page.Button(CDocNotesDlg::kRemove)->isEnabled(), row.remove_enabled);
    EXPECT_EQ(page.Button(CDocNotesDlg::kEdit)->text(), row.edit_text);
    if (row.note >= 0) {
      bool read_only_dialog = false;
      // The flag is captured by reference and set while the click below runs, so it can be checked
      // right after it.
      page.child_runner = [&read_only_dialog](QDialog& child) {
        auto& note = dynamic_cast<CNewNoteDlg&>(child);
        note.show();
        read_only_dialog = note.Subject()->isReadOnly() && !note.Type()->isEnabled();
        // A read-only note looks it and offers nothing to confirm; an editable one looks
        // editable.
        EXPECT_EQ(vaulder_gui::LooksReadOnly(note.Subject()), read_only_dialog);
        EXPECT_EQ(vaulder_gui::LooksReadOnly(note.Text()), read_only_dialog);
        EXPECT_EQ(note.OkButton()->isEnabled(), !read_only_dialog);
        note.reject();
        return note.result();
      };
      page.Button(CDocNotesDlg::kEdit)->click();
      // The button's label must agree with the dialog: only "&Edit..." may open editable fields.
      // The std::string makes this a comparison of text and not of pointers.
      EXPECT_EQ(read_only_dialog, std::string(row.edit_text) != "&Edit...");
    }
    page.done(2);
  }
}

TEST_F(NotesPageTest, TheContextMenuRunsThePageCommands) {
  params_.access = kAccessManager;
  CDocNotesDlg page(params_);
  page.show();
  // ShowContextMenu is called directly, without a right click, so the note has to be selected here
  // first.
  page.Tree()->setCurrentItem(page.ItemOf(3));
  QStringList texts;
  // The runner records the labels as the page has set them and then picks the fourth entry,
  // Remove.
  page.menu_runner = [&texts](QMenu& menu, const QPoint&) -> QAction* {
    for (QAction* action : menu.actions()) texts.append(action->text());
    return menu.actions().at(3);
  };
  boxes_.SetNextAnswer(QMessageBox::Yes);
  page.ShowContextMenu(QPoint());
  // Note 3 belongs to "other", so the menu says View even for a manager, with the same three dots
  // as the button.
  EXPECT_EQ(texts, QStringList({"&New...", "&Reply...", "&View...", "Re&move"}));
  // Removing Budget also takes its reply, and only the Plan thread is left.
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"Plan", "Re: Plan", "RE: deeper"}));
}

TEST_F(NotesPageTest, AnEmptyNoteArrayLeavesOnlyNew) {
  // This document replaces the fixture's in params_ and is declared before the page, so it
  // outlives it.
  auto info = MakePageInfo(8, "empty.doc");
  params_.info = info.get();
  CDocNotesDlg page(params_);
  page.show();
  EXPECT_EQ(page.Tree()->topLevelItemCount(), 0);
  // New needs only write access. The other three need a selected note, and here there is none to
  // select.
  EXPECT_TRUE(page.Button(CDocNotesDlg::kNew)->isEnabled());
  EXPECT_FALSE(page.Button(CDocNotesDlg::kReply)->isEnabled());
  EXPECT_FALSE(page.Button(CDocNotesDlg::kEdit)->isEnabled());
  EXPECT_FALSE(page.Button(CDocNotesDlg::kRemove)->isEnabled());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
