// The engine client's first synchronisation of an office of 1,000 and 10,000 objects through
// the test server on 127.0.0.1: login, the users, every object (whole, each with three or four
// signed audits and two or three versions, its signatures checked by the local database) and
// the user's private data of each, into a fresh local database.
//
// BM_ClientSync_Objects reports per session the wall time and, as "peak_bytes", the most heap
// the process (client and server side of the connection) held at once above what it held
// before the session. A synchronisation pages through the objects (100 per answer), so 10k
// objects should cost about ten times 1k, in time and not much more than 1k in peak memory.
// No other client speaks this protocol; its floor is the signatures themselves:
// "vs_verify_floor" is the time of checking every signature of the same objects once, without
// cached verifications (BM_ObjectSync_Verify's cached:0 check, here over the office's
// objects), divided by the session's wall time. A session that verifies each signature once
// and does little else comes near 1; two full passes over the signatures stay below 0.5.
#include <benchmark/benchmark.h>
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

vaulder::test_peer::office& office_of(int32_t objects) {
  static std::map<int32_t, std::unique_ptr<vaulder::test_peer::office>> offices;
  auto& office = offices[objects];
  if (office == nullptr) {
    vaulder::test_peer::office_options options;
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

void BM_ClientSync_Objects(benchmark::State& state) {
  const auto objects = static_cast<int32_t>(state.range(0));
  vaulder::test_peer::office& office = office_of(objects);
  const std::string user = vaulder::test_peer::office::user_name(0);
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("vaulder_sync_bench_" + std::to_string(getpid()));
  session_target target;
  int64_t peak = 0;
  double session_seconds = 0;
  int64_t sessions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(directory);
    auto server = std::make_unique<vaulder::test_server::server>(
        office, vaulder::test_server::server_options{});
    auto client = std::make_unique<vaulder_client>();
    client->set_callbacks(test_callbacks(&target));
    const int64_t before = vaulder_bench::allocated_bytes();
    vaulder_bench::reset_peak_allocation();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();

    if (!client->open(loopback_settings(server->port(), directory.string(), user, office.name(),
                                        office.passphrase(user))) ||
        !client->start_online() || target.wait(3600) != vaulder::kEventSynchronisationSummary) {
      state.SkipWithError("the synchronisation did not complete");
      break;
    }

    session_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++sessions;
    state.PauseTiming();
    peak = std::max(peak, vaulder_bench::peak_allocated_bytes() - before);
    client->stop_online();
    while (client->get_state() != vaulder_client::kClosed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    client->release_blocked_notifications();
    target.wait(0);
    client->wait_for_event_thread();
    client.reset();
    server.reset();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(directory);
  state.counters["objects"] = objects;
  state.counters["peak_bytes"] = static_cast<double>(peak);
  if (sessions > 0) {
    state.counters["vs_verify_floor"] =
        verify_floor_seconds(office, objects) / (session_seconds / static_cast<double>(sessions));
  }
}

BENCHMARK(BM_ClientSync_Objects)
    ->ArgName("objects")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
