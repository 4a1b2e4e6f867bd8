#include "testing/server/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <system_error>

#include "engine/base/log.h"
#include "engine/crypto/security_levels.h"
#include "engine/messages/chunk_messages.h"
#include "engine/messages/handshake_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/transport/client.h"
#include "platform/tcp_socket.h"

namespace vaulder::test_server {

// The threads the connections' event loops run on: a thread whose loop has ended waits for the
// next connection's while fewer than kKeptIdle wait, and ends otherwise. Starting and ending a
// thread costs more than all else a connection that opens and closes at once does.
class loop_thread_pool : public client::loop_threads {
 public:
  static constexpr size_t kKeptIdle = 16;

  loop_thread_pool() = default;
  // Every loop has ended by now (the connections are gone): the idle threads end.
  ~loop_thread_pool() override {
    std::map<std::thread::id, std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      threads.swap(threads_);
    }
    waiting_.notify_all();
    for (auto& [id, thread] : threads) thread.join();
  }
  loop_thread_pool(const loop_thread_pool&) = delete;
  loop_thread_pool& operator=(const loop_thread_pool&) = delete;

  bool run(std::function<void()> loop) override {
    std::lock_guard<std::mutex> lock(mutex_);
    join_ended();
    if (loops_.size() < idle_) {
      loops_.push_back(std::move(loop));
      waiting_.notify_one();
      return true;
    }
    try {
      std::thread thread([this, first = std::move(loop)]() mutable { serve(std::move(first)); });
      const std::thread::id id = thread.get_id();
      threads_.emplace(id, std::move(thread));
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  void serve(std::function<void()> loop) {
    for (;;) {
      loop();
      loop = nullptr;
      std::unique_lock<std::mutex> lock(mutex_);
      if (idle_ >= kKeptIdle || stopping_) {
        ended_.push_back(std::this_thread::get_id());
        return;
      }
      ++idle_;
      waiting_.wait(lock, [this] { return !loops_.empty() || stopping_; });
      --idle_;
      if (loops_.empty()) return;  // stopping: the destructor joins it
      loop = std::move(loops_.front());
      loops_.pop_front();
    }
  }

  // Joins the threads that ended (mutex_ held); each has left serve() or is about to.
  void join_ended() {
    for (const std::thread::id id : ended_) {
      threads_.at(id).join();
      threads_.erase(id);
    }
    ended_.clear();
  }

  std::mutex mutex_;
  std::condition_variable waiting_;
  // Everything below is guarded by mutex_.
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread::id> ended_;  // not joined yet
  std::deque<std::function<void()>> loops_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

// One accepted connection: the transport's server side carrying one peer connection.
class server_connection : public client {
 public:
  // `relay` carries what the peer relays to other users; it is called without this
  // connection's lock, which it may take for another connection.
  using relay_function = std::function<void(const std::string&, const ClearBuffer&)>;
  // `services` name the server's crypto manager, in which `transport_key` was made, and its
  // budget of unfinished messages.
  server_connection(server& owner, test_peer::office& office, const server_options& options,
                    const services& services,
                    const test_peer::connection::transport_key_pair& transport_key,
                    uint64_t sequence, relay_function relay)
      : client(services),
        sequence_(sequence),
        owner_(owner),
        office_(office),
        options_(options),
        transport_key_(transport_key),
        relay_(std::move(relay)),
        login_due_(options.login_deadline_ms > 0
                       ? options.clock->NowMilliseconds() + options.login_deadline_ms
                       : -1),
        hold_type_(options.hold_type),
        drop_type_(options.drop_on_type),
        drop_count_(options.drop_on_count) {
    set_receive_bound(options.unfinished_before_login);
  }
  ~server_connection() override {
    request_close();
    wait_for_event_thread();
  }

  // Set once the connection's last call into the server is over: only the transport's reset
  // is left on its thread, and its records change no more.
  bool ended() const { return ended_.load(); }
  // Asks the connection to close when its user has not logged in by its deadline; true the
  // first time it does.
  bool close_if_past_login_deadline() {
    if (login_due_ < 0 || logged_in_.load() || ended() || timed_out_) return false;
    if (options_.clock->NowMilliseconds() < login_due_) return false;
    timed_out_ = true;
    request_close();
    return true;
  }

  // The order of acceptance.
  uint64_t sequence() const { return sequence_; }
  server::connection_record record() {
    server::connection_record made;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      made.sent_sizes = sent_sizes_;
      made.received_types = received_;
    }
    get_keep_alive_counts(made.keep_alives.first, made.keep_alives.second);
    return made;
  }

  std::vector<std::string> breaches() {
    std::lock_guard<std::mutex> lock(mutex_);
    return peer_ != nullptr ? peer_->breaches() : breaches_;
  }
  std::vector<uint64_t> sent_sizes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_sizes_;
  }
  void push(msg& notification) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (peer_ != nullptr && !peer_->user_name().empty()) forward(peer_->push(notification));
  }
  // Sends each notice meant for this connection's user once it has synchronised.
  void deliver(const std::vector<std::pair<std::string, ClearBuffer>>& notices) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (peer_ == nullptr || !peer_->synchronised()) return;
    for (const auto& [reader, message] : notices) {
      if (reader == peer_->user_name()) forward(message);
    }
  }
  // Sends a message relayed from another connection when `user_name` is logged in here.
  void relay_to(const std::string& user_name, const ClearBuffer& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (peer_ != nullptr && peer_->user_name() == user_name) forward(message);
  }
  std::vector<uint32_t> unanswered() {
    std::vector<uint32_t> all = unanswered_by_peer();
    for (const uint32_t type : held_types()) all.push_back(type);
    return all;
  }
  // Those whose answer class this build lacks, and those held (until release_held).
  std::vector<uint32_t> unanswered_by_peer() {
    std::lock_guard<std::mutex> lock(mutex_);
    return peer_ != nullptr ? peer_->unanswered() : unanswered_;
  }
  std::vector<uint32_t> held_types() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t> types;
    for (const held_request& held : held_) types.push_back(held.type);
    return types;
  }
  std::vector<uint32_t> received_types() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  void drop_next(uint32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    drop_type_ = type;
    drop_count_ = 1;
    drop_on_seen_ = 0;
  }
  // Answers the held requests, then holds from the next request of type `hold_next` (0: none)
  // on; the notices the answers make for other connections are handed back.
  std::vector<std::pair<std::string, ClearBuffer>> release_held(uint32_t hold_next) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_type_ = hold_next;
    std::vector<held_request> held;
    held.swap(held_);
    for (const held_request& request : held) {
      if (peer_ == nullptr || dropped_) break;
      answer(request.type, decode(request.bytes.GetData(), request.bytes.GetSize()));
    }
    return std::move(notices_);
  }

 protected:
  void on_client_connect() override {
    std::lock_guard<std::mutex> lock(mutex_);
    peer_ = std::make_unique<test_peer::connection>(office_, get_crypto_manager(),
                                                    options_.connection, transport_key_);
    forward(peer_->greeting());
  }

  // The other members hear of the logout once this connection's lock is released; the
  // connection is ended for the reaper after that.
  void on_client_disconnect(bool) override {
    std::vector<std::pair<std::string, ClearBuffer>> notices;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (peer_ != nullptr) {
        breaches_ = peer_->breaches();
        unanswered_ = peer_->unanswered();
        notices = peer_->log_out();
        peer_.reset();
      }
    }
    if (!notices.empty()) owner_.deliver(this, notices);
    owner_.give_back_download(download_charge_);
    download_charge_ = 0;
    ended_ = true;
  }

  // A queued download answer stops counting once it has been cut into packages.
  void on_client_total_bytes_sent(uint64_t, uint32_t) override { settle_downloads(); }

  // The other members hear of what a request changed after its answer has gone out, and
  // without this connection's lock held (their delivery takes the server's and their own).
  void on_client_message(const uint8_t* bytes, uint32_t length) override {
    std::vector<test_peer::connection::relayed_message> relayed;
    std::vector<std::pair<std::string, ClearBuffer>> notices =
        answer_message(bytes, length, relayed);
    if (!notices.empty()) owner_.deliver(this, notices);
    for (const auto& message : relayed) relay_(message.user_name, message.message);
  }

  // Answers one request under the lock; the notices for other members are answered, what the
  // peer relays to other users (chats) is left in `relayed`.
  std::vector<std::pair<std::string, ClearBuffer>> answer_message(
      const uint8_t* bytes, uint32_t length,
      std::vector<test_peer::connection::relayed_message>& relayed) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<vaulder_serialized_object> request = decode(bytes, length);
    const uint32_t type = request != nullptr ? request->get_class_tag() : 0;
    received_.push_back(type);
    if (!held_.empty() || (type != 0 && type == hold_type_)) {
      held_request held{type, ClearBuffer()};
      held.bytes.Set(bytes, length);
      held_.push_back(std::move(held));
      return {};
    }
    if (type != 0 && type == drop_type_ && ++drop_on_seen_ == drop_count_) {
      dropped_ = true;
      request_close();
      return {};
    }
    if (type == msg_cr_download_object_version_chunks::kType && !room_for_download(*request)) {
      for (const ClearBuffer& message : peer_->refuse(std::move(request), "server busy").messages) {
        forward(message);
      }
      return {};
    }
    answer(type, std::move(request));
    relayed = std::move(relayed_);
    relayed_.clear();
    return std::move(notices_);
  }

 private:
  struct held_request {
    uint32_t type;
    ClearBuffer bytes;
  };

  static std::unique_ptr<vaulder_serialized_object> decode(const uint8_t* bytes, uint32_t length) {
    std::unique_ptr<vaulder_serialized_object> request;
    if (!msg::recv(bytes, length, request)) request.reset();
    return request;
  }

  // Charges the answer a download request asks for to this connection and the server, unless
  // that would pass what may be queued: a peer that asks and never reads must not make the
  // server hold answers without bound. A request for more than one answer carries is the
  // peer's to refuse, and costs nothing here. Event thread.
  bool room_for_download(const vaulder_serialized_object& request) {
    const uint64_t wanted =
        static_cast<const msg_cr_download_object_version_chunks&>(request).get_requested_size();
    if (wanted > test_peer::office::kMaximumReadBytes) return true;
    settle_downloads();
    const uint64_t queued = get_send_queued_bytes();
    if (queued > options_.queued_downloads || wanted > options_.queued_downloads - queued ||
        !owner_.take_download(wanted)) {
      return false;
    }
    download_charge_ += wanted;
    return true;
  }

  // What is charged for downloads goes back as far as fewer bytes are left queued. Event
  // thread.
  void settle_downloads() {
    if (download_charge_ == 0) return;
    const uint64_t queued = get_send_queued_bytes();
    if (queued >= download_charge_) return;
    owner_.give_back_download(download_charge_ - queued);
    download_charge_ = queued;
  }

  // `request` is the message decoded once (null: it did not decode, which the peer reports).
  void answer(uint32_t type, std::unique_ptr<vaulder_serialized_object> request) {
    test_peer::connection::reply reply = peer_->receive(std::move(request));
    if (!reply.session_key.empty()) set_session_key(reply.session_key);
    if (!logged_in_ && peer_->logged_in()) {
      set_receive_bound(options_.unfinished_after_login);
      logged_in_ = true;
    }
    if (type != 0 && type == options_.drop_after_type) {
      dropped_ = true;
      request_close();
      return;
    }
    for (const ClearBuffer& message : reply.messages) forward(message);
    if (type != 0 && type == options_.remote_disconnect_after) {
      msg_sn_remote_disconnect notice;
      forward(peer_->push(notice));
    }
    for (auto& notice : reply.notices) notices_.push_back(std::move(notice));
    if (!dropped_) {
      for (auto& message : reply.relayed) relayed_.push_back(std::move(message));
    }
  }

  // Sends one message, or ends the connection when it would pass the drop limit.
  void forward(const ClearBuffer& message) {
    if (dropped_) return;
    sent_ += message.GetSize();
    sent_sizes_.push_back(message.GetSize());
    if (options_.drop_after_bytes != 0 && sent_ > options_.drop_after_bytes) {
      dropped_ = true;
      request_close();
      return;
    }
    if (!send(message.GetData(), message.GetSize())) request_close();
  }

  const uint64_t sequence_;
  server& owner_;
  test_peer::office& office_;
  const server_options options_;
  const test_peer::connection::transport_key_pair transport_key_;
  const relay_function relay_;
  const int64_t login_due_;  // on options_.clock; -1: no deadline
  std::atomic<bool> logged_in_{false};
  std::atomic<bool> ended_{false};
  bool timed_out_ = false;        // the accept thread's own
  uint64_t download_charge_ = 0;  // the event thread's own: charged to the server's budget
  std::mutex mutex_;              // guards everything below
  std::unique_ptr<test_peer::connection> peer_;  // while connected
  std::vector<std::string> breaches_;            // the ended peer's
  std::vector<uint32_t> unanswered_;
  std::vector<held_request> held_;
  // What the answers made for other connections, until delivered without this lock.
  std::vector<std::pair<std::string, ClearBuffer>> notices_;
  // What the answers relay to other users' connections (chats), likewise.
  std::vector<test_peer::connection::relayed_message> relayed_;
  uint32_t hold_type_;   // options_.hold_type until a release names the next one
  uint32_t drop_type_;   // options_.drop_on_type until drop_next() names another
  uint32_t drop_count_;  // options_.drop_on_count likewise
  uint32_t drop_on_seen_ = 0;
  std::vector<uint32_t> received_;
  uint64_t sent_ = 0;
  std::vector<uint64_t> sent_sizes_;  // of every message passed to the transport or dropped
  bool dropped_ = false;
};

