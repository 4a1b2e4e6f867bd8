// Test support for the transport: a log capture, a client that records its callbacks, and a
// level-0 session key whose bytes the test knows.
#ifndef ENGINE_TRANSPORT_TESTING_TRANSPORT_TEST_SUPPORT_H
#define ENGINE_TRANSPORT_TESTING_TRANSPORT_TEST_SUPPORT_H

#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/transport/client.h"
#include "testing/support/log_capture.h"

namespace vaulder {

namespace transport_test {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
constexpr milliseconds kPatience{10000};

// n bytes that do not compress (a seeded pseudo-random run).
inline Bytes Incompressible(size_t n, uint32_t seed) {
  Bytes out(n);
  std::mt19937 random(seed);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// n bytes of a repeated word, which deflate shrinks well.
inline Bytes Compressible(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>("vaulder "[i % 8]);
  return out;
}

using vaulder::test_support::log_capture;

// A client that records what its connection reports, for the test thread to wait on.
class RecordingClient : public client {
 public:
  using client::client;
  ~RecordingClient() override {
    request_close();
    wait_for_event_thread();
  }

  // Runs on the event thread inside on_client_connect, before anything is sent.
  std::function<void(RecordingClient&)> on_connect_hook;
  std::function<void(RecordingClient&, const Bytes&)> on_message_hook;
  // Runs on the event thread at each background work call, before it is counted.
  std::function<void(RecordingClient&)> on_background_hook;

  bool WaitConnected(milliseconds patience = kPatience) {
    return Wait(patience, [&] { return connects_ > 0; });
  }
  // True once the connection ended; `unexpected` as reported.
  bool WaitDisconnected(bool& unexpected, milliseconds patience = kPatience) {
    const bool ended = Wait(patience, [&] { return disconnects_ > 0; });
    std::lock_guard<std::mutex> lock(mutex_);
    unexpected = unexpected_;
    return ended;
  }
  bool WaitMessages(size_t count, milliseconds patience = kPatience) {
    return Wait(patience, [&] { return messages_.size() >= count; });
  }
  bool WaitReceivedTotal(uint64_t total, milliseconds patience = kPatience) {
    return Wait(patience, [&] { return received_total_ >= total; });
  }
  std::vector<Bytes> messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  int connects() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connects_;
  }
  int connect_failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connect_failures_;
  }
  int disconnects() {
    std::lock_guard<std::mutex> lock(mutex_);
    return disconnects_;
  }
  uint64_t sent_total() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_total_;
  }
  uint64_t received_total() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_total_;
  }
  int background_calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return background_calls_;
  }
  // The transport's send_queued_now, from a hook or from any other thread.
  void SendQueuedNow() { send_queued_now(); }
  // The transport's read_ahead_now, from a hook or from any other thread.
  void ReadAheadNow() { read_ahead_now(); }
  // When set, on_client_background_work resets the wake event after this many calls.
  void set_background_rounds(int rounds) {
    std::lock_guard<std::mutex> lock(mutex_);
    background_rounds_ = rounds;
  }

 protected:
  void on_client_connect() override {
    if (on_connect_hook) on_connect_hook(*this);
    Record([&] { ++connects_; });
  }
  void on_client_connect_failed() override {
    Record([&] { ++connect_failures_; });
  }
  void on_client_disconnect(bool unexpected) override {
    Record([&] {
      ++disconnects_;
      unexpected_ = unexpected;
    });
  }
  void on_client_message(const uint8_t* bytes, uint32_t length) override {
    Bytes message(bytes, bytes + length);
    if (on_message_hook) on_message_hook(*this, message);
    Record([&] { messages_.push_back(std::move(message)); });
  }
  void on_client_total_bytes_sent(uint64_t total, uint32_t) override {
    Record([&] { sent_total_ = total; });
  }
  void on_client_total_bytes_received(uint64_t total, uint32_t) override {
    Record([&] { received_total_ = total; });
  }
  void on_client_background_work() override {
    if (on_background_hook) on_background_hook(*this);
    bool done = false;
    Record([&] { done = ++background_calls_ >= background_rounds_; });
    if (done) reset_background_work_event();
  }

 private:
  template <typename Change>
  void Record(Change change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change();
    changed_.notify_all();
  }
  template <typename Done>
  bool Wait(milliseconds patience, Done done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, patience, done);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int connects_ = 0;             // guarded by mutex_
  int connect_failures_ = 0;     // guarded by mutex_
  int disconnects_ = 0;          // guarded by mutex_
  bool unexpected_ = false;      // guarded by mutex_
  std::vector<Bytes> messages_;  // guarded by mutex_
  uint64_t sent_total_ = 0;      // guarded by mutex_
  uint64_t received_total_ = 0;  // guarded by mutex_
  int background_calls_ = 0;     // guarded by mutex_
  int background_rounds_ = 1;    // guarded by mutex_
};

// A level-0 symmetric key (AES-128, HMAC-SHA256) of the manager's open session, made through
// the manager's own operations from a passphrase key; `key_bytes` receives its 16 bytes as
// OpenSSL derives them: PBKDF2-HMAC-SHA256 of the 64-byte passphrase hash and its salt with
// 1025 iterations (the engine's passphrase key derivation).
inline vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>
KnownSessionKey(vaulder_crypto_manager& m, Bytes& key_bytes) {
  Bytes salt(32);
  for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<uint8_t>(0xA0 + i);
  ClearBuffer salt_buffer;
  salt_buffer.Set(salt.data(), static_cast<uint32_t>(salt.size()));
  vaulder_crypto_manager::reference<vaulder_crypto_manager::passphrase_key_data> passphrase_key;
  m.set_passphrase_key(ObfuscatedString("transport test key"), salt_buffer, 16384, passphrase_key);
  ClearBuffer hashed;
  passphrase_key.get_data()->key.GetClearBuffer(hashed);
  key_bytes.assign(16, 0);
  PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(hashed.GetData()),
                    static_cast<int>(hashed.GetSize()), salt.data(), static_cast<int>(salt.size()),
                    1025, EVP_sha256(), 16, key_bytes.data());
  vaulder_crypto_manager::reference<vaulder_crypto_manager::asymmetric_key_data> common;
  m.get_common_asymmetric_key(0, common);
  vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data> key;
  m.make_passphrase_symmetric_key(passphrase_key, common, key);
  return key;
}

}  // namespace transport_test

}  // namespace vaulder

#endif  // ENGINE_TRANSPORT_TESTING_TRANSPORT_TEST_SUPPORT_H
