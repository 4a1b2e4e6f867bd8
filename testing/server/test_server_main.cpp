// vaulder-test-server: serves a fixture office on 127.0.0.1 at a free port. Its standard
// output names the port on the first line ("port <n>"), then each user's name and
// passphrase, one user a line ("<name> <passphrase>": the passphrase is the rest of the line);
// with --demo, once the members' clients have made the demo office's content. Its clock is the
// real clock unless --time fixes it.
// It serves until SIGINT or SIGTERM (exit status 0), whatever its standard input does, so it
// can run in the background. A stop while it is still making the office ends it at once, with
// the status of a program a signal ended (128 + the signal's number) and nothing printed on
// standard output: a large office takes minutes, and the office lives only in memory.
// --help lists the switches; a bad switch or value is a usage error (exit status 2) naming the
// switch. Log lines go to standard error, among them one when it starts making the office.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/base/log.h"
#include "testing/server/client_records.h"
#include "testing/server/demo_office.h"
#include "testing/server/test_server.h"

namespace {

// The stop signals are taken by one thread (stop_on_signal): until the office is served a
// stop ends the program there and then; once it is served, the main thread ends it in order.
std::atomic<bool> g_serving{false};
std::atomic<int> g_stop_signal{0};

void stop_on_signal(sigset_t signals) {
  int number = 0;
  if (sigwait(&signals, &number) != 0) return;
  if (!g_serving.load()) {
    std::fprintf(stderr, "vaulder-test-server: stopped by signal %d before serving\n", number);
    _exit(128 + number);
  }
  g_stop_signal.store(number);
  g_stop_signal.notify_all();
}

void log_to_stderr(const char* line) { std::fprintf(stderr, "%s\n", line); }

struct settings {
  vaulder::test_peer::office_options office;
  vaulder::test_server::server_options server;
  long long magic = 0;
  // The office's policy and the users' options as the client's own records, not buffers.
  bool client_records = false;
  // The demo office: the records above, and documents and messages the members' own clients
  // make once the server listens.
  bool demo = false;
  bool objects_given = false;
};

// One switch: its name, what follows it (a number in [minimum, maximum], a text, or
// nothing), the help text and what it sets.
enum class takes { number, text, nothing };
struct switch_entry {
  const char* name;
  takes kind;
  const char* value;  // the value's name in the help
  long long minimum;
  long long maximum;
  const char* help;
  void (*apply)(settings& s, long long number, const char* text);
};

// "USER" or "USER:REST": the member's options (created on first use) and REST.
vaulder::test_peer::member_options& member_of(settings& s, const char* text, std::string* rest) {
  const std::string value = text;
  const size_t colon = value.find(':');
  if (rest != nullptr) *rest = colon == std::string::npos ? "" : value.substr(colon + 1);
  return s.office.members[value.substr(0, colon)];
}

constexpr long long kTypeMax = 0xFFFFFFFFLL;
constexpr long long kIntMax = INT32_MAX;

const switch_entry kSwitches[] = {
    {"--office", takes::text, "NAME", 0, 0, "the office's name (default \"Orrinvale Office\")",
     [](settings& s, long long, const char* text) { s.office.office_name = text; }},
    {"--users", takes::number, "N", 1, 9999, "the number of users, user01 and on (default 3)",
     [](settings& s, long long n, const char*) { s.office.user_count = static_cast<int32_t>(n); }},
    {"--objects", takes::number, "N", 0, 100000,
     "the number of shared objects, their contents byte patterns (default 2, with --demo 0)",
     [](settings& s, long long n, const char*) {
       s.office.object_count = static_cast<int32_t>(n);
       s.objects_given = true;
     }},
    {"--time", takes::number, "SECONDS", 1, kIntMax,
     "the server's clock stands at that Unix time (default: the real clock)",
     [](settings& s, long long n, const char*) { s.office.fixed_time = n; }},
    {"--level", takes::number, "L", 0, 2,
     "the office's and the transport's security level (default 0)",
     [](settings& s, long long n, const char*) {
       s.office.level = static_cast<int32_t>(n);
       s.server.connection.transport_level = static_cast<int32_t>(n);
     }},
    {"--magic", takes::number, "N", LLONG_MIN, LLONG_MAX,
     "the server database's magic number (default random)",
     [](settings& s, long long n, const char*) { s.magic = n; }},
    {"--refuse", takes::number, "TYPE", 0, kTypeMax,
     "answer requests of TYPE with a refusal (repeatable)",
     [](settings& s, long long n, const char*) {
       s.server.connection.refused.insert(static_cast<uint32_t>(n));
     }},
    {"--out-of-sync", takes::number, "TYPE", 0, kTypeMax,
     "answer synchronisation requests of TYPE (33, 49, 53) out of sync (repeatable)",
     [](settings& s, long long n, const char*) {
       s.server.connection.out_of_sync.insert(static_cast<uint32_t>(n));
     }},
    {"--drop-after-bytes", takes::number, "N", 0, LLONG_MAX,
     "end a connection instead of sending past N message bytes (0: never)",
     [](settings& s, long long n, const char*) {
       s.server.drop_after_bytes = static_cast<uint64_t>(n);
     }},
    {"--remote-disconnect-after", takes::number, "TYPE", 0, kTypeMax,
     "push the remote disconnect after answering a request of TYPE",
     [](settings& s, long long n, const char*) {
       s.server.remote_disconnect_after = static_cast<uint32_t>(n);
     }},
    {"--hold", takes::number, "TYPE", 0, kTypeMax,
     "leave requests from the first of TYPE on unanswered",
     [](settings& s, long long n, const char*) { s.server.hold_type = static_cast<uint32_t>(n); }},
    {"--minimum-client-version", takes::number, "N", 0, kIntMax,
     "the oldest client version accepted",
     [](settings& s, long long n, const char*) {
       s.server.connection.minimum_client_version = static_cast<int32_t>(n);
     }},
    {"--latest-client-version", takes::number, "N", 0, kIntMax,
     "the newest client version announced",
     [](settings& s, long long n, const char*) {
       s.server.connection.latest_client_version = static_cast<int32_t>(n);
     }},
    {"--login-iterations", takes::number, "N", 1, kIntMax,
     "the passphrase hash's iteration count the login answer names",
     [](settings& s, long long n, const char*) {
       s.server.connection.login_iteration_count = static_cast<int32_t>(n);
     }},
    {"--page", takes::number, "N", 1, 1000000, "records per synchronisation answer (default 100)",
     [](settings& s, long long n, const char*) {
       s.server.connection.user_page = s.server.connection.object_page =
           s.server.connection.private_data_page = static_cast<size_t>(n);
     }},
    // The login checks' fixtures; USER is a name such as user02.
    {"--officer", takes::text, "USER", 0, 0, "make USER a security officer (repeatable)",
     [](settings& s, long long, const char* text) { member_of(s, text, nullptr).officer = true; }},
    {"--not-officer", takes::text, "USER", 0, 0, "USER is no security officer (user01 is)",
     [](settings& s, long long, const char* text) { member_of(s, text, nullptr).officer = false; }},
    {"--section", takes::text, "USER:PATH", 0, 0,
     "USER's section path, its elements separated by '\\'",
     [](settings& s, long long, const char* text) {
       std::string rest;
       auto& member = member_of(s, text, &rest);
       member.section_path.clear();
       size_t start = 0;
       while (start <= rest.size()) {
         const size_t end = rest.find('\\', start);
         member.section_path.push_back(rest.substr(start, end - start));
         if (end == std::string::npos) break;
         start = end + 1;
       }
     }},
    {"--no-key-set", takes::text, "USER", 0, 0,
     "USER has never logged in: no key set yet (not user01)",
     [](settings& s, long long, const char* text) {
       member_of(s, text, nullptr).without_key_set = true;
     }},
    {"--key-time", takes::text, "USER:SECONDS", 0, 0,
     "USER's key set and passphrase made at that Unix time (default: at start)",
     [](settings& s, long long, const char* text) {
       std::string rest;
       auto& member = member_of(s, text, &rest);
       member.key_time = std::strtoll(rest.c_str(), nullptr, 10);
     }},
    {"--password-reset", takes::text, "USER", 0, 0, "USER is enrolled in password reset",
     [](settings& s, long long, const char* text) {
       member_of(s, text, nullptr).password_reset_enrolled = true;
     }},
    {"--disabled", takes::text, "USER", 0, 0, "USER's account is disabled",
     [](settings& s, long long, const char* text) { member_of(s, text, nullptr).disabled = true; }},
    {"--no-office-data", takes::nothing, nullptr, 0, 0, "the office has no office data yet",
     [](settings& s, long long, const char*) { s.office.with_office_data = false; }},
    {"--no-key-signatures", takes::nothing, nullptr, 0, 0, "no member has signed another's key set",
     [](settings& s, long long, const char*) { s.office.with_key_set_signatures = false; }},
    {"--client-records", takes::nothing, nullptr, 0, 0,
     "the office policy, each user's options and the objects (--objects N) as the client's "
     "records and documents (not byte buffers)",
     [](settings& s, long long, const char*) { s.client_records = true; }},
    {"--demo", takes::nothing, nullptr, 0, 0,
     "the demo office: --client-records with chat switched on, and documents with versions, "
     "messages and key signatures that user01 to user03 make with their own clients before the "
     "users are printed",
     [](settings& s, long long, const char*) { s.client_records = s.demo = true; }},
};

// A USER value names one of the office's users; a USER:SECONDS value has a number.
bool member_value_valid(const settings& s, const switch_entry& entry, const char* text) {
  const std::string value = entry.value;
  if (value.rfind("USER", 0) != 0) return true;
  const std::string given = text;
  const size_t colon = given.find(':');
  const std::string user = given.substr(0, colon);
  bool known = false;
  for (int32_t i = 0; i < 9999; ++i)
    known = known || user == vaulder::test_peer::office::user_name(i);
  if (!known) return false;
  if (value == "USER") return colon == std::string::npos;
  if (colon == std::string::npos) return false;
  if (value == "USER:SECONDS") {
    long long number = 0;
    char* end = nullptr;
    number = std::strtoll(given.c_str() + colon + 1, &end, 10);
    return end != given.c_str() + colon + 1 && *end == '\0' && number > 0;
  }
  static_cast<void>(s);
  return true;
}

bool parse_number(const char* text, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text, &end, 0);
  return end != text && *end == '\0' && errno == 0;
}

