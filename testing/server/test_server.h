// The test server: the scripted peer (testing/peer/) behind the transport's accept path on
// 127.0.0.1, one peer connection per accepted socket, all over one fixture office.
//
// Switches (server_options) change what every connection does: refuse a handshake step or a
// request type (connection_settings::refused), another magic number, versions, pages; drop
// the connection once the server has sent a given number of message bytes; push the
// remote-disconnect notice after answering a given request type; leave a request type
// unanswered; carry a request out and drop the connection instead of answering. Tests push
// notifications to the logged-in connections. What one member's object request changed is
// sent to the other members' synchronised connections once its answer has gone out (59, 62,
// 65), without the requesting connection's lock held.
// notifications to the logged-in connections, or to those of one user. What a peer
// connection relays to other users (chat) goes to their connections the same way.
//
// Threads: one accept thread, and the transport's event thread per connection, which alone
// drives that connection's peer. What tests read (connections, breaches) is guarded by
// `mutex_`.
#ifndef TESTING_SERVER_TEST_SERVER_H
#define TESTING_SERVER_TEST_SERVER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/monotonic_clock.h"
#include "testing/peer/peer_connection.h"
#include "testing/peer/peer_office.h"

namespace vaulder::test_server {

struct server_options {
  test_peer::connection_settings connection;
  // Ends a connection instead of sending the message that would take the bytes sent over
  // this count (0: never).
  uint64_t drop_after_bytes = 0;
  // After answering a request of this type, push msg_sn_remote_disconnect (0: never).
  uint32_t remote_disconnect_after = 0;
  // A request of this type, and every request after it on its connection, is left
  // unanswered, so the client waits at that step even when a test hands it the answer itself
  // (0: none).
  uint32_t hold_type = 0;
  // Requests of this type are carried out, then the connection ends instead of the answer
  // (0: none): the server's outcome the client has not heard of.
  uint32_t drop_after_type = 0;
  // The `drop_on_count`-th request of type `drop_on_type` on a connection ends it before the
  // peer sees the request (0: never): a request lost on its way, not carried out.
  uint32_t drop_on_type = 0;
  uint32_t drop_on_count = 1;
  // Each connection sends a keep-alive when it has sent nothing for a third of the greeting's
  // keep-alive seconds (brought into the client's accepted range), so that an idle session
  // stays up; the client's zero packages are then answers. Off, the server is silent between
  // messages, which the suites that time a session out rely on.
  bool send_keep_alives = false;
  // The clock every connection's deadlines and own keep-alives run on: a test that shares a
  // hand-moved clock with its client walks through keep-alive intervals without waiting them
  // out.
  platform::MonotonicClock* clock = &platform::SystemMonotonicClock();
};

class server_connection;

class server {
 public:
  // Listens on 127.0.0.1 at a free port; port() is 0 when that failed.
  server(test_peer::office& office, const server_options& options);
  // Stops accepting and closes every connection.
  ~server();
  server(const server&) = delete;
  server& operator=(const server&) = delete;

  uint16_t port() const { return port_; }
  // Options for connections accepted from now on.
  void set_options(const server_options& options);
  size_t connection_count();
  // Sends `notification` on every connection whose user has logged in.
  void push(msg& notification);
  // Sends the notices a request on `from` made to the other synchronised connections of the
  // members they name.
  void deliver(server_connection* from,
               const std::vector<std::pair<std::string, ClearBuffer>>& notices);
  // Sends it on the connections where `user_name` has logged in.
  void push_to(const std::string& user_name, msg& notification);
  // Sends `bytes` as they stand, a message or not, on the connections where `user_name` has
  // logged in: the scripted answers of a hostile server.
  void push_bytes_to(const std::string& user_name, const ClearBuffer& bytes);
  // Contract breaches all connections recorded so far.
  std::vector<std::string> breaches();
  // Per connection, in order of acceptance: the size of each message the server sent.
  std::vector<std::vector<uint64_t>> sent_sizes();
  // Request types left unanswered by all connections so far: held ones, and those whose
  // answer class this build lacks.
  std::vector<uint32_t> unanswered();
  // Hands every connection's held requests to its peer in order; from then on each holds the
  // requests from the next one of type `hold_next` (0: none) on.
  void release_held(uint32_t hold_next = 0);
  // On every connection open now, the next request of `type` ends it before the peer sees it
  // (as drop_on_type with a count of 1, counted from now): a request lost on its way, whatever
  // the connection sent of that type before.
  void drop_next(uint32_t type);
  // Per connection, in order of acceptance: the type of each request received.
  std::vector<std::vector<uint32_t>> received_types();
  // Per connection, in order of acceptance: the keep-alives it sent and received.
  std::vector<std::pair<uint64_t, uint64_t>> keep_alive_counts();

 private:
  void accept_loop();
  // Sends `message` on the connections where `user_name` has logged in.
  void relay(const std::string& user_name, const ClearBuffer& message);

  test_peer::office& office_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex mutex_;
  server_options options_;                                       // guarded by mutex_
  std::vector<std::unique_ptr<server_connection>> connections_;  // guarded by mutex_
};

}  // namespace vaulder::test_server

#endif  // TESTING_SERVER_TEST_SERVER_H
