// Linux sockets: socket(2) with SOCK_NONBLOCK, connect(2), send(2) with MSG_NOSIGNAL, recv(2);
// getaddrinfo(3) for AF_INET.
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Owns the descriptor from construction until the destructor closes it, so callers of Descriptor()
// may poll it but must not close it.
class LinuxTcpSocket final : public TcpSocket {
 public:
  explicit LinuxTcpSocket(int fd) : fd_(fd) {}
  ~LinuxTcpSocket() override { close(fd_); }
  // A copy would hold the same descriptor and close it a second time, perhaps after the kernel has
  // given that number to something else.
  LinuxTcpSocket(const LinuxTcpSocket&) = delete;
  LinuxTcpSocket& operator=(const LinuxTcpSocket&) = delete;

  int Descriptor() const override { return fd_; }

  // Takes the address in network byte order and the port in host order. On a non-blocking socket
  // the usual answer is EINPROGRESS, not 0: wait until the descriptor is writable, then ask
  // ConnectResult for the outcome.
  int Connect(uint32_t address, uint16_t port) override {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) return 0;
    return errno;
  }

  int ConnectResult() override {
    int error = 0;
    socklen_t length = sizeof(error);
    // Reading SO_ERROR also clears it, so the outcome of a connect can be read once.
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
  }

  // May accept fewer bytes than asked, and the caller sends the rest. On failure it returns -1
  // with the reason in error, EAGAIN when the send buffer is full.
  long Send(const uint8_t* data, size_t length, int& error) override {
    ssize_t n;
    do {
      n = send(fd_, data, length, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    error = n < 0 ? errno : 0;
    return n;
  }

  // A result of 0 with error 0 for a non-zero length means the peer has closed its side; -1 with
  // EAGAIN means nothing has arrived yet.
  long Receive(uint8_t* data, size_t length, int& error) override {
    ssize_t n;
    do {
      n = recv(fd_, data, length, 0);
    } while (n < 0 && errno == EINTR);
    error = n < 0 ? errno : 0;
    return n;
  }

 private:
  const int fd_;
};

// Small packages are the protocol's normal traffic: send them at once.
void DisableNagle(int fd) {
  const int on = 1;
  // The result is ignored because a socket without this option still works, only with small sends
  // possibly delayed.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

class LinuxSocketFactory final : public SocketFactory {
 public:
  std::unique_ptr<TcpSocket> Create(int& error) override {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    DisableNagle(fd);
    error = 0;
    return std::make_unique<LinuxTcpSocket>(fd);
  }
};

class SystemResolverImpl final : public Resolver {
 public:
  // Returns 0 or a getaddrinfo EAI_ code, which is not an errno value. The first IPv4 entry wins,
  // and address stays untouched on failure.
  int ResolveIpv4(const std::string& host, uint32_t& address) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0) return result;
    int answer = EAI_NONAME;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
      if (a->ai_family == AF_INET && a->ai_addrlen == sizeof(sockaddr_in)) {
        address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        answer = 0;
        break;
      }
    }
    freeaddrinfo(found);
    return answer;
  }
};

}  // namespace

SocketFactory& LinuxSockets() {
  static LinuxSocketFactory factory;
  return factory;
}

// Takes over the descriptor even when it fails: it is closed here, so the caller must not use it
// again.
std::unique_ptr<TcpSocket> AdoptConnectedSocket(int descriptor, int& error) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0) {
    // Saved before close, which may overwrite errno.
    error = errno;
    close(descriptor);
    return nullptr;
  }
  DisableNagle(descriptor);
  error = 0;
  return std::make_unique<LinuxTcpSocket>(descriptor);
}

Resolver& SystemResolver() {
  static SystemResolverImpl resolver;
  return resolver;
}

// Accepts exactly four decimal parts and looks nothing up; address is in network order and is
// written only on success.
bool ParseDottedIpv4(const std::string& text, uint32_t& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  address = parsed.s_addr;
  return true;
}

}  // namespace platform