namespace {

// Descriptors one connection holds: its socket and the transport's four wait events.
constexpr uint64_t kDescriptorsPerConnection = 5;
// Descriptors left to the rest of the process (a test's clients and files among them).
constexpr uint64_t kDescriptorsKept = 64;
// How often the accept thread reaps and checks login deadlines while nothing connects.
constexpr int kHousekeepingMs = 50;

// The connections the process's limit of open files allows beside everything else.
size_t descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const uint64_t open_files = limit.rlim_cur;
  if (open_files <= kDescriptorsKept) return 0;
  return static_cast<size_t>((open_files - kDescriptorsKept) / kDescriptorsPerConnection);
}

// A third of the keep-alive the greeting announces, so that two keep-alives may be late before
// the client's deadline passes; a value the client refuses leaves its own in force, at least
// the minimum.
int32_t keep_alive_interval(const server_options& options) {
  if (!options.send_keep_alives) return 0;
  const int32_t seconds =
      std::clamp(options.connection.keep_alive_seconds, client::kMinimumKeepAliveSeconds,
                 client::kMaximumKeepAliveSeconds);
  return seconds * 1000 / 3;
}

template <class T>
void append_bounded(std::vector<T>& to, const std::vector<T>& from, size_t bound,
                    uint64_t& left_out) {
  for (const T& item : from) {
    if (to.size() < bound) {
      to.push_back(item);
    } else {
      ++left_out;
    }
  }
}

}  // namespace

