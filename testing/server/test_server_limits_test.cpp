// Whatever clients do to the test server, however many, it goes on and its members are served:
// connections held open by the hundred, tens of thousands opened and closed, connections that
// say nothing or too little until their login deadline, and half-sent large messages. The
// clients are plain sockets on 127.0.0.1 that need no login; after each flood a member logs in
// with the engine client, synchronises and changes its status. One server serves the suite;
// the process's threads, mappings and resident memory are measured around each flood, and the
// figures printed.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/transport/testing/raw_peer.h"
#include "testing/server/client_request_test_support.h"
#include "testing/server/engine_session_counter.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

using transport_test::PeerBytes;
using transport_test::PutLe32;
using transport_test::RawPeer;

// The process as the kernel counts it.
struct process_figures {
  uint64_t resident_kib = 0;
  size_t threads = 0;
  size_t mappings = 0;
};

process_figures measure() {
  process_figures out;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) out.resident_kib = std::stoull(line.substr(6));
  }
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++out.threads;
  }
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) ++out.mappings;
  return out;
}

// What the process may grow by while a flood lasts. AddressSanitizer's quarantine alone keeps up
// to 256 MiB of freed blocks resident; unbounded, these floods took gigabytes.
constexpr uint64_t kGrowthKib = 512 * 1024;
// Threads the server keeps waiting for the next connections, and its accept thread.
constexpr size_t kKeptThreads = 17;

void print_figures(const char* when, const process_figures& before, const process_figures& now) {
  std::printf(
      "%s: resident %llu KiB (%+lld KiB), threads %zu (%+lld), mappings %zu (%+lld)\n", when,
      static_cast<unsigned long long>(now.resident_kib),
      static_cast<long long>(now.resident_kib) - static_cast<long long>(before.resident_kib),
      now.threads, static_cast<long long>(now.threads) - static_cast<long long>(before.threads),
      now.mappings, static_cast<long long>(now.mappings) - static_cast<long long>(before.mappings));
}

// The floods' log lines (a connection closed by its peer, each) are counted, not written: tens
// of thousands of them would bury the test's output.
std::atomic<uint64_t> g_quiet_lines{0};
void count_line(const char*) { ++g_quiet_lines; }
class quiet_log {
 public:
  quiet_log() { SetLogSink(count_line); }
  ~quiet_log() { SetLogSink(log_to_stderr); }
  quiet_log(const quiet_log&) = delete;
  quiet_log& operator=(const quiet_log&) = delete;
};

// A plain TCP connection to 127.0.0.1:`port`; -1 when it failed.
int connect_raw(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

enum class heard { greeting, end, nothing };

// The server's first word within `patience_ms`: bytes (its greeting), or the connection's end.
heard first_word(int fd, int patience_ms = 10000) {
  pollfd wait{fd, POLLIN, 0};
  if (poll(&wait, 1, patience_ms) != 1) return heard::nothing;
  uint8_t byte = 0;
  const ssize_t n = recv(fd, &byte, 1, 0);
  return n > 0 ? heard::greeting : heard::end;
}

// True when the server ends the connection within `patience_ms`; whatever it sends before is
// read and dropped, and `each_turn` runs between reads (a client's dribble).
bool ended_by_server(int fd, int patience_ms, const std::function<void()>& each_turn = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  uint8_t bytes[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 50) == 1) {
      const ssize_t n = recv(fd, bytes, sizeof(bytes), 0);
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
    if (each_turn) each_turn();
  }
  return false;
}

