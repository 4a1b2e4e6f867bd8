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
// Limits: whatever clients do, however many, the server goes on and its members are served. A
// connection costs no engine session and no key generation of its own: all work in one crypto
// manager whose session the server holds, with one transport key pair per level, so that the
// engine library's process-wide session table does not fill with connections and a connection
// that opens and closes at once costs little. At most `max_connections` are served at once (a
// further one is closed as soon as it is accepted), each is closed when its user has not
// logged in by its login deadline, the room of unfinished messages is small before the login
// and bounded per connection and in total after it, and download answers queued for a peer
// are bounded per connection and in total ("server busy" beyond them). Ended connections are
// reaped: their event loops' threads back in the server's pool (a few kept idle, the rest
// joined), their records (what tests read) kept for the last kKeptRecords of them, their
// breaches and unanswered types (the first kKeptBreaches of all).
//
// Threads: one accept thread, which also reaps ended connections and closes those past their
// login deadline, and per connection the transport's event loop on a thread of the server's
// pool, which alone drives that connection's peer. What tests read (connections, breaches) is
// guarded by `mutex_`.
#ifndef TESTING_SERVER_TEST_SERVER_H
#define TESTING_SERVER_TEST_SERVER_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/transport/message_queue.h"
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
  // Connections served at once; one more is closed as soon as it is accepted. The process's
  // limit of open files lowers it: each connection holds five descriptors.
  size_t max_connections = 256;
  // A connection whose user has not logged in this long (milliseconds on `clock`) after its
  // accept is closed (0: never): one that says nothing, or too little, holds no slot for ever.
  int64_t login_deadline_ms = 60000;
  // The room of unfinished messages on one connection before its user has logged in (the
  // handshake's messages are small) and after it.
  uint64_t unfinished_before_login = 64 * 1024;
  uint64_t unfinished_after_login = 2ull * vaulder::kMaximumMessageBytes;
  // Download answers queued on one connection and not yet sent: a request whose answer would
  // take them past this is answered "server busy".
  uint64_t queued_downloads = 2ull * vaulder::kMaximumMessageBytes;
};

// What all connections together may hold, fixed when the server starts.
struct server_totals {
  // The room of unfinished messages on all connections; a piece past it ends its connection.
  uint64_t unfinished = 4ull * vaulder::kMaximumMessageBytes;
  // Download answers queued and not yet sent on all connections; past it, "server busy".
  uint64_t queued_downloads = 4ull * vaulder::kMaximumMessageBytes;
};

class server_connection;
class loop_thread_pool;

class server {
 public:
  // Ended connections whose records (sent sizes, received types, keep-alive counts) are kept,
  // and breaches kept of all ended connections together.
  static constexpr size_t kKeptRecords = 4096;
  static constexpr size_t kKeptBreaches = 4096;

  // What tests read of one connection, kept when it is reaped.
  struct connection_record {
    std::vector<uint64_t> sent_sizes;
    std::vector<uint32_t> received_types;
    std::pair<uint64_t, uint64_t> keep_alives;
  };

  // Listens on 127.0.0.1 at a free port; port() is 0 when that failed.
  server(test_peer::office& office, const server_options& options,
         const server_totals& totals = {});
  // Stops accepting and closes every connection.
  ~server();
  server(const server&) = delete;
  server& operator=(const server&) = delete;

  uint16_t port() const { return port_; }
  // Options for connections accepted from now on.
  void set_options(const server_options& options);
  // Connections open now (ended ones not yet reaped included: 0 once all are gone).
  size_t connection_count();
  // Connections served so far, those closed at their accept because max_connections were
  // open (or the system refused what a connection needs), and those closed at their login
  // deadline.
  uint64_t served_count();
  uint64_t refused_count();
  uint64_t login_timeouts();
  // What the connections hold now: unfinished messages, and download answers not yet sent.
  uint64_t unfinished_bytes() const { return unfinished_.held(); }
  uint64_t queued_download_bytes() const { return downloads_.held(); }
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
  // Per connection (those open and the last kKeptRecords ended), in order of acceptance: the
  // size of each message the server sent.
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
  // Per connection (as sent_sizes), in order of acceptance: the type of each request received.
  std::vector<std::vector<uint32_t>> received_types();
  // Per connection (as sent_sizes), in order of acceptance: the keep-alives it sent and
  // received.
  std::vector<std::pair<uint64_t, uint64_t>> keep_alive_counts();

  // A connection's download answer of `bytes` is queued: false, nothing taken, when the
  // answers queued on all connections would pass their total.
  [[nodiscard]] bool take_download(uint64_t bytes) { return downloads_.take(bytes); }
  void give_back_download(uint64_t bytes) { downloads_.give_back(bytes); }

 private:
  void accept_loop();
  // Serves an accepted socket, or closes it when the server is at its limit.
  void serve(int descriptor);
  // Reaps the ended connections and closes those past their login deadline (mutex_ not held).
  void keep_house();
  // Makes the transport key pair of `level` if the server has none yet (mutex_ held).
  void make_transport_key(int32_t level);
  // Every connection's record, open and ended, in order of acceptance (mutex_ held).
  std::vector<connection_record> records();
  // Sends `message` on the connections where `user_name` has logged in.
  void relay(const std::string& user_name, const ClearBuffer& message);

  test_peer::office& office_;
  // The crypto manager every connection works in, its session open while the server lives,
  // and the budgets they share; all outlive the connections.
  vaulder_crypto_manager crypto_{0};
  vaulder::byte_budget unfinished_;
  vaulder::byte_budget downloads_;
  std::unique_ptr<loop_thread_pool> threads_;  // the connections' event loops run there
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex mutex_;
  // Everything below is guarded by mutex_.
  server_options options_;
  // One per transport security level, made when options first name it.
  test_peer::connection::transport_key_pair transport_keys_[3];
  uint64_t accepted_ = 0;  // the sequence number of the next connection
  std::vector<std::unique_ptr<server_connection>> connections_;  // open, or ended not reaped
  size_t reaping_ = 0;  // taken from connections_, their loops not waited for yet
  std::map<uint64_t, connection_record> ended_;  // the last kKeptRecords, by sequence number
  std::vector<std::string> ended_breaches_;      // the first kKeptBreaches
  uint64_t breaches_left_out_ = 0;
  std::vector<uint32_t> ended_unanswered_;
  std::vector<uint32_t> ended_held_;  // the types of held requests, until release_held
  uint64_t refused_ = 0;
  uint64_t login_timeouts_ = 0;
};

}  // namespace vaulder::test_server

#endif  // TESTING_SERVER_TEST_SERVER_H
