// client_event_thread: the one thread that serves a connection.
//
// Reading: in the proxy phase one byte per read, so that nothing after the proxy's reply is
// taken from the socket; in the package phase as much as the socket has (up to a read-ahead
// buffer), every complete package in it handled at once. Writing: one package at a time from
// the send buffer, until the socket takes no more (then the writable gate goes down and the
// thread waits for POLLOUT instead of the send event) or a burst is done (so that reading gets
// its turn). Both loops are bounded per wake-up.
//
// An accepted connection may send keep-alives of its own (client_accept): a deadline re-armed
// by every write of the package phase; when it passes, four zero bytes go out through the same
// slot as an answer would, and the peer's zero packages are then its answers, never answered.
//
// What the peer sends is never trusted: a bad length, a package that does not open, a piece
// the receive queue refuses, ends the connection (refuse_peer), and so does a refusal of the
// engine client from inside on_client_message; packages read behind it are not handled.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/secure_memory.h"
#include "engine/serialization/byte_order.h"
#include "engine/transport/client.h"
#include "engine/transport/client_events.h"
#include "engine/transport/proxy_handshake.h"
#include "engine/transport/socket_error_log.h"

using namespace vaulder;

namespace {

constexpr char kThread[] = "client_event_thread";
constexpr uint32_t kReadAhead = 64 * 1024;
constexpr uint32_t kReadBudget = 256 * 1024;  // bytes read per wake-up
constexpr int kSendBurst = 64;                // packages sent per wake-up

}  // namespace

class client::event_loop {
 public:
  event_loop(client& owner, bool connected)
      : c_(owner),
        socket_(owner.socket_.get()),
        events_(owner.events_.get()),
        connecting_(!connected),
        readahead_(new uint8_t[kReadAhead]) {
    critical_section_guard lock(&c_.lock_);
    keep_alive_interval_ = c_.keep_alive_send_milliseconds_;
  }
  // Wipes only what reads ever filled: the rest was never written, and touching it would only
  // fault its pages in (a server's connections that end at once would pay for that each).
  ~event_loop() { vaulder::secure_wipe(readahead_.get(), filled_most_); }

  const client& owner() const { return c_; }

  // The write of send_queued_now, from inside a handler of this loop's packages.
  void send_from_handler() {
    if (connecting_ || !writable_ || send_failed_) return;
    if (!send_ready()) send_failed_ = true;
  }

  void run() {
    if (!connecting_) {
      writable_ = true;
      c_.on_client_connect();
      arm();
      arm_own_keep_alive();
    }
    while (turn()) {
    }
    {
      critical_section_guard lock(&c_.lock_);
      c_.socket_.reset();
    }
    bool unexpected = true;
    {
      critical_section_guard lock(&c_.lock_);
      unexpected = !c_.close_requested_ || c_.peer_refused_;
    }
    c_.on_client_disconnect(unexpected);
    c_.reset_connection();
  }

