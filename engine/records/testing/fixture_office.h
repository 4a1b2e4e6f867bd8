// Fixture offices for the record tests: one office per security level 0 to 2, its users made
// on the engine library itself (real ECDSA keys and signatures), each built once per test
// program at its first use and kept until the program ends.
//
// Every office holds three users with a passphrase, master keys and one self-signed key set
// at the office's level, open in the office's crypto manager session:
//   alice   security officer without a section
//   bob     section "Sales"; alice has signed his key set (transitive trust, kind 2)
//   carol   section "Sales", subsection "East", security officer; bob has signed her key set
//           (kind 1)
// The users carry the server timestamps 1001, 1002 and 1003, so their key sets are accepted.
// renewed_user gives a member with a second key set, for checks that must tell key sets apart.
//
// Tests work on clones (clone_user) and may use the office's manager for their own keys; they
// must not close its session. Passphrase hashing runs under a tick source that stops every
// calibrated hash at the minimum count, so that building an office takes no 500 ms per hash.
#ifndef ENGINE_RECORDS_TESTING_FIXTURE_OFFICE_H
#define ENGINE_RECORDS_TESTING_FIXTURE_OFFICE_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/millisecond_ticks.h"
#include "engine/records/user.h"
#include "engine/secure/obfuscated_string.h"
#include "platform/clock.h"

namespace vaulder {

namespace records_testing {

inline constexpr char kOfficeName[] = "Orrinvale Office";
// Creation time of every fixture key set and passphrase (2023-11-14 22:13:20 UTC).
inline constexpr int64_t kFixtureTime = 1700000000;

// Calibrated hashes stop at the minimum count under this tick source.
inline uint64_t fast_ticks() {
  static uint64_t now = 0;
  return now += 1000;
}

// Installs fast_ticks for its lifetime; the outermost of nested guards restores the clock.
class fast_hashing {
 public:
  fast_hashing() {
    if (depth()++ == 0) SetMillisecondTickSourceForTesting(&fast_ticks);
  }
  ~fast_hashing() {
    if (--depth() == 0) SetMillisecondTickSourceForTesting(nullptr);
  }
  fast_hashing(const fast_hashing&) = delete;
  fast_hashing& operator=(const fast_hashing&) = delete;

 private:
  static int& depth() {
    static int nesting = 0;
    return nesting;
  }
};

// A new user of `level` with `passphrase` set, master keys and one self-signed key set, all
// open in `manager`'s session. The calibrated hashes run at whatever tick source is installed.
inline std::unique_ptr<vaulder_user> make_user(vaulder_crypto_manager& manager,
                                               const std::string& name, int32_t level,
                                               const char* passphrase,
                                               const std::string& office = kOfficeName) {
  platform::FakeClock clock(kFixtureTime);
  auto user = std::make_unique<vaulder_user>();
  user->set_username(name);
  user->set_officename(office);
  user->set_security_level(level);
  user->change_passphrase(manager, -1, 0, ObfuscatedString(passphrase), clock);
  user->make_key_set(manager, -1, clock);
  return user;
}

class fixture_office {
 public:
  struct member {
    const char* name;
    const char* passphrase;
    bool officer;
    std::vector<std::string> section_path;
    int64_t timestamp;
  };

  // The office of `level` (0, 1 or 2), made at its first use.
  static fixture_office& at_level(int32_t level) {
    static std::array<fixture_office*, 3> offices{};
    if (level < 0 || level > 2) VAULDER_FATAL("fixture_office::at_level");
    // Never destroyed: the users' key handles live in the office's manager session, which
    // stays open until the process ends.
    if (offices[static_cast<size_t>(level)] == nullptr) {
      offices[static_cast<size_t>(level)] = new fixture_office(level);
    }
    return *offices[static_cast<size_t>(level)];
  }

  static const std::vector<member>& members() {
    static const std::vector<member> list = {
        {"alice", "alice's passphrase", true, {}, 1001},
        {"bob", "bob's passphrase", false, {"Sales"}, 1002},
        {"carol", "carol's passphrase", true, {"Sales", "East"}, 1003},
    };
    return list;
  }

  int32_t level() const { return level_; }
  vaulder_crypto_manager& manager() { return manager_; }
  const std::vector<std::unique_ptr<vaulder_user>>& users() const { return users_; }

  // The office's own record of `name`, which must be a member.
  const vaulder_user& user(const std::string& name) const {
    for (const auto& u : users_) {
      if (u->get_username() == name) return *u;
    }
    VAULDER_FATAL("fixture_office::user");
  }
  std::unique_ptr<vaulder_user> clone_user(const std::string& name) const {
    return user(name).clone();
  }
  // A copy of member `name` that has renewed its keys once: two key sets, the current one
  // (key index 1) not yet accepted by the server. Made at its first use and kept.
  const vaulder_user& renewed_user(const std::string& name) {
    for (const auto& u : renewed_) {
      if (u->get_username() == name) return *u;
    }
    fast_hashing fast;
    platform::FakeClock clock(kFixtureTime + 1);
    auto renewed = clone_user(name);
    renewed->make_key_set(manager_, -1, clock);
    renewed_.push_back(std::move(renewed));
    return *renewed_.back();
  }
  ObfuscatedString passphrase(const std::string& name) const {
    for (const member& m : members()) {
      if (name == m.name) return ObfuscatedString(m.passphrase);
    }
    VAULDER_FATAL("fixture_office::passphrase");
  }

 private:
  explicit fixture_office(int32_t level) : level_(level) {
    fast_hashing fast;
    manager_.initialize_session();
    for (const member& m : members()) {
      auto user = make_user(manager_, m.name, level, m.passphrase);
      user->set_security_officer(m.officer);
      user->set_section_path(m.section_path);
      users_.push_back(std::move(user));
    }
    platform::FakeClock clock(kFixtureTime);
    static_cast<void>(users_[0]->sign_user_key_set(*users_[1], manager_, true, clock));
    static_cast<void>(users_[1]->sign_user_key_set(*users_[2], manager_, false, clock));
    for (size_t i = 0; i < users_.size(); ++i) users_[i]->set_timestamp(members()[i].timestamp);
  }

  int32_t level_;
  vaulder_crypto_manager manager_{0};
  std::vector<std::unique_ptr<vaulder_user>> users_;
  std::vector<std::unique_ptr<vaulder_user>> renewed_;
};

}  // namespace records_testing

}  // namespace vaulder

#endif  // ENGINE_RECORDS_TESTING_FIXTURE_OFFICE_H
