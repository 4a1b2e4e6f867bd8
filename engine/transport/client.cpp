// client: options, connection start and end, and the framing operations that the event
// thread (client_event_thread.cpp) and the engine client call under the transport lock.
#include "engine/transport/client.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/secure_memory.h"
#include "engine/crypto/security_levels.h"
#include "engine/transport/client_events.h"
#include "engine/transport/socket_error_log.h"
#include "engine/transport/unencrypted_package.h"

using namespace vaulder;

namespace {
constexpr char kConnect[] = "client::client_connect";
}  // namespace

client::client() : client(services{}) {}

// The crypto manager reference is bound once, here: to the shared manager when the services bring
// one, otherwise to the client's own.
client::client(const services& services)
    : services_(services),
      crypto_manager_(services.shared_crypto_manager != nullptr ? *services.shared_crypto_manager
                                                                : own_crypto_manager_) {
  vaulder::InitializeCriticalSectionWithSpin(&lock_);
  receive_queue_.set_unfinished_bound(kMaximumUnfinishedBytes, services_.receive_budget);
}

// The order matters: the close request lets the event loop end, the wait sees it out, and only
// then can the lock go, because the loop's work takes it.
client::~client() {
  request_close();
  wait_for_event_thread();
  vaulder::DeleteCriticalSection(&lock_);
}

// Options may change only while no connection is open; a call at another time is fatal. Null
// strings are stored as empty ones.
void client::set_options(int32_t proxy_type, const char* proxy_host, int32_t proxy_port,
                         const char* proxy_user, const ObfuscatedString& proxy_password,
                         const char* server_host, int32_t server_port, int32_t keep_alive_seconds) {
  critical_section_guard lock(&lock_);
  if (!closed_) VAULDER_FATAL("client::set_options");
  proxy_type_ = proxy_type;
  proxy_host_ = proxy_host != nullptr ? proxy_host : "";
  proxy_port_ = proxy_port;
  proxy_user_ = proxy_user != nullptr ? proxy_user : "";
  proxy_password_ = proxy_password;
  server_host_ = server_host != nullptr ? server_host : "";
  server_port_ = server_port;
  keep_alive_seconds_ = keep_alive_seconds;
}

// Waits for the previous connection's loop, whether it ran on the client's own thread or on a lent
// one. The thread object is moved out under the lock but joined after the lock is released, since
// the ending loop may need the lock itself. A call from the event thread skips the join, which
// would be a wait for itself.
void client::wait_for_event_thread() {
  std::thread ended;
  {
    critical_section_guard lock(&lock_);
    if (event_thread_.joinable() && event_thread_.get_id() != std::this_thread::get_id()) {
      ended = std::move(event_thread_);
    }
  }
  if (ended.joinable()) ended.join();
  // A lent thread's loop is waited for unless this is that thread.
  if (on_loop_thread()) return;
  std::unique_lock<std::mutex> lent(lent_mutex_);
  lent_ended_.wait(lent, [this] { return !lent_running_; });
}

void client::run_lent(bool connected) {
  client_event_thread(connected);
  std::lock_guard<std::mutex> lent(lent_mutex_);
  lent_running_ = false;
  // Notified under the mutex: a destructor waiting for this may go on only once it is
  // released, and nothing of this object is touched after that.
  lent_ended_.notify_all();
}

// A dotted address is parsed directly and needs no lookup. On failure the resolver's code has
// already been logged and kept as the connect failure, so callers just return false.
bool client::resolve(const std::string& host, uint32_t& address) {
  if (platform::ParseDottedIpv4(host, address)) return true;
  const int result = services_.resolver->ResolveIpv4(host, address);
  if (result == 0) return true;
  connect_failed(kConnect, result);
  return false;
}

// Takes no lock itself, while get_connect_failure reads the text under the lock, so callers hold
// it, as client_connect does.
void client::connect_failed(const char* where, int code) {
  log_socket_error(where, code);
  connect_failure_ = socket_error_text(code);
}

// The text outlives the failed attempt; the next client_connect clears it once it holds the lock.
std::string client::get_connect_failure() {
  critical_section_guard lock(&lock_);
  return connect_failure_;
}