bool send_all(int fd, const PeerBytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The unencrypted packages of the first `sent` bytes of a message of `claimed` serialized
// bytes (its u32 length, then the bytes), cut into full pieces of message id `id`.
PeerBytes half_sent(uint32_t id, uint32_t claimed, size_t sent) {
  PeerBytes message;
  PutLe32(message, claimed);
  message.resize(sent, 0x5A);
  PeerBytes out;
  for (size_t at = 0; at < message.size(); at += vaulder::kPieceCapacity - 4) {
    const size_t n = std::min<size_t>(vaulder::kPieceCapacity - 4, message.size() - at);
    const PeerBytes package = RawPeer::Unencrypted(RawPeer::Piece(id, false, &message[at], n));
    out.insert(out.end(), package.begin(), package.end());
  }
  return out;
}

class TestServerLimitsTest : public client_request_test {
 protected:
  static void SetUpTestSuite() {
    client_request_test::SetUpTestSuite();
    // Each side of a connection holds descriptors, the server five: hundreds of connections
    // need more than the usual soft limit of 1,024.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 8192) {
      limit.rlim_cur = std::min<rlim_t>(8192, limit.rlim_max);
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    shared_ = new test_server::server(*office_, {});
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
    client_request_test::TearDownTestSuite();
  }
  void SetUp() override {
    client_request_test::SetUp();
    ASSERT_NE(shared_->port(), 0);
    server_.reset(shared_);  // the fixture's helpers reach it there; released in TearDown
  }
  void TearDown() override {
    if (client_ != nullptr && client_->is_online_session()) stop_and_wait();
    server_.release();
    shared_->set_options({});
    client_request_test::TearDown();
  }

  // A member logs in, synchronises and changes its status.
  void member_works(const char* status) {
    recorder_.clear();
    synchronise(kUser1);
    int32_t request_id = 0;
    ASSERT_TRUE(client_->request_change_user_status(status, request_id));
    EXPECT_EQ(completion(request_id), kEventRequestSucceeded);
    bool changed = false;
    for (const auto& activity : office()->activities()) {
      if (activity->user_name == kUser1) changed = activity->status_text == status;
    }
    EXPECT_TRUE(changed);
    stop_and_wait();
    client_->wait_for_event_thread();
  }

  // `count` plain connections, each greeted by the server and then sent `bytes` (which the
  // server may end before taking all of them).
  static std::vector<int> greeted(size_t count, const PeerBytes& bytes = {}) {
    std::vector<int> out;
    for (size_t i = 0; i < count; ++i) {
      const int fd = connect_raw(shared_->port());
      if (fd < 0) {
        ADD_FAILURE() << "connection " << i;
        break;
      }
      out.push_back(fd);
      EXPECT_EQ(first_word(fd), heard::greeting) << i;
      if (!bytes.empty()) send_all(fd, bytes);
    }
    return out;
  }

  // Waits until every connection has ended and been reaped.
  static bool all_reaped(int seconds = 60) {
    return eventually([] { return shared_->connection_count() == 0; }, seconds);
  }

  static test_server::server* shared_;
};

test_server::server* TestServerLimitsTest::shared_ = nullptr;

// Two hundred connections held open, none logged in: each is greeted without an engine session
// of its own (the library's process-wide table has 100), and a member logs in and works beside
// them. With the server at its limit a further connection is closed unserved; once they close,
// they are reaped and the threads the server does not keep end.
TEST_F(TestServerLimitsTest, HundredsOfConnectionsHeldOpenLeaveTheOfficeServing) {
  constexpr size_t kHeld = 200;
  const process_figures before = measure();
  engine_session_counter sessions;
  const std::vector<int> held = greeted(kHeld);
  ASSERT_EQ(held.size(), kHeld);
  EXPECT_EQ(engine_session_counter::open(), 0);
  const process_figures holding = measure();
  print_figures("200 connections held", before, holding);
  EXPECT_GE(holding.threads, before.threads + kHeld);
  EXPECT_LT(holding.resident_kib, before.resident_kib + kGrowthKib);
  member_works("Beside two hundred");

  // At the limit: served connections only up to max_connections.
  ASSERT_TRUE(eventually([] { return shared_->connection_count() == kHeld; }));
  test_server::server_options limited;
  limited.max_connections = kHeld;
  shared_->set_options(limited);
  const uint64_t refused = shared_->refused_count();
  const int over = connect_raw(shared_->port());
  ASSERT_GE(over, 0);
  EXPECT_EQ(first_word(over), heard::end);
  close(over);
  EXPECT_EQ(shared_->refused_count(), refused + 1);
  shared_->set_options({});

  for (const int fd : held) close(fd);
  ASSERT_TRUE(all_reaped());
  // The server keeps a few threads for the next connections; the others end.
  EXPECT_TRUE(eventually([&] { return measure().threads <= before.threads + kKeptThreads; }));
  print_figures("200 connections closed", before, measure());
  member_works("After two hundred");
  EXPECT_TRUE(shared_->breaches().empty());
}

// Fifty thousand connections opened and closed at once: each is served or refused, every one
// ends and is reaped (its thread joined), and the process holds no more threads or mappings
// than before; then a member logs in and works.
TEST_F(TestServerLimitsTest, FiftyThousandConnectionsOpenedAndClosedAreReaped) {
  constexpr uint64_t kConnections = 50000;
  // The client runs ahead of the server by at most this many connections, so that the
  // listener's backlog never fills (a full backlog drops the connect, retried a second later).
  constexpr uint64_t kAhead = 512;
  const process_figures before = measure();
  const uint64_t refused_before = shared_->refused_count();
  const uint64_t start_count = shared_->served_count() + refused_before;
  const auto taken = [&] {
    return shared_->served_count() + shared_->refused_count() - start_count;
  };
  const auto start = std::chrono::steady_clock::now();
  {
    quiet_log quiet;
    for (uint64_t i = 0; i < kConnections; ++i) {
      const int fd = connect_raw(shared_->port());
      ASSERT_GE(fd, 0) << i;
      close(fd);
      if (i % kAhead == kAhead - 1) ASSERT_TRUE(eventually([&] { return taken() + kAhead > i; }));
    }
    ASSERT_TRUE(eventually([&] { return taken() == kConnections; }));
    ASSERT_TRUE(all_reaped());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(eventually([&] { return measure().threads <= before.threads + kKeptThreads; }));
  const process_figures after = measure();
  std::printf("%llu connections opened and closed in %.1f s, %llu of them refused\n",
              static_cast<unsigned long long>(kConnections), seconds,
              static_cast<unsigned long long>(shared_->refused_count() - refused_before));
  print_figures("50,000 connections opened and closed", before, after);
  // Each connection kept unreaped held a thread's stack and guard page: two mappings.
  EXPECT_LT(after.mappings, before.mappings + 100);
  EXPECT_LT(after.resident_kib, before.resident_kib + kGrowthKib);
  member_works("After fifty thousand");
}

// A connection whose user has not logged in by its deadline is closed, whether it says
// nothing, sends only keep-alives, or sends half of its first message; the deadline runs from
// its accept. A member logs in and works afterwards.
TEST_F(TestServerLimitsTest, ConnectionsNotLoggedInByTheirDeadlineAreClosed) {
  constexpr size_t kEach = 20;
  test_server::server_options brief;
  brief.login_deadline_ms = 300;
  shared_->set_options(brief);
  const PeerBytes keep_alive(4, 0);
  const struct {
    const char* behaviour;
    PeerBytes first;    // sent once after the greeting
    PeerBytes dribble;  // sent every turn until the end
  } rows[] = {
      {"says nothing", {}, {}},
      {"sends keep-alives only", {}, keep_alive},
      {"sends half of its first message", half_sent(1, 300, 150), keep_alive},
  };
  const uint64_t timeouts = shared_->login_timeouts();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.behaviour);
    for (const int fd : greeted(kEach, row.first)) {
      EXPECT_TRUE(ended_by_server(fd, 10000, [&] {
        if (!row.dribble.empty()) send_all(fd, row.dribble);
      }));
      close(fd);
    }
  }
  EXPECT_EQ(shared_->login_timeouts(), timeouts + 3 * kEach);
  ASSERT_TRUE(all_reaped());
  shared_->set_options({});
  member_works("After the silent ones");
}

