// Gallery page of the secure rich edit and the dialogs built on it: a message with detected
// links and spelling marks, its suggestion menu, the warning dialogs and the secure delete
// confirmation.
#include <QApplication>
#include <QMenu>
#include <QTextCursor>
#include <QVBoxLayout>

#include "gui_components/gallery/gallery.h"
#include "gui_components/menus/menu_tracking.h"
#include "gui_components/menus/zr_menu.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/secure_delete/secure_delete_list_box_dlg.h"
#include "gui_components/testing/in_memory_warning_central.h"
#include "gui_components/warnings/warning_dialog.h"
#include "security_tools/spell/spell_checker.h"

namespace vaulder_gui::gallery {
namespace {

// Shows the context menu where the user would see it, pictures it with the edit and
// dismisses it.
class ShootingTracker final : public PopupMenuTracker {
 public:
  // Both pointers are only borrowed: the window and the name have to outlive the tracker.
  ShootingTracker(QWidget* window, const char* name) : window_(window), name_(name) {}
  // QMenu::popup returns at once where exec would wait for a choice, which leaves this method free
  // to highlight an item, take the picture and close the menu by itself. It returns 0 whatever the
  // menu holds.
  uint32_t Track(ZRMenu& menu, const QPoint& global_point) override {
    QMenu* popup = menu.Menu();
    popup->popup(global_point);
    Settle();
    // value(0) gives a null action for an empty menu, where indexing would run out of range; a
    // null action just leaves nothing highlighted.
    popup->setActiveAction(popup->actions().value(0));
    Settle();
    // The united rectangle keeps the whole menu in the picture even where it sticks out of the
    // window.
    Save(GrabScreenRect(window_->frameGeometry().united(popup->geometry()).adjusted(-4, -4, 4, 4)),
         name_);
    popup->hide();
    return 0;
  }

 private:
  QWidget* window_;
  const char* name_;
};

// The middle of the first character of `word` in the edit's viewport.
QPoint PointOf(CSecureRichEditCtrl& edit, const QString& word) {
  QTextCursor cursor(edit.document());
  // Text positions lie between characters, so a word at index 10 gives position 11, after its
  // first letter and thus inside the word rather than at its edge. A word that is not found gives
  // -1 + 1 = 0, the start of the document.
  cursor.setPosition(static_cast<int>(edit.toPlainText().indexOf(word)) + 1);
  return edit.cursorRect(cursor).center();
}

void RichEditShot(SpellChecker& checker) {
  QWidget window;
  window.setWindowTitle("Vaulder - Message");
  auto* layout = new QVBoxLayout(&window);
  // Made without a parent; adding it to the layout hands it to `window`, which deletes it.
  auto* edit = new CSecureRichEditCtrl;
  layout->addWidget(edit);
  window.resize(460, 220);
  window.move(60, 60);
  window.show();
  // The misspelt words are part of the page: PointOf looks for `recieve` exactly as written here,
  // and with the word corrected the menu would open at the start of the text. In the colour table
  // the empty first entry is colour 0, so \cf1 is the dark green.
  edit->StreamInRtf(
      "{\\rtf1\\ansi{\\colortbl;\\red0\\green96\\blue0;}\\pard{\\b Quarterly figures}\\par"
      "\\pard The figures are in the shared folder; plaese recieve them before Friday. "
      "Details: https://intranet.example.test/q3 or mailto:finance@example.test.\\par"
      "\\pard{\\cf1\\i Thier} summary follows.}");
  edit->EnableSpellCheck(true, &checker);
  edit->CheckSpelling();
  edit->setFocus();
  Save(&window, "rich_edit_spelling.png");

  // The tracker has to be set before the context menu runs and is taken out again before it goes
  // out of scope, so that no later menu reaches a destroyed object.
  ShootingTracker tracker(&window, "rich_edit_suggestions.png");
  SetMenuTracker(&tracker);
  edit->RunContextMenu(PointOf(*edit, "recieve"));
  SetMenuTracker(nullptr);
}

void WarningShots() {
  // One central serves the blocks below, and a change to it lasts: after `online` is set to false,
  // the key generation dialog is built offline as well. Each block closes its dialog before the
  // next one alters the central.
  InMemoryWarningCentral central;
  {
    CWarningDlg dialog(central, kWarningExport, nullptr);
    dialog.show();
    Save(&dialog, "warning_export.png");
  }
  {
    central.online = false;
    CWarningDlg dialog(central, kWarningSecureDelete, nullptr);
    dialog.show();
    Save(&dialog, "warning_offline_box_disabled.png");
  }
  {
    CWarningDlg dialog(central, kWarningKeyGeneration, nullptr);
    dialog.show();
    Save(&dialog, "warning_always_shown.png");
  }
  {
    // The dialog is given the address of `show`, so the variable is declared first and is
    // destroyed after the dialog.
    bool show = true;
    CWarningDlgNoOptions dialog(&show, kWarningDatabasePath, nullptr);
    dialog.show();
    Save(&dialog, "warning_database_path.png");
  }
  {
    // The text is in place before the dialog is constructed with the policy. RTF counts font sizes
    // in half points, so \fs26 is 13 points.
    central.policy.texts[kReadMePassword] =
        "{\\rtf1\\pard{\\b\\fs26 Acme Corp password rules}\\par\\par\\pard Use at least five "
        "words. Change it every {\\ul 90 days}.}";
    CWarningDlgNoHide dialog(kReadMePassword, &central.policy, nullptr);
    dialog.show();
    Save(&dialog, "warning_read_me_office_text.png");
  }
}

void SecureDeleteShots() {
  const QStringList files{"/home/ann/Vaulder Work/Annual report.odt",
                          "/home/ann/Vaulder Work/Budget 2027.ods",
                          "/home/ann/Vaulder Work/Board minutes (draft).odt"};
  {
    SecureDeleteListBoxDlg dialog(nullptr, "Vaulder - Secure Delete Confirmation",
                                  "Do you wish to secure delete these files?", "", files, true);
    dialog.show();
    Save(&dialog, "secure_delete_confirm.png");
  }
  {
    // mid(0, 2) copies the first two of the three paths, so the report lists fewer files than the
    // confirmation.
    SecureDeleteListBoxDlg dialog(nullptr, "Vaulder - Secure Delete",
                                  "These files could not be securely deleted:",
                                  "They may be open in another program.", files.mid(0, 2), false);
    dialog.show();
    Save(&dialog, "secure_delete_report.png");
  }
}

}  // namespace

void RichEditShots() {
  // Declared here so that it outlives the edit in RichEditShot, which is handed a pointer to it.
  SpellChecker checker;
  RichEditShot(checker);
  WarningShots();
  SecureDeleteShots();
}

}  // namespace vaulder_gui::gallery
