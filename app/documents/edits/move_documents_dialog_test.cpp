// The move's destination dialog, driven offscreen: it starts at the given folder, OK hands back
// the folder chosen in the tree or typed into the path edit, New Folder starts a folder below
// the selected one, the two refusals keep it open with their warnings, and the registry's close
// ends it with -2.
#include "app/documents/edits/move_documents_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/path/cipher_path_tree_ctrl.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using Path = std::vector<std::string>;

class MoveDocumentsDialogTest : public ::testing::Test {
 protected:
  MoveDocumentsDialogTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
  }
  ~MoveDocumentsDialogTest() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // Runs the dialog with `act` done once it shows; its result.
  int Run(MoveDocumentsDialog& dialog, const std::function<void()>& act) {
    QTimer::singleShot(0, &dialog, act);
    return dialog.RunModal();
  }
  static QStringList Selected(const MoveDocumentsDialog& dialog) {
    QStringList names;
    dialog.Tree()->GetSelectedPath(names);
    return names;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text.toStdString());
    return texts;
  }

  const std::vector<Path> folders_ = {{"A", "B"}, {"A"}, {"C"}};
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};

TEST_F(MoveDocumentsDialogTest, StartsAtTheGivenFolderAndOkGivesTheOneChosenOrTyped) {
  {
    MoveDocumentsDialog dialog(folders_, {"A", "B"}, false, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vaulder - Move Documents"));
    QString shown_text;
    QStringList shown_selection;
    ASSERT_EQ(Run(dialog,
                  [&] {
                    shown_text = dialog.Edit()->text();
                    shown_selection = Selected(dialog);
                    ASSERT_TRUE(dialog.Tree()->SelectPath({QStringLiteral("C")}));
                    dialog.OkButton()->click();
                  }),
              1);
    EXPECT_EQ(shown_text, QStringLiteral("A/B"));
    EXPECT_EQ(shown_selection, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(dialog.Path(), Path{"C"});
  }
  {
    // A folder move; a typed path that names folders not there yet is a new branch.
    MoveDocumentsDialog dialog(folders_, {"A"}, true, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vaulder - Move Folder"));
    ASSERT_EQ(Run(dialog,
                  [&] {
                    dialog.Edit()->setText(QStringLiteral("C/New/Deeper"));
                    dialog.OkButton()->click();
                  }),
              1);
    EXPECT_EQ(dialog.Path(), (Path{"C", "New", "Deeper"}));
  }
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(MoveDocumentsDialogTest, NewFolderStartsAFolderBelowTheSelectedOneWithItsNameOpen) {
  MoveDocumentsDialog dialog(folders_, {"A"}, false, nullptr);
  bool editing = false;
  ASSERT_EQ(Run(dialog,
                [&] {
                  dialog.NewFolderButton()->click();
                  // The label editor is a line edit inside the tree.
                  editing = !dialog.Tree()->findChildren<QLineEdit*>().isEmpty();
                  dialog.OkButton()->click();
                }),
            1);
  EXPECT_TRUE(editing);
  EXPECT_EQ(dialog.Path(), (Path{"A", "New Folder"}));
}

TEST_F(MoveDocumentsDialogTest, RefusalsKeepTheDialogOpenWithTheirWarnings) {
  MoveDocumentsDialog dialog(folders_, {}, false, nullptr);
  std::vector<bool> open_after;
  ASSERT_EQ(Run(dialog,
                [&] {
                  // Nothing chosen (the root "Documents").
                  dialog.OkButton()->click();
                  open_after.push_back(dialog.isVisible());
                  // A character no folder name may hold, typed past the edit's own filter.
                  ASSERT_TRUE(dialog.Tree()->SelectPath({QStringLiteral("A")}));
                  dialog.Edit()->setText(QStringLiteral("A\\B*"));
                  dialog.OkButton()->click();
                  open_after.push_back(dialog.isVisible());
                  dialog.reject();
                }),
            2);
  EXPECT_EQ(open_after, (std::vector<bool>{true, true}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "You must assign a folder for the documents.",
                         "The following characters cannot be used in a folder name:\n\n    \\ : * "
                         "? \" < > |"}));
  for (const auto& shown : boxes_.shown()) EXPECT_EQ(shown.icon, QMessageBox::Warning);
}

TEST_F(MoveDocumentsDialogTest, TheRegistrysCloseEndsItWithMinusTwo) {
  MoveDocumentsDialog dialog(folders_, {"A"}, false, nullptr);
  EXPECT_EQ(Run(dialog, [&] { registry_.KillAllPopups(); }), -2);
  EXPECT_TRUE(dialog.Path().empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
