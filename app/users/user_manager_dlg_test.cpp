// The user manager, its section name dialog and its section chooser as QTest rows of their
// edge cases: OK only after a change, Cancel asking only then, users created and deleted
// again, sections named and renamed, moves through the chooser, the notification mode, a
// reopened manager, and the users file exported and imported (records that would not pass the
// details dialog, or outside a section officer's section, skipped and named).
#include "app/users/user_manager_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "app/records/export_files.h"
#include "app/testing/users_fixtures.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/fake_file_system.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::KeyState;
using testing::RecordingUsersDialogs;

// Each test starts from the same five users and its own registry, message boxes and file system. A
// dialog opened through Open works directly on users_, so what one manager changes is there when
// the same test opens a second one. Nested dialogs are answered by callbacks and message boxes by
// scripted answers, so no test waits for input.
class UserManagerDlgTest : public ::testing::Test {
 protected:
  UserManagerDlgTest() {
    // The registry and the message boxes are installed as plain pointers to members of this
    // fixture, so the destructor has to take both out again before the members are destroyed.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    EXPECT_TRUE(files_.CreateDirectory("/export"));
    // The sections drive the expectations below: root and its empty path stand for the whole
    // office, sam is confined to Sales, carol alone makes the subsection Sales/East exist, and
    // erin keeps Admin in the tree.
    users_ = testing::MakeUserList({{"root", "Root", "", "", KeyState::kUsable, 3, true, true},
                                    {"sam", "Sam", "Sales", "", KeyState::kUsable, 1, true, true},
                                    {"bob", "Bob", "Sales", ""},
                                    {"carol", "Carol", "Sales", "East"},
                                    {"erin", "Erin", "Admin", ""}});
  }
  ~UserManagerDlgTest() override {
    // A refused name leaves a balloon behind as a top-level widget that no test owns.
    // topLevelWidgets() returns its list by value, so deleting widgets does not disturb the loop.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<vaulder_gui::CBalloonHelp*>(widget) != nullptr) delete widget;
    }
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // `own` decides whose view is tested: "root" sees the office, "sam" only Sales. Events are
  // processed after show() so that the dialog's initialization is done before a test touches its
  // controls.
  std::unique_ptr<CUserManagerDlg> Open(const std::string& own, int32_t mode = 0,
                                        bool reopened = false, const std::string& message = "") {
    auto dialog = std::make_unique<CUserManagerDlg>(*users_, "Orrinvale", own, central_, mode,
                                                    reopened, message, nullptr, files_);
    dialog->show();
    QCoreApplication::processEvents();
    dialog->Tree()->expandAll();
    return dialog;
  }
  // Gives nullptr once a user has left the tree, which is how the tests check a delete.
  UsersTreeNode* Node(CUserManagerDlg& d, const std::string& name) {
    return d.Tree()->tree().FindUserNode(name);
  }
  std::string LastBox() const {
    return boxes_.shown().empty() ? "" : boxes_.shown().back().text.toStdString();
  }
  // Handles what the dialogs posted to themselves, such as the reason a reopened manager shows or
  // the tree's notice of a move. Without it a test would look before these have arrived.
  void Deliver() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // The nested dialogs answered by `answer` run on each as it opens.
  void Answer(CUserManagerDlg& d, std::function<int(QDialog&)> answer) {
    // The hook replaces the modal exec(): its return value is taken as the dialog's result. It
    // stays installed until the next Answer call, and it copies `answer`, but variables that
    // `answer` captured by reference must still live when the command runs.
    d.run_nested = [answer](QDialog& dialog) {
      dialog.show();
      QCoreApplication::processEvents();
      return answer(dialog);
    };
  }
  // A refused name leaves the dialog open, so result() is still QDialog's initial 0; otherwise it
  // is kIdOk or kIdCancel. The cast to a reference throws if the command opened some other dialog.
  static int TypeName(QDialog& dialog, const std::string& name) {
    auto& section = dynamic_cast<CUserManagerSectionDlg&>(dialog);
    section.Edit()->setText(QString::fromStdString(name));
    section.accept();
    return section.result();
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingUsersDialogs dialogs_;
  FakeUsersEngine engine_;
  // Built from engine_, so engine_ has to stay declared above it.
  FakeUsersCentral central_{engine_, "root"};
  platform::testing::FakeFileSystem files_;
  std::unique_ptr<vaulder_user_info> users_;
};

TEST_F(UserManagerDlgTest, OkOnlyAfterAChangeAndCancelAsksOnlyThen) {
  auto d = Open("root");
  EXPECT_EQ(d->windowTitle(), "Vaulder - User Manager");
  // Button 1 is OK. The radios 1116, 1137 and 1167 stand for the modes 0, 1 and 2, and the mail
  // modes stay disabled until there is a new user to notify.
  EXPECT_FALSE(d->Button(1)->isEnabled());
  EXPECT_TRUE(d->Radio(1116)->isChecked());
  EXPECT_FALSE(d->Radio(1167)->isEnabled());
  d->reject();
  EXPECT_EQ(d->result(), kIdCancel);
  EXPECT_TRUE(boxes_.shown().empty());

  // A new user, then deleted again: state 4, still modified, Cancel asks.
  auto e = Open("root");
  // The selected node decides where the new user goes: with Admin selected the record gets the
  // path {"Admin"}, though the details callback never sets one.
  e->Tree()->SelectNode(e->Tree()->tree().FindSectionNode({"Admin"}));
  // Stands in for the person filling in the details dialog, which edits the record in place.
  dialogs_.details_edit = [](vaulder_user& user) {
    user.set_username("newbie");
    user.set_full_name("New Bie");
    user.set_email("newbie@orr.example");
  };
  e->OnNewUser();
  UsersTreeNode* newbie = Node(*e, "newbie");
  ASSERT_NE(newbie, nullptr);
  // Kept because the node disappears with the delete. The record itself has to stay in the list
  // with its mark, which is read again after OnDelete.
  vaulder_user* record = newbie->user;
  EXPECT_EQ(record->get_change_mark(), vaulder_user::kNew);
  EXPECT_EQ(record->get_section_path(), std::vector<std::string>{"Admin"});
  EXPECT_EQ(e->windowTitle(), "Vaulder - User Manager *");
  EXPECT_TRUE(e->Button(1)->isEnabled());
  EXPECT_TRUE(e->Radio(1167)->isEnabled());
  EXPECT_EQ(e->Tree()->SelectedNode(), newbie);
  boxes_.SetNextAnswer(QMessageBox::Yes);
  e->OnDelete();
  EXPECT_EQ(record->get_change_mark(), kUserDeleted);
  EXPECT_EQ(Node(*e, "newbie"), nullptr);
  // Answering No must leave the manager open with its changes, so the same dialog can still be
  // accepted below.
  boxes_.SetNextAnswer(QMessageBox::No);
  e->reject();
  EXPECT_EQ(LastBox(), "Are you sure you want to discard your changes?");
  EXPECT_TRUE(e->isVisible());
  // The mode chosen comes back after OK.
  e->Radio(1137)->setChecked(true);
  e->accept();
  EXPECT_EQ(e->result(), kIdOk);
  EXPECT_EQ(e->NotificationMode(), kNotifyMail);
}

TEST_F(UserManagerDlgTest, SectionNamesAreCheckedAndARenameMarksItsUsers) {
  auto d = Open("root");
  struct Row {
    const char* what;
    std::vector<std::string> select;  // a section path; empty: the office root
    void (CUserManagerDlg::*command)();
    std::string typed;
    int result;
    std::string refusal;
  };
  // The rows share one dialog and run in order, so sections made by earlier rows remain. Names
  // have to be unique only under the same parent: East is refused under Sales, where carol's path
  // already has it, but accepted under Admin.
  const std::vector<Row> rows = {
      {"empty section",
       {},
       &CUserManagerDlg::OnNewSection,
       "",
       0,
       "Invalid Section Name: Section name cannot be empty"},
      {"section in use",
       {},
       &CUserManagerDlg::OnNewSection,
       "Admin",
       0,
       "Invalid Section Name: Section name is already in use"},
      {"new section", {}, &CUserManagerDlg::OnNewSection, "Legal", kIdOk, ""},
      {"subsection in use",
       {"Sales"},
       &CUserManagerDlg::OnNewSubsection,
       "East",
       0,
       "Invalid Subsection Name: Subsection name is already in use"},
      {"subsection of another section's name",
       {"Admin"},
       &CUserManagerDlg::OnNewSubsection,
       "East",
       kIdOk,
       ""},
      {"rename to the same name", {"Sales"}, &CUserManagerDlg::OnEdit, "Sales", kIdCancel, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UsersTreeNode* select = d->Tree()->tree().FindSectionNode(row.select);
    ASSERT_NE(select, nullptr);
    d->Tree()->SelectNode(select);
    std::string refusal;
    // No row expects -1, so a command that never opens its name dialog fails the row.
    int result = -1;
    Answer(*d, [&](QDialog& dialog) {
      result = TypeName(dialog, row.typed);
      // Read inside the callback, because the name dialog is gone once the command returns.
      refusal = dynamic_cast<CUserManagerSectionDlg&>(dialog).LastRefusal();
      return result;
    });
    (d.get()->*row.command)();
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(refusal, row.refusal);
  }
  // No user is in Legal or Admin/East, so a new section has to exist in the tree on its own.
  EXPECT_NE(d->Tree()->tree().FindSectionNode({"Legal"}), nullptr);
  EXPECT_NE(d->Tree()->tree().FindSectionNode({"Admin", "East"}), nullptr);
  EXPECT_EQ(d->windowTitle(), "Vaulder - User Manager *");

  // Renaming Sales gives its users the new path and marks them changed.
  d->Tree()->SelectNode(d->Tree()->tree().FindSectionNode({"Sales"}));
  Answer(*d, [](QDialog& dialog) { return TypeName(dialog, "Retail"); });
  d->OnEdit();
  // Only the first element of the path is replaced: {"Sales", "East"} becomes {"Retail", "East"}.
  // Bob in Sales itself is marked as well, while erin in Admin must stay unchanged so that her
  // record is not sent for nothing.
  EXPECT_EQ(users_->lookup("carol", true)->get_section_path(),
            (std::vector<std::string>{"Retail", "East"}));
  EXPECT_EQ(users_->lookup("bob", true)->get_change_mark(), vaulder_user::kChanged);
  EXPECT_EQ(users_->lookup("erin", true)->get_change_mark(), vaulder_user::kUnchanged);
  EXPECT_TRUE(d->Tree()->tree().IsSectionInTree("Retail"));
  EXPECT_FALSE(d->Tree()->tree().IsSectionInTree("Sales"));
}

TEST_F(UserManagerDlgTest, MovesThroughTheChooser) {
  auto d = Open("root");
  std::vector<std::string> offered;
  // Prepares the next OnMove: the answer records the destinations offered, tries OK without a
  // selection, then walks `path` down from the root item and accepts. An empty path picks the
  // root.
  auto choose = [&](const std::vector<std::string>& path) {
    // `path` is captured by value because the answer runs only in OnMove, after this call has
    // ended.
    Answer(*d, [&, path](QDialog& dialog) {
      auto& chooser = dynamic_cast<CSectionChooserDlg&>(dialog);
      offered.clear();
      for (QTreeWidgetItemIterator it(chooser.Tree()); *it != nullptr; ++it) {
        std::string line;
        // One blank for each parent, so the root has none, "Sales" becomes " Sales" and its
        // subsection "  East".
        for (QTreeWidgetItem* at = *it; at->parent() != nullptr; at = at->parent()) line += " ";
        offered.push_back(line + (*it)->text(0).toStdString());
      }
      // Without a selection OK refuses.
      chooser.Tree()->clearSelection();
      chooser.accept();
      EXPECT_EQ(LastBox(), "Please select a destination section.");
      QTreeWidgetItem* item = chooser.Tree()->topLevelItem(0);
      for (const std::string& name : path) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount(); ++i) {
          if (item->child(i)->text(0).toStdString() == name) next = item->child(i);
        }
        item = next;
      }
      chooser.Tree()->setCurrentItem(item);
      chooser.accept();
      return chooser.result();
    });
  };
  d->Tree()->SelectNode(Node(*d, "bob"));
  EXPECT_TRUE(d->Button(1277)->isEnabled());
  choose({"Sales", "East"});
  d->OnMove();
  // Bob's present section is offered too, since it is the parent of the subsection he moves to.
  EXPECT_EQ(offered, (std::vector<std::string>{"Orrinvale users", " Admin", " Sales", "  East"}));
  EXPECT_EQ(users_->lookup("bob", true)->get_section_path(),
            (std::vector<std::string>{"Sales", "East"}));
  Deliver();
  EXPECT_EQ(d->windowTitle(), "Vaulder - User Manager *") << "2025 from the tree";
  // The root item: out of every section.
  d->Tree()->SelectNode(Node(*d, "bob"));
  choose({});
  d->OnMove();
  EXPECT_TRUE(users_->lookup("bob", true)->get_section_path().empty());

