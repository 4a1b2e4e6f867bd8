/*
 * Edits a connection profile in a dialog and saves it once it passes validation. OnInitDialog
 * reads the stored profiles into a map and selects one, SelectProfile copies that entry into the
 * caller's `*profile_`, and DisplayCurrentProfile fills the fields from it. On OK the flow runs
 * backwards: ValidateProfile copies the fields into `*profile_`, checks them from top to bottom,
 * and SaveCurrentProfileToRegistry writes the result. Filling the fields raises the same signals
 * as typing, so `ready_` is held false meanwhile; otherwise showing a profile would forget its
 * saved password. The lower half can be folded away, and a refusal there unfolds it first.
 */
#include "app/shell/connection/connect_dlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include "app/shell/connection/connect_intranet_dlg.h"
#include "app/shell/connection/server_choice.h"
#include "engine/base/fatal_error.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/file_dialogs.h"
#include "gui_components/utilities/folder_utilities.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/warnings/warning_dialog.h"
#include "gui_components/warnings/warning_kinds.h"
#include "security_tools/paths/database_path.h"
#include "security_tools/wipe/wipe_file_name.h"

namespace vaulder_app {
namespace {

constexpr char kTitle[] = "Vaulder";
// In the order the refusal lists them.
constexpr char kForbidden[] = "\\/:*?\"<>|,;";

QString ForbiddenList() {
  QString list;
  for (const char* c = kForbidden; *c != '\0'; ++c) {
    if (!list.isEmpty()) list += QLatin1Char(' ');
    list += QLatin1Char(*c);
  }
  return list;
}

// A name becomes one element of the session folders' paths: none of the listed characters
// and no control character.
bool HasForbiddenCharacter(const std::string& name) {
  for (unsigned char c : name) {
    // The loop variable is unsigned on purpose: as signed chars, the bytes of non-ASCII UTF-8
    // letters would be negative, fall below 0x20 and be refused. As it is, a name such as "Zoë"
    // passes.
    if (c < 0x20 || c == 0x7F ||
        std::string_view(kForbidden).find(static_cast<char>(c)) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::string Lower(const std::string& text) {
  // Going through QString lowers whole Unicode characters; a bytewise tolower would miss or damage
  // multi-byte letters.
  return QString::fromStdString(text).toLower().toStdString();
}

// A port is a decimal number from 1 to 65535.
bool IsPort(const std::string& text) {
  // At most five digits also keeps the sum below 100000, so it cannot overflow. "65535" passes and
  // "65536" fails the range, "0" is too low, "00080" counts as 80, and "000080" is refused for its
  // length.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

bool HostInUse(const std::string& host) { return !host.empty() && host != "0.0.0.0"; }

// Callers compare the answer with Yes, so any other result counts as a refusal.
QMessageBox::StandardButton Ask(QWidget* owner, const QString& text) {
  return vaulder_gui::MessageBoxes().Show(owner, QString::fromLatin1(kTitle), text,
                                          QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
}

void Warn(QWidget* owner, const QString& text) {
  vaulder_gui::MessageBoxes().Show(owner, QString::fromLatin1(kTitle), text, QMessageBox::Warning,
                                   QMessageBox::Ok);
}

QLineEdit* DigitsEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // The pattern stops other characters while typing but lets the field be empty, and it sets no
  // range; ports get their range from IsPort on OK. The edit owns the validator.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

// These two wrappers give the real path checks plain function addresses for DefaultPathChecks. The
// constructor takes the pair as a parameter, so a caller can pass other functions.
bool SafeDatabasePath(const std::string& folder) { return vaulder::IsSafeDatabasePath(folder); }
bool SecureDeletePossible(const std::string& folder) {
  return vaulder::CanSecureDeleteIfCompressed(folder);
}

}  // namespace

CConnectDlg::PathChecks CConnectDlg::DefaultPathChecks() {
  return {&SafeDatabasePath, &SecureDeletePossible};
}

// The dialog writes straight into the caller's profile object, which therefore has to outlive it.
// The constructor just builds the controls; profiles are loaded in OnInitDialog.
CConnectDlg::CConnectDlg(connection_parameters* profile, QWidget* parent, const ProfileStore& store,
                         PathChecks checks)
    : vaulder_gui::VaulderDialog(parent), profile_(profile), store_(store), checks_(checks) {
  setWindowTitle(QStringLiteral("Vaulder - Connect to Server"));
  BuildControls();
}

CConnectDlg::~CConnectDlg() = default;

// Creates the controls before placing them. No tab order is set, so Tab follows the order of
// creation, and moving a line here can change the keyboard path.
void CConnectDlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  // Ties the dialog's size to the layout's size hint, so hiding or showing the settings panel
  // resizes the dialog without further code.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* top = new QGridLayout();
  const auto label = [this](const char* text) {
    return new QLabel(QString::fromLatin1(text), this);
  };
  profile_box_ = new QComboBox(this);
  profile_box_->setEditable(true);
  // Pressing Enter on a typed name must not add it to the list, since the entries are looked up in
  // `profiles_` and a typed name has no profile there.
  profile_box_->setInsertPolicy(QComboBox::NoInsert);
  profile_box_->setMinimumWidth(260);
  user_name_ = new QLineEdit(this);
  password_ = new vaulder_gui::CSecureEditEx(this);
  caps_lock_ = new vaulder_gui::CcapsButton(QStringLiteral("Caps Lock"), this);
  office_name_ = new QLineEdit(this);
  work_offline_ = new QCheckBox(QStringLiteral("Work Offline"), this);
  remember_password_ = new QCheckBox(QStringLiteral("Remember Password"), this);
  top->addWidget(label("Profile:"), 0, 0);
  top->addWidget(profile_box_, 0, 1, 1, 2);
  top->addWidget(label("Username:"), 1, 0);
  top->addWidget(user_name_, 1, 1, 1, 2);
  top->addWidget(label("Password:"), 2, 0);
  top->addWidget(password_, 2, 1);
  top->addWidget(caps_lock_, 2, 2);
  top->addWidget(label("Office Name:"), 3, 0);
  top->addWidget(office_name_, 3, 1, 1, 2);
  auto* checks = new QHBoxLayout();
  checks->addWidget(work_offline_);
  checks->addWidget(remember_password_);
  checks->addStretch();
  top->addLayout(checks, 4, 1, 1, 2);
  layout->addLayout(top);

  auto* buttons = new QHBoxLayout();
  settings_button_ = new QPushButton(QStringLiteral("&Settings <<"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(settings_button_);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // The whole lower half sits in one widget, so OnSettings can fold it with a single setVisible
  // call.
  settings_panel_ = new QWidget(this);
  auto* lower = new QGridLayout(settings_panel_);
  lower->setContentsMargins(0, 0, 0, 0);
  const auto panel_label = [this](const char* text) {
    return new QLabel(QString::fromLatin1(text), settings_panel_);
  };
  database_path_ = new QLineEdit(settings_panel_);
  database_path_->setMinimumWidth(320);
  browse_ = new QPushButton(QStringLiteral("&Browse..."), settings_panel_);
  reset_local_database_ = new QCheckBox(QStringLiteral("Reset Local Database"), settings_panel_);
  // The two host labels are kept as members because ShowHostLabels rewrites their text when the
  // host in use changes.
  internet_label_ = panel_label("Internet Server Host:");
  internet_host_ = new QLineEdit(settings_panel_);
  intranet_label_ = panel_label("Intranet Server Host:");
  intranet_host_ = new QLineEdit(settings_panel_);
  intranet_settings_ = new QPushButton(QStringLiteral("&Intranet Settings..."), settings_panel_);
  server_port_ = DigitsEdit(settings_panel_);
  keep_alive_timeout_ = DigitsEdit(settings_panel_);
  proxy_type_ = new QComboBox(settings_panel_);
  proxy_host_ = new QLineEdit(settings_panel_);
  proxy_port_ = DigitsEdit(settings_panel_);
  proxy_user_name_ = new QLineEdit(settings_panel_);
  proxy_password_ = new vaulder_gui::CSecureEditEx(settings_panel_);
  // The item data carries the proxy type, and the code reads that, not the position. None still
  // has to be first: OnInitDialog and DisplayCurrentProfile fall back to index 0.
  proxy_type_->addItem(QStringLiteral("None"), kProxyNone);
  proxy_type_->addItem(QStringLiteral("SOCKS4"), kProxySocks4);
  proxy_type_->addItem(QStringLiteral("HTTP"), kProxyHttp);

  auto* database = new QGroupBox(QStringLiteral("Local Database"), settings_panel_);
  auto* database_layout = new QGridLayout(database);
  database_layout->addWidget(new QLabel(QStringLiteral("Database Path:"), database), 0, 0);
  database_layout->addWidget(database_path_, 0, 1);
  database_layout->addWidget(browse_, 0, 2);
  database_layout->addWidget(reset_local_database_, 1, 1, 1, 2);
  lower->addWidget(database, 0, 0);

  auto* server = new QGroupBox(QStringLiteral("Server"), settings_panel_);
  auto* server_layout = new QGridLayout(server);
  server_layout->addWidget(internet_label_, 0, 0);
  server_layout->addWidget(internet_host_, 0, 1, 1, 3);
  server_layout->addWidget(intranet_label_, 1, 0);
  server_layout->addWidget(intranet_host_, 1, 1, 1, 3);
  server_layout->addWidget(intranet_settings_, 2, 1, 1, 3, Qt::AlignLeft);
  server_layout->addWidget(new QLabel(QStringLiteral("Server Port:"), server), 3, 0);
  server_layout->addWidget(server_port_, 3, 1);
  server_layout->addWidget(new QLabel(QStringLiteral("Keep Alive Timeout:"), server), 4, 0);
  server_layout->addWidget(keep_alive_timeout_, 4, 1);
  server_layout->addWidget(new QLabel(QStringLiteral("seconds"), server), 4, 2);
  server_layout->setColumnStretch(3, 1);
  lower->addWidget(server, 1, 0);

  auto* proxy = new QGroupBox(QStringLiteral("Proxy"), settings_panel_);
  auto* proxy_layout = new QGridLayout(proxy);
  proxy_layout->addWidget(new QLabel(QStringLiteral("Proxy:"), proxy), 0, 0);
  proxy_layout->addWidget(proxy_type_, 0, 1, Qt::AlignLeft);
  proxy_layout->addWidget(new QLabel(QStringLiteral("Proxy Server Host:"), proxy), 1, 0);
  proxy_layout->addWidget(proxy_host_, 1, 1);
  proxy_layout->addWidget(new QLabel(QStringLiteral("Proxy Server Port:"), proxy), 2, 0);
  proxy_layout->addWidget(proxy_port_, 2, 1);
  proxy_layout->addWidget(new QLabel(QStringLiteral("Proxy Username:"), proxy), 3, 0);
  proxy_layout->addWidget(proxy_user_name_, 3, 1);
  proxy_layout->addWidget(new QLabel(QStringLiteral("Proxy Password:"), proxy), 4, 0);
  proxy_layout->addWidget(proxy_password_, 4, 1);
  lower->addWidget(proxy, 2, 0);
  layout->addWidget(settings_panel_);

  connect(ok, &QPushButton::clicked, this, &CConnectDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CConnectDlg::reject);
  // activated is sent for a choice by the user, not for setCurrentIndex, so LoadProfiles can set
  // the selection without starting this handler.
  connect(profile_box_, &QComboBox::activated, this, &CConnectDlg::OnProfileSelEndOk);
  // Typing in the box, not a selection, is a change of the credentials.
  connect(profile_box_->lineEdit(), &QLineEdit::textEdited, this,
          &CConnectDlg::OnCredentialsChange);
  // Unlike textEdited, textChanged is also sent after setText, so filling these fields from a
  // profile reaches the handler as well. The `ready_` flag holds it back then.
  connect(user_name_, &QLineEdit::textChanged, this, &CConnectDlg::OnCredentialsChange);
  connect(office_name_, &QLineEdit::textChanged, this, &CConnectDlg::OnCredentialsChange);
  password_->SetChangeHandler([this] { OnCredentialsChange(); });
  // The check boxes use clicked, which setChecked does not send. The handlers can therefore set or
  // clear their own box without being called again.
  connect(remember_password_, &QCheckBox::clicked, this, &CConnectDlg::OnRememberPassword);
  connect(settings_button_, &QPushButton::clicked, this, &CConnectDlg::OnSettings);
  connect(browse_, &QPushButton::clicked, this, &CConnectDlg::OnBrowse);
  connect(reset_local_database_, &QCheckBox::clicked, this, &CConnectDlg::OnResetLocalDatabase);
  connect(intranet_settings_, &QPushButton::clicked, this, &CConnectDlg::OnIntranetSettings);
  // Again for user choices only, so a loaded profile keeps its own ports and is not given the
  // usual ones of its proxy type.
  connect(proxy_type_, &QComboBox::activated, this, &CConnectDlg::OnProxyType);
}

void CConnectDlg::OnInitDialog() {
  proxy_type_->setCurrentIndex(0);
  // Has to be known before DisplayCurrentProfile runs, which uses it to decide whether the
  // remember box may be enabled.
  protection_available_ = store_.ProtectionAvailable();
  if (!protection_available_) remember_password_->setEnabled(false);
  // Collapsed, the dialog keeps the full width and loses only the lower half's height.
  layout()->activate();
  full_geometry_ = geometry();
  const QMargins margins = layout()->contentsMargins();
  // An empty item of zero height holds the width after the panel is hidden. With a size hint of
  // 500 and margins of 11 on each side, it is 478 wide. It must be measured while the panel still
  // counts in the layout, hence before OnSettings.
  layout()->addItem(new QSpacerItem(layout()->sizeHint().width() - margins.left() - margins.right(),
                                    0, QSizePolicy::Fixed, QSizePolicy::Minimum));
  OnSettings();
  LoadProfiles();
  DisplayCurrentProfile();
  // The fields' own change notifications from filling them are delivered before this.
  QMetaObject::invokeMethod(this, &CConnectDlg::OnFieldsReady, Qt::QueuedConnection);
}

// Rebuilds the map, the name list and the box together, so that every stored name in the box has
// an entry in `profiles_`.
void CConnectDlg::LoadProfiles() {
  profiles_.clear();
  names_.clear();
  profile_box_->clear();
  names_ = store_.ListProfileNames();
  std::string selection = store_.GetLastProfileName();
  // Every profile's host choice asks for this computer's addresses: read them once.
  platform::ListedInterfaceAddresses addresses =
      platform::ListedInterfaceAddresses::SnapshotOf(store_.addresses);
  // Equals `store_` in everything but the addresses, which come from the snapshot. It serves this
  // loop alone; later saves and checks use `store_` with its live address source.
  const ProfileStore reading{store_.settings, store_.protection, addresses,
                             store_.default_data_directory};
  for (const std::string& name : names_) {
    profiles_[name] = std::make_unique<connection_parameters>(reading.ReadProfile(name));
    profile_box_->addItem(QString::fromStdString(name));
  }
  // The last used name wins, and the first stored one is used when there is none. If both are
  // missing, the branch below offers "My Profile" with default values, which is stored once the
  // user presses OK.
  if (selection.empty() && !names_.empty()) selection = names_.front();
  if (!selection.empty()) {
    // A last profile that is not stored leaves the box without a selection.
    profile_box_->setCurrentIndex(
        profile_box_->findText(QString::fromStdString(selection), Qt::MatchExactly));
    // An editable box can keep old text without a selection, so the text is cleared to match.
    // SelectProfile then falls back to the defaults.
    if (profile_box_->currentIndex() < 0) profile_box_->setEditText(QString());
    SelectProfile();
  } else {
    profile_box_->addItem(QStringLiteral("My Profile"));
    profile_box_->setCurrentIndex(0);
    store_.SetDefaultProfile(*profile_);
  }
}

// Copies the chosen stored profile into the caller's object, so later edits do not touch the entry
// in `profiles_`, and choosing the profile again brings back its values as loaded.
void CConnectDlg::SelectProfile() {
  const int index = profile_box_->currentIndex();
  // No selection and a name without a stored profile, such as "My Profile", both end at end() and
  // get the defaults.
  const auto found =
      index < 0 ? profiles_.end() : profiles_.find(profile_box_->itemText(index).toStdString());
  if (found == profiles_.end()) {
    store_.SetDefaultProfile(*profile_);
    return;
  }
  *profile_ = *found->second;
  // The flag is derived, not read: a profile that came with a password is one that remembers it.
  profile_->remember_password = profile_->password.GetLength() > 0;
}

void CConnectDlg::ShowHostLabels() {
  // The asterisk marks the host that will be used, which is also the one ValidateProfile insists
  // on.
  internet_label_->setText(profile_->use_internet_server ? QStringLiteral("*Internet Server Host:")
                                                         : QStringLiteral("Internet Server Host:"));
  intranet_label_->setText(profile_->use_internet_server
                               ? QStringLiteral("Intranet Server Host:")
                               : QStringLiteral("*Intranet Server Host:"));
}

void CConnectDlg::DisplayCurrentProfile() {
  // A profile that may not remember shows an empty field, never the password of the profile
  // chosen before it, which would go to this profile's server.
  password_->SetSecureText(profile_->remember_password_enabled ? profile_->password
                                                               : ObfuscatedString());
  // The field is read back so that the box follows what is really shown. A password withheld above
  // leaves the field empty and the box disabled.
  ObfuscatedString shown;
  password_->GetSecureText(shown);
  remember_password_->setChecked(profile_->password.GetLength() > 0 &&
                                 profile_->remember_password_enabled);
  remember_password_->setEnabled(shown.GetLength() > 0 && profile_->remember_password_enabled &&
                                 protection_available_);
  // A checked but disabled box could not be cleared by the user. Both conditions share the
  // password and the profile's permission, so this can happen only when a password was loaded
  // although protection is unavailable.
  if (remember_password_->isChecked() && !remember_password_->isEnabled()) {
    VAULDER_FATAL("CConnectDlg::DisplayCurrentProfile");
  }
  user_name_->setText(QString::fromStdString(profile_->user_name));
  office_name_->setText(QString::fromStdString(profile_->office_name));
  work_offline_->setChecked(profile_->work_offline);
  // Starts cleared for each profile shown, so a reset chosen for one profile is not carried over
  // to the next.
  reset_local_database_->setChecked(false);
  database_path_->setText(QString::fromStdString(profile_->data_directory));
  internet_host_->setText(QString::fromStdString(profile_->internet_server_host));
  intranet_host_->setText(QString::fromStdString(profile_->intranet_server_host));
  ShowHostLabels();
  server_port_->setText(QString::fromStdString(profile_->server_port));
  keep_alive_timeout_->setText(QString::fromStdString(profile_->keep_alive_timeout));
  // findData gives -1 for a type that is not in the list, which is then shown as None.
  const int proxy = proxy_type_->findData(profile_->proxy_type);
  proxy_type_->setCurrentIndex(proxy < 0 ? 0 : proxy);
  // Follows the type just set; it must come after setCurrentIndex because it reads the box and not
  // the profile.
  EnableProxy();
  proxy_host_->setText(QString::fromStdString(profile_->proxy_server_host));
  proxy_port_->setText(QString::fromStdString(profile_->proxy_server_port));
  proxy_user_name_->setText(QString::fromStdString(profile_->proxy_user_name));
  proxy_password_->SetSecureText(profile_->proxy_password);
  // The cursor goes to the next thing to type: the password when a user name is known, otherwise
  // the user name.
  if (!profile_->user_name.empty()) {
    password_->setFocus();
  } else {
    user_name_->setFocus();
  }
}

void CConnectDlg::OnProfileSelEndOk() {
  // Without a selected item there is no profile to load, so this is treated as an edit of the
  // name.
  if (profile_box_->currentIndex() < 0) {
    OnCredentialsChange();
    return;
  }
  // Must be cleared before the fields are refilled. Otherwise their textChanged signals would look
  // like edits and forget the password of the profile just chosen. The queued call is handled
  // after control is back in the event loop.
  ready_ = false;
  SelectProfile();
  DisplayCurrentProfile();
  QMetaObject::invokeMethod(this, &CConnectDlg::OnFieldsReady, Qt::QueuedConnection);
}

std::string CConnectDlg::ProfileNameForForgetting() const {
  // Takes the text in the box and not the selected item, so the name matches the one
  // SaveCurrentProfileToRegistry saves under.
  return profile_box_->currentText().toStdString();
}

// A saved password belongs to the exact credentials it was saved with. Any edit of them clears the
// box and removes the stored copy at once, even if the dialog is cancelled later.
void CConnectDlg::OnCredentialsChange() {
  if (!ready_) return;
  remember_password_->setChecked(false);
  // Called directly because setChecked sends no clicked signal, so OnRememberPassword does not run
  // for the line above.
  store_.ForgetPassword(ProfileNameForForgetting());
  ObfuscatedString typed;
  password_->GetSecureText(typed);
  // The user can ask again for the new password, provided there is one, the profile permits it and
  // protection is available.
  remember_password_->setEnabled(protection_available_ && profile_->remember_password_enabled &&
                                 typed.GetLength() > 0);
}

// Clearing the box forgets the stored password immediately. Checking it stores nothing yet: the
// choice is read by ValidateProfile and saved on OK.
void CConnectDlg::OnRememberPassword(bool checked) {
  if (!checked) {
    store_.ForgetPassword(ProfileNameForForgetting());
    return;
  }
  bool show_again = true;
  vaulder_gui::CWarningDlgNoOptions warning(&show_again, vaulder_gui::kWarningRememberPassword,
                                            this);
  if (warning.exec() == vaulder_gui::kPopupKilled) return;
  if (Ask(this, QStringLiteral("The remember password option may reduce the security of your "
                               "data.  Are you sure you want to take this action?")) !=
      QMessageBox::Yes) {
    remember_password_->setChecked(false);
  }
}

// Switches between folded and unfolded by the current value of `expanded_`, which is flipped on
// the last line, after both branches have used it.
void CConnectDlg::OnSettings() {
  QWidget* const lower_controls[] = {database_path_,      reset_local_database_, internet_host_,
                                     intranet_host_,      intranet_settings_,    server_port_,
                                     keep_alive_timeout_, proxy_type_,           browse_};
  if (expanded_) {
    // The proxy fields are kept out of this list because unfolding must not simply enable them:
    // EnableProxy decides by the proxy type.
    for (QWidget* control : lower_controls) control->setEnabled(false);
    for (QWidget* control :
         {static_cast<QWidget*>(proxy_host_), static_cast<QWidget*>(proxy_port_),
          static_cast<QWidget*>(proxy_user_name_), static_cast<QWidget*>(proxy_password_)}) {
      control->setEnabled(false);
    }
    settings_button_->setText(QStringLiteral("&Settings >>"));
    settings_panel_->setVisible(false);
  } else {
    for (QWidget* control : lower_controls) control->setEnabled(true);
    EnableProxy();
    settings_button_->setText(QStringLiteral("&Settings <<"));
    settings_panel_->setVisible(true);
    // Before the dialog is first shown it has no final place on a screen, so there is nothing to
    // correct.
    if (isVisible()) {
      // Applies the new size now; otherwise frameGeometry below would still give the folded
      // height.
      layout()->activate();
      // A dialog that now reaches below the usable screen is moved up to its middle.
      const QScreen* screen = this->screen();
      const QRect usable = screen != nullptr ? screen->availableGeometry() : QRect();
      const QRect frame = frameGeometry();
      if (usable.isValid() && frame.bottom() > usable.bottom()) {
        // With a usable height of 1040 from top 0, a 700 high frame at 500 ends at 1199, below
        // 1039, and moves to (1040 - 700) / 2 = 170. The left edge stays where it was.
        move(frame.left(), usable.top() + (usable.height() - frame.height()) / 2);
        raise();
      }
    }
  }
  expanded_ = !expanded_;
}

void CConnectDlg::ExpandSettings() {
  // OnSettings is a switch, so calling it without this test would fold a panel that is already
  // open.
  if (!expanded_) OnSettings();
}

void CConnectDlg::OnBrowse() {
  const QString folder = vaulder_gui::BrowseForFolder(QStringLiteral("Select Database Path..."),
                                                      database_path_->text(), this);
  // An empty result means no folder was chosen, and the path typed before is kept.
  if (!folder.isEmpty()) database_path_->setText(folder);
}

void CConnectDlg::OnResetLocalDatabase(bool checked) {
  // Giving up a reset needs no question. Checking the box deletes nothing here either;
  // ValidateProfile passes the choice on in the profile.
  if (!checked) return;
  if (Ask(this, QStringLiteral("Resetting your local database will remove all local data.\n"
                               "When you connect to the Vaulder server, your database will be "
                               "synchronized.\nAre you sure you want to take this action?")) !=
      QMessageBox::Yes) {
    reset_local_database_->setChecked(false);
  }
}

void CConnectDlg::OnIntranetSettings() {
  // The dialog gets pointers to the profile's own four range flags, so its result is in the
  // profile when it returns.
  CConnectIntranetDlg dialog(&profile_->use_intranet_10, &profile_->use_intranet_172_16,
                             &profile_->use_intranet_192_168, &profile_->use_intranet_169_254,
                             this);
  if (dialog.exec() != QDialog::Accepted) return;
  // Which ranges count as intranet decides which server is used, so the choice is worked out again
  // from the new flags and this computer's addresses. The labels and the host required on OK
  // follow from it.
  profile_->use_internet_server = HasNonIntranetAddress(*profile_, store_.addresses);
  ShowHostLabels();
}

// Fills in the usual ports for the type the user picked, replacing what was typed there. None
// leaves both ports alone.
void CConnectDlg::OnProxyType() {
  switch (proxy_type_->currentData().toInt()) {
    case kProxyNone:
      break;
    case kProxySocks4:
      proxy_port_->setText(QStringLiteral("1080"));
      break;
    case kProxyHttp:
      // The server port changes too, because HTTP proxies commonly allow tunnels to port 443 only.
      server_port_->setText(QStringLiteral("443"));
      proxy_port_->setText(QStringLiteral("80"));
      break;
    default:
      VAULDER_FATAL("CConnectDlg::OnProxyType");
  }
  EnableProxy();
}

// None enables nothing, SOCKS4 the host and port, and HTTP also the user name and password.
// Disabled fields keep their text, so switching the type back and forth loses nothing typed there.
void CConnectDlg::EnableProxy() {
  bool host = false, credentials = false;
  switch (proxy_type_->currentData().toInt()) {
    case kProxyNone:
      break;
    case kProxySocks4:
      host = true;
      break;
    case kProxyHttp:
      host = credentials = true;
      break;
    default:
      VAULDER_FATAL("CConnectDlg::EnableProxy");
  }
  proxy_host_->setEnabled(host);
  proxy_port_->setEnabled(host);
  proxy_user_name_->setEnabled(credentials);
  proxy_password_->setEnabled(credentials);
}

// Always returns false, so a check can show its message and leave ValidateProfile in one
// statement. The control must be visible for the balloon and the focus to be of use.
bool CConnectDlg::Refuse(QWidget* control, const char* title, const QString& text) {
  vaulder_gui::ShowBalloonTip(control, QString::fromLatin1(title), text, this,
                              style()->standardIcon(QStyle::SP_MessageBoxWarning));
  control->setFocus();
  return false;
}

bool CConnectDlg::ResolveRelativePath(std::string& path) {
  // Paths that do not start with a dot, the empty one included, pass unchanged and are left to the
  // directory check in ValidateProfile.
  if (path.empty() || path[0] != '.') return true;
  // Looks at the second character alone, so a name such as "..data" is refused along with "..".
  if (path.size() > 1 && path[1] == '.') {
    Warn(this, QStringLiteral("You can use '.' but not '..' in the database path."));
    return false;
  }
  const std::string folder = QCoreApplication::applicationDirPath().toStdString();
  if (folder.empty()) {
    Warn(this, QStringLiteral("Unable to retrieve application path (GetModuleFileName failed).\n\n"
                              "You will not be able to use a relative path for the database."));
    return false;
  }
  const std::string rest = path.substr(1);
  // With the program in /opt/app, "./db" keeps its own slash and gives /opt/app/db, ".db" gets one
  // added and gives the same, and "." alone gives /opt/app.
  path = folder + (path.size() > 1 && path[1] != '/' ? "/" : "") + rest;
  return true;
}

// Copies every field into the profile before the first check, so the object holds the entered
// values even when the result is false. The checks then stop at the first failure, in the order
// the fields appear.
bool CConnectDlg::ValidateProfile() {
  connection_parameters& p = *profile_;
  p.user_name = user_name_->text().toStdString();
  password_->GetSecureText(p.password);
  p.office_name = office_name_->text().toStdString();
  p.work_offline = work_offline_->isChecked();
  p.remember_password = remember_password_->isChecked();
  p.reset_local_database = reset_local_database_->isChecked();
  p.data_directory = database_path_->text().toStdString();
  p.internet_server_host = internet_host_->text().toStdString();
  p.intranet_server_host = intranet_host_->text().toStdString();
  p.server_port = server_port_->text().toStdString();
  p.keep_alive_timeout = keep_alive_timeout_->text().toStdString();
  p.proxy_type = proxy_type_->currentData().toInt();
  p.proxy_server_host = proxy_host_->text().toStdString();
  p.proxy_server_port = proxy_port_->text().toStdString();
  p.proxy_user_name = proxy_user_name_->text().toStdString();
  proxy_password_->GetSecureText(p.proxy_password);

  const QString forbidden = ForbiddenList();
  if (p.user_name.empty()) {
    return Refuse(user_name_, "Invalid User Name",
                  QStringLiteral("Please enter a valid user name"));
  }
  if (HasForbiddenCharacter(p.user_name)) {
    return Refuse(user_name_, "Invalid User Name",
                  QStringLiteral("The user name cannont contain any of the following "
                                 "characters:\n") +
                      forbidden);
  }
  // Lowered after the check, so "Alice" and "alice" become the same name in the saved profile.
  p.user_name = Lower(p.user_name);
  // Required even when working offline; no check here depends on that box.
  if (p.password.GetLength() == 0) {
    return Refuse(password_, "Invalid Password",
                  QStringLiteral("Please enter a valid user password"));
  }
  if (p.office_name.empty()) {
    return Refuse(office_name_, "Invalid Office Name",
                  QStringLiteral("Please enter a valid office name"));
  }
  if (HasForbiddenCharacter(p.office_name)) {
    return Refuse(office_name_, "Invalid Office Name",
                  QStringLiteral("The office name cannont contain any of the following "
                                 "characters:\n") +
                      forbidden);
  }
  p.office_name = Lower(p.office_name);

  // From here on the fields may be in the lower half.
  const auto refuse_below = [this](QWidget* control, const char* title, const char* text) {
    ExpandSettings();
    return Refuse(control, title, QString::fromLatin1(text));
  };
  // The method has already explained the problem in a message box, so this shows the field without
  // a balloon.
  if (!ResolveRelativePath(p.data_directory)) {
    ExpandSettings();
    database_path_->setFocus();
    return false;
  }
  if (!vaulder_gui::ConfirmDirectory(p.data_directory, true)) {
    return refuse_below(database_path_, "Invalid Database Path",
                        "Please enter a valid database path");
  }
  // Adds the slash just when it is absent: /data becomes /data/ and /data/ stays. The path checks
  // below and the saved profile then get the same form.
  if (p.data_directory.back() != '/') p.data_directory += '/';
  // Just the host in use has to be filled in; the other may stay empty.
  if (p.use_internet_server && !HostInUse(p.internet_server_host)) {
    return refuse_below(internet_host_, "Invalid Internet Server Host",
                        "Please enter a valid internet server host");
  }
  if (!p.use_internet_server && !HostInUse(p.intranet_server_host)) {
    return refuse_below(intranet_host_, "Invalid Intranet Server Host",
                        "Please enter a valid intranet server host");
  }
  if (!IsPort(p.server_port)) {
    return refuse_below(server_port_, "Invalid Server Port", "Please enter a valid server port");
  }
  if (p.keep_alive_timeout.empty()) {
    return refuse_below(keep_alive_timeout_, "Invalid Keep Alive Timeout",
                        "Please enter a valid keep alive timeout");
  }
  // With a proxy of type None, whatever is left in the proxy fields is ignored. The user name and
  // password are not required for any type.
  if (p.proxy_type != kProxyNone && p.proxy_server_host.empty()) {
    return refuse_below(proxy_host_, "Invalid Proxy Server Host",
                        "Please enter a valid proxy server host");
  }
  if (p.proxy_type != kProxyNone && !IsPort(p.proxy_server_port)) {
    return refuse_below(proxy_port_, "Invalid Proxy Server Port",
                        "Please enter a valid proxy server port");
  }

  // Both checks run before anything is shown, so one warning covers either finding and the
  // questions below know which of them applies.
  const bool safe = checks_.is_safe(p.data_directory);
  const bool wipeable = checks_.can_secure_delete(p.data_directory);
  if (!safe || !wipeable) {
    vaulder_gui::ShowDatabasePathWarning(p.data_directory, this);
    // Each failed check asks its own question, and every one asked must be answered Yes. A refusal
    // of the first skips the second, since the path is already rejected.
    const bool refused =
        (!safe && Ask(this, QStringLiteral("The database is located on a shared drive or a network "
                                           "drive.\nAre you sure you want to use this unsafe "
                                           "database path?")) != QMessageBox::Yes) ||
        (!wipeable &&
         Ask(this, QStringLiteral("The database is located on a copy-on-write file system, "
                                  "which keeps old copies of\nchanged blocks. This means that "
                                  "you will not be able to securely delete files.\nAre you sure "
                                  "you want to use this unsafe database path?")) !=
             QMessageBox::Yes);
    if (refused) {
      ExpandSettings();
      database_path_->setFocus();
      return false;
    }
  }
  return true;
}

void CConnectDlg::SaveCurrentProfileToRegistry() {
  // Uses the text in the box, so typing a new name saves the fields as a profile under that name.
  store_.SaveProfile(profile_box_->currentText().toStdString(), *profile_);
}

void CConnectDlg::accept() {
  // A failed check keeps the dialog open with nothing saved. The profile is stored before the base
  // class closes the dialog, so a caller that sees it accepted finds the profile saved.
  if (!ValidateProfile()) return;
  SaveCurrentProfileToRegistry();
  vaulder_gui::VaulderDialog::accept();
}

// Uses its arguments alone and no field of the dialog, so the choice can be applied to a profile
// by name with any store.
void CConnectDlg::DoRememberPassword(const std::string& profile_name, bool remember,
                                     const ObfuscatedString& password,
                                     const COfficeOptions& options, const ProfileStore& store) {
  store.DoRememberPassword(profile_name, remember, password, options);
}

}  // namespace vaulder_app
