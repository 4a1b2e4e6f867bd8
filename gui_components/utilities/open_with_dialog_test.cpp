/*
 * Drives the application picker by keyboard to an accepted choice, then runs the chooser while the
 * registry kills its window, expecting no answer.
 */
#include "gui_components/utilities/open_with_dialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/launching.h"

namespace vaulder_gui {
namespace {

TEST(OpenWithDialogTest, ThePickedApplicationIsTheAnswerAndAKillAbandonsIt) {
  PopupRegistry registry;
  PopupRegistry::SetCurrent(&registry);
  std::vector<DesktopEntry> applications(2);
  applications[0].name = "Editor";
  applications[1].name = "Viewer";
  {
    COpenWithDialog dialog(nullptr, "/tmp/a.txt", QString(), applications);
    // Queued before exec() blocks, so the keys arrive inside its event loop; Down then Return must
    // end on index 1, Viewer.
    QTimer::singleShot(0, &dialog, [&] {
      QTest::keyClick(dialog.list(), Qt::Key_Down);
      QTest::keyClick(&dialog, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.Selected(), 1);
  }
  DialogOpenWithChooser chooser;
  QTimer::singleShot(0, [&] { registry.KillAllPopups(); });
  EXPECT_EQ(chooser.Choose(nullptr, "/tmp/a.txt", QString(), applications), std::nullopt);
  EXPECT_EQ(registry.Count(), 0u);
  // The registry is a local, so the global pointer is cleared before it goes.
  PopupRegistry::SetCurrent(nullptr);
}

}  // namespace
}  // namespace vaulder_gui
