/*
 * Drives the connect dialog the way a user would and checks the three places its work shows: the
 * controls, the working profile and the settings file. A fixture builds a dialog on a temporary
 * ini file, scripted message boxes and folder pickers, a fixed list of network addresses and
 * canned answers to the path checks. Tests edit controls, call accept or reject, then look at
 * balloons, focus and stored entries. Modal windows block the call that opens them, so their
 * answers must be queued, or a timer must be running, before the step that opens them.
 */
#include "app/shell/connection/connect_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/records/office_options.h"
#include "app/shell/connection/connect_intranet_dlg.h"
#include "app/shell/connection/data_protection.h"
#include "engine/secure/clear_string.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/qt_platform/qt_profile_settings.h"
#include "gui_components/testing/balloon_probe.h"
#include "gui_components/testing/scripted_file_dialogs.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/warnings/warning_dialog.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder_gui::CBalloonHelp;

// Copies the clear text out through a ClearString, so that a test can compare a password with a
// plain literal.
std::string Clear(const ObfuscatedString& text) {
  ClearString clear;
  text.GetClearString(clear);
  return clear.text;
}

// What the path checks answer, and the folders they were asked about.
struct PathAnswers {
  // Both answers start as true, so a test that says nothing about paths is asked no question about
  // them.
  bool safe = true;
  bool wipeable = true;
  std::vector<std::string> asked;
};
// A global because PathChecks holds plain function pointers, which cannot carry a fixture pointer.
// It outlives each test, so the fixture's constructor puts the defaults back.
PathAnswers g_path_answers;
bool AnswerSafe(const std::string& folder) {
  g_path_answers.asked.push_back(folder);
  return g_path_answers.safe;
}
// Unlike AnswerSafe this one records nothing, so `asked` holds one entry for each safety check and
// not two for each path.
bool AnswerWipeable(const std::string&) { return g_path_answers.wipeable; }

// Answers the modal windows a step opens: warning dialogs are accepted (their kinds noted),
// the intranet dialog gets `intranet` run on it first. The timer fires inside the modal loop.
class ModalAnswerer final : public QObject {
 public:
  // An interval of 0 makes the timer fire on each pass of the event loop, including the nested
  // loop of a modal dialog, which is how code can run while the opening call is still blocked.
  // With no modal window both casts give null and the tick does nothing.
  ModalAnswerer() {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* warning = dynamic_cast<vaulder_gui::WarningDialogBase*>(modal)) {
        warnings.push_back(warning->Kind());
        warning->accept();
      } else if (auto* dialog = dynamic_cast<CConnectIntranetDlg*>(modal)) {
        // The function is not cleared after it has run, so it has to close the dialog itself with
        // accept or reject. If it did not, it would run again on the next tick and the call that
        // opened the dialog would not return.
        if (intranet) intranet(*dialog);
      }
    });
    timer_.start();
  }
  // Kinds in the order shown, gathered over the answerer's whole life: a second warning of kind 12
  // turns {12} into {12, 12}.
  std::vector<int> warnings;
  std::function<void(CConnectIntranetDlg&)> intranet;

 private:
  QTimer timer_;
};

