// client: one TCP connection to the server, made directly or through a SOCKS4 or HTTP CONNECT
// proxy (or handed over as an accepted socket), carrying whole messages as packages.
//
// The engine client derives from it and overrides the seven on_client_* operations, which do
// nothing here. A connection is served by one event thread that waits in one poll(2) on:
//   the socket (POLLIN; POLLOUT only while connecting and while the writable gate is down),
//   the send event (only while the gate is up), the wake event, the close event, and the
//   clock's event; its timeout is the keep-alive deadline.
// It handles what is ready in this order: socket, keep-alive deadline, send, wake, close.
// Every end of a connection runs the same steps on that thread: close the socket,
// on_client_disconnect (unexpected unless request_close asked for it), reset_connection.
//
// Framing: messages are cut into pieces (message_queue.h), each piece
// sent as one package: unencrypted (unencrypted_package.h) until set_session_key, encrypted
// (transport_package_codec.h) after it. Packages on the stream:
//   u32 LE length (4..8192, the length field included), then the rest of the package;
//   a length of 0 alone is a keep-alive, answered with four zero bytes.
// Both directions count their data packages (not keep-alives) from 1; the counter is the
// encrypted package's sequence number and runs on across the switch to encryption.
//
// Locking: `lock_` guards all state below that the event thread shares. It is released
// before every on_client_* call, so the engine client may take its own lock there and call
// send(); the order is always the engine client's lock, then this one.
//
// Failures of the peer's framing (a package that does not open, a bad length, a bad piece, a
// message past the receive bound) end that connection, never the process: a log line names
// what was refused, the refusal is kept (get_refusal) and the end is unexpected. Whoever
// answers on the server's address may send anything, before any login.
//
// Deadlines: the keep-alive deadline is re-armed by every read. A message left unfinished
// has a deadline of its own, re-armed only by the packages that carry pieces: keep-alives
// alone never keep an unfinished message waiting.
#ifndef ENGINE_TRANSPORT_CLIENT_H
#define ENGINE_TRANSPORT_CLIENT_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/critical_section.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/transport/message_queue.h"
#include "engine/transport/transport_package_codec.h"
#include "platform/manual_reset_event.h"
#include "platform/monotonic_clock.h"
#include "platform/tcp_socket.h"

class client {
 public:
  using asymmetric_key =
      vaulder_crypto_manager::reference<vaulder_crypto_manager::asymmetric_key_data>;
  using symmetric_key =
      vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>;

  enum proxy_type : int32_t { kNoProxy = 0, kSocks4Proxy = 1, kHttpProxy = 2 };

  // Threads that a server lends its accepted connections' event loops and keeps between
  // connections: starting and ending a thread for each connection would cost more than the
  // rest of a short one.
  class loop_threads {
   public:
    virtual ~loop_threads() = default;
    // Runs `loop` on one of its threads; false when it has none to give (nothing runs then).
    [[nodiscard]] virtual bool run(std::function<void()> loop) = 0;
  };

  // The system services a connection uses; tests substitute faulty or hand-moved ones.
  struct services {
    platform::SocketFactory* sockets = &platform::LinuxSockets();
    platform::Resolver* resolver = &platform::SystemResolver();
    platform::MonotonicClock* clock = &platform::SystemMonotonicClock();
    // A server's accepted connections: the crypto manager they all work in, whose session its
    // owner opened and keeps open beyond each connection (null: the connection's own manager,
    // its session opened at each connect and closed at each end). Each connection of its own
    // would open engine sessions and make key pairs, which the engine library's process-wide
    // session table and the cost of a key pair do not allow for every connection a server
    // takes.
    vaulder_crypto_manager* shared_crypto_manager = nullptr;
    // The room for unfinished messages that a server's connections hold together (null: only
    // each connection's own bound, set_receive_bound).
    vaulder::byte_budget* receive_budget = nullptr;
    // Where an accepted connection's event loop runs (null: a thread of its own, joined when
    // it ends). A connection started by client_connect always has a thread of its own.
    loop_threads* accept_threads = nullptr;
  };

  client();
  explicit client(const services& services);
  // Closes a running connection and waits for its thread. A derived class whose overrides
  // the thread may still call must do the same in its own destructor first.
  virtual ~client();
  client(const client&) = delete;
  client& operator=(const client&) = delete;

