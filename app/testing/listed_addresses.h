// This computer's addresses as a test chooses them.
#ifndef APP_TESTING_LISTED_ADDRESSES_H
#define APP_TESTING_LISTED_ADDRESSES_H

#include <utility>
#include <vector>

#include "platform/interface_addresses.h"

namespace vaulder_app::testing {

// Answers `list`, or fails as an unreadable interface list does when `readable` is false.
class ListedAddresses final : public platform::InterfaceAddresses {
 public:
  explicit ListedAddresses(std::vector<platform::Ipv4Address> list = {}, bool readable = true)
      : list_(std::move(list)), readable_(readable) {}
  void Set(std::vector<platform::Ipv4Address> list) { list_ = std::move(list); }
  bool GetIpv4Addresses(std::vector<platform::Ipv4Address>& out) override {
    out = readable_ ? list_ : std::vector<platform::Ipv4Address>{};
    return readable_;
  }

 private:
  std::vector<platform::Ipv4Address> list_;
  bool readable_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_LISTED_ADDRESSES_H
