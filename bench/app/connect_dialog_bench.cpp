// The connect dialog opening on 200 stored profiles, each with a remembered password: the
// settings file read, every profile's values and its password opened, the dialog built and
// shown. The peer is a plain QDialog with the same controls filled from QSettings reads of the
// same file, the passwords left sealed (counter vs_qsettings = its time / ours).
//
//   build/bench/bench/vaulder_app_bench --benchmark_filter=ConnectDialog
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/records/office_options.h"
#include "app/shell/connection/connect_dlg.h"
#include "app/shell/connection/data_protection.h"
#include "compare_with_openssl.h"
#include "gui_components/qt_platform/qt_profile_settings.h"
#include "platform/interface_addresses.h"

namespace {

using vaulder_app::connection_parameters;
using vaulder_app::DataProtection;
using vaulder_app::ProfileStore;

// The fixture numbers the names from 1000, so 200 gives "Profile 1000" to "Profile 1199". The last
// profile it records, "Profile 1100", exists only while this count stays above 100.
constexpr int kProfiles = 200;
// Used as the keys the fixture copies into the file, and in OpenPeer both as the keys read back
// and as the row labels. A stored entry that is not listed here never reaches the file.
const char* const kEntries[] = {"User Name",
                                "Office Name",
                                "Data Directory",
                                "Internet Server Host",
                                "Use Intranet 10.x.x.x",
                                "Use Intranet 172.16.31.x",
                                "Use Intranet 192.168.x.x",
                                "Use Intranet 169.254.x.x",
                                "Intranet Server Host",
                                "Server Port",
                                "Connect Keep Alive Timeout",
                                "Proxy Type",
                                "Proxy Server Host",
                                "Proxy Server Port",
                                "Proxy User Name",
                                "Proxy Password",
                                "Remember Password",
                                "Remember Password Enabled"};

bool Safe(const std::string&) { return true; }

// The folder is declared first and so destroyed last: the directory outlives the protection object
// whose key path lies in it.
struct Fixture {
  QTemporaryDir folder;
  QString ini;
  std::unique_ptr<DataProtection> protection;

  Fixture() {
    ini = folder.path() + "/Vaulder.ini";
    // OpenOurs hands this same object to its own store, so the passwords sealed here can be opened
    // there.
    protection = std::make_unique<DataProtection>(folder.path().toStdString() + "/key");
    // Written through the application's own store, in memory, then copied into the file in
    // one write.
    platform::InMemoryProfileSettings memory;
    ProfileStore store{memory, protection.get(), platform::SystemInterfaceAddresses(),
                       folder.path().toStdString() + "/"};
    COfficeOptions office;
    for (int i = 0; i < kProfiles; ++i) {
      const std::string name = "Profile " + std::to_string(1000 + i);
      connection_parameters profile;
      profile.user_name = "user" + std::to_string(i);
      profile.office_name = "orrinvale";
      profile.data_directory = folder.path().toStdString() + "/data" + std::to_string(i) + "/";
      profile.intranet_server_host = "vault.orrinvale.lan";
      profile.internet_server_host = "vault.orrinvale.example";
      profile.server_port = "2222";
      profile.keep_alive_timeout = "30";
      profile.proxy_type = vaulder_app::kProxyHttp;
      profile.proxy_server_host = "proxy.lan";
      profile.proxy_server_port = "8080";
      profile.proxy_user_name = "proxy user";
      profile.proxy_password = "proxy password";
      store.SaveProfile(name, profile);
      // The profile saved above has no password set; the password reaches the store through this
      // separate call, under the same profile name.
      store.DoRememberPassword(name, true, ObfuscatedString("password of the user"), office);
    }
    QSettings file(ini, QSettings::IniFormat);
    for (const std::string& name : store.ListProfileNames()) {
      const std::string section = vaulder_app::ProfileSection(name);
      for (const char* entry : kEntries) {
        const QString key = QString::fromStdString(section + "/" + entry);
        // Text is tried first, binary only when there is no text. An entry held as neither is left
        // out of the file, and OpenPeer then reads it as an empty string.
        if (auto text = memory.GetProfileString(section, entry)) {
          file.setValue(key, QString::fromStdString(*text));
        } else if (auto bytes = memory.GetProfileBinary(section, entry)) {
          // The explicit length keeps zero bytes inside the sealed data. QSettings reads the value
          // back as a byte array, which the type test in OpenPeer relies on.
          file.setValue(key, QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                        static_cast<qsizetype>(bytes->size())));
        }
      }
    }
    file.setValue("Connect Settings/Last Profile", "Profile 1100");
    // The file must be complete before the constructor returns, because both dialogs open it by
    // path through settings objects of their own.
    file.sync();
  }
};

