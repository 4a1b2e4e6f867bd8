/*
 * Runs the dialog modally and checks its answers, its list and its end when killed. Since exec
 * blocks, each test queues a zero-delay timer first; its callback runs inside the dialog's event
 * loop, inspects the widgets and then ends the dialog, so that exec returns the result to compare.
 * The callbacks capture locals by reference, which works because exec returns before those locals
 * go out of scope.
 */
#include "gui_components/secure_delete/secure_delete_list_box_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/qt_test_printers.h"

namespace vaulder_gui {
namespace {

// The registry is made current before a test body creates its dialog, and is withdrawn before
// registry_ itself is destroyed.
class SecureDeleteListBoxDlgTest : public ::testing::Test {
 protected:
  SecureDeleteListBoxDlgTest() { PopupRegistry::SetCurrent(&registry_); }
  ~SecureDeleteListBoxDlgTest() override { PopupRegistry::SetCurrent(nullptr); }
  PopupRegistry registry_;
};

TEST_F(SecureDeleteListBoxDlgTest, ButtonsAndTheirAnswersInEachMode) {
  using D = SecureDeleteListBoxDlg;
  // Each row gives a mode, one user action and the result exec must return. Only a click on the
  // first button gives kSecureDeleteYes.
  const struct {
    const char* what;
    bool yes_no;
    std::function<void(D&)> answer;
    int result;
  } cases[] = {
      {"Yes", true, [](D& d) { d.FirstButton()->click(); }, D::kSecureDeleteYes},
      {"No", true, [](D& d) { d.SecondButton()->click(); }, D::kSecureDeleteNo},
      {"Escape in yes/no mode", true, [](D& d) { QTest::keyClick(&d, Qt::Key_Escape); },
       D::kSecureDeleteNo},
      {"Return takes the default, the second button", true,
       [](D& d) { QTest::keyClick(&d, Qt::Key_Return); }, D::kSecureDeleteNo},
      {"OK", false, [](D& d) { d.SecondButton()->click(); }, D::kSecureDeleteNo},
      {"closing the window", false, [](D& d) { d.close(); }, D::kSecureDeleteNo},
  };
  for (const auto& c : cases) {
    D dialog(nullptr, "Vaulder - Secure Delete Confirmation",
             "Do you wish to secure delete these files?", "",
             {"/home/ann/a.doc", "/home/ann/b<i>.txt"}, c.yes_no);
    QStringList shown;
    QTimer::singleShot(0, [&] {
      // Read while the dialog is open, since isVisible is false for a button whose window is not
      // shown. A hidden first button is recorded as an empty text.
      shown = {dialog.windowTitle(),
               dialog.FirstButton()->isVisible() ? dialog.FirstButton()->text() : "",
               dialog.SecondButton()->text()};
      c.answer(dialog);
    });
    EXPECT_EQ(dialog.exec(), c.result) << c.what;
    EXPECT_EQ(shown, (QStringList{"Vaulder - Secure Delete Confirmation", c.yes_no ? "&Yes" : "",
                                  c.yes_no ? "&No" : "OK"}))
        << c.what;
  }
}

TEST_F(SecureDeleteListBoxDlgTest, ListsEveryLineInOrderWithItsTextAsTip) {
  const QStringList lines{"/home/ann/z.doc",
                          "/home/ann/a very long name that is shown whole in its tip.txt",
                          "<b>not markup</b>"};
  SecureDeleteListBoxDlg dialog(nullptr, "Title", "Above", "Below", lines, false);
  QTimer::singleShot(0, [&] {
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.List()->headerItem()->text(0), "Text");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(dialog.List()->topLevelItem(i)->text(0), lines[i]);
      EXPECT_EQ(dialog.List()->topLevelItem(i)->toolTip(0), lines[i]);
    }
    // The column must be at least as wide as the longest line, so that the name is not cut short.
    EXPECT_GE(dialog.List()->columnWidth(0),
              dialog.List()->fontMetrics().horizontalAdvance(lines[1]));
    EXPECT_EQ(dialog.TextAbove()->text(), "Above");
    EXPECT_EQ(dialog.TextBelow()->textFormat(), Qt::PlainText);
    dialog.SecondButton()->click();
  });
  EXPECT_EQ(dialog.exec(), SecureDeleteListBoxDlg::kSecureDeleteNo);
}

TEST_F(SecureDeleteListBoxDlgTest, AKilledDialogEndsWithTheKilledResult) {
  SecureDeleteListBoxDlg dialog(nullptr, "Title", "Above", "", {"/a"}, true);
  // The first dialog is killed through the registry while exec runs, the second directly before
  // exec starts; both must return kPopupKilled.
  QTimer::singleShot(0, [&] { registry_.KillAllPopups(); });
  EXPECT_EQ(dialog.exec(), kPopupKilled);
  SecureDeleteListBoxDlg killed_first(nullptr, "Title", "Above", "", {"/a"}, true);
  killed_first.Kill();
  EXPECT_EQ(killed_first.exec(), kPopupKilled);
}

}  // namespace
}  // namespace vaulder_gui