void print_help() {
  std::printf(
      "usage: vaulder-test-server [switch]...\n"
      "Serves a test office on 127.0.0.1 at a free port until SIGINT or SIGTERM. Prints\n"
      "\"port N\", then \"<user> <passphrase>\" for each user. Numbers are decimal or 0x-hex;\n"
      "TYPE is a request's message type (87 init, 28 login, 30 authenticate, 33/49/51/53\n"
      "the synchronisation requests).\n\n");
  for (const switch_entry& entry : kSwitches) {
    std::string head = std::string("  ") + entry.name;
    if (entry.value != nullptr) head += std::string(" ") + entry.value;
    if (entry.kind == takes::number && (entry.minimum != LLONG_MIN || entry.maximum != LLONG_MAX)) {
      head += " (" + std::to_string(entry.minimum) + ".." + std::to_string(entry.maximum) + ")";
    }
    std::printf("%-44s %s\n", head.c_str(), entry.help);
  }
  std::printf("  %-42s %s\n", "--help", "this text");
}

int usage_error(const std::string& text) {
  std::fprintf(stderr, "vaulder-test-server: %s (see --help)\n", text.c_str());
  return 2;
}

// -1 when every switch was taken and the server is to run, else the exit status: 0 after
// --help, 2 for a usage error.
int parse(int argc, char** argv, settings& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      print_help();
      return 0;
    }
    const switch_entry* entry = nullptr;
    for (const switch_entry& candidate : kSwitches) {
      if (name == candidate.name) entry = &candidate;
    }
    if (entry == nullptr) return usage_error("unknown switch " + name);
    if (entry->kind == takes::nothing) {
      entry->apply(out, 0, "");
      continue;
    }
    if (i + 1 >= argc) return usage_error(name + " needs a value");
    const char* text = argv[++i];
    long long number = 0;
    if (entry->kind == takes::number) {
      if (!parse_number(text, number) || number < entry->minimum || number > entry->maximum) {
        return usage_error(name + " " + text + ": expected a number in " +
                           std::to_string(entry->minimum) + ".." + std::to_string(entry->maximum));
      }
    } else if (*text == '\0' || !member_value_valid(out, *entry, text)) {
      return usage_error(name + " " + text + ": expected " + entry->value);
    }
    entry->apply(out, number, text);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  settings s;
  // A client logged in by hand stays connected while its user does nothing.
  s.server.send_keep_alives = true;
  // A person sees the times of today.
  s.office.fixed_time = 0;
  const int parsed = parse(argc, argv, s);
  if (parsed >= 0) return parsed;

  vaulder::SetLogSink(log_to_stderr);
  // SIGINT and SIGTERM end the program; a background start keeps neither input nor a
  // terminal, so nothing else ends it. They stay blocked in every thread (the connections'
  // threads inherit the mask) and one thread waits for them, from before the office is made.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);

  const auto first = s.office.members.find(vaulder::test_peer::office::user_name(0));
  if (first != s.office.members.end() && first->second.without_key_set) {
    return usage_error("--no-key-set user01: user01 signs for the office and needs a key set");
  }
  for (const auto& [name, member] : s.office.members) {
    bool present = false;
    for (int32_t i = 0; i < s.office.user_count; ++i) {
      present = present || name == vaulder::test_peer::office::user_name(i);
    }
    if (!present)
      return usage_error(name + ": no such user with --users " +
                         std::to_string(s.office.user_count));
  }
  if (s.demo && s.office.user_count < 3) {
    return usage_error("--demo needs --users 3 or more");
  }
  for (const char* member : {"user01", "user02", "user03"}) {
    const auto named = s.office.members.find(member);
    if (s.demo && named != s.office.members.end() && named->second.without_key_set) {
      return usage_error(std::string("--demo: ") + member + " makes content and needs a key set");
    }
  }
  if (s.demo && !s.objects_given) s.office.object_count = 0;
  // After every switch, so that the policy takes the office's level whatever the order.
  if (s.client_records) {
    vaulder::test_server::use_client_records(s.office.makers, s.office.level);
    if (s.demo) vaulder::test_server::use_demo_policy(s.office.makers, s.office.level);
    // Passphrases the office's policy accepts, with its rules recorded in each member's
    // passphrase: the client neither asks for a change nor quietly rewrites the member's record
    // at the first login.
    vaulder::test_server::use_client_passphrases(s.office);
  }
  // Detached: the program ends while it waits, and it touches nothing of main's.
  std::thread(stop_on_signal, stop_signals).detach();
  std::fprintf(stderr, "vaulder-test-server: making the office (%d users, %d objects)\n",
               s.office.user_count, s.office.object_count);
  vaulder::test_peer::office office(s.office);
  if (s.magic != 0) office.set_magic_number(s.magic);
  vaulder::test_server::server server(office, s.server);
  if (server.port() == 0) {
    std::fprintf(stderr, "vaulder-test-server: no port on 127.0.0.1\n");
    return 1;
  }
  std::string failure;
  if (s.demo &&
      !vaulder::test_server::make_demo_content(
          server.port(), office, std::filesystem::temp_directory_path().string(), &failure)) {
    std::fprintf(stderr, "vaulder-test-server: the demo office's content: %s\n", failure.c_str());
    return 1;
  }
  std::printf("port %u\n", static_cast<unsigned>(server.port()));
  // The fixture's passphrases are test data, printed so that a person or a script can log in.
  for (int32_t i = 0; i < s.office.user_count; ++i) {
    const std::string name = vaulder::test_peer::office::user_name(i);
    const ObfuscatedString passphrase = office.passphrase(name);
    std::string text;
    for (int32_t k = 0; k < passphrase.GetLength(); ++k) text += passphrase.GetAt(k);
    std::printf("%s %s\n", name.c_str(), text.c_str());
  }
  std::fflush(stdout);
  g_serving.store(true);
  g_stop_signal.wait(0);
  return 0;
}