void OpenOurs(const Fixture& f) {
  // Settings, store and dialog are made anew in each pass, so their setup is timed too. The dialog
  // is declared last and so destroyed before the objects it was given.
  vaulder_gui::QtProfileSettings settings(f.ini);
  const ProfileStore store{settings, f.protection.get(), platform::SystemInterfaceAddresses(),
                           f.folder.path().toStdString() + "/"};
  connection_parameters profile;
  vaulder_app::CConnectDlg dialog(&profile, nullptr, store, {&Safe, &Safe});
  dialog.show();
  // Showing a window leaves painting to the event loop, which does not run here; handling the
  // pending events brings that work into the measured time.
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(profile.password.GetLength());
}

// The same controls, filled from the same values read with QSettings.
void OpenPeer(const Fixture& f) {
  QSettings settings(f.ini, QSettings::IniFormat);
  QDialog dialog;
  auto* layout = new QFormLayout(&dialog);
  auto* profiles = new QComboBox(&dialog);
  profiles->setEditable(true);
  layout->addRow("Profile:", profiles);
  // Position i means the same entry in kEntries, in this vector and in each profile's values. The
  // dialog is the parent of the fields and deletes them.
  std::vector<QLineEdit*> fields;
  for (const char* entry : kEntries) {
    fields.push_back(new QLineEdit(&dialog));
    layout->addRow(entry, fields.back());
  }
  settings.beginGroup("Connect Settings");
  const QString last = settings.value("Last Profile").toString();
  std::vector<std::vector<QString>> values;
  for (const QString& group : settings.childGroups()) {
    settings.beginGroup(group);
    std::vector<QString>& profile = values.emplace_back();
    for (const char* entry : kEntries) {
      const QVariant value = settings.value(entry);
      // Sealed bytes are not text, so they are shown as hex: the bytes 1 and 171 become "01ab".
      profile.push_back(value.typeId() == QMetaType::QByteArray
                            ? QString::fromLatin1(value.toByteArray().toHex())
                            : value.toString());
    }
    // Without this the next profile's group would be looked up inside the current one.
    settings.endGroup();
    // One item is added per row of values, in the same order, so an index in the box is also an
    // index into values.
    profiles->addItem(group);
  }
  settings.endGroup();
  // Gives -1 when the last profile is not listed; the box then has no selection and the fields
  // stay empty.
  const int selected = profiles->findText(last);
  profiles->setCurrentIndex(selected);
  if (selected >= 0) {
    for (size_t i = 0; i < fields.size(); ++i) fields[i]->setText(values[selected][i]);
  }
  dialog.show();
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(values.size());
}

void BM_ConnectDialog_Open(benchmark::State& state) {
  // Static, so the 200 profiles are written once, outside the timed passes, even if the benchmark
  // function is called again. It also lets the lambdas use the fixture without capturing it.
  static const Fixture fixture;
  vaulder_bench::compare_with_peer(
      state, 0, [] { OpenOurs(fixture); }, [] { OpenPeer(fixture); }, "vs_qsettings");
}
BENCHMARK(BM_ConnectDialog_Open)->Unit(benchmark::kMillisecond);

}  // namespace
