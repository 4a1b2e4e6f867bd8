// Test doubles for the socket layer: real Linux sockets with faults injected at chosen calls,
// and a resolver answering from a table.
//
// Settings are made before the sockets are used; the counters may be read from any thread.
#ifndef PLATFORM_TESTING_FAULTY_SOCKETS_H
#define PLATFORM_TESTING_FAULTY_SOCKETS_H

#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/tcp_socket.h"

namespace platform::testing {

struct SocketFaults {
  int create_error = 0;      // Create fails with this error
  int connect_error = 0;     // Connect answers this error
  size_t max_send = 0;       // each Send hands over at most this many bytes (0: no limit)
  size_t max_receive = 0;    // each Receive reads at most this many bytes (0: no limit)
  int64_t fail_send_at = 0;  // the n-th Send (from 1) fails with send_error
  int send_error = 0;
  int64_t fail_receive_at = 0;  // the n-th Receive (from 1) fails with receive_error
  int receive_error = 0;
};

struct SocketCounters {
  std::atomic<int64_t> sends{0};
  std::atomic<int64_t> receives{0};
  std::atomic<int64_t> would_block_sends{0};
  std::atomic<int64_t> would_block_receives{0};
};

class FaultySocket final : public TcpSocket {
 public:
  FaultySocket(std::unique_ptr<TcpSocket> real, const SocketFaults& faults,
               SocketCounters& counters)
      : real_(std::move(real)), faults_(faults), counters_(counters) {}
  int Descriptor() const override { return real_->Descriptor(); }
  int Connect(uint32_t address, uint16_t port) override {
    if (faults_.connect_error != 0) return faults_.connect_error;
    return real_->Connect(address, port);
  }
  int ConnectResult() override { return real_->ConnectResult(); }
  long Send(const uint8_t* data, size_t length, int& error) override {
    const int64_t n = ++counters_.sends;
    if (n == faults_.fail_send_at) {
      error = faults_.send_error;
      return -1;
    }
    if (faults_.max_send != 0) length = std::min(length, faults_.max_send);
    const long sent = real_->Send(data, length, error);
    if (sent < 0 && error == EAGAIN) ++counters_.would_block_sends;
    return sent;
  }
  long Receive(uint8_t* data, size_t length, int& error) override {
    const int64_t n = ++counters_.receives;
    if (n == faults_.fail_receive_at) {
      error = faults_.receive_error;
      return -1;
    }
    if (faults_.max_receive != 0) length = std::min(length, faults_.max_receive);
    const long got = real_->Receive(data, length, error);
    if (got < 0 && error == EAGAIN) ++counters_.would_block_receives;
    return got;
  }

 private:
  std::unique_ptr<TcpSocket> real_;
  const SocketFaults faults_;
  SocketCounters& counters_;
};

class FaultySockets final : public SocketFactory {
 public:
  explicit FaultySockets(SocketFaults faults = {}) : faults_(faults) {}
  std::unique_ptr<TcpSocket> Create(int& error) override {
    if (faults_.create_error != 0) {
      error = faults_.create_error;
      return nullptr;
    }
    std::unique_ptr<TcpSocket> real = LinuxSockets().Create(error);
    if (real == nullptr) return nullptr;
    return std::make_unique<FaultySocket>(std::move(real), faults_, counters_);
  }
  SocketFaults& faults() { return faults_; }
  SocketCounters& counters() { return counters_; }

 private:
  SocketFaults faults_;
  SocketCounters counters_;
};

// Answers names from its table; any other name fails with EAI_NONAME.
class TableResolver final : public Resolver {
 public:
  void Add(const std::string& host, uint32_t address) {
    std::lock_guard<std::mutex> lock(mutex_);
    table_[host] = address;
  }
  int ResolveIpv4(const std::string& host, uint32_t& address) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++lookups_;
    const auto found = table_.find(host);
    if (found == table_.end()) return EAI_NONAME;
    address = found->second;
    return 0;
  }
  int lookups() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lookups_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, uint32_t> table_;  // guarded by mutex_
  int lookups_ = 0;                        // guarded by mutex_
};

}  // namespace platform::testing

#endif  // PLATFORM_TESTING_FAULTY_SOCKETS_H
