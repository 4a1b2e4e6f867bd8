// The engine client's first synchronisation of an office of 1,000 and 10,000 objects through
// the test server on 127.0.0.1: login, the users, every object (whole, each with three or four
// signed audits and two or three versions, its signatures checked by the local database) and
// the user's private data of each, into a fresh local database.
//
// The server runs in a child process, as a real client's server is another program (and
// machine): its work does not count as the client's, nor does it compete with the client for
// the engine's process-wide lock. BM_ClientSync_Objects reports per session the wall time, as
// "peak_bytes" the most heap the client's process held at once above what it held before the
// session, and as "server_cpu_s" the CPU seconds of the server's process. A synchronisation pages
// through the objects (100 per answer), so 10k objects should cost about ten times 1k, in time and
// not much more than 1k in peak memory. No other client speaks this protocol; its floor is the
// signatures themselves: "vs_verify_floor" is the time of checking every signature of the same
// objects once, without cached verifications (BM_ObjectSync_Verify's cached:0 check, here over the
// office's objects), divided by the session's wall time. A session that verifies each signature
// once and does little else comes near 1; two full passes over the signatures stay below 0.5.
// "vs_verify_floor_objects" divides the floor by what the objects add to the session: its time
// less that of the same first session of an office without objects ("login_s", in seconds:
// the login with the passphrase hashes of a new local database and the users).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "engine/base/post_notification.h"
#include "engine/client/vaulder_client.h"
#include "engine/records/testing/memory_database.h"
#include "testing/peer/peer_office.h"
#include "testing/server/client_test_callbacks.h"
#include "testing/server/test_server.h"

namespace {

using vaulder::client_testing::loopback_settings;
using vaulder::client_testing::test_callbacks;

// Waits for the session's summary (15) or its end (3).
class session_target : public platform::MessageTarget {
 public:
  bool Post(uint32_t message, uintptr_t, intptr_t) override {
    const int32_t code = static_cast<int32_t>(message - vaulder::kEngineEventMessageBase);
    if (code == vaulder::kEventSynchronisationSummary || code == vaulder::kEventDisconnected) {
      std::lock_guard<std::mutex> lock(mutex_);
      last_ = code;
      changed_.notify_all();
    }
    return true;
  }
  // The code that ended the wait: 15, 3, or 0 after `seconds`.
  int32_t wait(int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return last_ != 0; });
    const int32_t code = last_;
    last_ = 0;
    return code;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t last_ = 0;
};

vaulder::test_peer::office& office_of(int32_t users, int32_t objects) {
  static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<vaulder::test_peer::office>> offices;
  auto& office = offices[{users, objects}];
  if (office == nullptr) {
    vaulder::test_peer::office_options options;
    options.user_count = users;
    options.object_count = objects;
    office = std::make_unique<vaulder::test_peer::office>(options);
  }
  return *office;
}