server::server(test_peer::office& office, const server_options& options,
               const server_totals& totals)
    : office_(office),
      unfinished_(totals.unfinished),
      downloads_(totals.queued_downloads),
      threads_(std::make_unique<loop_thread_pool>()),
      options_(options) {
  // Everything the connections need of the engine library is made now, so that no client's
  // act opens an engine session: the transport key pair, and the common key behind the
  // generator that draws each connection's first message id.
  crypto_.initialize_session();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    make_transport_key(options.connection.transport_level);
  }
  ClearBuffer drawn;
  crypto_.make_pseudorandom_bytes(4, false, drawn);
  crypto_.close_embedded_contexts();
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener_, SOMAXCONN) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  accept_thread_ = std::thread([this] { accept_loop(); });
}

server::~server() {
  stopping_ = true;
  if (accept_thread_.joinable()) accept_thread_.join();
  if (listener_ >= 0) close(listener_);
  std::vector<std::unique_ptr<server_connection>> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connections_);
  }
  connections.clear();
  // The key pairs go back before the session that holds them closes with crypto_.
  for (auto& key : transport_keys_) key.key.reset();
}

void server::make_transport_key(int32_t level) {
  if (!vaulder::IsSecurityLevel(level)) VAULDER_FATAL("server::make_transport_key");
  test_peer::connection::transport_key_pair& key = transport_keys_[level];
  if (!key.key.is_valid()) key = test_peer::connection::make_transport_key_pair(crypto_, level);
}