  // A section officer's chooser is rooted at the section.
  auto s = Open("sam");
  s->Tree()->SelectNode(Node(*s, "carol"));
  // `choose` holds `d` by reference, so after the swap it answers for sam's manager. The first
  // manager stays alive in `s`.
  d.swap(s);
  choose({});
  d->OnMove();
  // The root item now means Sales rather than the office: the empty choice moves carol from
  // {"Sales", "East"} to {"Sales"}, so an officer cannot move a user out of his own section.
  EXPECT_EQ(offered, (std::vector<std::string>{"Sales users", " East"}));
  EXPECT_EQ(users_->lookup("carol", true)->get_section_path(), std::vector<std::string>{"Sales"});
}

TEST_F(UserManagerDlgTest, AReopenedManagerStartsModifiedAndSaysWhyOnce) {
  auto d = Open("root", kNotifyMailAndPassword, true, "The user name \"zed\" is reserved.");
  Deliver();
  EXPECT_TRUE(d->Radio(1167)->isChecked());
  EXPECT_TRUE(d->Button(1)->isEnabled());
  EXPECT_EQ(d->windowTitle(), "Vaulder - User Manager *");
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(LastBox(), "The user name \"zed\" is reserved.");
  // A second round of events must not bring the message up again.
  Deliver();
  EXPECT_EQ(boxes_.shown().size(), 1u);
  // OK works here without any edit, because a reopened manager counts as modified from the start.
  d->accept();
  EXPECT_EQ(d->NotificationMode(), kNotifyMailAndPassword);
}