 private:
  // One wait and what it found; false when the connection ends.
  bool turn() {
    const bool package_phase = !connecting_;
    pollfd fds[5] = {
        {socket_->Descriptor(),
         static_cast<short>(POLLIN | (connecting_ || !writable_ ? POLLOUT : 0)), 0},
        {writable_ && package_phase ? events_->send.Descriptor() : -1, POLLIN, 0},
        {events_->wake.Descriptor(), POLLIN, 0},
        {events_->close.Descriptor(), POLLIN, 0},
        {events_->clock_moved.Descriptor(), POLLIN, 0},
    };
    const int ready = poll(fds, 5, timeout());
    if (ready < 0) {
      if (errno == EINTR) return true;
      log_socket_error(kThread, errno);
      return false;
    }
    if ((fds[4].revents & POLLIN) != 0) events_->clock_moved.Reset();
    bool became_writable = false;
    if (fds[0].revents != 0 && !on_socket(fds[0].revents, became_writable)) return false;
    const int64_t now = c_.services_.clock->NowMilliseconds();
    if (deadline_ >= 0 && now >= deadline_) {
      vaulder::WriteLogLine("client_event_thread: keep alive timeout");
      return false;
    }
    if (message_deadline_ >= 0 && now >= message_deadline_) {
      c_.refuse_peer("unfinished message timeout");
      vaulder::WriteLogLine("client_event_thread: unfinished message timeout");
      return false;
    }
    bool own_keep_alive = false;
    if (own_keep_alive_deadline_ >= 0 && now >= own_keep_alive_deadline_) {
      {
        critical_section_guard lock(&c_.lock_);
        c_.send_queue_.set_keep_alive_answer_pending(true);
      }
      events_->send.Set();
      own_keep_alive = true;
      // Re-armed by the write as well; from now, so that a socket that takes nothing does not
      // make this fire at every turn.
      arm_own_keep_alive();
    }
    const bool send_signalled = (fds[1].revents & POLLIN) != 0 ||
                                ((became_writable || own_keep_alive) && events_->send.IsSet());
    bool more_to_send = false;
    if (writable_ && !connecting_ && send_signalled && !send_ready(&more_to_send)) return false;
    // A burst that ended with packages left sends them first: background work (the upload
    // driver preparing its next chunk) waits for the next turn rather than hold back the tail
    // of a message the peer is waiting for. Its event stays set, so that turn comes at once.
    if ((fds[2].revents & POLLIN) != 0 && !more_to_send) c_.on_client_background_work();
    if ((fds[3].revents & POLLIN) != 0) return false;
    return true;
  }

  int timeout() const {
    int64_t due = deadline_;
    if (message_deadline_ >= 0 && (due < 0 || message_deadline_ < due)) due = message_deadline_;
    if (own_keep_alive_deadline_ >= 0 && (due < 0 || own_keep_alive_deadline_ < due)) {
      due = own_keep_alive_deadline_;
    }
    if (due < 0) return -1;
    const int64_t left = due - c_.services_.clock->NowMilliseconds();
    return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
  }

  // The unfinished message's deadline after a data package: armed (from now) while a message
  // is partly received, off when none is.
  void arm_message_deadline() {
    int32_t seconds = -1;
    bool unfinished = false;
    {
      critical_section_guard lock(&c_.lock_);
      seconds = c_.keep_alive_seconds_;
      unfinished = !c_.receive_queue_.empty();
    }
    if (!unfinished) {
      message_deadline_ = -1;
      return;
    }
    if (seconds < 0) seconds = kDefaultMessageSeconds;
    message_deadline_ = c_.services_.clock->NowMilliseconds() + int64_t{seconds} * 1000;
  }

  // The keep-alive deadline, from now.
  void arm() {
    int32_t seconds = -1;
    {
      critical_section_guard lock(&c_.lock_);
      seconds = c_.keep_alive_seconds_;
    }
    deadline_ = seconds < 0 ? -1 : c_.services_.clock->NowMilliseconds() + int64_t{seconds} * 1000;
  }

  // The deadline of this side's own next keep-alive, from now (off unless client_accept asked
  // for them).
  void arm_own_keep_alive() {
    if (keep_alive_interval_ <= 0) return;
    own_keep_alive_deadline_ = c_.services_.clock->NowMilliseconds() + keep_alive_interval_;
  }

  bool on_socket(short revents, bool& became_writable) {
    if (connecting_) {
      if ((revents & (POLLOUT | POLLERR | POLLHUP)) == 0) return true;
      const int error = socket_->ConnectResult();
      if (error != 0) {
        {
          critical_section_guard lock(&c_.lock_);
          c_.connect_failed(kThread, error);
        }
        c_.on_client_connect_failed();
        return false;
      }
      connecting_ = false;
      writable_ = became_writable = true;
      {
        critical_section_guard lock(&c_.lock_);
        if (c_.proxy_type_ != kNoProxy && !c_.proxy_request_sent_) events_->send.Set();
      }
      c_.on_client_connect();
      arm();
      return true;
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      bool reply_pending = false;
      {
        critical_section_guard lock(&c_.lock_);
        reply_pending = !c_.proxy_reply_received_;
      }
      if (!(reply_pending ? read_proxy_reply() : read_packages())) return false;
    }
    if ((revents & POLLOUT) != 0 && !writable_) writable_ = became_writable = true;
    return true;
  }

