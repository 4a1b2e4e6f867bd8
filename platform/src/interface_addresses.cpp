#include "platform/interface_addresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace platform {
namespace {

class SystemAddresses final : public InterfaceAddresses {
 public:
  bool GetIpv4Addresses(std::vector<Ipv4Address>& out) override {
    out.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
      if ((entry->ifa_flags & IFF_UP) == 0) continue;
      sockaddr_in address;
      std::memcpy(&address, entry->ifa_addr, sizeof(address));
      Ipv4Address bytes;
      std::memcpy(bytes.data(), &address.sin_addr.s_addr, bytes.size());
      out.push_back(bytes);
    }
    freeifaddrs(list);
    return true;
  }
};

}  // namespace

InterfaceAddresses& SystemInterfaceAddresses() {
  static SystemAddresses addresses;
  return addresses;
}

}  // namespace platform
