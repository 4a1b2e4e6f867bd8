// CConnectDlg: the "Vaulder - Connect to Server" dialog, in which the user picks a connection
// profile, types the password and, in its expandable lower half, edits where the local
// database lives, which server to reach and through which proxy. OK means that the working
// profile holds validated values and has been saved under the profile's name.
#ifndef APP_SHELL_CONNECTION_CONNECT_DLG_H
#define APP_SHELL_CONNECTION_CONNECT_DLG_H

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/connection/connection_parameters.h"
#include "app/shell/connection/connection_profiles.h"
#include "gui_components/controls/caps_button.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

class COfficeOptions;

namespace vaulder_app {

// Not a registered popup: it runs before a session exists. GUI thread only.
class CConnectDlg final : public vaulder_gui::VaulderDialog {
 public:
  // Where the local database may live: the two questions the validation asks of a path.
  struct PathChecks {
    bool (*is_safe)(const std::string& folder);
    bool (*can_secure_delete)(const std::string& folder);
  };
  // IsSafeDatabasePath and CanSecureDeleteIfCompressed.
  static PathChecks DefaultPathChecks();

  // Edits `profile` (not owned), the main frame's working profile.
  CConnectDlg(connection_parameters* profile, QWidget* parent,
              const ProfileStore& store = ProfileStore::Application(),
              PathChecks checks = DefaultPathChecks());
  ~CConnectDlg() override;

  // After a completed login: remembers or forgets the password of `profile_name` (empty: the
  // last profile) after `remember` and the office's rule. No dialog needed.
  static void DoRememberPassword(const std::string& profile_name, bool remember,
                                 const ObfuscatedString& password, const COfficeOptions& options,
                                 const ProfileStore& store = ProfileStore::Application());

  void accept() override;  // OnOK

  bool SettingsExpanded() const { return expanded_; }
  bool Ready() const { return ready_; }

  // The controls, for the tests and the gallery.
  QComboBox* ProfileBox() const { return profile_box_; }
  QLineEdit* UserName() const { return user_name_; }
  vaulder_gui::CSecureEditEx* Password() const { return password_; }
  vaulder_gui::CcapsButton* CapsLock() const { return caps_lock_; }
  QLineEdit* OfficeName() const { return office_name_; }
  QCheckBox* WorkOffline() const { return work_offline_; }
  QCheckBox* RememberPassword() const { return remember_password_; }
  QPushButton* SettingsButton() const { return settings_button_; }
  QLineEdit* DatabasePath() const { return database_path_; }
  QPushButton* BrowseButton() const { return browse_; }
  QCheckBox* ResetLocalDatabase() const { return reset_local_database_; }
  QLabel* InternetHostLabel() const { return internet_label_; }
  QLineEdit* InternetHost() const { return internet_host_; }
  QLabel* IntranetHostLabel() const { return intranet_label_; }
  QLineEdit* IntranetHost() const { return intranet_host_; }
  QPushButton* IntranetSettingsButton() const { return intranet_settings_; }
  QLineEdit* ServerPort() const { return server_port_; }
  QLineEdit* KeepAliveTimeout() const { return keep_alive_timeout_; }
  QComboBox* ProxyType() const { return proxy_type_; }
  QLineEdit* ProxyHost() const { return proxy_host_; }
  QLineEdit* ProxyPort() const { return proxy_port_; }
  QLineEdit* ProxyUserName() const { return proxy_user_name_; }
  vaulder_gui::CSecureEditEx* ProxyPassword() const { return proxy_password_; }

 protected:
  void OnInitDialog() override;

 private:
  void BuildControls();
  void OnFieldsReady() { ready_ = true; }
  void OnProfileSelEndOk();
  void OnCredentialsChange();
  void OnRememberPassword(bool checked);
  void OnSettings();
  void OnBrowse();
  void OnResetLocalDatabase(bool checked);
  void OnIntranetSettings();
  void OnProxyType();
  void EnableProxy();
  void LoadProfiles();
  void SelectProfile();
  void DisplayCurrentProfile();
  void ShowHostLabels();
  bool ValidateProfile();
  void SaveCurrentProfileToRegistry();
  // The name the profile box shows, or the last profile's when it is empty.
  std::string ProfileNameForForgetting() const;
  // Expands a collapsed dialog (the checks of the lower half).
  void ExpandSettings();
  // The validation's failure at `control`: balloon, focus, false.
  bool Refuse(QWidget* control, const char* title, const QString& text);
  bool ResolveRelativePath(std::string& path);

  connection_parameters* profile_;
  ProfileStore store_;
  PathChecks checks_;
  bool protection_available_ = false;
  bool expanded_ = true;  // the flag OnSettings toggles: the next click collapses while set
  bool ready_ = false;
  QRect full_geometry_;
  std::vector<std::string> names_;
  std::map<std::string, std::unique_ptr<connection_parameters>> profiles_;

  QComboBox* profile_box_;
  QLineEdit* user_name_;
  vaulder_gui::CSecureEditEx* password_;
  vaulder_gui::CcapsButton* caps_lock_;
  QLineEdit* office_name_;
  QCheckBox* work_offline_;
  QCheckBox* remember_password_;
  QPushButton* settings_button_;
  QWidget* settings_panel_;
  QLineEdit* database_path_;
  QPushButton* browse_;
  QCheckBox* reset_local_database_;
  QLabel* internet_label_;
  QLineEdit* internet_host_;
  QLabel* intranet_label_;
  QLineEdit* intranet_host_;
  QPushButton* intranet_settings_;
  QLineEdit* server_port_;
  QLineEdit* keep_alive_timeout_;
  QComboBox* proxy_type_;
  QLineEdit* proxy_host_;
  QLineEdit* proxy_port_;
  QLineEdit* proxy_user_name_;
  vaulder_gui::CSecureEditEx* proxy_password_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CONNECTION_CONNECT_DLG_H
