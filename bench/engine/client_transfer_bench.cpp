// A 20 MB document version through the test server on 127.0.0.1: BM_ClientTransfer_Upload20MB
// uploads it as the only upload of a session (one chunk in flight, each answered before the
// next goes out; every chunk compressed, encrypted and stored in the local data file),
// BM_ClientTransfer_Download20MB downloads it into another member's fresh local database.
// The timed part runs from the request to its finishing event (22 or 29); the session around
// it is set up and ended untimed, and so is the check that the downloaded data file holds the
// server's bytes.
//
// "MB_per_s" is the document's megabytes (10^6 bytes) per second of wall time. The peer is the
// transport itself: the same number of bytes, in messages of the upload chunk size, sent one
// after another through a pair of transports on a loopback connection after the key exchange,
// timed until the last one has arrived, in the same run ("vs_transport" = the transport's time
// / ours; near 1 means the engine adds little to what the connection costs).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/post_notification.h"
#include "engine/client/vaulder_client.h"
#include "engine/store/datastream_files.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "engine/transport/client.h"
#include "engine/transport/testing/key_exchange.h"
#include "platform/file_system_interface.h"
#include "platform/tcp_socket.h"
#include "platform/testing/loopback_listener.h"
#include "testing/peer/peer_office.h"
#include "testing/server/client_test_callbacks.h"
#include "testing/server/test_server.h"

namespace {

using vaulder::client_testing::loopback_settings;
using vaulder::client_testing::test_callbacks;
using vaulder::test_peer::office;

constexpr size_t kDocumentSize = 20 * 1000 * 1000;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The events a session raised, waited for by code and parameter.
class event_target : public platform::MessageTarget {
 public:
  bool Post(uint32_t message, uintptr_t wparam, intptr_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(static_cast<int32_t>(message - vaulder::kEngineEventMessageBase),
                         static_cast<int32_t>(static_cast<intptr_t>(wparam)));
    changed_.notify_all();
    return true;
  }
  // True when (code, parameter) came within `seconds` (any parameter when `parameter` < 0).
  bool wait(int32_t code, int32_t parameter, int seconds = 600) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const auto& [c, p] : events_) {
        if (c == code && (parameter < 0 || p == parameter)) return true;
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<int32_t, int32_t>> events_;
};

office& bench_office() {
  static office* made = [] {
    vaulder::test_peer::office_options options;
    options.object_count = 0;
    return new office(options);
  }();
  return *made;
}

const std::vector<uint8_t>& document() {
  static const std::vector<uint8_t> bytes = vaulder::stream_testing::RandomBytes(kDocumentSize, 20);
  return bytes;
}

// One synchronised session of `user` against a server of its own.
class session {
 public:
  explicit session(const std::string& user)
      : directory_(std::filesystem::temp_directory_path() /
                   ("vaulder_transfer_bench_" + std::to_string(getpid()) + "_" + user)),
        user_(user),
        server_(bench_office(), vaulder::test_server::server_options{}) {
    std::filesystem::remove_all(directory_);
    client_.set_callbacks(test_callbacks(&target_));
    ok_ = client_.open(loopback_settings(server_.port(), directory_.string(), user,
                                         bench_office().name(), bench_office().passphrase(user))) &&
          client_.start_online() && target_.wait(vaulder::kEventSynchronisationSummary, -1);
    client_.release_blocked_notifications();
  }
  ~session() {
    if (client_.is_online_session()) client_.stop_online();
    while (client_.get_state() != vaulder_client::kClosed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    client_.wait_for_event_thread();
    std::filesystem::remove_all(directory_);
  }

  bool ok() const { return ok_; }
  vaulder_client& client() { return client_; }
  // The bytes of object `id`'s local data file.
  std::vector<uint8_t> data_file(uint64_t id) const {
    std::filesystem::path path;
    if (!vaulder::datastream_files(directory_ / user_ / bench_office().name(),
                                   platform::GetLinuxFileSystem())
             .make_version_datastream_file_path(id, &path)) {
      return {};
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  event_target& target() { return target_; }
  // Waits for the request's success (17).
  bool succeeded(int32_t request_id) {
    return target_.wait(vaulder::kEventRequestSucceeded, request_id, 60);
  }

 private:
  std::filesystem::path directory_;
  std::string user_;
  vaulder::test_server::server server_;
  event_target target_;
  vaulder_client client_;
  bool ok_ = false;
};

// The document's first version, locked and created but not uploaded; its version id.
bool prepare_version(session& s, uint64_t id, uint32_t* version_id) {
  int32_t request_id = 0;
  ClearBuffer metadata("version metadata");
  if (!s.client().request_lock_objects({id}, request_id) || !s.succeeded(request_id) ||
      !s.client().request_create_object_version(id, true, 3, 0, &metadata, nullptr, request_id) ||
      !s.succeeded(request_id)) {
    return false;
  }
  *version_id = bench_office().object_copy(id)->get_versions().back()->get_version_id();
  return true;
}

// The document as the stream an upload reads, made before the timed part: the program reads
// a file, and the copy into memory is the benchmark's own.
std::unique_ptr<MemoryConstructorInputStream> document_source() {
  return std::make_unique<MemoryConstructorInputStream>(
      static_cast<uint32_t>(vaulder::streaming_settings{}.upload_chunk_size),
      vaulder::stream_identity{}, nullptr, document().data(),
      static_cast<uint32_t>(document().size()));
}

bool upload(session& s, uint64_t id, uint32_t version_id,
            std::unique_ptr<MemoryConstructorInputStream> source) {
  int32_t request_id = 0;
  return s.client().request_upload_object_version(id, false, version_id, false, std::move(source),
                                                  request_id) &&
         s.target().wait(vaulder::kEventUploadFinished, request_id);
}

// ---- The transport alone -----------------------------------------------------------------

class counting_receiver : public client {
 public:
  ~counting_receiver() override {
    request_close();
    wait_for_event_thread();
  }
  void wait_for(uint64_t total) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return received_ >= total; });
    received_ = 0;
  }

