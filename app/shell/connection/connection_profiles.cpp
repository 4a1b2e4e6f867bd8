/*
 * Stores named connection profiles as subsections of one settings section and turns them back into
 * connection_parameters, with both passwords sealed by the data protection object. SaveProfile
 * also records the name as the last used one, and the two password methods fall back to that name
 * when given an empty one. Reading fills gaps with defaults and works out the server choice afresh
 * from the current ranges and addresses. Failed settings writes are logged rather than reported to
 * the caller.
 */
#include "app/shell/connection/connection_profiles.h"

#include <QString>
#include <algorithm>
#include <optional>

#include "app/records/office_options.h"
#include "app/shell/connection/data_protection.h"
#include "app/shell/connection/server_choice.h"
#include "engine/base/fatal_error.h"
#include "engine/base/folder_utilities.h"
#include "engine/base/log.h"
#include "engine/secure/clear_string.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/utilities/shell_utilities.h"

namespace vaulder_app {
namespace {

constexpr char kTrue[] = "true";
constexpr char kFalse[] = "false";

struct FlagEntry {
  const char* entry;
  bool connection_parameters::*flag;
};
// ReadProfile and SaveProfile both walk this table, so the entry names cannot drift apart. The
// texts are stored keys: after renaming one, existing profiles would read that range as true, the
// default for an absent flag.
constexpr FlagEntry kIntranetFlags[] = {
    {"Use Intranet 10.x.x.x", &connection_parameters::use_intranet_10},
    {"Use Intranet 172.16.31.x", &connection_parameters::use_intranet_172_16},
    {"Use Intranet 192.168.x.x", &connection_parameters::use_intranet_192_168},
    {"Use Intranet 169.254.x.x", &connection_parameters::use_intranet_169_254},
};

// An empty path stays empty, so "no folder" never turns into the root "/".
std::string WithTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

// Makes a name fit in one level of the section path. The percent sign is escaped too, which keeps
// the mapping reversible: "A/B" becomes "A%2FB", while a literal "A%2FB" becomes "A%252FB".
std::string EscapeProfileName(const std::string& name) {
  std::string escaped;
  for (char c : name) {
    switch (c) {
      case '%':
        escaped += "%25";
        break;
      case '/':
        escaped += "%2F";
        break;
      case '\\':
        escaped += "%5C";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string UnescapeProfileName(const std::string& escaped) {
  std::string name;
  for (size_t i = 0; i < escaped.size(); ++i) {
    // Near the end substr returns fewer than three characters, which match no code and are copied
    // as they are. Decoding is a single pass: "%252F" gives '%' and then the plain text "2F", not
    // a slash.
    const std::string code = escaped.substr(i, 3);
    if (code == "%25" || code == "%2F" || code == "%5C") {
      name += code == "%25" ? '%' : code == "%2F" ? '/' : '\\';
      i += 2;
    } else {
      name += escaped[i];
    }
  }
  return name;
}

std::string ProfileSection(const std::string& name) {
  return std::string(kConnectSettings) + '/' + EscapeProfileName(name);
}

// Creates the folder if needed. An empty result means it could not be located or created, and
// profiles relying on the default then have an empty data_directory.
std::string DefaultDataDirectory() {
  QString folder;
  if (!vaulder_gui::GetSpecialFolderPath(vaulder_gui::kCsidlLocalAppData, folder)) return {};
  const std::string path = WithTrailingSlash(folder.toStdString()) + "Vaulder Data/";
  return vaulder::EnsureDirectory(path) ? path : std::string();
}

// The interface addresses and the default folder are fetched when the store is built, not at each
// read.
ProfileStore ProfileStore::Application() {
  return ProfileStore{vaulder_gui::ApplicationProfile(), ApplicationDataProtection(),
                      platform::SystemInterfaceAddresses(), DefaultDataDirectory()};
}

// A null protection object is allowed and means that passwords are neither stored nor read.
bool ProfileStore::ProtectionAvailable() const {
  return protection != nullptr && protection->IsAvailable();
}

std::string ProfileStore::GetLastProfileName() const {
  return settings.GetProfileString(kConnectSettings, kLastProfile).value_or("");
}

// Gives the stored text as it is, without the default folder or trailing slash that ReadProfile
// would add. On false, path has been cleared.
bool ProfileStore::GetLastProfileDataDirectory(std::string& path) const {
  path =
      settings.GetProfileString(ProfileSection(GetLastProfileName()), kDataDirectory).value_or("");
  return !path.empty();
}

std::vector<std::string> ProfileStore::ListProfileNames() const {
  std::vector<std::string> names;
  for (const std::string& escaped : settings.GetProfileSubsections(kConnectSettings)) {
    names.push_back(UnescapeProfileName(escaped));
  }
  // Sorted after unescaping, by byte value, so "Zeta" comes before "alpha".
  std::sort(names.begin(), names.end());
  return names;
}

// Does not fail for an unknown name: each absent entry takes its default, so the result is a
// usable profile with empty names and hosts.
connection_parameters ProfileStore::ReadProfile(const std::string& name) const {
  const std::string section = ProfileSection(name);
  const auto text = [&](const char* entry, const char* absent = "") {
    return settings.GetProfileString(section, entry).value_or(absent);
  };
  // An absent flag counts as true, but stored text other than exactly "true" counts as false.
  const auto flag = [&](const char* entry) { return text(entry, kTrue) == kTrue; };
  connection_parameters profile;
  profile.user_name = text("User Name");
  profile.office_name = text("Office Name");
  profile.data_directory = text(kDataDirectory);
  profile.internet_server_host = text("Internet Server Host");
  for (const FlagEntry& range : kIntranetFlags) profile.*range.flag = flag(range.entry);
  profile.intranet_server_host = text("Intranet Server Host");
  profile.server_port = text("Server Port", "2222");
  profile.keep_alive_timeout = text("Connect Keep Alive Timeout", "30");
  profile.proxy_server_host = text("Proxy Server Host");
  profile.proxy_server_port = text("Proxy Server Port");
  profile.proxy_user_name = text("Proxy User Name");
  profile.remember_password_enabled = flag(kRememberPasswordEnabled);
  profile.work_offline = false;
  profile.reset_local_database = false;
  // Must come after the range flags are loaded, because the answer depends on them.
  profile.use_internet_server = HasNonIntranetAddress(profile, addresses);
  const std::string proxy = UpperAscii(text("Proxy Type"));
  // Unrecognised text, including the empty text SaveProfile writes for no proxy, selects
  // kProxyNone.
  profile.proxy_type = proxy == "SOCKS4" ? kProxySocks4 : proxy == "HTTP" ? kProxyHttp : kProxyNone;
  if (ProtectionAvailable()) {
    if (std::optional<std::vector<uint8_t>> value =
            settings.GetProfileBinary(section, kRememberPassword)) {
      // Set only when a sealed password exists and unsealing succeeds, so an unreadable one leaves
      // the profile as not remembered.
      profile.remember_password =
          protection->Unprotect(kRememberPassword, *value, profile.password);
    }
    if (std::optional<std::vector<uint8_t>> value =
            settings.GetProfileBinary(section, kProxyPassword)) {
      static_cast<void>(protection->Unprotect(kProxyPassword, *value, profile.proxy_password));
    }
  }
  profile.data_directory = profile.data_directory.empty()
                               ? default_data_directory
                               : WithTrailingSlash(profile.data_directory);
  return profile;
}

// Replaces the whole record, passwords included. The port and keep-alive texts end up empty here,
// whereas ReadProfile supplies "2222" and "30".
void ProfileStore::SetDefaultProfile(connection_parameters& profile) const {
  profile = connection_parameters();
  profile.use_internet_server = HasNonIntranetAddress(profile, addresses);
  profile.data_directory = default_data_directory;
}

// Leaves out the login password and its enabled flag, which DoRememberPassword writes.
void ProfileStore::SaveProfile(const std::string& name,
                               const connection_parameters& profile) const {
  static constexpr char kFunction[] = "CConnectDlg::SaveCurrentProfileToRegistry";
  // Checked before the first write, so a value such as 3 or -1 never reaches the settings.
  if (profile.proxy_type < kProxyNone || profile.proxy_type > kProxyHttp) VAULDER_FATAL(kFunction);
  const std::string section = ProfileSection(name);
  bool written = settings.WriteProfileString(kConnectSettings, kLastProfile, name);
  const auto put = [&](const char* entry, const std::string& value) {
    // The write stands left of && so that it still runs after an earlier failure; swapped, one
    // failed entry would skip all later ones.
    written = settings.WriteProfileString(section, entry, value) && written;
  };
  put("User Name", profile.user_name);
  put("Office Name", profile.office_name);
  put(kDataDirectory, profile.data_directory);
  put("Internet Server Host", profile.internet_server_host);
  for (const FlagEntry& range : kIntranetFlags)
    put(range.entry, profile.*range.flag ? kTrue : kFalse);
  put("Intranet Server Host", profile.intranet_server_host);
  put("Server Port", profile.server_port);
  put("Connect Keep Alive Timeout", profile.keep_alive_timeout);
  put("Proxy Type", profile.proxy_type == kProxySocks4 ? "SOCKS4"
                    : profile.proxy_type == kProxyHttp ? "HTTP"
                                                       : "");
  put("Proxy Server Host", profile.proxy_server_host);
  put("Proxy Server Port", profile.proxy_server_port);
  put("Proxy User Name", profile.proxy_user_name);
  std::vector<uint8_t> sealed;
  if (profile.proxy_password.GetLength() > 0 && ProtectionAvailable()) {
    if (protection->Protect(kProxyPassword, profile.proxy_password, sealed)) {
      written = settings.WriteProfileBinary(section, kProxyPassword, sealed) && written;
    }
  } else {
    // Reached when the proxy password is empty or protection is unavailable; removing the entry
    // keeps an old password from coming back at the next read.
    static_cast<void>(settings.DeleteProfileEntry(section, kProxyPassword));
  }
  if (!written) vaulder::WriteLogLine("CConnectDlg::SaveCurrentProfileToRegistry: a write failed");
}

// Call with a non-empty password when remember is true. An empty name means the last used profile,
// so SaveProfile must have recorded the intended one first.
void ProfileStore::DoRememberPassword(const std::string& name, bool remember,
                                      const ObfuscatedString& password,
                                      const COfficeOptions& options) const {
  if (remember && password.GetLength() == 0) VAULDER_FATAL("CConnectDlg::DoRememberPassword");
  const std::string section = ProfileSection(name.empty() ? GetLastProfileName() : name);
  bool written = true;
  if (ProtectionAvailable()) {
    std::vector<uint8_t> sealed;
    // The office option outranks the user's choice: with remember true but AllowRememberPassword
    // false, the stored password is deleted and the enabled flag is written as false.
    if (remember && options.AllowRememberPassword) {
      if (protection->Protect(kRememberPassword, password, sealed)) {
        written = settings.WriteProfileBinary(section, kRememberPassword, sealed);
      }
    } else {
      static_cast<void>(settings.DeleteProfileEntry(section, kRememberPassword));
    }
    written = settings.WriteProfileString(section, kRememberPasswordEnabled,
                                          options.AllowRememberPassword ? kTrue : kFalse) &&
              written;
  } else {
    // Without protection nothing can be sealed, so the profile is marked as unable to remember,
    // whatever the office allows.
    written = settings.WriteProfileString(section, kRememberPasswordEnabled, kFalse);
  }
  if (!written) vaulder::WriteLogLine("CConnectDlg::DoRememberPassword: a write failed");
}

// With protection, only the sealed password goes and the enabled flag keeps its value, so the user
// can choose to remember again. Without it, ReadProfile would ignore a sealed entry anyway, and
// only the flag is turned off.
void ProfileStore::ForgetPassword(const std::string& name) const {
  const std::string section = ProfileSection(name.empty() ? GetLastProfileName() : name);
  if (ProtectionAvailable()) {
    static_cast<void>(settings.DeleteProfileEntry(section, kRememberPassword));
  } else if (!settings.WriteProfileString(section, kRememberPasswordEnabled, kFalse)) {
    vaulder::WriteLogLine("CConnectDlg::ForgetPassword: a write failed");
  }
}

}  // namespace vaulder_app
