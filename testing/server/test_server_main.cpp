// vaulder-test-server: serves a fixture office on 127.0.0.1 at a free port, prints
// "port <n>" on its first line and runs until its standard input ends or it is signalled.
//
//   vaulder-test-server [--users N] [--level 0..2] [--magic N] [--refuse TYPE]...
//                       [--out-of-sync TYPE]... [--drop-after-bytes N]
//                       [--remote-disconnect-after TYPE] [--hold TYPE] [--minimum-client-version N]
//                       [--latest-client-version N] [--login-iterations N] [--page N]
// Numbers may be decimal or 0x-hexadecimal. TYPE is a request's message type: 87 init,
// 28 login, 30 authenticate, 33/49/51/53 the synchronisation requests.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/log.h"
#include "testing/server/test_server.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

void log_to_stderr(const char* line) { std::fprintf(stderr, "%s\n", line); }

bool parse_number(const char* text, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text, &end, 0);
  return end != text && *end == '\0';
}

int usage() {
  std::fprintf(stderr, "usage: vaulder-test-server [--users N] [--level L] [--magic N] ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  vaulder::test_peer::office_options office_options;
  vaulder::test_server::server_options options;
  long long magic = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    long long value = 0;
    if (i + 1 >= argc || !parse_number(argv[i + 1], value)) return usage();
    ++i;
    if (name == "--users") {
      office_options.user_count = static_cast<int32_t>(value);
    } else if (name == "--level") {
      office_options.level = static_cast<int32_t>(value);
      options.connection.transport_level = static_cast<int32_t>(value);
    } else if (name == "--magic") {
      magic = value;
    } else if (name == "--refuse") {
      options.connection.refused.insert(static_cast<uint32_t>(value));
    } else if (name == "--out-of-sync") {
      options.connection.out_of_sync.insert(static_cast<uint32_t>(value));
    } else if (name == "--drop-after-bytes") {
      options.drop_after_bytes = static_cast<uint64_t>(value);
    } else if (name == "--remote-disconnect-after") {
      options.remote_disconnect_after = static_cast<uint32_t>(value);
    } else if (name == "--hold") {
      options.hold_type = static_cast<uint32_t>(value);
    } else if (name == "--minimum-client-version") {
      options.connection.minimum_client_version = static_cast<int32_t>(value);
    } else if (name == "--latest-client-version") {
      options.connection.latest_client_version = static_cast<int32_t>(value);
    } else if (name == "--login-iterations") {
      options.connection.login_iteration_count = static_cast<int32_t>(value);
    } else if (name == "--page") {
      options.connection.user_page = options.connection.object_page =
          options.connection.private_data_page = static_cast<size_t>(value);
    } else {
      return usage();
    }
  }
  vaulder::SetLogSink(log_to_stderr);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  std::signal(SIGPIPE, SIG_IGN);

  vaulder::test_peer::office office(office_options);
  if (magic != 0) office.set_magic_number(magic);
  vaulder::test_server::server server(office, options);
  if (server.port() == 0) {
    std::fprintf(stderr, "vaulder-test-server: no port on 127.0.0.1\n");
    return 1;
  }
  std::printf("port %u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  while (g_stop == 0) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, 200);
    if (ready > 0) {
      char buffer[256];
      if (read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) break;
    }
  }
  return 0;
}