  // A failed read: false when the connection ends.
  static bool read_failed(long n, int error) {
    if (n == 0) {
      vaulder::WriteLogLine("client_event_thread: connection closed by peer");
      return false;
    }
    if (error == EAGAIN || error == EWOULDBLOCK) return true;
    log_socket_error(kThread, error);
    return false;
  }

  bool read_proxy_reply() {
    for (;;) {
      if (events_->close.IsSet()) return false;
      uint8_t byte = 0;
      int error = 0;
      const long n = socket_->Receive(&byte, 1, error);
      if (n <= 0) return read_failed(n, error);
      critical_section_guard lock(&c_.lock_);
      c_.proxy_reply_.Append(&byte, 1);
      std::string refusal;
      proxy_reply verdict = proxy_reply::incomplete;
      if (c_.proxy_type_ == kSocks4Proxy) {
        verdict = judge_socks4_reply(c_.proxy_reply_, refusal);
      } else if (c_.proxy_type_ == kHttpProxy) {
        verdict = judge_http_reply(c_.proxy_reply_, refusal);
      } else {
        VAULDER_FATAL(kThread);
      }
      if (verdict == proxy_reply::granted) {
        c_.proxy_reply_received_ = true;
        c_.proxy_reply_.Clear();
        return true;
      }
      if (verdict == proxy_reply::refused) {
        vaulder::WriteLogLine(refusal);
        return false;
      }
    }
  }

  bool read_packages() {
    uint32_t budget = kReadBudget;
    while (budget > 0) {
      if (events_->close.IsSet()) return false;
      int error = 0;
      const long n = socket_->Receive(readahead_.get() + fill_, kReadAhead - fill_, error);
      if (n <= 0) return read_failed(n, error);
      fill_ += static_cast<uint32_t>(n);
      filled_most_ = std::max(filled_most_, fill_);
      budget -= std::min<uint32_t>(budget, static_cast<uint32_t>(n));
      uint64_t total = 0;
      {
        critical_section_guard lock(&c_.lock_);
        c_.total_received_ += static_cast<uint64_t>(n);
      }
      arm();
      if (!handle_packages()) return false;
      uint32_t progress = 0;
      {
        critical_section_guard lock(&c_.lock_);
        total = c_.total_received_;
        progress = c_.receive_queue_.get_receive_progress();
      }
      c_.on_client_total_bytes_received(total, progress);
    }
    return true;
  }

  // Every complete package in the read-ahead buffer, each finished message handed up in
  // order (those a handler read ahead first); a partial package moves to the buffer's start.
  // False when the connection ends: the peer's bytes were refused, or the engine client ended
  // it.
  bool handle_packages() {
    for (;;) {
      if (!hand_up_held()) return false;
      std::unique_ptr<message_queue::queue_item> finished;
      const int opened = open_next(finished);
      if (opened < 0) return false;
      if (opened == 0) break;
      if (finished != nullptr) held_.push_back(std::move(finished));
      if (events_->close.IsSet()) return false;
    }
    compact();
    return true;
  }

  // Hands up the finished messages in order; false when the connection ends.
  bool hand_up_held() {
    while (!held_.empty()) {
      const std::unique_ptr<message_queue::queue_item> message = std::move(held_.front());
      held_.pop_front();
      ++handler_depth_;
      c_.on_client_message(message->message_data(), message->message_length());
      --handler_depth_;
      if (send_failed_ || read_ahead_failed_ || events_->close.IsSet()) return false;
    }
    return true;
  }