// Puts all per-connection state back to its start before a socket is attached. Both connect and
// accept call it with the lock held and after their wait events proved valid, so a failure before
// that leaves the old state alone.
void client::begin_connection(bool proxy_phase, std::unique_ptr<connection_events> events) {
  events_ = std::move(events);
  // A shared manager's session belongs to others: it is neither started here nor closed in
  // reset_connection.
  if (owns_crypto_session()) crypto_manager_.initialize_session();
  transport_key_.reset();
  session_key_.reset();
  transport_public_key_.Clear();
  transport_security_level_ = -1;
  // Both counters are raised before use, so the first package in each direction has number 1.
  send_counter_ = receive_counter_ = 0;
  send_length_ = send_sent_ = 0;
  vaulder::secure_wipe(send_buffer_, sizeof(send_buffer_));
  send_queue_.reset(crypto_manager_);
  receive_queue_.reset(crypto_manager_);
  total_sent_ = total_received_ = 0;
  keep_alive_send_milliseconds_ = 0;
  keep_alives_sent_ = keep_alives_received_ = 0;
  close_requested_ = false;
  peer_refused_ = false;
  refusal_.clear();
  // Without a proxy phase both steps count as done from the start.
  proxy_request_sent_ = proxy_reply_received_ = !proxy_phase;
  proxy_request_.Clear();
  proxy_reply_.Clear();
  proxy_request_bytes_sent_ = -1;
}

// Returns true once the connection attempt is under way, not when it is complete. Failures in
// lookup, ports or socket are recorded and return false with the client still closed; calling it
// on an open client is fatal.
bool client::client_connect() {
  wait_for_event_thread();
  critical_section_guard lock(&lock_);
  if (!closed_) VAULDER_FATAL(kConnect);
  const bool proxied = proxy_type_ != kNoProxy;
  const std::string& host = proxied ? proxy_host_ : server_host_;
  const int32_t port = proxied ? proxy_port_ : server_port_;
  connect_failure_.clear();
  uint32_t address = 0;
  if (!resolve(host, address)) return false;
  // SOCKS4 carries the server's address, not its name: look it up here, so that a name the
  // proxy could not take fails the connect instead of reaching the proxy as 0.0.0.0.
  if (proxy_type_ == kSocks4Proxy && !resolve(server_host_, socks_server_address_)) return false;
  // Ports must lie in 1 to 65535, which also makes the cast to uint16_t below exact. With a proxy
  // the port dialled is the proxy's, so the server's port is checked separately.
  if (port <= 0 || port > 0xFFFF || (proxied && (server_port_ <= 0 || server_port_ > 0xFFFF))) {
    connect_failed(kConnect, EINVAL);
    return false;
  }
  int error = 0;
  std::unique_ptr<platform::TcpSocket> socket = services_.sockets->Create(error);
  if (socket == nullptr) {
    connect_failed(kConnect, error);
    return false;
  }
  error = socket->Connect(address, static_cast<uint16_t>(port));
  // EINPROGRESS is the normal answer of a non-blocking connect that is still pending; the event
  // thread starts with connected false and takes it from there.
  if (error != 0 && error != EINPROGRESS) {
    connect_failed(kConnect, error);
    return false;
  }
  auto events = std::make_unique<connection_events>(*services_.clock);
  if (!events->valid()) VAULDER_FATAL(kConnect);
  begin_connection(proxied, std::move(events));
  socket_ = std::move(socket);
  if (!start_event_thread(false)) VAULDER_FATAL(kConnect);
  return true;
}

// Takes ownership of a socket that is already connected. Wrong use is fatal, but running out of
// wait events or threads is only logged and returns false, so one peer too many does not end the
// process.
bool client::client_accept(std::unique_ptr<platform::TcpSocket> socket,
                           int32_t keep_alive_milliseconds) {
  wait_for_event_thread();
  critical_section_guard lock(&lock_);
  if (!closed_ || socket == nullptr || keep_alive_milliseconds < 0) {
    VAULDER_FATAL("client::client_accept");
  }
  auto events = std::make_unique<connection_events>(*services_.clock);
  if (!events->valid()) {
    vaulder::WriteLogLine("client::client_accept: no wait events for the connection");
    return false;
  }
  begin_connection(false, std::move(events));
  // Must come after begin_connection, which sets this interval to 0.
  keep_alive_send_milliseconds_ = keep_alive_milliseconds;
  socket_ = std::move(socket);
  if (start_event_thread(true)) return true;
  vaulder::WriteLogLine("client::client_accept: no thread for the connection");
  client::reset_connection();  // the lock is recursive; nothing ran to be undone above it
  return false;
}

