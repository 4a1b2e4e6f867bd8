// Gallery page of the inactivity lockout and the account dialogs: the lockout dialog as it
// opens and after a wrong password with its balloon, and Edit User Details with its balloon
// for an empty name.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "app/gallery/app_gallery.h"
#include "app/shell/account/edit_user_details_dlg.h"
#include "app/shell/lockout/lockout_dialog.h"
#include "engine/records/user.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

namespace vaulder_app::gallery {
namespace {

// Photographs two dialogs, each first as it opens and then with the balloon that a refused entry
// raises. GallerySession stands in for the real session: its password check succeeds as a call but
// reports no match, so whatever is typed counts as a wrong password. After the refused OK,
// SaveWithBalloon finds the balloon through BalloonOf, saves dialog and balloon in one picture and
// closes the balloon again. The session is declared outside the dialog's block because the dialog
// is given a reference to it.
class GallerySession final : public LockoutSession {
 public:
  bool IsInSession() override { return true; }
  bool CheckPassword(const ObfuscatedString&, bool& match) override {
    match = false;
    return true;
  }
  size_t LockedDocumentCount() override { return 2; }
  void SetStatusMessage(const std::string&) override {}
  bool MinimizeMainWindow() override { return false; }
};

// Looks first among the top-level widgets, where a balloon has to be visible to count, then among
// the owner's direct children, where visibility is not asked. The first match wins, so a balloon
// left open by an earlier step could be returned in place of the new one. The result is null when
// there is none.
QPointer<vaulder_gui::CBalloonHelp> BalloonOf(QWidget* owner) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* balloon = dynamic_cast<vaulder_gui::CBalloonHelp*>(widget)) {
      if (balloon->isVisible()) return balloon;
    }
  }
  for (QObject* child : owner->children()) {
    if (auto* balloon = dynamic_cast<vaulder_gui::CBalloonHelp*>(child)) return balloon;
  }
  return nullptr;
}

void SaveWithBalloon(QWidget* dialog, const char* name) {
  Settle();
  QPointer<vaulder_gui::CBalloonHelp> balloon = BalloonOf(dialog);
  QRect area = dialog->frameGeometry();
  // Without a balloon the picture covers just the dialog's frame and its margin of 6 pixels.
  if (!balloon.isNull()) area = area.united(balloon->geometry());
  Save(vaulder_gui::gallery::GrabScreenRect(area.adjusted(-6, -6, 6, 6)), name);
  // Asked again because the QPointer turns null if the balloon was destroyed in the meantime.
  if (!balloon.isNull()) {
    balloon->RequestClose();
    Settle();
  }
}

void LockoutShots() {
  GallerySession session;
  {
    LockoutDialog dialog(nullptr, session, "amy.pond", "Harbour Office");
    dialog.move(200, 160);
    dialog.show();
    Settle();
    Save(GrabScreen(&dialog, 0), "lockout_dialog.png");
    dialog.Password()->SetSecureText(ObfuscatedString("not my password"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    SaveWithBalloon(&dialog, "lockout_dialog_wrong_password.png");
  }
  {
    vaulder_user user;
    user.set_username("amy.pond");
    user.set_full_name("Amy Pond");
    user.set_email("amy.pond@harbour.example");
    user.set_phone("+44 20 7946 0101");
    user.set_description("Records office, second floor");
    CEditUserDetailsDlg dialog(user, nullptr);
    dialog.move(200, 160);
    dialog.show();
    Settle();
    Save(GrabScreen(&dialog, 0), "edit_user_details.png");
    // Three blanks rather than an empty string, so the picture also exercises a name made up of
    // spaces alone.
    dialog.FullName()->setText("   ");
    dialog.accept();
    SaveWithBalloon(&dialog, "edit_user_details_empty_name.png");
  }
}

const PageRegistration kLockoutPage("lockout", &LockoutShots);

}  // namespace
}  // namespace vaulder_app::gallery
