// The IPv4 addresses of this computer's network interfaces, behind a seam so that callers'
// tests choose the addresses.
#ifndef PLATFORM_INTERFACE_ADDRESSES_H
#define PLATFORM_INTERFACE_ADDRESSES_H

#include <array>
#include <cstdint>
#include <utility>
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

// A fixed list: what another source answered once, for a caller that asks many times in a row
// (one system call instead of one per question), or the addresses a test chooses. `readable`
// false fails as an unreadable interface list does.
class ListedInterfaceAddresses final : public InterfaceAddresses {
 public:
  explicit ListedInterfaceAddresses(std::vector<Ipv4Address> list = {}, bool readable = true)
      : list_(std::move(list)), readable_(readable) {}
  // What `source` answers now.
  static ListedInterfaceAddresses SnapshotOf(InterfaceAddresses& source) {
    std::vector<Ipv4Address> list;
    const bool readable = source.GetIpv4Addresses(list);
    return ListedInterfaceAddresses(std::move(list), readable);
  }
  void Set(std::vector<Ipv4Address> list) { list_ = std::move(list); }
  bool GetIpv4Addresses(std::vector<Ipv4Address>& out) override {
    out = readable_ ? list_ : std::vector<Ipv4Address>{};
    return readable_;
  }

 private:
  std::vector<Ipv4Address> list_;
  bool readable_;
};

}  // namespace platform

#endif  // PLATFORM_INTERFACE_ADDRESSES_H
