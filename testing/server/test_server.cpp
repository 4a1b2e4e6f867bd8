#include "testing/server/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "engine/messages/handshake_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/transport/client.h"
#include "platform/tcp_socket.h"

namespace vaulder::test_server {

// One accepted connection: the transport's server side carrying one peer connection.
class server_connection : public client {
 public:
  // `relay` carries what the peer relays to other users; it is called without this
  // connection's lock, which it may take for another connection.
  using relay_function = std::function<void(const std::string&, const ClearBuffer&)>;
  server_connection(server& owner, test_peer::office& office, const server_options& options,
                    relay_function relay)
      : client(services_on(options.clock)),
        owner_(owner),
        office_(office),
        options_(options),
        relay_(std::move(relay)),
        hold_type_(options.hold_type),
        drop_type_(options.drop_on_type),
        drop_count_(options.drop_on_count) {}
  static services services_on(platform::MonotonicClock* clock) {
    services made;
    made.clock = clock;
    return made;
  }
  ~server_connection() override {
    request_close();
    wait_for_event_thread();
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
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t> all = peer_ != nullptr ? peer_->unanswered() : unanswered_;
    for (const held_request& held : held_) all.push_back(held.type);
    return all;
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
  // The connection's crypto session opens with the connection, so the peer, which makes its
  // transport key there, starts here on the event thread.
  void on_client_connect() override {
    std::lock_guard<std::mutex> lock(mutex_);
    peer_ =
        std::make_unique<test_peer::connection>(office_, get_crypto_manager(), options_.connection);
    forward(peer_->greeting());
  }

  // The peer's keys live in the connection's crypto session, which closes after this call.
  // The other members hear of the logout once this connection's lock is released.
  void on_client_disconnect(bool) override {
    std::vector<std::pair<std::string, ClearBuffer>> notices;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (peer_ == nullptr) return;
      breaches_ = peer_->breaches();
      unanswered_ = peer_->unanswered();
      notices = peer_->log_out();
      peer_.reset();
      // The server keeps an ended connection for what tests read of it; the engine library's
      // sessions it opened go back to the process-wide table now.
      get_crypto_manager().close_embedded_contexts();
    }
    if (!notices.empty()) owner_.deliver(this, notices);
  }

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

  // `request` is the message decoded once (null: it did not decode, which the peer reports).
  void answer(uint32_t type, std::unique_ptr<vaulder_serialized_object> request) {
    test_peer::connection::reply reply = peer_->receive(std::move(request));
    if (!reply.session_key.empty()) {
      set_transport_security_level(options_.connection.transport_level);
      set_session_key(reply.session_key);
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

  server& owner_;
  test_peer::office& office_;
  const server_options options_;
  const relay_function relay_;
  std::mutex mutex_;                             // guards everything below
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

server::server(test_peer::office& office, const server_options& options)
    : office_(office), options_(options) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener_, 16) != 0 ||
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
}

void server::set_options(const server_options& options) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_ = options;
}

size_t server::connection_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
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
  std::vector<std::string> all;
  for (const auto& connection : connections_) {
    for (const std::string& breach : connection->breaches()) all.push_back(breach);
  }
  return all;
}

std::vector<std::vector<uint64_t>> server::sent_sizes() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::vector<uint64_t>> all;
  for (const auto& connection : connections_) all.push_back(connection->sent_sizes());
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
  for (const auto& connection : connections_) all.push_back(connection->received_types());
  return all;
}

std::vector<std::pair<uint64_t, uint64_t>> server::keep_alive_counts() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<uint64_t, uint64_t>> all;
  for (const auto& connection : connections_) {
    uint64_t sent = 0;
    uint64_t received = 0;
    connection->get_keep_alive_counts(sent, received);
    all.emplace_back(sent, received);
  }
  return all;
}

std::vector<uint32_t> server::unanswered() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint32_t> all;
  for (const auto& connection : connections_) {
    for (const uint32_t type : connection->unanswered()) all.push_back(type);
  }
  return all;
}

namespace {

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

}  // namespace

void server::accept_loop() {
  while (!stopping_) {
    pollfd wait{listener_, POLLIN, 0};
    if (poll(&wait, 1, 50) <= 0) continue;
    const int descriptor = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor < 0) continue;
    int error = 0;
    std::unique_ptr<platform::TcpSocket> socket = platform::AdoptConnectedSocket(descriptor, error);
    if (socket == nullptr) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = std::make_unique<server_connection>(
        *this, office_, options_, [this](const std::string& user_name, const ClearBuffer& message) {
          relay(user_name, message);
        });
    if (connection->client_accept(std::move(socket), keep_alive_interval(options_))) {
      connections_.push_back(std::move(connection));
    }
  }
}

}  // namespace vaulder::test_server
