// One message just under the 0x4000000-byte limit through the transport after the key
// exchange (two clients on a loopback connection, one on the accepted socket), against the
// same 4 KiB pieces sealed with OpenSSL's AES-128-CBC and HMAC-SHA256 (the level-0 package
// layout, no compression) over a plain loopback socket, with a reader thread that reads
// ahead and reassembles.
//
// Both sides spread their work over threads, so the time compared is the process's CPU time
// (every thread, user and system) per message; the wall-clock rates are reported as well.
// The message is incompressible: the transport tries deflate on its first piece only and
// sends the rest as stored zlib blocks.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "engine/base/log.h"
#include "engine/serialization/byte_order.h"
#include "engine/transport/client.h"
#include "engine/transport/testing/key_exchange.h"
#include "platform/tcp_socket.h"
#include "platform/testing/loopback_listener.h"

namespace {

constexpr uint32_t kMessageSize = 0x4000000 - 4 - 64;
// With the 4-byte piece header this makes a piece of 4096 bytes.
constexpr size_t kPieceBody = 4092;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<uint8_t> Message() {
  std::vector<uint8_t> m(kMessageSize);
  // The fixed seed gives the same message in each run.
  std::mt19937_64 random(7);
  // Fills whole 8-byte words only. kMessageSize is 67,108,796, which leaves 4 over, so the last 4
  // bytes stay zero.
  for (size_t i = 0; i + 8 <= m.size(); i += 8) {
    const uint64_t v = random();
    std::memcpy(m.data() + i, &v, 8);
  }
  return m;
}

using LoopbackPair = platform::testing::LoopbackListener;

// ---- Ours --------------------------------------------------------------------------------

class Receiver : public client {
 public:
  // Closes and waits here, not in the base class, because on_client_message uses the mutex and the
  // condition, which are destroyed right after this body.
  ~Receiver() override {
    request_close();
    wait_for_event_thread();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Tests the count rather than relying on the signal, so a message that arrives before Wait is
    // called isn't missed.
    done_.wait(lock, [&] { return received_ > 0; });
    // Clears all arrivals at once, which suits Transport::Send: it has one message under way at a
    // time.
    received_ = 0;
  }