  // The next complete package of the buffer, opened: 1 when one was (a keep-alive included),
  // with `finished` the message it completed if any; 0 when the buffer holds no complete
  // package; -1 when the peer's bytes were refused.
  int open_next(std::unique_ptr<message_queue::queue_item>& finished) {
    if (fill_ - at_ < 4) return 0;
    uint8_t* package = readahead_.get() + at_;
    const uint32_t length = vaulder::byte_order::load_le32(package);
    // Above the largest package the peer would overrun the buffer; 1 to 4 cannot hold more
    // than the length field.
    if (length > kMaximumPackageSize || (length >= 1 && length <= 4)) {
      const char* reason = length > kMaximumPackageSize ? "buffer overflow" : "invalid package";
      vaulder::WriteLogLine(std::string(kThread) + ": " + reason + ", length " +
                            std::to_string(length));
      c_.refuse_peer(reason);
      return -1;
    }
    if (length == 0) {
      at_ += 4;
      critical_section_guard lock(&c_.lock_);
      ++c_.keep_alives_received_;
      if (keep_alive_interval_ > 0) return 1;  // the answer to ours
      c_.send_queue_.set_keep_alive_answer_pending(true);
      events_->send.Set();
      return 1;
    }
    if (fill_ - at_ < length) return 0;
    at_ += length;
    const bool opened = c_.handle_recv_data(package, length, finished);
    vaulder::secure_wipe(package, length);
    if (!opened) return -1;
    arm_message_deadline();
    return 1;
  }

  // Moves the unopened bytes to the buffer's start. Nothing holds a pointer into the buffer
  // while a message is handed up, so a handler reading ahead may move them too.
  void compact() {
    if (at_ == 0) return;
    std::memmove(readahead_.get(), readahead_.get() + at_, fill_ - at_);
    vaulder::secure_wipe(readahead_.get() + (fill_ - at_), at_);
    fill_ -= at_;
    at_ = 0;
  }

 public:
  // read_ahead_now on this loop's thread: at most one read of the socket a call, so that a
  // caller between two steps of its own work never waits long.
  void read_ahead() {
    if (handler_depth_ == 0 || !held_.empty() || read_ahead_failed_ || send_failed_) return;
    for (bool read = false;;) {
      if (events_->close.IsSet()) return;
      std::unique_ptr<message_queue::queue_item> finished;
      const int opened = open_next(finished);
      if (opened < 0) {
        read_ahead_failed_ = true;
        return;
      }
      if (finished != nullptr) {
        held_.push_back(std::move(finished));
        return;
      }
      if (opened > 0) continue;
      if (read) return;
      read = true;
      compact();
      int error = 0;
      const long n = socket_->Receive(readahead_.get() + fill_, kReadAhead - fill_, error);
      if (n <= 0) {
        if (!read_failed(n, error)) read_ahead_failed_ = true;
        return;
      }
      fill_ += static_cast<uint32_t>(n);
      filled_most_ = std::max(filled_most_, fill_);
      uint64_t total = 0;
      uint32_t progress = 0;
      {
        critical_section_guard lock(&c_.lock_);
        c_.total_received_ += static_cast<uint64_t>(n);
        total = c_.total_received_;
        progress = c_.receive_queue_.get_receive_progress();
      }
      arm();
      c_.on_client_total_bytes_received(total, progress);
    }
  }

 private:
  // Sends from the send buffer; false when the connection ends.
  bool send_ready(bool* more = nullptr) {
    int packages = 0;
    while (packages < kSendBurst) {
      uint64_t total = 0;
      uint32_t progress = 0;
      {
        critical_section_guard lock(&c_.lock_);
        if (!c_.proxy_request_sent_) {
          const int sent = send_proxy_request();
          if (sent <= 0) return sent == 0;
          continue;
        }
        if (!c_.prepare_send_data()) return true;
        int error = 0;
        const long n =
            socket_->Send(c_.send_buffer_ + c_.send_sent_, c_.send_length_ - c_.send_sent_, error);
        if (n < 0) {
          if (error == EAGAIN || error == EWOULDBLOCK) {
            writable_ = false;
            events_->send.Set();
            return true;
          }
          log_socket_error(kThread, error);
          return false;
        }
        c_.send_sent_ += static_cast<uint32_t>(n);
        c_.total_sent_ += static_cast<uint64_t>(n);
        if (n > 0) arm_own_keep_alive();
        if (c_.send_sent_ == c_.send_length_) {
          ++packages;
          (void)c_.prepare_send_data();
        }
        total = c_.total_sent_;
        progress = c_.send_queue_.get_send_progress();
      }
      c_.on_client_total_bytes_sent(total, progress);
    }
    if (more != nullptr) {
      critical_section_guard lock(&c_.lock_);
      *more = c_.send_sent_ < c_.send_length_;
    }
    return true;
  }