// Holds the whole environment of a dialog. The members are declared in order of need: the paths
// come from dir_, settings_ and protection_ from the paths, and dialog_ stands last because it
// uses the others. Tests share the process-wide hooks, so the constructor sets them and the
// destructor clears them.
class ConnectDlgTest : public ::testing::Test {
 protected:
  ConnectDlgTest() {
    // The database folder has to exist, or every accept would stop at the question whether to
    // create it.
    std::filesystem::create_directory(data_);
    g_path_answers = PathAnswers();
    vaulder_gui::SetApplicationProfile(&settings_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::SetFileDialogs(&folders_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
  }
  ~ConnectDlgTest() override {
    // The dialog goes first, while the settings, boxes and registry it may use are still
    // installed. The hooks are then set to null before the members they point to are destroyed, so
    // no global is left pointing into a dead fixture.
    dialog_.reset();
    CloseBalloons();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetFileDialogs(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::SetApplicationProfile(nullptr);
  }

  ProfileStore Store(DataProtection* protection) {
    // The protection is a parameter so that a test can pass one that does not work. The last value
    // is the data directory a profile without its own gets, which the first-run case expects back
    // with the slash.
    return ProfileStore{settings_, protection, addresses_, data_.string() + "/"};
  }
  // A new dialog on the working profile, shown, its fields ready.
  CConnectDlg& Open(DataProtection* protection) {
    // Destroys the previous dialog before the new one is built; the assignment alone would build
    // the new one first and have both alive for a moment. A reference returned by an earlier Open
    // is therefore dead from here on.
    dialog_.reset();
    CloseBalloons();
    dialog_ = std::make_unique<CConnectDlg>(&profile_, nullptr, Store(protection),
                                            CConnectDlg::PathChecks{&AnswerSafe, &AnswerWipeable});
    dialog_->show();
    // QApplication::focusWidget() reports a widget only in the active window, so the focus checks
    // need this. The pending events are then run before Ready() is asked.
    QApplication::setActiveWindow(dialog_.get());
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog_->Ready());
    return *dialog_;
  }
  CConnectDlg& Open() { return Open(&protection_); }
  // The fields of a profile that passes every check.
  void FillValid(CConnectDlg& d) {
    // Capitals here and in the office name let the saving test see that both are stored in small
    // letters: "Alice" comes back as "alice".
    d.UserName()->setText("Alice");
    d.Password()->SetSecureText(ObfuscatedString("pw"));
    d.OfficeName()->setText("Orrinvale");
    // Given without a closing slash; validation adds it, so the profile and the path check see the
    // folder name plus "/".
    d.DatabasePath()->setText(QString::fromStdString(data_.string()));
    d.IntranetHost()->setText("vault.office.lan");
    d.ServerPort()->setText("2222");
    d.KeepAliveTimeout()->setText("30");
  }
  static CBalloonHelp* Balloon() { return vaulder_gui::ShownBalloon(); }
  static void CloseBalloons() { vaulder_gui::CloseBalloons(); }
  std::string Setting(const std::string& profile, const char* entry) {
    // "(none)" keeps a missing entry apart from one stored as an empty string.
    return settings_.GetProfileString(ProfileSection(profile), entry).value_or("(none)");
  }
  bool Remembered(const std::string& profile) {
    // Looks only for the presence of the entry, so it says nothing about whether the stored bytes
    // can still be unprotected.
    return settings_.GetProfileBinary(ProfileSection(profile), "Remember Password").has_value();
  }
  void WriteIni(const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and complete before any settings object opens it.
    std::ofstream(ini_, std::ios::binary | std::ios::trunc) << text;
  }

  platform::testing::TempDir dir_;
  std::filesystem::path ini_ = dir_ / "Vaulder.ini";
  std::filesystem::path data_ = dir_ / "data";
  vaulder_gui::QtProfileSettings settings_{QString::fromStdString(ini_.string())};
  DataProtection protection_{dir_ / DataProtection::kKeyFileName};
  // Loopback plus one address in 192.168.x.x: with the default ranges the dialog chooses the
  // intranet server and puts the star on its label.
  platform::ListedInterfaceAddresses addresses_{{{127, 0, 0, 1}, {192, 168, 1, 5}}};
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::ScriptedFileDialogs folders_;
  vaulder_gui::PopupRegistry registry_;
  // Shared by all dialogs of a test, as the main frame's profile would be: what one accepted
  // dialog wrote is still here for DoRememberPassword afterwards.
  connection_parameters profile_;
  std::unique_ptr<CConnectDlg> dialog_;
};

// Stored settings files, written as a person or an older client would leave them, and what
// the dialog makes of each. QtProfileSettings reads the file afresh for every case.
TEST_F(ConnectDlgTest, StoredProfilesTable) {
  std::vector<uint8_t> remembered;
  // Protected once by the same protection_ that the store gets below, and under the same name as
  // the entry it is written to, so the dialog can open it.
  ASSERT_TRUE(protection_.Protect("Remember Password", ObfuscatedString("s3cret"), remembered));
  struct Case {
    const char* what;
    const char* ini;
    bool add_remembered;  // "work" also gets a remembered password that opens
    const char* box;      // the profile box's text
    int selected;         // its selected entry, -1 for none
    std::function<void(const connection_parameters&, CConnectDlg&)> check;
  };
  const Case cases[] = {
      {"first run", "", false, "My Profile", 0,
       [&](const connection_parameters& p, CConnectDlg& d) {
         // With no stored profile the port and timeout stay blank. The next case shows the
         // contrast: a stored profile that merely lacks them gets 2222 and 30.
         EXPECT_EQ(p.server_port, "");
         EXPECT_EQ(p.keep_alive_timeout, "");
         EXPECT_EQ(p.data_directory, data_.string() + "/");
         EXPECT_EQ(d.DatabasePath()->text().toStdString(), data_.string() + "/");
         EXPECT_FALSE(d.RememberPassword()->isChecked());
         EXPECT_FALSE(d.RememberPassword()->isEnabled());
         EXPECT_EQ(QApplication::focusWidget(), d.UserName());
         EXPECT_EQ(d.IntranetHostLabel()->text(), "*Intranet Server Host:");
         EXPECT_EQ(d.InternetHostLabel()->text(), "Internet Server Host:");
       }},
      {"no port and no timeout",
       "[Connect%20Settings]\nLast%20Profile=work\nwork\\User%20Name=bob\n"
       "work\\Data%20Directory=/srv/vaulder\n",
       false, "work", 0,
       [](const connection_parameters& p, CConnectDlg& d) {
         EXPECT_EQ(p.server_port, "2222");
         EXPECT_EQ(p.keep_alive_timeout, "30");
         EXPECT_EQ(d.ServerPort()->text(), "2222");
         EXPECT_EQ(p.data_directory, "/srv/vaulder/");
         EXPECT_EQ(p.user_name, "bob");
         // The focus goes to the first thing still to be typed: the password when a user name is
         // stored, the user name on a first run.
         EXPECT_EQ(QApplication::focusWidget(), d.Password());
       }},
      {"a proxy type in small letters",
       "[Connect%20Settings]\nLast%20Profile=work\nwork\\Proxy%20Type=socks4\n"
       "work\\Proxy%20Server%20Port=1081\n",
       false, "work", 0,
       [](const connection_parameters& p, CConnectDlg& d) {
         EXPECT_EQ(p.proxy_type, kProxySocks4);
         EXPECT_EQ(d.ProxyType()->currentText(), "SOCKS4");
         // The stored 1081 is kept. Only picking a type in the box sets the default port, 1080 for
         // SOCKS4; loading a profile must not.
         EXPECT_EQ(d.ProxyPort()->text(), "1081");
       }},
      {"an unknown proxy type", "[Connect%20Settings]\nwork\\Proxy%20Type=FTP\n", false, "work", 0,
       [](const connection_parameters& p, CConnectDlg& d) {
         EXPECT_EQ(p.proxy_type, kProxyNone);
         EXPECT_EQ(d.ProxyType()->currentText(), "None");
       }},
      {"TRUE in capitals, an address outside the ranges left",
       "[Connect%20Settings]\nLast%20Profile=work\nwork\\Use%20Intranet%2010.x.x.x=TRUE\n"
       "work\\Use%20Intranet%20192.168.x.x=false\nwork\\Use%20Intranet%20169.254.x.x=true\n",
       false, "work", 0,
       [](const connection_parameters& p, CConnectDlg& d) {
         EXPECT_FALSE(p.use_intranet_10);
         EXPECT_FALSE(p.use_intranet_192_168);
         EXPECT_TRUE(p.use_intranet_172_16);
         EXPECT_TRUE(p.use_intranet_169_254);
         EXPECT_TRUE(p.use_internet_server);
         EXPECT_EQ(d.InternetHostLabel()->text(), "*Internet Server Host:");
         EXPECT_EQ(d.IntranetHostLabel()->text(), "Intranet Server Host:");
       }},
      {"an empty last profile selects the first",
       "[Connect%20Settings]\nLast%20Profile=\nzeta\\User%20Name=z\nalpha\\User%20Name=a\n", false,
       "alpha", 0,
       [](const connection_parameters& p, CConnectDlg& d) {
         // The file names zeta first, yet alpha is entry 0, so the box does not follow the order
         // of the file.
         EXPECT_EQ(p.user_name, "a");
         EXPECT_EQ(d.ProfileBox()->count(), 2);
       }},
      {"an unknown last profile selects nothing and takes the defaults",
       "[Connect%20Settings]\nLast%20Profile=gone\nwork\\User%20Name=bob\n", false, "", -1,
       [&](const connection_parameters& p, CConnectDlg& d) {
         // Nothing is borrowed from "work", although it is the only profile: the name stays empty
         // and the port blank, as on a first run.
         EXPECT_EQ(p.user_name, "");
         EXPECT_EQ(p.server_port, "");
         EXPECT_EQ(p.data_directory, data_.string() + "/");
         EXPECT_EQ(d.ProfileBox()->count(), 1);
       }},
      {"a password that does not unprotect",
       "[Connect%20Settings]\nLast%20Profile=work\nwork\\User%20Name=bob\n"
       "work\\Remember%20Password=@ByteArray(\\x1\\x2\\x3)\n",
       false, "work", 0,
       [](const connection_parameters& p, CConnectDlg& d) {
         // Bytes that cannot be opened count as no password at all: the field is empty and the box
         // unticked, with no error to answer.
         EXPECT_EQ(p.password.GetLength(), 0);
         EXPECT_FALSE(p.remember_password);
         EXPECT_FALSE(d.RememberPassword()->isChecked());
         EXPECT_EQ(d.Password()->DisplayText(), "");
       }},
      {"a remembered password",
       "[Connect%20Settings]\nLast%20Profile=work\nwork\\User%20Name=bob\n", true, "work", 0,
       [](const connection_parameters& p, CConnectDlg& d) {
         EXPECT_EQ(Clear(p.password), "s3cret");
         EXPECT_TRUE(p.remember_password);
         // One asterisk for each character: "s3cret" has six.
         EXPECT_EQ(d.Password()->DisplayText(), "******");
         EXPECT_TRUE(d.RememberPassword()->isChecked());
         EXPECT_TRUE(d.RememberPassword()->isEnabled());
         EXPECT_EQ(QApplication::focusWidget(), d.Password());
       }},
      {"a remembered password the profile may no longer use",
       "[Connect%20Settings]\nLast%20Profile=work\nwork\\User%20Name=bob\n"
       "work\\Remember%20Password%20Enabled=false\n",
       true, "work", 0,
       [](const connection_parameters&, CConnectDlg& d) {
         // The stored bytes would open here, as in the case before; the entry set to false alone
         // keeps the password hidden and the box disabled.
         EXPECT_EQ(d.Password()->DisplayText(), "");
         EXPECT_FALSE(d.RememberPassword()->isChecked());
         EXPECT_FALSE(d.RememberPassword()->isEnabled());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(ini_);
    WriteIni(c.ini);
    // Declared before the store and the dialog that work on it, so it outlives both at the end of
    // the round.
    vaulder_gui::QtProfileSettings fresh(QString::fromStdString(ini_.string()));
    if (c.add_remembered) {
      ASSERT_TRUE(
          fresh.WriteProfileBinary(ProfileSection("work"), "Remember Password", remembered));
    }
    dialog_.reset();
    ProfileStore store{fresh, &protection_, addresses_, data_.string() + "/"};
    // Every case reuses profile_, so loading must overwrite what the last case left. The unknown
    // profile, for instance, expects an empty user name right after a case that set it to "a".
    CConnectDlg dialog(&profile_, nullptr, store, {&AnswerSafe, &AnswerWipeable});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.ProfileBox()->currentText().toStdString(), c.box);
    EXPECT_EQ(dialog.ProfileBox()->currentIndex(), c.selected);
    // expanded_ starts as true in the class, so this proves that the lower half has been collapsed
    // by the time the dialog is up.
    EXPECT_FALSE(dialog.SettingsExpanded());
    c.check(profile_, dialog);
  }
}

// Each check of OK in order: its balloon at its control, the focus there, the collapsed
// dialog expanded for the fields of its lower half, nothing saved and the dialog still open.
TEST_F(ConnectDlgTest, ValidationTable) {
  struct Row {
    const char* what;
    std::function<void(CConnectDlg&)> edit;
    std::function<QWidget*(CConnectDlg&)> control;
    const char* title;
    const char* text;
    bool expanded;
  };
  const char* const kUserChars =
      "The user name cannont contain any of the following characters:\n\\ / : * ? \" < > | , ;";
  const char* const kOfficeChars =
      "The office name cannont contain any of the following characters:\n\\ / : * ? \" < > | , ;";
  const auto user = [](CConnectDlg& d) -> QWidget* { return d.UserName(); };
  const auto office = [](CConnectDlg& d) -> QWidget* { return d.OfficeName(); };
  const auto port = [](CConnectDlg& d) -> QWidget* { return d.ServerPort(); };
  const auto proxy_port = [](CConnectDlg& d) -> QWidget* { return d.ProxyPort(); };
  const auto socks = [](CConnectDlg& d) {
    // setCurrentIndex does not send activated(), which Qt keeps for a choice made by the user, so
    // the signal is sent by hand. Entry 1 is SOCKS4, and the proxy host stays empty.
    d.ProxyType()->setCurrentIndex(1);
    emit d.ProxyType()->activated(1);
  };
  // Each edit spoils one field of an otherwise valid dialog, so the balloon can only come from the
  // check under test.
  const Row rows[] = {
      {"empty user name", [](CConnectDlg& d) { d.UserName()->clear(); }, user, "Invalid User Name",
       "Please enter a valid user name", false},
      {"a slash in the user name", [](CConnectDlg& d) { d.UserName()->setText("a/b"); }, user,
       "Invalid User Name", kUserChars, false},
      {"a semicolon in the user name", [](CConnectDlg& d) { d.UserName()->setText("a;b"); }, user,
       "Invalid User Name", kUserChars, false},
      {"a control character in the user name",
       [](CConnectDlg& d) { d.UserName()->setText("a\tb"); }, user, "Invalid User Name", kUserChars,
       false},
      {"empty password", [](CConnectDlg& d) { d.Password()->ClearText(); },
       [](CConnectDlg& d) -> QWidget* { return d.Password(); }, "Invalid Password",
       "Please enter a valid user password", false},
      {"empty office name", [](CConnectDlg& d) { d.OfficeName()->clear(); }, office,
       "Invalid Office Name", "Please enter a valid office name", false},
      {"a colon in the office name", [](CConnectDlg& d) { d.OfficeName()->setText("c:"); }, office,
       "Invalid Office Name", kOfficeChars, false},
      {"a line break in the office name",
       [](CConnectDlg& d) { d.OfficeName()->setText("o\nffice"); }, office, "Invalid Office Name",
       kOfficeChars, false},
      {"a database folder the user does not create",
       [this](CConnectDlg& d) {
         d.DatabasePath()->setText(QString::fromStdString((dir_ / "missing").string()));
         // Answers the question whether to create the missing folder. A No leaves the path
         // invalid, and the balloon follows.
         boxes_.SetNextAnswer(QMessageBox::No);
       },
       [](CConnectDlg& d) -> QWidget* { return d.DatabasePath(); }, "Invalid Database Path",
       "Please enter a valid database path", true},
      {"empty intranet host", [](CConnectDlg& d) { d.IntranetHost()->clear(); },
       [](CConnectDlg& d) -> QWidget* { return d.IntranetHost(); }, "Invalid Intranet Server Host",
       "Please enter a valid intranet server host", true},
      {"intranet host 0.0.0.0", [](CConnectDlg& d) { d.IntranetHost()->setText("0.0.0.0"); },
       [](CConnectDlg& d) -> QWidget* { return d.IntranetHost(); }, "Invalid Intranet Server Host",
       "Please enter a valid intranet server host", true},
      {"empty server port", [](CConnectDlg& d) { d.ServerPort()->clear(); }, port,
       "Invalid Server Port", "Please enter a valid server port", true},
      {"server port 0", [](CConnectDlg& d) { d.ServerPort()->setText("0"); }, port,
       "Invalid Server Port", "Please enter a valid server port", true},
      {"server port 65536", [](CConnectDlg& d) { d.ServerPort()->setText("65536"); }, port,
       "Invalid Server Port", "Please enter a valid server port", true},
      {"server port 123456", [](CConnectDlg& d) { d.ServerPort()->setText("123456"); }, port,
       "Invalid Server Port", "Please enter a valid server port", true},
      {"empty keep-alive timeout", [](CConnectDlg& d) { d.KeepAliveTimeout()->clear(); },
       [](CConnectDlg& d) -> QWidget* { return d.KeepAliveTimeout(); },
       "Invalid Keep Alive Timeout", "Please enter a valid keep alive timeout", true},
      {"a proxy without its host", socks, [](CConnectDlg& d) -> QWidget* { return d.ProxyHost(); },
       "Invalid Proxy Server Host", "Please enter a valid proxy server host", true},
      {"a proxy without its port",
       [&](CConnectDlg& d) {
         socks(d);
         d.ProxyHost()->setText("proxy.lan");
         // Has to come after socks(d), because picking the type writes 1080 into this field. The
         // host is filled because it is checked before the port and would be refused first.
         d.ProxyPort()->clear();
       },
       proxy_port, "Invalid Proxy Server Port", "Please enter a valid proxy server port", true},
      {"a proxy port of 70000",
       [&](CConnectDlg& d) {
         socks(d);
         d.ProxyHost()->setText("proxy.lan");
         // One of the values above 65535, the highest port number; the server port rows try the
         // nearest one, 65536.
         d.ProxyPort()->setText("70000");
       },
       proxy_port, "Invalid Proxy Server Port", "Please enter a valid proxy server port", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CConnectDlg& d = Open();
    FillValid(d);
    row.edit(d);
    d.accept();
    EXPECT_TRUE(d.isVisible());
    // 0 is both the result of a dialog not yet finished and that of a rejected one, so the
    // visibility check before it is needed to tell them apart.
    EXPECT_EQ(d.result(), 0);
    CBalloonHelp* balloon = Balloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->windowTitle(), row.title);
    EXPECT_EQ(balloon->Message(), row.text);
    QWidget* control = row.control(d);
    // The balloon points at the centre of the control. The point is worked out after accept, when
    // an expanded dialog has its final layout.
    EXPECT_EQ(balloon->Anchor(),
              control->mapToGlobal(QPoint(control->width() / 2, control->height() / 2)));
    EXPECT_EQ(QApplication::focusWidget(), control);
    EXPECT_EQ(d.SettingsExpanded(), row.expanded);
    // The lower half is disabled while collapsed, and a disabled widget cannot take the focus, so
    // the expansion has to come before the focus is set.
    EXPECT_TRUE(control->isEnabled());
    // No row may save, so the entry stays missing through the whole table. One row wrongly
    // accepted would also make the later rows fail here.
    EXPECT_FALSE(settings_.GetProfileString("Connect Settings", "Last Profile"));
  }

  // With the internet host in use the intranet host may stay empty, and vice versa.
  addresses_.Set({{84, 1, 2, 3}});
  CConnectDlg& internet = Open();
  FillValid(internet);
  internet.IntranetHost()->clear();
  internet.accept();
  ASSERT_NE(Balloon(), nullptr);
  EXPECT_EQ(Balloon()->windowTitle(), "Invalid Internet Server Host");
  // Removes the first balloon, so that finding none after the second accept means that this accept
  // raised none. The same dialog can be confirmed again after a refusal.
  CloseBalloons();
  internet.InternetHost()->setText("vault.example.com");
  internet.accept();
  EXPECT_EQ(Balloon(), nullptr);
  EXPECT_EQ(internet.result(), QDialog::Accepted);
}

TEST_F(ConnectDlgTest, OkSavesTheValidatedProfileUnderTheTypedName) {
  CConnectDlg& d = Open();
  // QSettings uses the slash to separate groups in a key, so such a name has to survive both the
  // storing and the listing by the next dialog.
  d.ProfileBox()->setEditText("Office/Laptop");
  FillValid(d);
  d.accept();
  EXPECT_EQ(Balloon(), nullptr);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(profile_.user_name, "alice");
  EXPECT_EQ(profile_.office_name, "orrinvale");
  EXPECT_EQ(Clear(profile_.password), "pw");
  EXPECT_EQ(profile_.data_directory, data_.string() + "/");
  EXPECT_EQ(settings_.GetProfileString("Connect Settings", "Last Profile"), "Office/Laptop");
  EXPECT_EQ(Setting("Office/Laptop", "User Name"), "alice");
  EXPECT_EQ(Setting("Office/Laptop", "Office Name"), "orrinvale");
  EXPECT_EQ(Setting("Office/Laptop", "Data Directory"), data_.string() + "/");
  // The typed password is in the working profile but not in the settings; OK alone never stores
  // it.
  EXPECT_FALSE(Remembered("Office/Laptop"));
  // One question only, and about the completed path: the check runs after the closing slash has
  // been added.
  EXPECT_EQ(g_path_answers.asked, std::vector<std::string>{data_.string() + "/"});
  // The next dialog lists it and selects it.
  CConnectDlg& next = Open();
  EXPECT_EQ(next.ProfileBox()->currentText(), "Office/Laptop");
  EXPECT_EQ(next.UserName()->text(), "alice");
}

// A database path that begins with a dot lies in the program's own folder.
TEST_F(ConnectDlgTest, RelativeDatabasePaths) {
  // The folder of the running test program, against which the dotted paths are resolved: both
  // "./data" and ".data" become this folder plus "/data".
  const std::string program = QCoreApplication::applicationDirPath().toStdString();
  struct Case {
    const char* typed;
    const char* box;  // the message the path gives, empty when it is accepted
  };
  const std::string missing_data =
      "The directory \"" + program + "/data\" does not exist.  Create it?";
  const Case cases[] = {
      {".", ""},
      {"./", ""},
      {"./data", missing_data.c_str()},
      {".data", missing_data.c_str()},
      {"../data", "You can use '.' but not '..' in the database path."},
      {"..", "You can use '.' but not '..' in the database path."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CConnectDlg& d = Open();
    FillValid(d);
    d.DatabasePath()->setText(c.typed);
    // The list of shown boxes grows from one refused case to the next, so each case counts from
    // here.
    const size_t boxes_before = boxes_.shown().size();
    boxes_.SetNextAnswer(QMessageBox::No);
    d.accept();
    if (*c.box == '\0') {
      EXPECT_EQ(d.result(), QDialog::Accepted);
      EXPECT_EQ(profile_.data_directory, program + "/");
      EXPECT_EQ(boxes_.shown().size(), boxes_before);
      // The No queued above was not used. A fresh object drops it, and assigning into boxes_ keeps
      // its address, so the pointer given to SetMessageBoxes stays valid.
      boxes_ = vaulder_gui::ScriptedMessageBoxes();
    } else {
      // Exactly one box: once the path has been refused, nothing further is asked.
      ASSERT_EQ(boxes_.shown().size(), boxes_before + 1);
      EXPECT_EQ(boxes_.shown().back().text.toStdString(), c.box);
      EXPECT_EQ(d.result(), 0);
      EXPECT_TRUE(d.SettingsExpanded());
      EXPECT_EQ(QApplication::focusWidget(), d.DatabasePath());
    }
  }
}

TEST_F(ConnectDlgTest, ProxyKindsSetTheirDefaultPortsAndFields) {
  CConnectDlg& d = Open();
  // The dialog opens collapsed with its lower half disabled, so it is expanded before the enabled
  // states are compared.
  d.SettingsButton()->click();
  d.ServerPort()->setText("2222");
  d.ProxyPort()->setText("3128");
  struct Step {
    int index;
    const char* server_port;
    const char* proxy_port;
    bool host, credentials;
  };
  // The steps build on each other. SOCKS4 replaces 3128 with 1080 and leaves 2222; HTTP sets 443
  // and 80; None changes no text; the last SOCKS4 sets 1080 again but does not bring 2222 back, so
  // the server port remains 443.
  const Step steps[] = {
      {1, "2222", "1080", true, false},  // SOCKS4: only the proxy port
      {2, "443", "80", true, true},      // HTTP: both ports
      {0, "443", "80", false, false},    // None keeps the texts
      {1, "443", "1080", true, false},
  };
  for (const Step& step : steps) {
    d.ProxyType()->setCurrentIndex(step.index);
    emit d.ProxyType()->activated(step.index);
    EXPECT_EQ(d.ServerPort()->text(), step.server_port) << step.index;
    EXPECT_EQ(d.ProxyPort()->text(), step.proxy_port) << step.index;
    EXPECT_EQ(d.ProxyHost()->isEnabled(), step.host) << step.index;
    EXPECT_EQ(d.ProxyPort()->isEnabled(), step.host) << step.index;
    EXPECT_EQ(d.ProxyUserName()->isEnabled(), step.credentials) << step.index;
    EXPECT_EQ(d.ProxyPassword()->isEnabled(), step.credentials) << step.index;
  }
  // Collapsing disables the whole lower half; expanding restores the proxy kind's fields.
  d.SettingsButton()->click();
  // The last step left SOCKS4 chosen, so after the next expansion the proxy host is enabled again
  // while the user name, which only HTTP enables, is not.
  EXPECT_FALSE(d.SettingsExpanded());
  EXPECT_EQ(d.SettingsButton()->text(), "&Settings >>");
  EXPECT_FALSE(d.ProxyHost()->isEnabled());
  EXPECT_FALSE(d.DatabasePath()->isEnabled());
  d.SettingsButton()->click();
  EXPECT_EQ(d.SettingsButton()->text(), "&Settings <<");
  EXPECT_TRUE(d.ProxyHost()->isEnabled());
  EXPECT_FALSE(d.ProxyUserName()->isEnabled());
}

// Remembering and forgetting, with the settings file looked at after every step.
TEST_F(ConnectDlgTest, RememberAndForget) {
  COfficeOptions office;
  office.AllowRememberPassword = true;
  ModalAnswerer modals;
  // A profile whose password a login remembered.
  {
    CConnectDlg& d = Open();
    d.ProfileBox()->setEditText("home");
    FillValid(d);
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
  }
  // The empty name means the last profile, which the accepted dialog has just set to "home".
  CConnectDlg::DoRememberPassword("", true, ObfuscatedString("pw"), office, Store(&protection_));
  ASSERT_TRUE(Remembered("home"));

  // Shown masked and ticked; one character typed in the user name forgets it at once.
  CConnectDlg& first = Open();
  EXPECT_EQ(first.Password()->DisplayText(), "**");
  EXPECT_TRUE(first.RememberPassword()->isChecked());
  first.UserName()->setFocus();
  // A real key event, so the edit arrives as typing would. The stored password goes with the first
  // character, before OK or Cancel is chosen.
  QTest::keyClick(first.UserName(), Qt::Key_X);
  EXPECT_FALSE(first.RememberPassword()->isChecked());
  EXPECT_FALSE(Remembered("home"));
  first.reject();
  EXPECT_FALSE(Remembered("home"));
  EXPECT_EQ(Setting("home", "User Name"), "alice");  // Cancel saved nothing

  // Nothing to show now; typing a password enables the box; ticking it warns and asks.
  CConnectDlg& second = Open();
  EXPECT_EQ(second.Password()->DisplayText(), "");
  EXPECT_FALSE(second.RememberPassword()->isEnabled());
  second.Password()->setFocus();
  QTest::keyClicks(second.Password(), "pw");
  EXPECT_TRUE(second.RememberPassword()->isEnabled());
  // Queued before the click, because the click returns only after the warning and the question
  // have both been answered.
  boxes_.SetNextAnswer(QMessageBox::No);
  second.RememberPassword()->click();
  EXPECT_EQ(modals.warnings, std::vector<int>{12});
  EXPECT_FALSE(second.RememberPassword()->isChecked());
  boxes_.SetNextAnswer(QMessageBox::Yes);
  second.RememberPassword()->click();
  // Refusing the question did not silence the warning: the second try shows it again.
  EXPECT_EQ(modals.warnings, (std::vector<int>{12, 12}));
  EXPECT_TRUE(second.RememberPassword()->isChecked());
  EXPECT_EQ(boxes_.shown().back().text,
            "The remember password option may reduce the security of your data.  Are you sure "
            "you want to take this action?");
  EXPECT_FALSE(Remembered("home"));  // only a login remembers
  second.accept();
  ASSERT_EQ(second.result(), QDialog::Accepted);
  // OK carries the tick into the working profile and no further; the call below, standing for a
  // completed login, is what stores the password.
  EXPECT_TRUE(profile_.remember_password);
  EXPECT_FALSE(Remembered("home"));
  CConnectDlg::DoRememberPassword("", profile_.remember_password, profile_.password, office,
                                  Store(&protection_));
  EXPECT_TRUE(Remembered("home"));

  // Unticking forgets at once, even when the dialog is then cancelled.
  CConnectDlg& third = Open();
  EXPECT_TRUE(third.RememberPassword()->isChecked());
  third.RememberPassword()->click();
  EXPECT_FALSE(Remembered("home"));
  third.reject();
  EXPECT_FALSE(Remembered("home"));
  // Unticking removes the password but does not bar the profile from remembering one again, unlike
  // the case without data protection below, where the entry turns to "false".
  EXPECT_EQ(Setting("home", "Remember Password Enabled"), "true");

  // Without data protection the box stays disabled, and forgetting marks the profile.
  DataProtection none(dir_ / "missing" / "key");
  // The key file's folder does not exist, so this protection is not available. Typing a password,
  // which enabled the box in the second dialog, leaves it disabled here.
  CConnectDlg& fourth = Open(&none);
  EXPECT_FALSE(fourth.RememberPassword()->isEnabled());
  fourth.Password()->setFocus();
  QTest::keyClicks(fourth.Password(), "pw");
  EXPECT_FALSE(fourth.RememberPassword()->isEnabled());
  EXPECT_EQ(Setting("home", "Remember Password Enabled"), "false");
}

// Choosing another profile shows that profile's remembered password or none, never the one
// shown before.
TEST_F(ConnectDlgTest, ChoosingAProfileShowsOnlyItsOwnPassword) {
  COfficeOptions office;
  const ProfileStore store = Store(&protection_);
  connection_parameters stored;
  stored.user_name = "alice";
  // The names begin with a, b and c, so they stand at entries 0, 1 and 2 of the box, which the
  // steps below rely on.
  for (const char* name : {"a remembered", "b not allowed", "c without"}) {
    store.SaveProfile(name, stored);
  }
  store.DoRememberPassword("a remembered", true, ObfuscatedString("first"), office);
  store.DoRememberPassword("b not allowed", true, ObfuscatedString("second"), office);
  // Written after the password was stored, so this profile has both a password and the mark that
  // forbids its use.
  ASSERT_TRUE(settings_.WriteProfileString(ProfileSection("b not allowed"),
                                           "Remember Password Enabled", "false"));
  ASSERT_TRUE(settings_.WriteProfileString("Connect Settings", "Last Profile", "a remembered"));
  CConnectDlg& d = Open();
  struct Step {
    int index;
    const char* shown;
    bool ticked;
  };
  // "first" gives five asterisks and "second" would give six, so the count shows whose password is
  // on display. Returning to entry 0 after each of the others shows that it is loaded again and
  // not lost.
  const Step steps[] = {{1, "", false}, {0, "*****", true}, {2, "", false}, {0, "*****", true}};
  for (const Step& step : steps) {
    d.ProfileBox()->setCurrentIndex(step.index);
    emit d.ProfileBox()->activated(step.index);
    QCoreApplication::processEvents();
    EXPECT_EQ(d.Password()->DisplayText(), step.shown) << step.index;
    EXPECT_EQ(d.RememberPassword()->isChecked(), step.ticked) << step.index;
  }
  // Choosing is not editing: both remembered passwords are still stored.
  EXPECT_TRUE(Remembered("a remembered"));
  // Showing another profile changes the password field just as typing does, but must not run the
  // forgetting that typing sets off.
  EXPECT_TRUE(Remembered("b not allowed"));
}

TEST_F(ConnectDlgTest, UnsafeDatabasePathsAreQuestioned) {
  const std::string path = data_.string() + "/";
  const QString shared =
      "The database is located on a shared drive or a network drive.\nAre you sure you want "
      "to use this unsafe database path?";
  const QString copy_on_write =
      "The database is located on a copy-on-write file system, which keeps old copies of\n"
      "changed blocks. This means that you will not be able to securely delete files.\nAre you "
      "sure you want to use this unsafe database path?";
  struct Case {
    const char* what;
    bool safe, wipeable;
    std::vector<QMessageBox::StandardButton> answers;
    std::vector<QString> questions;
    bool accepted;
  };
  // The shared-drive question comes before the copy-on-write one, and the first No ends the
  // matter: with both problems, Yes then No shows two questions, while No shows one.
  const Case cases[] = {
      {"a safe path asks nothing", true, true, {}, {}, true},
      {"a shared path, Yes", false, true, {QMessageBox::Yes}, {shared}, true},
      {"a shared path, No", false, true, {QMessageBox::No}, {shared}, false},
      {"no secure deletion, Yes", true, false, {QMessageBox::Yes}, {copy_on_write}, true},
      {"both, Yes then No",
       false,
       false,
       {QMessageBox::Yes, QMessageBox::No},
       {shared, copy_on_write},
       false},
      {"both, No asks no more", false, false, {QMessageBox::No}, {shared}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    for (QMessageBox::StandardButton answer : c.answers) boxes_.SetNextAnswer(answer);
    g_path_answers.safe = c.safe;
    g_path_answers.wipeable = c.wipeable;
    // The path warning of its own is shown once, then the user ticked "do not show" for it.
    ASSERT_TRUE(settings_.WriteProfileString("Warnings", "Database Path", path));
    CConnectDlg& d = Open();
    FillValid(d);
    d.accept();
    // The whole list is compared, so a question too many fails the case just as a missing one
    // does.
    std::vector<QString> asked;
    for (const auto& shown : boxes_.shown()) asked.push_back(shown.text);
    EXPECT_EQ(asked, c.questions);
    EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
    if (!c.accepted) {
      EXPECT_TRUE(d.SettingsExpanded());
      EXPECT_EQ(QApplication::focusWidget(), d.DatabasePath());
    }
  }
  // An unsafe path the user has not accepted before shows the database path warning first.
  ModalAnswerer modals;
  // In the cases above this entry held the path itself, which kept the warning away. Emptying it
  // brings the warning back, and it needs the answerer because it is modal.
  ASSERT_TRUE(settings_.WriteProfileString("Warnings", "Database Path", ""));
  g_path_answers.safe = false;
  boxes_.SetNextAnswer(QMessageBox::Yes);
  CConnectDlg& d = Open();
  FillValid(d);
  d.accept();
  EXPECT_EQ(modals.warnings, std::vector<int>{10});
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ConnectDlgTest, IntranetSettingsChooseTheHostAndCancelChangesNothing) {
  ModalAnswerer modals;
  CConnectDlg& d = Open();
  d.SettingsButton()->click();
  EXPECT_EQ(d.IntranetHostLabel()->text(), "*Intranet Server Host:");
  // Set before the click, which blocks until this function has closed the dialog.
  modals.intranet = [](CConnectIntranetDlg& intranet) {
    intranet.Box(2)->setChecked(false);  // 192.168.x.x
    intranet.reject();
  };
  d.IntranetSettingsButton()->click();
  EXPECT_TRUE(profile_.use_intranet_192_168);
  EXPECT_FALSE(profile_.use_internet_server);
  EXPECT_EQ(d.IntranetHostLabel()->text(), "*Intranet Server Host:");
  modals.intranet = [](CConnectIntranetDlg& intranet) {
    // The box is ticked again, so the second dialog was filled from the unchanged profile and not
    // from what was cancelled.
    EXPECT_TRUE(intranet.Box(2)->isChecked());
    intranet.Box(2)->setChecked(false);
    intranet.accept();
  };
  d.IntranetSettingsButton()->click();
  EXPECT_FALSE(profile_.use_intranet_192_168);
  EXPECT_TRUE(profile_.use_internet_server);
  EXPECT_EQ(d.InternetHostLabel()->text(), "*Internet Server Host:");
  EXPECT_EQ(d.IntranetHostLabel()->text(), "Intranet Server Host:");
}

TEST_F(ConnectDlgTest, BrowseAndResetAskTheUser) {
  CConnectDlg& d = Open();
  d.SettingsButton()->click();
  // The first answer stands for a cancelled folder dialog, which must leave the path as it was;
  // the second is taken over as it is given.
  folders_.SetNextFolder(std::nullopt);
  folders_.SetNextFolder(QString("/chosen/folder/"));
  d.BrowseButton()->click();
  EXPECT_EQ(d.DatabasePath()->text().toStdString(), data_.string() + "/");
  d.BrowseButton()->click();
  EXPECT_EQ(d.DatabasePath()->text(), "/chosen/folder/");
  boxes_.SetNextAnswer(QMessageBox::No);
  d.ResetLocalDatabase()->click();
  // The click had already ticked the box, so a No has to take the tick back.
  EXPECT_FALSE(d.ResetLocalDatabase()->isChecked());
  boxes_.SetNextAnswer(QMessageBox::Yes);
  d.ResetLocalDatabase()->click();
  EXPECT_TRUE(d.ResetLocalDatabase()->isChecked());
  // Two clicks, two questions: taking the tick back after the No asks nothing.
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[0].text,
            "Resetting your local database will remove all local data.\nWhen you connect to the "
            "Vaulder server, your database will be synchronized.\nAre you sure you want to take "
            "this action?");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
