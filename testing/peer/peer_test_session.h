// A peer connection on a crypto manager of its own, as the transport gives each connection.
// Test code only.
#ifndef TESTING_PEER_PEER_TEST_SESSION_H
#define TESTING_PEER_PEER_TEST_SESSION_H

#include <memory>

#include "engine/crypto/crypto_manager.h"
#include "testing/peer/peer_connection.h"
#include "testing/peer/peer_office.h"

namespace vaulder::test_peer {

class peer_session {
 public:
  explicit peer_session(office& o, const connection_settings& settings = {}) {
    manager_.initialize_session();
    peer_ = std::make_unique<connection>(o, manager_, settings);
  }
  // The connection ends as the server ends it: its user logs out.
  ~peer_session() {
    static_cast<void>(peer_->log_out());
    peer_.reset();
    manager_.close_session();
  }
  peer_session(const peer_session&) = delete;
  peer_session& operator=(const peer_session&) = delete;

  connection& peer() { return *peer_; }

 private:
  vaulder_crypto_manager manager_{0};
  std::unique_ptr<connection> peer_;
};

// The options of an office of `users` users and `objects` objects, the rest as default.
inline office_options sized_office(int32_t users, int32_t objects) {
  office_options options;
  options.user_count = users;
  options.object_count = objects;
  return options;
}

}  // namespace vaulder::test_peer

#endif  // TESTING_PEER_PEER_TEST_SESSION_H
