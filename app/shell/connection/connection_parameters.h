// connection_parameters: the connection profile, who logs in, to which office, from which
// local data folder, to which server and through which proxy. The main frame owns one working
// profile for the whole run; the connect dialog edits it and keeps its own stored copies.
#ifndef APP_SHELL_CONNECTION_CONNECTION_PARAMETERS_H
#define APP_SHELL_CONNECTION_CONNECTION_PARAMETERS_H

#include <cstdint>
#include <string>

#include "engine/secure/obfuscated_string.h"

namespace vaulder_app {

enum ProxyType : int32_t {
  kProxyNone = 0,
  kProxySocks4 = 1,
  kProxyHttp = 2,
};

// A plain record; both passwords stay masked in memory.
struct connection_parameters {
  std::string user_name;
  ObfuscatedString password;
  std::string office_name;
  // Open the local database and work offline instead of connecting.
  bool work_offline = false;
  bool remember_password_enabled = true;
  // While set, the automatic inactivity lockout does not start.
  bool remember_password = false;
  // Kept with a trailing '/'.
  std::string data_directory;
  // Delete the local database and rebuild it from the server at open.
  bool reset_local_database = false;
  // Derived from the intranet ranges and this computer's addresses (HasNonIntranetAddress).
  bool use_internet_server = false;
  std::string internet_server_host;
  bool use_intranet_10 = true;
  bool use_intranet_172_16 = true;
  bool use_intranet_192_168 = true;
  bool use_intranet_169_254 = true;
  std::string intranet_server_host;
  // Decimal texts, as typed.
  std::string server_port;
  std::string keep_alive_timeout;
  int32_t proxy_type = kProxyNone;
  std::string proxy_server_host;
  std::string proxy_server_port;
  std::string proxy_user_name;      // HTTP proxy only
  ObfuscatedString proxy_password;  // HTTP proxy only
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CONNECTION_CONNECTION_PARAMETERS_H