// Seconds to check the signatures of every object of `office` once, uncached, as a client's
// first merge must: each object's audits, share list, header and versions.
double verify_floor_seconds(vaulder::test_peer::office& office, int32_t objects) {
  vaulder::records_testing::memory_database database;
  for (int32_t i = 0;; ++i) {
    const std::unique_ptr<vaulder_user> user =
        office.find_user(vaulder::test_peer::office::user_name(i));
    if (user == nullptr) break;
    database.store_user(*user);
  }
  std::vector<std::unique_ptr<vaulder_object>> copies;
  for (int32_t id = 1; id <= objects; ++id) copies.push_back(office.object_copy(id));
  const auto start = std::chrono::steady_clock::now();
  for (const auto& object : copies) {
    if (!object->check_signatures(nullptr, office.manager(), database)) return 0;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The test server of one session in a child process of its own, as a real client's server is:
// in this process its threads would share the engine's process-wide lock and the cores with the
// client, and its work (finding, encrypting and compressing each page) would count as the
// client's. The child listens, hands its port over a pipe, and serves until the parent closes
// the other pipe; the parent then collects its CPU time.
class server_process {
 public:
  explicit server_process(vaulder::test_peer::office& office) {
    int port_pipe[2] = {-1, -1};
    int stop_pipe[2] = {-1, -1};
    if (pipe(port_pipe) != 0 || pipe(stop_pipe) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(port_pipe[0]);
      close(stop_pipe[1]);
      {
        vaulder::test_server::server server(office, vaulder::test_server::server_options{});
        const uint16_t port = server.port();
        if (write(port_pipe[1], &port, sizeof port) != sizeof port) _exit(2);
        char byte = 0;
        while (read(stop_pipe[0], &byte, 1) > 0) {
        }
      }
      _exit(0);
    }
    close(port_pipe[1]);
    close(stop_pipe[0]);
    stop_ = stop_pipe[1];
    if (child_ > 0 && read(port_pipe[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(port_pipe[0]);
  }
  ~server_process() { stop(); }
  server_process(const server_process&) = delete;
  server_process& operator=(const server_process&) = delete;

  uint16_t port() const { return port_; }
  // Ends the child; answers its CPU seconds (user and system), 0 when it did not end well.
  double stop() {
    if (stop_ >= 0) close(stop_);
    stop_ = -1;
    if (child_ <= 0) return 0;
    int status = 0;
    rusage usage{};
    const pid_t ended = wait4(child_, &status, 0, &usage);
    child_ = -1;
    if (ended <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }

 private:
  pid_t child_ = -1;
  int stop_ = -1;
  uint16_t port_ = 0;
};

struct session_figures {
  double seconds = 0;     // the session's wall time, 0 when it did not complete
  int64_t peak = 0;       // the most heap the client held at once above what it held before
  double server_cpu = 0;  // the server process's CPU seconds, its start and end included
};

// One first synchronisation of `user` against `office` into a fresh local database through a
// fresh server process; `timing` (may be null) is paused around what is not the session.
session_figures one_session(vaulder::test_peer::office& office, const std::string& user,
                            const std::filesystem::path& directory, benchmark::State* timing) {
  session_figures figures;
  session_target target;
  std::filesystem::remove_all(directory);
  server_process server(office);
  if (server.port() == 0) return figures;
  auto client = std::make_unique<vaulder_client>();
  client->set_callbacks(test_callbacks(&target));
  const int64_t before = vaulder_bench::allocated_bytes();
  vaulder_bench::reset_peak_allocation();
  if (timing != nullptr) timing->ResumeTiming();
  const auto start = std::chrono::steady_clock::now();
  const bool completed = client->open(loopback_settings(server.port(), directory.string(), user,
                                                        office.name(), office.passphrase(user))) &&
                         client->start_online() &&
                         target.wait(3600) == vaulder::kEventSynchronisationSummary;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (timing != nullptr) timing->PauseTiming();
  figures.peak = vaulder_bench::peak_allocated_bytes() - before;
  if (client->is_online_session()) client->stop_online();
  while (client->get_state() != vaulder_client::kClosed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  client->release_blocked_notifications();
  target.wait(0);
  client->wait_for_event_thread();
  client.reset();
  figures.server_cpu = server.stop();
  std::filesystem::remove_all(directory);
  if (completed) figures.seconds = seconds;
  return figures;
}

std::filesystem::path session_directory() {
  return std::filesystem::temp_directory_path() /
         ("vaulder_sync_bench_" + std::to_string(getpid()));
}

// Times first synchronisations of `user` against `office`; counts "peak_bytes" and
// "server_cpu_s" (the server process's CPU seconds per session). Answers the mean session's
// seconds, 0 when no session completed.
double run_sessions(benchmark::State& state, vaulder::test_peer::office& office,
                    const std::string& user) {
  int64_t peak = 0;
  double session_seconds = 0;
  double server_cpu = 0;
  int64_t sessions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const session_figures figures = one_session(office, user, session_directory(), &state);
    state.ResumeTiming();
    if (figures.seconds == 0) {
      state.SkipWithError("the synchronisation did not complete");
      break;
    }
    session_seconds += figures.seconds;
    server_cpu += figures.server_cpu;
    ++sessions;
    peak = std::max(peak, figures.peak);
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  if (sessions == 0) return 0;
  state.counters["server_cpu_s"] = server_cpu / static_cast<double>(sessions);
  return session_seconds / static_cast<double>(sessions);
}

void BM_ClientSync_Objects(benchmark::State& state) {
  const auto objects = static_cast<int32_t>(state.range(0));
  vaulder::test_peer::office& office = office_of(3, objects);
  const std::string user = vaulder::test_peer::office::user_name(0);
  const double session = run_sessions(state, office, user);
  state.counters["objects"] = objects;
  if (session <= 0) return;
  const double floor = verify_floor_seconds(office, objects);
  state.counters["vs_verify_floor"] = floor / session;
  // The same first session of an office without objects: the login, its passphrase hashes (a
  // new local database hashes the passphrase anew), the users. What the objects add is the part
  // the signatures' floor bounds.
  const double login = one_session(office_of(3, 0), user, session_directory(), nullptr).seconds;
  state.counters["login_s"] = login;
  if (login > 0 && session > login)
    state.counters["vs_verify_floor_objects"] = floor / (session - login);
}

// The office's size in users: the last user's first synchronisation of an office of 1,000
// users (every user record and key set, ten objects shared with all). Making the office takes
// minutes (each user's passphrase hashed at the minimum count), outside the timing; too long
// for a test, which synchronises 120 users instead. No peer speaks this protocol: the figure
// is the session's wall time.
void BM_ClientSync_Users(benchmark::State& state) {
  const auto users = static_cast<int32_t>(state.range(0));
  vaulder::test_peer::office& office = office_of(users, 10);
  run_sessions(state, office, vaulder::test_peer::office::user_name(users - 1));
  state.counters["users"] = users;
}

BENCHMARK(BM_ClientSync_Objects)
    ->ArgName("objects")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ClientSync_Users)
    ->ArgName("users")
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
