// Non-blocking IPv4 TCP stream sockets and host name lookup, behind interfaces so that tests
// can fail a chosen call (see platform/testing/faulty_sockets.h).
//
// Error reporting: every call that can fail answers errno's value for the failure (0 for
// success); nothing here logs. Addresses and ports are in network byte order where the name
// says so. Sockets never raise SIGPIPE: sends use MSG_NOSIGNAL.
#ifndef PLATFORM_TCP_SOCKET_H
#define PLATFORM_TCP_SOCKET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class TcpSocket {
 public:
  virtual ~TcpSocket() = default;
  // The descriptor to poll; valid for the socket's lifetime (closed by the destructor).
  virtual int Descriptor() const = 0;
  // Starts connecting to `address` (network order) and `port` (host order). 0 when connected
  // at once, EINPROGRESS while under way (poll for writability, then ConnectResult), else the
  // error.
  virtual int Connect(uint32_t address, uint16_t port) = 0;
  // The outcome of a connect that was under way: 0, or the error (SO_ERROR).
  virtual int ConnectResult() = 0;
  // Bytes handed to the kernel (> 0), or -1 with `error` set (EAGAIN when it takes no more).
  virtual long Send(const uint8_t* data, size_t length, int& error) = 0;
  // Bytes read (> 0), 0 when the peer has closed its side, or -1 with `error` set (EAGAIN
  // when nothing is waiting).
  virtual long Receive(uint8_t* data, size_t length, int& error) = 0;
};

class SocketFactory {
 public:
  virtual ~SocketFactory() = default;
  // A new non-blocking TCP socket, or null with `error` set.
  virtual std::unique_ptr<TcpSocket> Create(int& error) = 0;
};

// The process-wide Linux factory. Thread-safe.
SocketFactory& LinuxSockets();

// Takes ownership of a connected descriptor (an accepted connection, for example), makes it
// non-blocking and answers it as a socket; null with `error` set when that fails (the
// descriptor is then closed).
std::unique_ptr<TcpSocket> AdoptConnectedSocket(int descriptor, int& error);

class Resolver {
 public:
  virtual ~Resolver() = default;
  // The first IPv4 address (network order) of `host`; 0 on success, else a getaddrinfo
  // error code (EAI_*, never 0).
  virtual int ResolveIpv4(const std::string& host, uint32_t& address) = 0;
};

// getaddrinfo restricted to AF_INET. Thread-safe.
Resolver& SystemResolver();

// True when `text` is a dotted IPv4 address ("a.b.c.d"); `address` then holds it in network
// order.
bool ParseDottedIpv4(const std::string& text, uint32_t& address);

}  // namespace platform

#endif  // PLATFORM_TCP_SOCKET_H