// Half-sent messages of connections not logged in: a first piece claiming the largest message,
// a message growing past what a handshake needs, and one within it held open. The first two
// end their connections at once and cost nothing; the third holds no more than the bound
// before the login, and a member logs in and works beside them.
TEST_F(TestServerLimitsTest, HalfSentLargeMessagesAreBounded) {
  constexpr size_t kEach = 64;
  const test_server::server_options defaults;
  const process_figures before = measure();
  const struct {
    const char* message;
    PeerBytes bytes;
    bool ended;
  } rows[] = {
      {"claims the largest message", half_sent(7, vaulder::kMaximumMessageSize, 4092), true},
      {"grows past the bound before the login",
       half_sent(7, 8192, defaults.unfinished_before_login + 8192), true},
      {"holds half of a message within that bound",
       half_sent(7, defaults.unfinished_before_login / 2, defaults.unfinished_before_login / 4),
       false},
  };
  std::vector<int> held;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    for (const int fd : greeted(kEach, row.bytes)) {
      if (row.ended) {
        EXPECT_TRUE(ended_by_server(fd, 10000));
        close(fd);
      } else {
        held.push_back(fd);
      }
    }
  }
  // The held ones are served, each counted at the room its claim reserved (a connection ended
  // gives its room back).
  EXPECT_TRUE(eventually([&] {
    return shared_->unfinished_bytes() == kEach * (defaults.unfinished_before_login / 2 + 4) &&
           shared_->connection_count() == kEach;
  }));
  const process_figures holding = measure();
  print_figures("64 half-sent messages held", before, holding);
  EXPECT_LT(holding.resident_kib, before.resident_kib + kGrowthKib);
  member_works("Beside the half-sent ones");
  for (const int fd : held) close(fd);
  ASSERT_TRUE(all_reaped());
  EXPECT_EQ(shared_->unfinished_bytes(), 0u);
  print_figures("half-sent messages ended", before, measure());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
