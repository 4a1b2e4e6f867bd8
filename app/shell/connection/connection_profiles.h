// The stored connection profiles: one settings section per profile below "Connect Settings",
// which also holds "Last Profile", the name of the profile last confirmed with OK.
//
// A profile's name is a section name element, so its '%', '/' and '\' are written as "%25",
// "%2F" and "%5C". Values of a profile (defaults when absent):
//   "User Name", "Office Name", "Data Directory" (the default data folder), "Internet Server
//   Host", "Intranet Server Host", "Server Port" ("2222"), "Connect Keep Alive Timeout"
//   ("30"), "Proxy Type" ("" none, "SOCKS4", "HTTP"; read without regard to case), "Proxy
//   Server Host", "Proxy Server Port", "Proxy User Name": strings;
//   "Use Intranet 10.x.x.x", "Use Intranet 172.16.31.x", "Use Intranet 192.168.x.x", "Use
//   Intranet 169.254.x.x", "Remember Password Enabled": "true" or "false" ("true"), only the
//   exact text "true" reads as true;
//   "Remember Password", "Proxy Password": binary, protected by DataProtection under their own
//   names as descriptions. Neither password is ever written in the clear.
#ifndef APP_SHELL_CONNECTION_CONNECTION_PROFILES_H
#define APP_SHELL_CONNECTION_CONNECTION_PROFILES_H

#include <string>
#include <vector>

#include "app/shell/connection/connection_parameters.h"
#include "platform/interface_addresses.h"
#include "platform/profile_settings.h"

class COfficeOptions;

namespace vaulder_app {

class DataProtection;

inline constexpr char kConnectSettings[] = "Connect Settings";
inline constexpr char kLastProfile[] = "Last Profile";
inline constexpr char kRememberPassword[] = "Remember Password";
inline constexpr char kRememberPasswordEnabled[] = "Remember Password Enabled";
inline constexpr char kProxyPassword[] = "Proxy Password";
inline constexpr char kDataDirectory[] = "Data Directory";

std::string EscapeProfileName(const std::string& name);
std::string UnescapeProfileName(const std::string& escaped);
// "Connect Settings/" and the escaped name.
std::string ProfileSection(const std::string& name);

// The user's local application data folder with "Vaulder Data/", made when missing; empty when
// there is no such folder or it cannot be made.
std::string DefaultDataDirectory();

// What the profile functions work on: the settings, the protection (null or unavailable: no
// password is remembered or stored), this computer's addresses for the server choice and the
// default data folder a profile without one gets.
struct ProfileStore {
  platform::ProfileSettings& settings;
  DataProtection* protection;
  platform::InterfaceAddresses& addresses;
  std::string default_data_directory;

  // The application's settings, protection and addresses, and DefaultDataDirectory().
  static ProfileStore Application();

  bool ProtectionAvailable() const;

  // "Last Profile", empty when absent.
  std::string GetLastProfileName() const;
  // The last profile's "Data Directory", when it is not empty.
  bool GetLastProfileDataDirectory(std::string& path) const;
  // The stored profiles' names, sorted by their bytes.
  std::vector<std::string> ListProfileNames() const;
  // A stored profile as the connect dialog shows it: absent values take their defaults, the
  // host choice is computed, a remembered password that opens is `password` with
  // `remember_password` set, the data folder ends in '/'.
  connection_parameters ReadProfile(const std::string& name) const;
  // A new profile: every text empty (port and timeout too), remembering enabled, the four
  // intranet ranges on, no proxy, the host choice computed, the default data folder.
  void SetDefaultProfile(connection_parameters& profile) const;
  // Writes "Last Profile" = name and the profile's values under its section, except the user
  // password and "Remember Password Enabled". The proxy password is written protected, or its
  // entry deleted when it is empty or cannot be protected. A proxy type outside 0..2 is a
  // broken invariant.
  void SaveProfile(const std::string& name, const connection_parameters& profile) const;
  // After a login: for `name` (empty: the last profile), remembers the password when
  // `remember` is set and the office allows it, else deletes the remembered one; then writes
  // "Remember Password Enabled" after the office's rule. Without protection only "Remember
  // Password Enabled" = "false" is written. An empty password with `remember` set is a broken
  // invariant.
  void DoRememberPassword(const std::string& name, bool remember, const ObfuscatedString& password,
                          const COfficeOptions& options) const;
  // Forgets the remembered password of `name` (empty: the last profile); without protection
  // writes "Remember Password Enabled" = "false".
  void ForgetPassword(const std::string& name) const;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CONNECTION_CONNECTION_PROFILES_H