  // Stores the connection settings (null texts as empty). Only while closed (broken invariant
  // otherwise). The proxy password stays masked.
  virtual void set_options(int32_t proxy_type, const char* proxy_host, int32_t proxy_port,
                           const char* proxy_user, const ObfuscatedString& proxy_password,
                           const char* server_host, int32_t server_port,
                           int32_t keep_alive_seconds);
  // Starts connecting: true when the attempt is under way (its outcome arrives through
  // on_client_connect, or on_client_connect_failed and on_client_disconnect); false, after a
  // log line, when the lookup, the socket or the connect call failed, and then nothing runs
  // and no on_client_* call follows. Waits first for the previous connection's thread to end;
  // calling it while connected is a broken invariant.
  [[nodiscard]] virtual bool client_connect();
  // Serves an accepted connection (a server's side): the package phase starts at once and
  // on_client_connect is the thread's first call. The same rules as client_connect, except
  // that the system refusing the connection's wait events or its thread (a server at its
  // limits) is no broken invariant: false after a log line, the socket closed, and nothing
  // runs.
  // With `keep_alive_milliseconds` above 0 this side sends a keep-alive whenever it has sent
  // nothing for that long, so that the peer's keep-alive deadline never passes on an idle
  // connection; a keep-alive the peer sends is then its answer to ours and is not answered
  // (an answer would be answered in turn, for ever). With 0 it sends none and answers the
  // peer's keep-alives as the connecting side does.
  [[nodiscard]] bool client_accept(std::unique_ptr<platform::TcpSocket> socket,
                                   int32_t keep_alive_milliseconds = 0);
  // Asks the event thread to end the connection (on_client_disconnect with unexpected =
  // false); does not wait.
  virtual void request_close();
  // Ends the connection because the peer broke the protocol: `reason` is kept as the
  // refusal, nothing more the peer sent is handled, and the end is unexpected
  // (on_client_disconnect(true)). Does not wait; a no-op while closed.
  void refuse_peer(const std::string& reason);
  // What the last refusal of the peer was ("" when the connection ended for another reason);
  // kept until the next connection starts.
  std::string get_refusal();
  // Why the last attempt to connect failed, in the system's words ("Connection refused",
  // "Name or service not known"); "" when it did not fail. Set before client_connect answers
  // false or on_client_connect_failed runs; kept until the next attempt.
  std::string get_connect_failure();
  // The event thread's last act: frees the connection's state. Only while not closed.
  virtual void reset_connection();
  // Queues a message (its serialized bytes; the caller keeps its buffer) and wakes the event
  // thread. A message over kMaximumMessageSize bytes is refused with a log line and false,
  // nothing queued; an empty one is a broken invariant.
  [[nodiscard]] virtual bool send(const uint8_t* bytes, uint32_t count);
  // Signal / reset the wake event: while it is set the event thread calls
  // on_client_background_work each time it waits.
  virtual void set_background_work_event();
  virtual void reset_background_work_event();
  // Takes effect at the next re-arming of the keep-alive deadline. A value outside
  // kMinimumKeepAliveSeconds..kMaximumKeepAliveSeconds (a server's -1 or 0 would switch the
  // deadline off or end every connection at once) keeps the value in force, logged.
  static constexpr int32_t kMinimumKeepAliveSeconds = 5;
  static constexpr int32_t kMaximumKeepAliveSeconds = 3600;
  // The deadline of an unfinished message when no keep-alive value is in force.
  static constexpr int32_t kDefaultMessageSeconds = 60;
  void set_keep_alive_seconds(int32_t seconds);
  // The room the unfinished messages received on this connection may hold together, from the
  // next piece on (kMaximumUnfinishedBytes until set; kept across connections): a server
  // holds a connection whose user has not logged in to the little its handshake needs.
  void set_receive_bound(uint64_t bytes);

  // Fills the send buffer with the next package when it is empty; false when nothing is to
  // be sent (the send event is then reset).
  [[nodiscard]] bool prepare_send_data();
  // Stores the level (0..2) and makes the transport key pair; a valid key pair already is a
  // broken invariant. Answers 0.
  int32_t set_transport_security_level(int32_t level);
  int32_t get_transport_security_level();
  void get_transport_key(asymmetric_key& out);
  void get_transport_public_key(ClearBuffer& out);
  // From the next package on, both directions are encrypted under `key`. Broken invariants:
  // a message queued or partly received, or a session key installed already.
  void set_session_key(const symmetric_key& key);
  uint32_t get_send_progress();
  // The bytes of queued messages not yet cut into packages: what a server has queued for a
  // peer that may not be reading.
  uint64_t get_send_queued_bytes();
  // The keep-alives (four zero bytes) of the current or last connection: those this side
  // sent (its own and its answers) and those it received.
  void get_keep_alive_counts(uint64_t& sent, uint64_t& received);

  vaulder_crypto_manager& get_crypto_manager() { return crypto_manager_; }
  // Waits until the thread of the last connection has ended (a no-op on that thread itself).
  // Call it without holding a lock the on_client_* overrides take.
  void wait_for_event_thread();

