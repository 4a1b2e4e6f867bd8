/*
 * Checks the confirmation list and the shortcut writer against real widgets and real files. The
 * dialog blocks its caller, so a timer queued beforehand looks it up, records what it shows and
 * presses a button; the shortcut test reads the written file back as text.
 */
#include "app/shell/central/central_desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui_components/popups/popup_registry.h"
#include "gui_components/secure_delete/secure_delete_list_box_dlg.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// The dialog is a local inside the function under test, so the only way to it is a search of the
// visible top-level widgets by class.
vaulder_gui::SecureDeleteListBoxDlg* OpenDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = dynamic_cast<vaulder_gui::SecureDeleteListBoxDlg*>(widget);
    if (dialog != nullptr && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

TEST(CentralDesktopTest, TheConfirmationListAnswersZeroOnlyForYes) {
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::PopupRegistry::SetCurrent(&registry);
  for (const bool yes : {true, false}) {
    QStringList shown;
    // Queued before the blocking call below, the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
      auto* dialog = OpenDialog();
      ASSERT_NE(dialog, nullptr);
      shown << dialog->windowTitle() << dialog->TextAbove()->text();
      for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i) {
        shown << dialog->List()->topLevelItem(i)->text(0);
      }
      (yes ? dialog->FirstButton() : dialog->SecondButton())->click();
    });
    EXPECT_EQ(ConfirmSecureDeleteInDialog(nullptr, "Vaulder - Secure Delete Confirmation",
                                          "Do you wish to secure delete these files?",
                                          {"/w/a.doc", "/w/b.txt"}),
              yes ? 0 : 1);
    // The order is the one in which the lambda collected them: title, question, then one row for
    // each path.
    EXPECT_EQ(shown,
              (QStringList{"Vaulder - Secure Delete Confirmation",
                           "Do you wish to secure delete these files?", "/w/a.doc", "/w/b.txt"}));
  }
  // The registry is a local object, so the global pointer to it is cleared before it goes.
  vaulder_gui::PopupRegistry::SetCurrent(nullptr);
}

TEST(CentralDesktopTest, TheShortcutIsADesktopEntryToTheWorkingFolder) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("central_desktop_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string shortcut = (folder / "My Vaulder Files for alice - Orrinvale.desktop").string();
  ASSERT_TRUE(WriteFolderShortcut(shortcut, "/data/alice - Orrinvale/work/",
                                  "Link to Vaulder working folder for alice - Orrinvale"));
  std::stringstream text;
  text << std::ifstream(shortcut).rdbuf();
  EXPECT_NE(text.str().find("Type=Link"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Name=Link to Vaulder working folder for alice - Orrinvale"),
            std::string::npos)
      << text.str();
  // The target is written as a URL, so each space in it appears as %20.
  EXPECT_NE(text.str().find("alice%20-%20Orrinvale/work"), std::string::npos) << text.str();
  // The parent folder "missing" was never made, so the write has to fail.
  EXPECT_FALSE(WriteFolderShortcut((folder / "missing" / "x.desktop").string(), "/", "x"));
  std::filesystem::remove_all(folder);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
