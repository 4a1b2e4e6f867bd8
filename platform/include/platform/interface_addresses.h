// The IPv4 addresses of this computer's network interfaces, behind a seam so that callers'
// tests choose the addresses.
#ifndef PLATFORM_INTERFACE_ADDRESSES_H
#define PLATFORM_INTERFACE_ADDRESSES_H

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

// An IPv4 address, its bytes in network order: 192.168.1.5 is {192, 168, 1, 5}.
using Ipv4Address = std::array<uint8_t, 4>;

class InterfaceAddresses {
 public:
  virtual ~InterfaceAddresses() = default;
  // The addresses in the system's order; false when they cannot be read (out is then empty).
  [[nodiscard]] virtual bool GetIpv4Addresses(std::vector<Ipv4Address>& out) = 0;
};

// The addresses of every interface that is up (getifaddrs), loopback included. Thread-safe;
// lives for the process.
InterfaceAddresses& SystemInterfaceAddresses();

}  // namespace platform

#endif  // PLATFORM_INTERFACE_ADDRESSES_H