void server::set_options(const server_options& options) {
  std::lock_guard<std::mutex> lock(mutex_);
  make_transport_key(options.connection.transport_level);
  crypto_.close_embedded_contexts();
  options_ = options;
}

size_t server::connection_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size() + reaping_;
}

uint64_t server::served_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

uint64_t server::refused_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}

uint64_t server::login_timeouts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return login_timeouts_;
}

void server::deliver(server_connection* from,
                     const std::vector<std::pair<std::string, ClearBuffer>>& notices) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& connection : connections_) {
    if (connection.get() != from) connection->deliver(notices);
  }
}

void server::push(msg& notification) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& connection : connections_) connection->push(notification);
}

void server::push_to(const std::string& user_name, msg& notification) {
  ClearBuffer bytes;
  serialize_object_to_array(notification, bytes);
  relay(user_name, bytes);
}

void server::push_bytes_to(const std::string& user_name, const ClearBuffer& bytes) {
  relay(user_name, bytes);
}

void server::relay(const std::string& user_name, const ClearBuffer& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& connection : connections_) connection->relay_to(user_name, message);
}

std::vector<std::string> server::breaches() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> all = ended_breaches_;
  if (breaches_left_out_ != 0) {
    all.push_back(std::to_string(breaches_left_out_) + " more breaches or unanswered types");
  }
  for (const auto& connection : connections_) {
    for (const std::string& breach : connection->breaches()) all.push_back(breach);
  }
  return all;
}