 protected:
  virtual void on_client_connect() {}
  virtual void on_client_connect_failed() {}
  virtual void on_client_disconnect(bool unexpected) { (void)unexpected; }
  virtual void on_client_message(const uint8_t* bytes, uint32_t length) {
    (void)bytes;
    (void)length;
  }
  virtual void on_client_total_bytes_sent(uint64_t total, uint32_t per_mille) {
    (void)total;
    (void)per_mille;
  }
  virtual void on_client_total_bytes_received(uint64_t total, uint32_t per_mille) {
    (void)total;
    (void)per_mille;
  }
  virtual void on_client_background_work() {}
  // Called from inside on_client_message: writes what the socket takes now of the queued
  // messages, so that a request queued there leaves before long work that follows it in the
  // same handler (the event thread would send it only at its next turn, after that work).
  // On any other thread a no-op: the event thread sends at its next turn as always. A failed
  // write ends the connection once the handler has returned.
  void send_queued_now();
  // Called from inside on_client_message, by long work that waits on other threads: reads
  // what the socket holds now and opens its complete packages, up to the end of the next
  // message, so that their reading and opening runs beside that work instead of after it. A
  // message finished here is handed up once the calling handler has returned, before any
  // package behind it. On any other thread a no-op; so is a call from a handler that the
  // package loop did not call. A refused package or a failed read ends the connection once the
  // handler has returned.
  void read_ahead_now();

 private:
  struct connection_events;
  class event_loop;

  // The loop that the calling thread runs, while it runs (set by the event thread only).
  static thread_local event_loop* running_loop_;

  // Shared start of client_connect and client_accept, under the lock, with the connection's
  // wait events made.
  void begin_connection(bool proxy_phase, std::unique_ptr<connection_events> events);
  // True when the connection works in a manager of its own (services::shared_crypto_manager).
  bool owns_crypto_session() const { return &crypto_manager_ == &own_crypto_manager_; }
  // Logs a failed socket call of an attempt to connect and keeps its reason (lock_ held).
  void connect_failed(const char* where, int code);
  [[nodiscard]] bool resolve(const std::string& host, uint32_t& address);
  // False when the system refused the thread (the connection stays as begin_connection left
  // it). An accepted connection runs on a lent thread when services::accept_threads is set.
  [[nodiscard]] bool start_event_thread(bool connected);
  // The event loop on a lent thread, and its end made known to wait_for_event_thread.
  void run_lent(bool connected);
  // True on the thread that runs this connection's event loop, while it runs.
  bool on_loop_thread() const;
  void client_event_thread(bool connected);
  // Opens one complete package and hands its piece to the receive queue; `finished` takes the
  // message the piece completed, if any, for the caller to hand up outside the lock. False after
  // its log line when the package or its piece is refused (the peer is refused then).
  [[nodiscard]] bool handle_recv_data(uint8_t* package, uint32_t length,
                                      std::unique_ptr<message_queue::queue_item>& finished);

  const services services_;
  vaulder_crypto_manager own_crypto_manager_{0};
  // own_crypto_manager_, or the server's shared one.
  vaulder_crypto_manager& crypto_manager_;
  vaulder::critical_section lock_;

  // Everything below is guarded by lock_, unless marked as the event thread's own.
  bool closed_ = true;
  int32_t proxy_type_ = kNoProxy;
  std::string proxy_host_;
  int32_t proxy_port_ = 0;
  std::string proxy_user_;
  ObfuscatedString proxy_password_;
  std::string server_host_;
  int32_t server_port_ = 0;
  int32_t keep_alive_seconds_ = -1;
  // An accepted connection's interval of its own keep-alives (0: it sends none).
  int32_t keep_alive_send_milliseconds_ = 0;
  uint32_t socks_server_address_ = 0;  // the server host's IPv4 address, for SOCKS4

  int32_t transport_security_level_ = -1;
  asymmetric_key transport_key_;
  ClearBuffer transport_public_key_;
  symmetric_key session_key_;

  std::thread event_thread_;
  // An event loop lent a thread by services::accept_threads runs until this goes false; the
  // loop's last act sets it, under its own mutex (lock_ is gone by then in a destructor's
  // wait).
  std::mutex lent_mutex_;
  std::condition_variable lent_ended_;
  bool lent_running_ = false;  // guarded by lent_mutex_
  std::unique_ptr<platform::TcpSocket> socket_;
  std::unique_ptr<connection_events> events_;

  uint8_t send_buffer_[vaulder::kMaximumPackageSize] = {};
  uint32_t send_length_ = 0;
  uint32_t send_sent_ = 0;
  message_queue send_queue_;
  message_queue receive_queue_;
  uint64_t send_counter_ = 0;
  uint64_t receive_counter_ = 0;
  uint64_t total_sent_ = 0;
  uint64_t total_received_ = 0;
  uint64_t keep_alives_sent_ = 0;
  uint64_t keep_alives_received_ = 0;
  vaulder::transport_package_codec codec_{crypto_manager_};
  uint8_t piece_[vaulder::kPieceCapacity] = {};

  bool proxy_request_sent_ = true;
  ClearBuffer proxy_request_;
  int64_t proxy_request_bytes_sent_ = -1;
  bool proxy_reply_received_ = true;
  ClearBuffer proxy_reply_;
  bool close_requested_ = false;
  bool peer_refused_ = false;
  std::string refusal_;
  std::string connect_failure_;
};

#endif  // ENGINE_TRANSPORT_CLIENT_H