// Accepted connections run on a lent thread when the services offer them; outgoing ones, and
// accepted ones without that service, get a thread of their own. On false closed_ is already
// cleared, so the caller has to undo the connection, as client_accept does.
bool client::start_event_thread(bool connected) {
  closed_ = false;
  if (services_.accept_threads != nullptr && connected) {
    {
      std::lock_guard<std::mutex> lent(lent_mutex_);
      // Set before the loop is handed over: a short loop could finish before run returns, and a
      // flag raised after that would stay up and block wait_for_event_thread for good.
      lent_running_ = true;
    }
    if (services_.accept_threads->run([this, connected] { run_lent(connected); })) return true;
    std::lock_guard<std::mutex> lent(lent_mutex_);
    // Nothing will run run_lent now, so the flag is taken back here or the next wait would not
    // end.
    lent_running_ = false;
    return false;
  }
  try {
    event_thread_ = std::thread(&client::client_event_thread, this, connected);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// Only asks: it marks the request and signals the close event, and returns without waiting. With
// no connection there are no events and the call does nothing.
void client::request_close() {
  critical_section_guard lock(&lock_);
  if (events_ == nullptr) return;
  close_requested_ = true;
  events_->close.Set();
}

// The first reason wins; further refusals on the same connection are ignored, so get_refusal tells
// what started the close.
void client::refuse_peer(const std::string& reason) {
  critical_section_guard lock(&lock_);
  if (events_ == nullptr || peer_refused_) return;
  peer_refused_ = true;
  refusal_ = reason;
  events_->close.Set();
}

// reset_connection leaves the reason in place, so it can still be read after the close, until the
// next connection begins.
std::string client::get_refusal() {
  critical_section_guard lock(&lock_);
  return refusal_;
}

void client::reset_connection() {
  critical_section_guard lock(&lock_);
  // A second call finds closed_ set and changes nothing.
  if (closed_) return;
  send_counter_ = 0;
  send_length_ = send_sent_ = 0;
  vaulder::secure_wipe(send_buffer_, sizeof(send_buffer_));
  send_queue_.clear();
  receive_counter_ = 0;
  receive_queue_.clear();
  vaulder::secure_wipe(piece_, sizeof(piece_));
  total_sent_ = total_received_ = 0;
  close_requested_ = false;
  peer_refused_ = false;
  proxy_request_.Clear();
  proxy_reply_.Clear();
  socket_.reset();
  events_.reset();
  if (owns_crypto_session()) crypto_manager_.close_session();
  transport_key_.reset();
  session_key_.reset();
  transport_public_key_.Clear();
  closed_ = true;
}

// True means the message was queued, not that it was sent. Only a message over the size limit is
// refused.
bool client::send(const uint8_t* bytes, uint32_t count) {
  if (count > kMaximumMessageSize) {
    vaulder::WriteLogLine("client::send: message of " + std::to_string(count) +
                          " bytes is over the limit");
    return false;
  }
  critical_section_guard lock(&lock_);
  send_queue_.enqueue(bytes, count);
  if (events_ != nullptr) events_->send.Set();
  return true;
}

void client::set_background_work_event() {
  critical_section_guard lock(&lock_);
  if (events_ != nullptr) events_->wake.Set();
}

void client::reset_background_work_event() {
  critical_section_guard lock(&lock_);
  if (events_ != nullptr) events_->wake.Reset();
}

void client::set_keep_alive_seconds(int32_t seconds) {
  if (seconds < kMinimumKeepAliveSeconds || seconds > kMaximumKeepAliveSeconds) {
    vaulder::WriteLogLine("client::set_keep_alive_seconds: " + std::to_string(seconds) +
                          " seconds refused, the value in force stays");
    return;
  }
  critical_section_guard lock(&lock_);
  keep_alive_seconds_ = seconds;
}

void client::set_receive_bound(uint64_t bytes) {
  critical_section_guard lock(&lock_);
  receive_queue_.set_unfinished_bound(bytes, services_.receive_budget);
}

// Makes sure send_buffer_ holds bytes to send and returns true, or returns false when there is
// nothing to send. A pending keep-alive answer goes ahead of queued messages.
bool client::prepare_send_data() {
  critical_section_guard lock(&lock_);
  // A package that went out only in part must be finished first; building the next one would
  // overwrite its unsent bytes.
  if (send_sent_ < send_length_) return true;
  send_length_ = send_sent_ = 0;
  if (send_queue_.keep_alive_answer_pending()) {
    send_queue_.set_keep_alive_answer_pending(false);
    // A keep-alive is four zero bytes, built without encryption and without using up a sequence
    // number.
    std::memset(send_buffer_, 0, 4);
    send_length_ = 4;
    ++keep_alives_sent_;
    return true;
  }
  uint32_t length = 0;
  message_queue::piece_origin origin;
  if (!send_queue_.get_next_send_buffer(kPieceCapacity, piece_, length, &origin)) {
    // The reset happens under the lock that send holds while it queues and signals, so no message
    // can slip in between the empty check and the reset and lose its signal.
    if (events_ != nullptr) events_->send.Reset();
    return false;
  }
  ++send_counter_;
  // The cast turns negative once the counter reaches 2^63, so the process stops long before a
  // number could repeat under one key.
  if (static_cast<int64_t>(send_counter_) < 0) {
    VAULDER_FATAL_TEXT("client::prepare_send_data", "sequence number overflow");
  }
  if (!session_key_.empty()) {
    bool shrank = false;
    send_length_ = codec_.seal(session_key_, send_counter_, piece_, length, origin.stored_only,
                               send_buffer_, shrank);
    // Any piece that did not shrink ends deflating for the rest of its message: a first piece
    // may hold a compressible header before bytes that are already encrypted or compressed.
    if (!shrank && origin.item != nullptr) origin.item->stored_only = true;
  } else {
    send_length_ = wrap_unencrypted_package(piece_, length, send_buffer_);
  }
  vaulder::secure_wipe(piece_, length);
  if (send_length_ > kMaximumPackageSize) VAULDER_FATAL("client::prepare_send_data");
  return true;
}

// Opens one package and passes its piece to the receive queue. False means the package was refused
// and the connection has been told to close.
bool client::handle_recv_data(uint8_t* package, uint32_t length,
                              std::unique_ptr<message_queue::queue_item>& finished) {
  critical_section_guard lock(&lock_);
  // Raised before opening, so each package is checked against its own place in the sequence: the
  // first must open with 1, the second with 2.
  ++receive_counter_;
  if (static_cast<int64_t>(receive_counter_) < 0) {
    VAULDER_FATAL_TEXT("client::handle_recv_data", "sequence number overflow");
  }
  const uint8_t* piece = nullptr;
  uint32_t piece_length = 0;
  const char* refused = nullptr;
  if (!session_key_.empty()) {
    if (!codec_.open(session_key_, receive_counter_, package, length, piece_, piece_length)) {
      refused = "package error";
    }
    // A decrypted piece lies in piece_, while an unencrypted one is handed out through the piece
    // pointer by the unwrap call.
    piece = piece_;
  } else if (!unwrap_unencrypted_package(package, length, piece, piece_length)) {
    refused = "unencrypted package error";
  }
  finished.reset();
  if (refused == nullptr) {
    const bool accepted = receive_queue_.receive(piece, piece_length, finished);
    vaulder::secure_wipe(piece_, piece_length);
    if (!accepted) refused = "message error";
  }
  if (refused != nullptr) {
    vaulder::WriteLogLine(std::string("client::handle_recv_data: ") + refused);
    lock.leave();
    refuse_peer(refused);
    return false;
  }
  return true;
}

// Makes the connection's transport key pair for the level. An unknown level, or a second call
// while a key is present, is fatal, so the returned value is 0 whenever the call returns.
int32_t client::set_transport_security_level(int32_t level) {
  critical_section_guard lock(&lock_);
  if (transport_key_.is_valid() || !vaulder::IsSecurityLevel(level)) {
    VAULDER_FATAL("client::set_transport_security_level");
  }
  transport_security_level_ = level;
  crypto_manager_.make_transport_key(level, transport_public_key_, transport_key_);
  return 0;
}

int32_t client::get_transport_security_level() {
  critical_section_guard lock(&lock_);
  return transport_security_level_;
}

void client::get_transport_key(asymmetric_key& out) {
  critical_section_guard lock(&lock_);
  out = transport_key_;
}

void client::get_transport_public_key(ClearBuffer& out) {
  critical_section_guard lock(&lock_);
  out = transport_public_key_;
}

void client::set_session_key(const symmetric_key& key) {
  critical_section_guard lock(&lock_);
  // Whether a package is encrypted is decided piece by piece from session_key_, so both queues
  // must be empty, or a message could start plain and end encrypted. A key already set cannot be
  // replaced within the connection.
  if (!send_queue_.empty() || !receive_queue_.empty() || !session_key_.empty()) {
    VAULDER_FATAL("client::set_session_key");
  }
  session_key_ = key;
}

uint32_t client::get_send_progress() {
  critical_section_guard lock(&lock_);
  return send_queue_.get_send_progress();
}

uint64_t client::get_send_queued_bytes() {
  critical_section_guard lock(&lock_);
  return send_queue_.queued_bytes();
}

// The counts survive reset_connection and start again from 0 with the next connection. An answer
// counts as sent once it is built in the send buffer.
void client::get_keep_alive_counts(uint64_t& sent, uint64_t& received) {
  critical_section_guard lock(&lock_);
  sent = keep_alives_sent_;
  received = keep_alives_received_;
}
