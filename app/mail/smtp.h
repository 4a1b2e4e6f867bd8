// The SMTP client (RFC 5321): connects to the office's mail server, introduces itself with
// HELO and sends prepared messages; no authentication, no encryption.
//
// Every wait is bounded by one deadline for the whole of what is awaited, however the server
// spreads its bytes: 30 s for the connection, 60 s for each reply and for the server to take
// each command, and for a message with its acknowledgement 60 s plus the time the message
// takes at 16 KiB/s. A reply is read to
// its last line (multi-line replies too), at most 64 KiB. The server text may end in ":port".
// Failures set the last error text and answer false.
//
// Threads: one thread drives a client at a time (the sending's worker, SmtpSending); Cancel may
// be called from any thread and ends the wait under way at once.
#ifndef APP_MAIL_SMTP_H
#define APP_MAIL_SMTP_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/tcp_socket.h"

namespace vaulder {

class CMailMessage;

// The error text of a client whose waits were ended by Cancel.
inline constexpr char kSmtpCancelled[] = "Cancelled";

struct SmtpTimeouts {
  int64_t connect_milliseconds = 30000;
  int64_t reply_milliseconds = 60000;
  // The slowest a server may take a message: its deadline is reply_milliseconds plus its
  // size at this rate.
  int64_t message_bytes_per_second = 16 * 1024;
};

class CSMTP {
 public:
  // `server` is a host name or dotted address, optionally followed by ":port", which then
  // replaces `port`.
  CSMTP(std::string_view server, uint16_t port,
        platform::SocketFactory& sockets = platform::LinuxSockets(),
        platform::Resolver& resolver = platform::SystemResolver(), SmtpTimeouts timeouts = {});
  ~CSMTP();
  CSMTP(const CSMTP&) = delete;
  CSMTP& operator=(const CSMTP&) = delete;

  // Connects, expects 220, sends HELO with this machine's name and expects 250. True at once
  // when connected.
  [[nodiscard]] bool OpenSession();
  // QUIT and 221, then the connection is closed; true when not connected.
  bool CloseSession();
  // Builds the message's header and body; "No Recipients" without a To recipient, the address
  // check's text for an address that may not be sent.
  [[nodiscard]] bool PrepareMessage(CMailMessage& message);
  // MAIL FROM, RCPT TO for To, Cc and Bcc (a refused recipient does not stop the others),
  // DATA, the message made transparent, and the server's 250. The commands are written as
  // RFC 5321 section 4.1.1.2 has them: "MAIL FROM:<address>", "RCPT TO:<address>".
  [[nodiscard]] bool TransmitMessage(CMailMessage& message);

  std::string GetLastError() const;
  // Ends the wait under way and every later one with kSmtpCancelled. Any thread.
  void Cancel();
  bool WasCancelled() const { return cancelled_; }

  const std::string& GetHost() const { return host_; }
  uint16_t GetPort() const { return port_; }
  bool IsConnected() const { return connected_; }

  // The reply kinds of the reply check.
  enum ReplyKind { kGeneral = 0, kConnect = 1, kData = 2, kQuit = 3 };

 private:
  // The reply expected of `kind`, within reply_milliseconds from the call or by the monotonic
  // `deadline` (milliseconds).
  [[nodiscard]] bool CheckReply(int kind);
  [[nodiscard]] bool CheckReply(int kind, int64_t deadline);
  // Reads until the buffer holds a whole reply, by `deadline`; false on an error, the end of
  // the connection, the deadline, a cancel or a reply past 64 KiB.
  bool ReceiveReply(std::string& reply, int64_t deadline);
  // Sends all of `text` before the monotonic `deadline` (milliseconds).
  bool SendText(std::string_view text, int64_t deadline);
  // A command: all of it within reply_milliseconds.
  bool SendCommand(std::string_view text);
  // Waits for `events` on the socket until the monotonic `deadline`; false when it passes or
  // on a cancel.
  bool Wait(short events, int64_t deadline);
  // The monotonic time `milliseconds` from now, without overflow.
  static int64_t DeadlineIn(int64_t milliseconds);
  void Disconnect();
  void SetError(std::string text);

  std::string host_;
  uint16_t port_;
  platform::SocketFactory& sockets_;
  platform::Resolver& resolver_;
  SmtpTimeouts timeouts_;
  std::unique_ptr<platform::TcpSocket> socket_;
  bool connected_ = false;
  bool send_failed_ = false;  // a send failed since connecting: the next reply cannot come
  std::string received_;      // bytes received and not yet taken as a reply
  int cancel_event_ = -1;     // eventfd that Cancel signals
  std::atomic<bool> cancelled_{false};
  mutable std::mutex error_mutex_;
  std::string last_error_ = "OK";  // guarded by error_mutex_
};

// One message sent on a worker thread: OpenSession, PrepareMessage, TransmitMessage and
// CloseSession, as a window that stays responsive needs it. The client and the message must
// outlive the sending; the destructor cancels and joins.
class SmtpSending {
 public:
  // `done`, when given, is called on the worker thread as it ends.
  SmtpSending(CSMTP& smtp, CMailMessage& message, std::function<void()> done = {});
  ~SmtpSending();
  SmtpSending(const SmtpSending&) = delete;
  SmtpSending& operator=(const SmtpSending&) = delete;

  bool Finished() const { return finished_; }
  void Cancel() { smtp_.Cancel(); }
  // Waits for the worker; true when the message was sent. `error` gets the client's error text
  // as it stood before the session was closed, or kSmtpCancelled after a Cancel.
  bool Join(std::string* error = nullptr);

 private:
  CSMTP& smtp_;
  bool sent_ = false;
  std::string error_;
  std::atomic<bool> finished_{false};
  std::thread worker_;
};

}  // namespace vaulder

#endif  // APP_MAIL_SMTP_H
