// CAboutDlg: "About Vaulder", the Help menu's About box: the program's text, its version and
// build date, and links to the maker's web site and support mailbox.
#ifndef APP_SHELL_ABOUT_DLG_H
#define APP_SHELL_ABOUT_DLG_H

#include <QLabel>
#include <QString>

#include "gui_components/popups/init_dialog.h"

namespace vaulder_gui {
class CHyperLink;
class CSecureRichEditCtrl;
}  // namespace vaulder_gui

namespace vaulder_app {

class CAboutDlg final : public vaulder_gui::VaulderDialog {
 public:
  static constexpr char kWebSite[] = "https://www.orrinvale.example";

  explicit CAboutDlg(QWidget* parent);

  // "3.0.336".
  static QString VersionText();
  // The program's build date and time: "Dec 15 2026 05:43:25".
  static QString BuildDateText();

  QLabel* Version() const { return version_; }
  QLabel* BuildDate() const { return build_date_; }
  vaulder_gui::CSecureRichEditCtrl* Text() const { return text_; }
  vaulder_gui::CHyperLink* WebSite() const { return web_site_; }
  vaulder_gui::CHyperLink* Support() const { return support_; }

 protected:
  void OnInitDialog() override;

 private:
  QLabel* version_;
  QLabel* build_date_;
  vaulder_gui::CSecureRichEditCtrl* text_;
  vaulder_gui::CHyperLink* web_site_;
  vaulder_gui::CHyperLink* support_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_ABOUT_DLG_H