TEST_F(UserManagerDlgTest, ExportAndImportTheUsersFile) {
  auto d = Open("root");
  // The callback gets the suggested name, made from the office name, and replaces it with the path
  // to use; true means that a file was chosen.
  d->choose_export_file = [](QString& path) {
    EXPECT_EQ(path, "Orrinvale users.dat");
    path = "/export/users.dat";
    return true;
  };
  d->OnExportAll();
  EXPECT_EQ(LastBox(), "Users exported to /export/users.dat");
  std::unique_ptr<VaulderExportUsers> written;
  // Reads the export back through the same fake file system and expects the five users of the
  // fixture.
  ASSERT_TRUE(VaulderExportUsers::LoadFromFile("/export/users.dat", written, files_));
  EXPECT_EQ(written->GetCount(), 5);
  files_.FailWrite(2, 4, ENOSPC);  // the second export's write
  d->OnExportAll();
  EXPECT_EQ(LastBox(), "Error writing to /export/users.dat");

  // Importing the same users changes nothing.
  d->choose_import_file = [](QString& path) {
    path = "/export/users.dat";
    return true;
  };
  d->OnImport();
  EXPECT_EQ(LastBox(), "Users imported from /export/users.dat");
  // Users already in the list must not be marked by an import, or OK would be enabled and their
  // records sent again.
  EXPECT_FALSE(d->IsModified());

  // A file with new users, some of which would not pass the details dialog.
  VaulderExportUsers file;
  // Every record names a foreign office, so the check on fay below shows that an import puts the
  // manager's own office name in its place.
  auto add = [&](const std::string& name, const std::string& full, const std::string& email,
                 std::vector<std::string> path) {
    vaulder_user user;
    user.set_username(name);
    user.set_officename("Elsewhere");
    user.set_full_name(full);
    user.set_email(email);
    user.set_section_path(path);
    file.AddUser(user);
  };
  add("fay", "Fay F", "fay@orr.example", {"Legal"});
  add("gus", "Gus G", "gus@orr.example", {"Sales", "East"});
  // This record and the next three each break one rule of the details dialog. A full name of two
  // blanks counts as empty.
  add("..", "Dots", "dots@orr.example", {});
  add(" pad", "Pad", "pad@orr.example", {});
  add("nofull", "  ", "nofull@orr.example", {});
  add("nomail", "No Mail", "not an address", {});
  ASSERT_TRUE(file.StoreToFile("/export/new.dat", files_));
  d->choose_import_file = [](QString& path) {
    path = "/export/new.dat";
    return true;
  };
  d->OnImport();
  // Refused records do not stop the import: fay and gus are taken and the others listed in file
  // order. The line for " pad" has five blanks, four of indent and the one in the name.
  EXPECT_EQ(LastBox(),
            "Users imported from /export/new.dat\n\nThese users were not imported:"
            "\n    .. (the user name cannot name a folder)"
            "\n     pad (the user name has blanks at an end)"
            "\n    nofull (the full name is empty)"
            "\n    nomail (the e-mail address is invalid)");
  EXPECT_TRUE(d->IsModified());
  vaulder_user* fay = users_->lookup("fay", true);
  EXPECT_EQ(fay->get_change_mark(), vaulder_user::kNew);
  EXPECT_EQ(fay->get_officename(), "Orrinvale");
  d->Tree()->expandAll();
  ASSERT_NE(Node(*d, "fay"), nullptr);
  EXPECT_NE(d->Tree()->tree().FindSectionNode({"Legal"}), nullptr) << "the section appears";
  EXPECT_TRUE(d->Radio(1137)->isEnabled());

  // A section officer imports only users of his section.
  files_.FailWrite(0, 0, 0);
  auto s = Open("sam");
  s->choose_import_file = [](QString& path) {
    path = "/export/other.dat";
    return true;
  };
  VaulderExportUsers other;
  // Only hal lies within sam's Sales. Ida is in another section, and jon's empty path is the
  // office root, which is outside a section officer's reach as well.
  const std::vector<std::pair<std::string, std::vector<std::string>>> others = {
      {"hal", {"Sales"}}, {"ida", {"Admin"}}, {"jon", {}}};
  for (const auto& [name, path] : others) {
    vaulder_user user;
    user.set_username(name);
    user.set_full_name("Full " + name);
    user.set_email(name + "@orr.example");
    user.set_section_path(path);
    other.AddUser(user);
  }
  ASSERT_TRUE(other.StoreToFile("/export/other.dat", files_));
  s->OnImport();
  EXPECT_NE(users_->lookup("hal", false), nullptr);
  EXPECT_EQ(users_->lookup("ida", false), nullptr);
  EXPECT_EQ(users_->lookup("jon", false), nullptr);
  EXPECT_NE(LastBox().find("ida (outside the sections this officer manages)"), std::string::npos)
      << LastBox();

  // A file that is not a users file.
  files_.SetContents("/export/bad.dat", {1, 2, 3});
  s->choose_import_file = [](QString& path) {
    path = "/export/bad.dat";
    return true;
  };
  // A file that cannot be read as a whole gives this one error instead of a list of skipped users.
  s->OnImport();
  EXPECT_EQ(LastBox(), "Error reading /export/bad.dat");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