 protected:
  void on_client_message(const uint8_t*, uint32_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    received_ += length;
    done_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  uint64_t received_ = 0;
};

class closing_sender : public client {
 public:
  ~closing_sender() override {
    request_close();
    wait_for_event_thread();
  }
};

// Seconds the transport takes to carry `total` bytes in messages of `piece` bytes.
double transport_seconds(uint64_t total, uint32_t piece) {
  platform::testing::LoopbackListener listener;
  closing_sender sender;
  counting_receiver receiver;
  sender.set_options(client::kNoProxy, "", 0, "", ObfuscatedString(), "127.0.0.1", listener.port(),
                     -1);
  int error = 0;
  if (!sender.client_connect() || !receiver.client_accept(platform::AdoptConnectedSocket(
                                      accept(listener.fd(), nullptr, nullptr), error))) {
    return 0;
  }
  vaulder::transport_test::ExchangeSessionKey(sender, receiver, 0);
  const double start = WallSeconds();
  for (uint64_t sent = 0; sent < total; sent += piece) {
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(piece, total - sent));
    if (!sender.send(document().data() + sent % (kDocumentSize - piece), size)) return 0;
  }
  receiver.wait_for(total);
  return WallSeconds() - start;
}

void report(benchmark::State& state, double seconds, double transport) {
  state.counters["MB_per_s"] = static_cast<double>(kDocumentSize) / 1e6 / seconds;
  state.counters["vs_transport"] = transport / seconds;
}

void BM_ClientTransfer_Upload20MB(benchmark::State& state) {
  double ours = 0;
  double theirs = 0;
  const auto piece = static_cast<uint32_t>(vaulder::streaming_settings{}.upload_chunk_size);
  for (auto _ : state) {
    state.PauseTiming();
    const uint64_t id = bench_office().create_document(office::user_name(0));
    auto s = std::make_unique<session>(office::user_name(0));
    uint32_t version_id = 0;
    if (!s->ok() || !prepare_version(*s, id, &version_id)) {
      state.SkipWithError("the session or the version request failed");
      break;
    }
    auto source = document_source();
    const double start = WallSeconds();
    state.ResumeTiming();
    const bool done = upload(*s, id, version_id, std::move(source));
    state.PauseTiming();
    ours += WallSeconds() - start;
    s.reset();
    if (!done) {
      state.SkipWithError("the upload did not finish");
      break;
    }
    theirs += transport_seconds(bench_office().version_content(id, version_id).size(), piece);
    state.ResumeTiming();
  }
  report(state, ours / static_cast<double>(state.iterations()),
         theirs / static_cast<double>(state.iterations()));
}

void BM_ClientTransfer_Download20MB(benchmark::State& state) {
  // One uploaded version, downloaded into a fresh database every iteration.
  static uint64_t id = 0;
  static uint32_t version_id = 0;
  if (id == 0) {
    id = bench_office().create_document(office::user_name(0));
    session s(office::user_name(0));
    if (!s.ok() || !prepare_version(s, id, &version_id) ||
        !upload(s, id, version_id, document_source())) {
      state.SkipWithError("the upload did not finish");
      return;
    }
  }
  const auto piece =
      static_cast<uint32_t>(vaulder::streaming_settings{}.download_request_byte_limit);
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<session>(office::user_name(1));
    if (!s->ok()) {
      state.SkipWithError("the session failed");
      break;
    }
    int32_t request_id = 0;
    const double start = WallSeconds();
    state.ResumeTiming();
    const bool done = s->client().request_download_object_versions(id, request_id) &&
                      s->target().wait(vaulder::kEventDownloadFinished, request_id);
    state.PauseTiming();
    ours += WallSeconds() - start;
    // The only version fills the data file: it must hold the server's bytes.
    const bool same = done && s->data_file(id) == bench_office().version_content(id, version_id);
    s.reset();
    if (!done) {
      state.SkipWithError("the download did not finish");
      break;
    }
    if (!same) {
      state.SkipWithError("the downloaded data file differs from the server's version");
      break;
    }
    theirs += transport_seconds(bench_office().version_content(id, version_id).size(), piece);
    state.ResumeTiming();
  }
  report(state, ours / static_cast<double>(state.iterations()),
         theirs / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_ClientTransfer_Upload20MB)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ClientTransfer_Download20MB)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