  // Under the lock. 1: all sent; 0: the socket takes no more for now; -1: the connection ends.
  int send_proxy_request() {
    if (c_.proxy_request_.GetSize() == 0) {
      if (c_.proxy_type_ == kSocks4Proxy) {
        make_socks4_request(c_.socks_server_address_, static_cast<uint16_t>(c_.server_port_),
                            c_.proxy_request_);
      } else if (c_.proxy_type_ == kHttpProxy) {
        make_http_connect_request(c_.server_host_, c_.server_port_, c_.proxy_user_,
                                  c_.proxy_password_, c_.proxy_request_);
      } else {
        VAULDER_FATAL(kThread);
      }
      c_.proxy_request_bytes_sent_ = 0;
    }
    const auto sent = static_cast<uint32_t>(c_.proxy_request_bytes_sent_);
    int error = 0;
    const long n = socket_->Send(c_.proxy_request_.GetData() + sent,
                                 c_.proxy_request_.GetSize() - sent, error);
    if (n < 0) {
      if (error == EAGAIN || error == EWOULDBLOCK) {
        writable_ = false;
        events_->send.Set();
        return 0;
      }
      log_socket_error(kThread, error);
      return -1;
    }
    c_.proxy_request_bytes_sent_ += n;
    if (c_.proxy_request_bytes_sent_ == c_.proxy_request_.GetSize()) {
      c_.proxy_request_sent_ = true;
      c_.proxy_request_.Clear();
      c_.proxy_request_bytes_sent_ = -1;
    }
    return 1;
  }

  client& c_;
  platform::TcpSocket* const socket_;
  connection_events* const events_;
  bool connecting_;
  bool writable_ = false;
  int64_t deadline_ = -1;
  int64_t message_deadline_ = -1;
  int32_t keep_alive_interval_ = 0;  // milliseconds between own keep-alives; 0: none
  int64_t own_keep_alive_deadline_ = -1;
  std::unique_ptr<uint8_t[]> readahead_;
  uint32_t fill_ = 0;
  uint32_t filled_most_ = 0;  // the most fill_ ever was: what the wipe at the end covers
  uint32_t at_ = 0;           // where the buffer's first unopened package starts
  // Finished messages not yet handed up, in order: those a handler read ahead.
  std::deque<std::unique_ptr<message_queue::queue_item>> held_;
  int handler_depth_ = 0;           // on_client_message calls of this loop under way
  bool read_ahead_failed_ = false;  // a read ahead refused the peer or lost the socket
  bool send_failed_ = false;        // a write of send_from_handler failed: the connection ends
};

thread_local client::event_loop* client::running_loop_ = nullptr;

void client::client_event_thread(bool connected) {
  event_loop loop(*this, connected);
  running_loop_ = &loop;
  loop.run();
  running_loop_ = nullptr;
}

bool client::on_loop_thread() const {
  return running_loop_ != nullptr && &running_loop_->owner() == this;
}

void client::send_queued_now() {
  if (running_loop_ != nullptr && &running_loop_->owner() == this) {
    running_loop_->send_from_handler();
  }
}

void client::read_ahead_now() {
  if (running_loop_ != nullptr && &running_loop_->owner() == this) running_loop_->read_ahead();
}