std::vector<server::connection_record> server::records() {
  std::vector<connection_record> all;
  all.reserve(ended_.size() + connections_.size());
  auto ended = ended_.begin();
  for (const auto& connection : connections_) {
    for (; ended != ended_.end() && ended->first < connection->sequence(); ++ended) {
      all.push_back(ended->second);
    }
    all.push_back(connection->record());
  }
  for (; ended != ended_.end(); ++ended) all.push_back(ended->second);
  return all;
}

std::vector<std::vector<uint64_t>> server::sent_sizes() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::vector<uint64_t>> all;
  for (connection_record& record : records()) all.push_back(std::move(record.sent_sizes));
  return all;
}

void server::drop_next(uint32_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& connection : connections_) connection->drop_next(type);
}

void server::release_held(uint32_t hold_next) {
  std::vector<std::pair<server_connection*, std::vector<std::pair<std::string, ClearBuffer>>>> made;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_held_.clear();
    for (const auto& connection : connections_) {
      made.emplace_back(connection.get(), connection->release_held(hold_next));
    }
  }
  for (const auto& [from, notices] : made) {
    if (!notices.empty()) deliver(from, notices);
  }
}

std::vector<std::vector<uint32_t>> server::received_types() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::vector<uint32_t>> all;
  for (connection_record& record : records()) all.push_back(std::move(record.received_types));
  return all;
}

std::vector<std::pair<uint64_t, uint64_t>> server::keep_alive_counts() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<uint64_t, uint64_t>> all;
  for (const connection_record& record : records()) all.push_back(record.keep_alives);
  return all;
}

std::vector<uint32_t> server::unanswered() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint32_t> all = ended_unanswered_;
  all.insert(all.end(), ended_held_.begin(), ended_held_.end());
  for (const auto& connection : connections_) {
    for (const uint32_t type : connection->unanswered()) all.push_back(type);
  }
  return all;
}

void server::accept_loop() {
  while (!stopping_) {
    pollfd wait{listener_, POLLIN, 0};
    const int ready = poll(&wait, 1, kHousekeepingMs);
    keep_house();
    if (ready <= 0) continue;
    const int descriptor = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor >= 0) {
      serve(descriptor);
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // The connection waits in the backlog until an ended one gives its descriptors back.
      poll(nullptr, 0, kHousekeepingMs);
    }
  }
}

void server::serve(int descriptor) {
  int error = 0;
  std::unique_ptr<platform::TcpSocket> socket = platform::AdoptConnectedSocket(descriptor, error);
  if (socket == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (connections_.size() >= std::min(options_.max_connections, descriptor_limit())) {
    ++refused_;
    return;  // closed with `socket`
  }
  client::services services;
  services.clock = options_.clock;
  services.shared_crypto_manager = &crypto_;
  services.receive_budget = &unfinished_;
  services.accept_threads = threads_.get();
  auto connection = std::make_unique<server_connection>(
      *this, office_, options_, services, transport_keys_[options_.connection.transport_level],
      accepted_, [this](const std::string& user_name, const ClearBuffer& message) {
        relay(user_name, message);
      });
  if (connection->client_accept(std::move(socket), keep_alive_interval(options_))) {
    ++accepted_;
    connections_.push_back(std::move(connection));
  } else {
    ++refused_;
  }
}

void server::keep_house() {
  std::vector<std::unique_ptr<server_connection>> reaped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& connection : connections_) {
      if (connection->ended()) {
        ended_.emplace(connection->sequence(), connection->record());
        if (ended_.size() > kKeptRecords) ended_.erase(ended_.begin());
        append_bounded(ended_breaches_, connection->breaches(), kKeptBreaches, breaches_left_out_);
        append_bounded(ended_unanswered_, connection->unanswered_by_peer(), kKeptBreaches,
                       breaches_left_out_);
        // Held requests count as unanswered until release_held, as on an open connection.
        append_bounded(ended_held_, connection->held_types(), kKeptBreaches, breaches_left_out_);
        reaped.push_back(std::move(connection));
        ++reaping_;
      } else if (connection->close_if_past_login_deadline()) {
        ++login_timeouts_;
        vaulder::WriteLogLine("test server: a connection not logged in by its deadline closed");
      }
    }
    std::erase(connections_, nullptr);
  }
  // Waited for without the lock: a loop that ended still finishes the transport's reset.
  const size_t count = reaped.size();
  reaped.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  reaping_ -= count;
}

}  // namespace vaulder::test_server
