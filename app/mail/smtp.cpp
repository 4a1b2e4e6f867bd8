/*
 * Sends one message over SMTP with a non-blocking socket. OpenSession connects and greets the
 * server, PrepareMessage checks and builds the message, TransmitMessage sends it and CloseSession
 * says QUIT; SmtpSending runs these in that order on a worker thread. Sending and receiving go
 * through Wait, which watches the socket, a deadline and the cancel event together. The text of
 * the last failure sits behind its own mutex, so another thread can read it.
 */
#include "app/mail/smtp.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/mail/mail_message.h"
#include "engine/base/log.h"
#include "platform/monotonic_clock.h"

namespace vaulder {
namespace {

// The most bytes held while waiting for a whole reply; a server that sends more without finishing
// one makes ReceiveReply fail.
constexpr size_t kMaxReply = 64 * 1024;

struct ReplyText {
  int code;
  const char* text;
};
// Indexed by the reply kind passed to CheckReply, so the rows must keep the order of constants
// such as kGeneral and kData.
constexpr ReplyText kReplies[] = {{250, "SMTP server error"},
                                  {220, "SMTP server not available"},
                                  {354, "SMTP server not ready for data"},
                                  {221, "SMTP server didn't terminate session"}};

// The length of the first whole reply in `buffer` (RFC 5321 section 4.2.1: lines "code-text"
// continue it, the line "code text" or "code" ends it), or 0 while it is incomplete.
size_t WholeReplyLength(const std::string& buffer) {
  // For "250-a\r\n250 b\r\n" the first line ends at 6 and has '-' at its fourth place, so the
  // search goes on from 7; the second ends at 13 and the result is 14.
  size_t start = 0;
  while (true) {
    const size_t end = buffer.find('\n', start);
    if (end == std::string::npos) return 0;
    // The length test comes first so that a short line such as "250\n" ends the reply without
    // looking past its own end.
    if (end - start < 4 || buffer[start + 3] != '-') return end + 1;
    start = end + 1;
  }
}

// SMTP transparency (RFC 5321 section 4.5.2): a line that begins with '.' gets another.
std::string Transparent(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 64 + 8);
  // The text counts as starting on a new line, so a dot in first place is doubled too. The body is
  // passed separately from the header and relies on the header ending with a line break.
  bool line_start = true;
  for (const char c : text) {
    if (line_start && c == '.') out += '.';
    out += c;
    line_start = c == '\n';
  }
  return out;
}

std::string LocalHostName() {
  // One byte is held back from gethostname and stays zero, which ends the string even if a long
  // name is cut off.
  char name[81] = {};
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace

CSMTP::CSMTP(std::string_view server, uint16_t port, platform::SocketFactory& sockets,
             platform::Resolver& resolver, SmtpTimeouts timeouts)
    : host_(server), port_(port), sockets_(sockets), resolver_(resolver), timeouts_(timeouts) {
  // A port at the end of the server name overrides the argument: "mail.example.com:2525" gives
  // port 2525 and the bare name. The limit of 6 is the colon and five digits. With "host:70000" or
  // "host:0" the number is out of range, and both name and port stay as given.
  const size_t colon = host_.rfind(':');
  if (colon != std::string::npos && colon + 1 < host_.size() && host_.size() - colon <= 6) {
    const std::string digits = host_.substr(colon + 1);
    if (digits.find_first_not_of("0123456789") == std::string::npos) {
      const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
      if (value >= 1 && value <= 65535) {
        port_ = static_cast<uint16_t>(value);
        host_.resize(colon);
      }
    }
  }
  cancel_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CSMTP::~CSMTP() {
  CloseSession();
  Disconnect();
  if (cancel_event_ >= 0) close(cancel_event_);
}

std::string CSMTP::GetLastError() const {
  std::lock_guard<std::mutex> lock(error_mutex_);
  return last_error_;
}

void CSMTP::SetError(std::string text) {
  std::lock_guard<std::mutex> lock(error_mutex_);
  last_error_ = std::move(text);
}

void CSMTP::Cancel() {
  // The flag is set before the event is written, so a Wait woken by the event finds it set. The
  // event is not read back, which leaves it readable and makes later polls return at once.
  cancelled_ = true;
  if (cancel_event_ >= 0) {
    const uint64_t one = 1;
    (void)!write(cancel_event_, &one, sizeof(one));
  }
}

int64_t CSMTP::DeadlineIn(int64_t milliseconds) {
  const int64_t now = platform::SystemMonotonicClock().NowMilliseconds();
  // Saturates, so a huge timeout means practically no deadline and does not overflow into the
  // past.
  return milliseconds > INT64_MAX - now ? INT64_MAX : now + milliseconds;
}

bool CSMTP::Wait(short events, int64_t deadline) {
  if (cancelled_) return false;
  platform::MonotonicClock& clock = platform::SystemMonotonicClock();
  while (true) {
    const int64_t left = deadline - clock.NowMilliseconds();
    if (left <= 0) return false;
    pollfd fds[2] = {{socket_->Descriptor(), events, 0}, {cancel_event_, POLLIN, 0}};
    // The timeout is cut to what poll can take; after a timeout or an interrupting signal the loop
    // works out the remaining time again, so the deadline does not move.
    const int ready =
        poll(fds, cancel_event_ >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
    if (ready < 0 && errno != EINTR) return false;
    if (cancelled_) return false;
    // An error or hang-up on the socket also ends the wait with true; the caller learns of it from
    // its next socket call.
    if (ready > 0 && fds[0].revents != 0) return true;
  }
}

void CSMTP::Disconnect() {
  socket_.reset();
  // Bytes left from the old session must go, or the next one would take them for its greeting.
  received_.clear();
  received_.shrink_to_fit();
  connected_ = false;
  send_failed_ = false;
}

bool CSMTP::SendCommand(std::string_view text) {
  return SendText(text, DeadlineIn(timeouts_.reply_milliseconds));
}

bool CSMTP::SendText(std::string_view text, int64_t deadline) {
  // After a failure part of a command may already be on the wire, so the connection takes no more
  // text until Disconnect. ReceiveReply fails as well, which lets callers ignore the result of a
  // send and rely on the CheckReply that follows.
  if (send_failed_) return false;
  while (!text.empty()) {
    int error = 0;
    const long sent =
        socket_->Send(reinterpret_cast<const uint8_t*>(text.data()), text.size(), error);
    if (sent > 0) {
      text.remove_prefix(static_cast<size_t>(sent));
    } else if (sent < 0 && error == EINTR) {
      continue;
    } else if (sent < 0 && error == EAGAIN && Wait(POLLOUT, deadline)) {
      continue;
    } else {
      send_failed_ = true;
      return false;
    }
  }
  return true;
}

bool CSMTP::ReceiveReply(std::string& reply, int64_t deadline) {
  if (send_failed_ || !socket_) return false;
  while (true) {
    // The buffer is searched before the socket is read, because one read can bring several
    // replies. What follows the first stays in received_ for the next call.
    const size_t length = WholeReplyLength(received_);
    if (length != 0) {
      reply = received_.substr(0, length);
      received_.erase(0, length);
      return true;
    }
    if (received_.size() >= kMaxReply) return false;
    uint8_t buffer[4096];
    int error = 0;
    const size_t room = std::min(sizeof(buffer), kMaxReply - received_.size());
    const long got = socket_->Receive(buffer, room, error);
    if (got > 0) {
      received_.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
    } else if (got < 0 && error == EINTR) {
      continue;
    } else if (got < 0 && error == EAGAIN) {
      if (!Wait(POLLIN, deadline)) return false;
    } else {
      return false;  // closed by the server, or a socket error
    }
  }
}

bool CSMTP::CheckReply(int kind) {
  // One deadline for the whole reply: a server that drips its bytes does not restart it.
  return CheckReply(kind, DeadlineIn(timeouts_.reply_milliseconds));
}

bool CSMTP::CheckReply(int kind, int64_t deadline) {
  std::string reply;
  if (!ReceiveReply(reply, deadline)) {
    SetError(cancelled_ ? kSmtpCancelled : "Socket Error");
    return false;
  }
  const int code = static_cast<int>(std::strtol(reply.substr(0, 3).c_str(), nullptr, 10));
  // The code must match exactly: a 251 where 250 is expected is a failure. The error text joins
  // the server's code and the table's, as in "550:SMTP server error"; a reply without a number
  // gives code 0.
  if (code != kReplies[kind].code) {
    char text[96];
    std::snprintf(text, sizeof(text), "%d:%s", code, kReplies[kind].text);
    SetError(text);
    return false;
  }
  return true;
}

bool CSMTP::OpenSession() {
  if (connected_) return true;
  auto fail = [this](const char* text) {
    SetError(text);
    Disconnect();
    return false;
  };
  int error = 0;
  socket_ = sockets_.Create(error);
  if (!socket_) return fail("Unable to create the socket.");
  uint32_t address = 0;
  if (!platform::ParseDottedIpv4(host_, address) && resolver_.ResolveIpv4(host_, address) != 0) {
    WriteLogLine("CSMTP::OpenSession - cannot resolve the SMTP server's name");
    return fail("Unable to connect to server");
  }
  int result = socket_->Connect(address, port_);
  if (result == EINPROGRESS) {
    // A socket also becomes writable when connecting failed, so the real outcome is asked for
    // afterwards.
    result = Wait(POLLOUT, DeadlineIn(timeouts_.connect_milliseconds)) ? socket_->ConnectResult()
                                                                       : ETIMEDOUT;
  }
  if (result != 0) return fail("Unable to connect to server");
  if (!CheckReply(kConnect)) return fail("Server didn't respond.");
  // Set once the greeting has arrived; before that CloseSession has no session to end and sends no
  // QUIT.
  connected_ = true;
  if (!SendCommand("HELO " + LocalHostName() + "\r\n") || !CheckReply(kGeneral)) {
    const std::string text = GetLastError();
    Disconnect();
    SetError(text);
    return false;
  }
  return true;
}

bool CSMTP::CloseSession() {
  if (!connected_) return true;
  const bool sent = SendCommand("QUIT\r\n");
  // CheckReply stands first so that it runs in any case; after a failed send it returns at once.
  // The socket is dropped whatever the server answers.
  const bool closed = CheckReply(kQuit) && sent;
  Disconnect();
  return closed;
}

bool CSMTP::PrepareMessage(CMailMessage& message) {
  // At least one To recipient is required; Cc or Bcc alone is not enough.
  if (message.GetRecipients(CMailMessage::kTo).empty()) {
    SetError("No Recipients");
    return false;
  }
  std::string error;
  if (!message.CheckAddresses(error)) {
    SetError(error);
    return false;
  }
  message.BeginHeader();
  message.BuildHeader();
  message.FinishHeader();
  message.BuildBody();
  return true;
}

bool CSMTP::TransmitMessage(CMailMessage& message) {
  if (!connected_) {
    SetError("Must be connected");
    return false;
  }
  // The addresses reach the commands below; the message may not have been prepared here.
  std::string error;
  if (!message.CheckAddresses(error)) {
    SetError(error);
    return false;
  }
  SendCommand("MAIL FROM:<" + message.GetSenderAddress() + ">\r\n");
  if (!CheckReply(kGeneral)) return false;
  for (const int kind : {CMailMessage::kTo, CMailMessage::kCc, CMailMessage::kBcc}) {
    for (const CMailMessage::CRecipient& r : message.GetRecipients(kind)) {
      SendCommand("RCPT TO:<" + r.address + ">\r\n");
      (void)CheckReply(kGeneral);  // a refused recipient does not stop the others
    }
  }
  SendCommand("DATA\r\n");
  if (!CheckReply(kData)) return false;
  const std::string header = Transparent(message.GetHeader());
  const std::string body = Transparent(message.GetBody());
  // Begins with its own CR LF, so the final dot stands alone on its line however the body ends.
  static constexpr std::string_view kEnd = "\r\n.\r\n";
  // One deadline for the whole message and its acknowledgement: the reply time and its size at
  // the slowest rate (a server may take its time over a message it has taken quickly).
  const uint64_t size = header.size() + body.size() + kEnd.size();
  // At least 1, since the size is divided by it. At 1000 bytes per second, 50,500 bytes give 50
  // whole seconds, or 50,000 ms on top of the reply time; the cap on the quotient keeps the
  // multiplication from overflowing.
  const int64_t rate = std::max<int64_t>(timeouts_.message_bytes_per_second, 1);
  const int64_t transfer = static_cast<int64_t>(
      std::min<uint64_t>(size / static_cast<uint64_t>(rate), INT64_MAX / 1000) * 1000);
  const int64_t deadline = DeadlineIn(timeouts_.reply_milliseconds > INT64_MAX - transfer
                                          ? INT64_MAX
                                          : timeouts_.reply_milliseconds + transfer);
  SendText(header, deadline);
  SendText(body, deadline);
  SendText(kEnd, deadline);
  // The later of the two deadlines leaves the server a full reply time after the last byte, even
  // if sending used up most of the first.
  return CheckReply(kGeneral, std::max(deadline, DeadlineIn(timeouts_.reply_milliseconds)));
}

SmtpSending::SmtpSending(CSMTP& smtp, CMailMessage& message, std::function<void()> done)
    : smtp_(smtp) {
  // The thread uses the connection and the message by reference, so both must outlive this object.
  worker_ = std::thread([this, &message, done = std::move(done)] {
    if (smtp_.OpenSession()) {
      sent_ = smtp_.PrepareMessage(message) && smtp_.TransmitMessage(message);
    }
    // The error is taken before CloseSession, whose QUIT exchange may replace it.
    error_ = smtp_.WasCancelled() ? kSmtpCancelled : smtp_.GetLastError();
    smtp_.CloseSession();
    finished_ = true;
    // Runs on the worker thread after the results are stored. It must not join or destroy this
    // object, since the thread would be waiting for itself.
    if (done) done();
  });
}

SmtpSending::~SmtpSending() {
  Cancel();
  // Destroying a std::thread that is still joinable would end the process.
  if (worker_.joinable()) worker_.join();
}

bool SmtpSending::Join(std::string* error) {
  // May be called again: the thread is joined once and the stored result returned. Success is told
  // by the return value, not by the text, which can hold a refused recipient's error although the
  // message was sent.
  if (worker_.joinable()) worker_.join();
  if (error != nullptr) *error = error_;
  return sent_;
}

}  // namespace vaulder