 protected:
  void on_client_message(const uint8_t*, uint32_t length) override {
    // Checks the length only; the content isn't compared.
    if (length != kMessageSize) std::abort();
    std::lock_guard<std::mutex> lock(mutex_);
    ++received_;
    done_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int received_ = 0;
};

// Adds only the shutdown to client: the connection is closed and its thread waited for while the
// object is still whole.
class Sender : public client {
 public:
  ~Sender() override {
    request_close();
    wait_for_event_thread();
  }
};

struct Transport {
  Transport() {
    sender.set_options(client::kNoProxy, "", 0, "", ObfuscatedString(), "127.0.0.1", pair.port(),
                       -1);
    // One thread can connect and then accept, because the kernel completes a loopback connection
    // in the listener's queue before accept is called.
    if (!sender.client_connect()) std::abort();
    int error = 0;
    if (!receiver.client_accept(
            platform::AdoptConnectedSocket(accept(pair.fd(), nullptr, nullptr), error))) {
      std::abort();
    }
    // The key exchange of the handshake.
    vaulder::transport_test::ExchangeSessionKey(sender, receiver, 0);
  }
  // Returns once the receiver has the whole message, so the measured time covers delivery and not
  // just queueing.
  void Send(const std::vector<uint8_t>& m) {
    if (!sender.send(m.data(), static_cast<uint32_t>(m.size()))) std::abort();
    receiver.Wait();
  }
  // Declared first, so the listener exists before the constructor connects to its port and
  // outlives both clients.
  LoopbackPair pair;
  Sender sender;
  Receiver receiver;
};

// ---- OpenSSL -----------------------------------------------------------------------------

using vaulder::byte_order::load_le32;
using vaulder::byte_order::store_le32;

struct OpenSslPackages {
  // Keeps the pointer without copying the 16 bytes, so the key must outlive this object;
  // OpenSslPeer's does.
  explicit OpenSslPackages(const uint8_t* key_bytes) : key(key_bytes) {
    cipher = EVP_CIPHER_CTX_new();
    mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    mac_ctx = EVP_MAC_CTX_new(mac);
    // Static because params keeps a pointer to it that each later Mac call reads.
    static char digest[] = "SHA256";
    params[0] = OSSL_PARAM_construct_utf8_string("digest", digest, 0);
    params[1] = OSSL_PARAM_construct_end();
  }
  ~OpenSslPackages() {
    EVP_CIPHER_CTX_free(cipher);
    EVP_MAC_CTX_free(mac_ctx);
    EVP_MAC_free(mac);
  }
  void Mac(const uint8_t* data, size_t n, uint64_t counter, uint8_t* out) {
    uint8_t sequence[8];
    // Writes the counter with its low byte first: 258 becomes 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i) sequence[i] = static_cast<uint8_t>(counter >> (8 * i));
    EVP_MAC_init(mac_ctx, key, 16, params);
    EVP_MAC_update(mac_ctx, data, n);
    EVP_MAC_update(mac_ctx, sequence, 8);
    size_t length = 0;
    EVP_MAC_final(mac_ctx, out, &length, 32);
  }
  void Cbc(bool encrypt, const uint8_t* iv, uint8_t* data, size_t n) {
    EVP_CipherInit_ex(cipher, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
    // With padding off, n must be a multiple of 16, and Update alone puts out all the blocks.
    EVP_CIPHER_CTX_set_padding(cipher, 0);
    int produced = 0;
    EVP_CipherUpdate(cipher, data, &produced, data, static_cast<int>(n));
  }
  const uint8_t* key;
  EVP_CIPHER_CTX* cipher;
  EVP_MAC* mac;
  EVP_MAC_CTX* mac_ctx;
  OSSL_PARAM params[2];
};

struct OpenSslPeer {
  OpenSslPeer() {
    RAND_bytes(key, sizeof(key));
    out_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(pair.port());
    connect(out_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    const int on = 1;
    // Sends short writes at once instead of holding them until earlier data is acknowledged.
    setsockopt(out_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    in_fd = accept(pair.fd(), nullptr, nullptr);
  }
  ~OpenSslPeer() {
    close(out_fd);
    close(in_fd);
  }

  void Send(const std::vector<uint8_t>& m) {
    std::vector<uint8_t> received;
    // The reader must run before the first send: a message of 64 MiB doesn't fit in the socket
    // buffers, and send would block for good.
    std::thread reader([&] { Receive(received); });
    OpenSslPackages seal(key);
    // The message goes out behind its own 4-byte length. That makes 67,108,800 bytes, exactly
    // 16,400 pieces of 4092.
    std::vector<uint8_t> whole(4 + m.size());
    store_le32(whole.data(), static_cast<uint32_t>(m.size()));
    std::memcpy(whole.data() + 4, m.data(), m.size());
    uint8_t package[8192];
    uint64_t counter = 0;
    for (size_t at = 0; at < whole.size(); at += kPieceBody) {
      const size_t n = std::min(kPieceBody, whole.size() - at);
      const bool last = at + n == whole.size();
      // Clear part: P, pad, u32 piece length, piece (header + body).
      const size_t piece = 4 + n;
      // For a full piece of 4096, 5 + 4096 leaves 5 over 16, so pad is 11 and part is 4112, or 257
      // AES blocks. The package is then 4165 bytes, well within the 8192-byte array.
      const size_t pad = (16 - (5 + piece) % 16) % 16;
      const size_t part = 5 + pad + piece;
      uint8_t* p = package + 53;
      p[0] = static_cast<uint8_t>(pad);
      RAND_bytes(p + 1, static_cast<int>(pad));
      store_le32(p + 1 + pad, static_cast<uint32_t>(piece));
      // The top bit marks the last piece of the message; Receive returns when it sees it.
      store_le32(p + 5 + pad, 1u | (last ? 0x80000000u : 0));
      std::memcpy(p + 9 + pad, whole.data() + at, n);
      // The length counts the 53 header bytes too, so Receive can step from one package to the
      // next with it.
      store_le32(package, static_cast<uint32_t>(53 + part));
      package[4] = 0;
      RAND_bytes(package + 5, 16);
      seal.Cbc(true, package + 5, p, part);
      // Computed after encryption, over the ciphertext. The counter isn't sent: both ends count
      // from 1 for each message, so a lost or reordered package fails the check.
      seal.Mac(p, part, ++counter, package + 21);
      size_t sent = 0;
      // send may take only part of the package. MSG_NOSIGNAL turns a closed connection into an
      // error return instead of a SIGPIPE.
      while (sent < 53 + part) {
        const ssize_t k = send(out_fd, package + sent, 53 + part - sent, MSG_NOSIGNAL);
        if (k <= 0) std::abort();
        sent += static_cast<size_t>(k);
      }
    }
    // received belongs to the reader thread until this join; only then may its size be read.
    reader.join();
    if (received.size() != m.size() + 4) std::abort();
  }

  void Receive(std::vector<uint8_t>& message) {
    OpenSslPackages open(key);
    // Holds up to 15 full packages of 4165 bytes, so one recv can bring in several. A package must
    // fit in it whole.
    std::vector<uint8_t> buffer(64 * 1024);
    size_t fill = 0;
    uint64_t counter = 0;
    message.reserve(kMessageSize + 4);
    for (;;) {
      const ssize_t k = recv(in_fd, buffer.data() + fill, buffer.size() - fill, 0);
      if (k <= 0) std::abort();
      fill += static_cast<size_t>(k);
      size_t at = 0;
      // Needs the 4 length bytes before it can read them, and then the whole package; a partial
      // one waits for the next recv.
      while (fill - at >= 4 && fill - at >= load_le32(buffer.data() + at)) {
        uint8_t* package = buffer.data() + at;
        const uint32_t length = load_le32(package);
        uint8_t mac[32];
        // The MAC is checked on the ciphertext first, because the next step decrypts it in place.
        open.Mac(package + 53, length - 53, ++counter, mac);
        if (CRYPTO_memcmp(mac, package + 21, 32) != 0) std::abort();
        open.Cbc(false, package + 5, package + 53, length - 53);
        const uint8_t* p = package + 53;
        const size_t pad = p[0];
        const uint32_t piece = load_le32(p + 1 + pad);
        const uint32_t header = load_le32(p + 5 + pad);
        // piece includes its 4-byte header, so this appends piece - 4 bytes: 4092 for a piece of
        // 4096.
        message.insert(message.end(), p + 9 + pad, p + 5 + pad + piece);
        at += length;
        // Drops whatever is still in the buffer. Nothing can follow, as Send joins this thread
        // before the next message starts.
        if ((header & 0x80000000u) != 0) return;
      }
      // Moves the partial package to the front to free the rest of the buffer for recv. The ranges
      // may overlap, hence memmove.
      std::memmove(buffer.data(), buffer.data() + at, fill - at);
      fill -= at;
    }
  }

  LoopbackPair pair;
  // Shared by the sealing and the opening side in this process, so this peer needs no key
  // exchange.
  uint8_t key[16];
  int out_fd;
  int in_fd;
};

// Writes to stderr, apart from the results that the benchmark library prints to stdout.
void PrintLogLine(const char* line) { std::fprintf(stderr, "%s\n", line); }

void BM_Transport_LargeMessageAfterKeyExchange(benchmark::State& state) {
  vaulder::SetLogSink(&PrintLogLine);
  const std::vector<uint8_t> message = Message();
  Transport ours;
  OpenSslPeer theirs;
  ours.Send(message);  // warm both paths up
  theirs.Send(message);
  const double ours_cpu_start = ProcessCpuSeconds();
  const double ours_wall_start = WallSeconds();
  for (auto _ : state) ours.Send(message);
  const double ours_cpu = ProcessCpuSeconds() - ours_cpu_start;
  const double ours_wall = WallSeconds() - ours_wall_start;
  const double theirs_cpu_start = ProcessCpuSeconds();
  const double theirs_wall_start = WallSeconds();
  // Runs outside the benchmark loop, so the time the library reports is ours alone. The OpenSSL
  // side appears only in the counters.
  for (int64_t i = 0; i < state.iterations(); ++i) theirs.Send(message);
  const double theirs_cpu = ProcessCpuSeconds() - theirs_cpu_start;
  const double theirs_wall = WallSeconds() - theirs_wall_start;
  const double bytes = static_cast<double>(state.iterations()) * kMessageSize;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  // Above 1 means that ours uses less CPU time: 3 s of theirs against 2 s of ours gives 1.5.
  state.counters["vs_openssl"] = theirs_cpu / ours_cpu;
  state.counters["ours_MBps_wall"] = bytes / ours_wall / 1e6;
  state.counters["openssl_MBps_wall"] = bytes / theirs_wall / 1e6;
  state.counters["ours_MBps_cpu"] = bytes / ours_cpu / 1e6;
  state.counters["openssl_MBps_cpu"] = bytes / theirs_cpu / 1e6;
}
// The count is fixed at 4, so the library doesn't repeat the run with growing counts to find one;
// each side moves about 268 MB in the measured part.
BENCHMARK(BM_Transport_LargeMessageAfterKeyExchange)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
