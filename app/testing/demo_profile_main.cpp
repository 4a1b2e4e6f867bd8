// vaulder-demo-profile HOST PORT OFFICE USER DATA_DIR: writes the connection profile "Demo"
// (that server as both the intranet and the internet host, the office, the user and the data
// folder) into the user's settings and makes it the last profile, so that the client's connect
// dialog opens on it. scripts/run.sh runs it before the client, which reads no command line.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/shell/connection/connection_parameters.h"
#include "app/shell/connection/connection_profiles.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: vaulder-demo-profile HOST PORT OFFICE USER DATA_DIR\n");
    return 2;
  }
  const std::string port = argv[2];
  char* end = nullptr;
  const long number = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || number < 1 || number > 65535) {
    std::fprintf(stderr, "vaulder-demo-profile: PORT must be 1 to 65535\n");
    return 2;
  }
  int qt_argc = 1;
  QCoreApplication application(qt_argc, argv);
  const vaulder_app::ProfileStore store = vaulder_app::ProfileStore::Application();
  vaulder_app::connection_parameters profile;
  store.SetDefaultProfile(profile);
  profile.intranet_server_host = argv[1];
  profile.internet_server_host = argv[1];
  profile.server_port = port;
  profile.keep_alive_timeout = "30";
  profile.office_name = argv[3];
  profile.user_name = argv[4];
  profile.data_directory = argv[5];
  if (profile.data_directory.empty() || profile.data_directory.back() != '/') {
    profile.data_directory += '/';
  }
  store.SaveProfile("Demo", profile);
  return 0;
}
