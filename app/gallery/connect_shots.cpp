// Gallery page of the connect dialog: collapsed on a profile with a remembered password,
// expanded on a profile that goes through an HTTP proxy, a validation balloon in the expanded
// half, and the intranet ranges dialog.
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "app/gallery/app_gallery.h"
#include "app/records/office_options.h"
#include "app/shell/connection/connect_dlg.h"
#include "app/shell/connection/connect_intranet_dlg.h"
#include "app/shell/connection/data_protection.h"
#include "gui_components/balloon/balloon_help.h"
#include "platform/profile_settings.h"

namespace vaulder_app::gallery {
namespace {

// Saves pictures of the connect dialog for two stored profiles and of the intranet dialog, using
// settings kept in memory and a key file in a temporary folder. This function accepts any path, so
// the dialog's path checks pass whatever the disk holds. Both profiles are saved first; the
// last-profile setting is then changed before each dialog is built, because the dialog is given no
// profile name.
bool Yes(const std::string&) { return true; }

void ConnectShots() {
  QTemporaryDir folder;
  if (!folder.isValid()) return;
  const std::string data = folder.path().toStdString() + "/Vaulder Data/";
  platform::InMemoryProfileSettings settings;
  DataProtection protection(folder.path().toStdString() + "/key");
  platform::ListedInterfaceAddresses addresses({{127, 0, 0, 1}, {192, 168, 1, 5}});
  const ProfileStore store{settings, &protection, addresses, data};
  const CConnectDlg::PathChecks checks{&Yes, &Yes};

  connection_parameters work;
  work.user_name = "alice";
  work.office_name = "orrinvale";
  work.data_directory = data;
  work.intranet_server_host = "vault.orrinvale.lan";
  work.internet_server_host = "vault.orrinvale.example";
  work.server_port = "2222";
  work.keep_alive_timeout = "30";
  store.SaveProfile("Office", work);
  COfficeOptions office;
  store.DoRememberPassword("Office", true, ObfuscatedString("correct horse"), office);
  // Copies the office profile, so only the proxy fields and the server port, 443 instead of 2222,
  // differ.
  connection_parameters travel = work;
  travel.proxy_type = kProxyHttp;
  travel.proxy_server_host = "proxy.hotel.example";
  travel.proxy_server_port = "8080";
  travel.proxy_user_name = "guest";
  travel.proxy_password = "guest-pass";
  travel.server_port = "443";
  store.SaveProfile("Travel", travel);
  static_cast<void>(settings.WriteProfileString("Connect Settings", "Last Profile", "Office"));

  connection_parameters profile;
  {
    CConnectDlg dialog(&profile, nullptr, store, checks);
    dialog.move(80, 80);
    dialog.show();
    Settle();
    Save(GrabScreen(&dialog, 8), "connect_dialog_collapsed.png");
  }
  static_cast<void>(settings.WriteProfileString("Connect Settings", "Last Profile", "Travel"));
  // The machine moves from a private-range address to one outside those ranges before the second
  // dialog is built.
  addresses.Set({{127, 0, 0, 1}, {84, 12, 3, 4}});
  {
    CConnectDlg dialog(&profile, nullptr, store, checks);
    dialog.move(80, 80);
    dialog.show();
    Settle();
    dialog.SettingsButton()->click();
    Settle();
    Save(GrabScreen(&dialog, 8), "connect_dialog_expanded.png");

    // A port out of range, refused with its balloon at the field.
    std::filesystem::create_directories(data);
    // Only the Office profile had its password remembered, so one is entered here and the port is
    // left as the field to refuse: 70000 is above 65535, the highest TCP port.
    dialog.Password()->SetSecureText(ObfuscatedString("correct horse"));
    dialog.ServerPort()->setText("70000");
    dialog.accept();
    Settle();
    QRect area = dialog.frameGeometry();
    // A balloon is a top-level window of its own and can reach past the dialog, so the picture's
    // area grows to hold both. With no visible balloon it stays the dialog's frame.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<vaulder_gui::CBalloonHelp*>(widget) && widget->isVisible())
        area = area.united(widget->geometry());
    }
    Save(vaulder_gui::gallery::GrabScreenRect(area.adjusted(-8, -8, 8, 8)),
         "connect_dialog_balloon.png");
  }
  {
    // The dialog works through pointers to these flags, so the array is declared first and
    // outlives it.
    bool flags[4] = {true, true, false, true};
    CConnectIntranetDlg dialog(&flags[0], &flags[1], &flags[2], &flags[3], nullptr);
    dialog.move(80, 80);
    dialog.show();
    Settle();
    Save(GrabScreen(&dialog, 8), "connect_intranet_dialog.png");
  }
}

const PageRegistration kConnectPage("connect", &ConnectShots);

}  // namespace
}  // namespace vaulder_app::gallery
