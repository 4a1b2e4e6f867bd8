// Sending one prepared mail through the office's SMTP server, behind an interface that the
// account commands use and tests replace with a recording sender.
#ifndef APP_MAIL_MAIL_SENDER_H
#define APP_MAIL_MAIL_SENDER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vaulder {

// One text mail to one recipient. The views must stay valid during Send; the body may hold a
// secret (a temporary password): senders keep no copy of it past Send and wipe the ones they
// make.
struct OutgoingMail {
  std::string_view sender_name;
  std::string_view sender_address;
  std::string_view recipient_name;
  std::string_view recipient_address;
  std::string_view subject;
  std::string_view body;
};

class MailSender {
 public:
  virtual ~MailSender() = default;
  // Sends through `server` ("host" or "host:port"; port `port` otherwise) and waits for the
  // outcome. False with the client's last error text in `error`.
  [[nodiscard]] virtual bool Send(const std::string& server, uint16_t port,
                                  const OutgoingMail& mail, std::string& error) = 0;
};

// How the thread that asked for a sending waits while the sending's worker talks to the
// server. The user interface's wait keeps its windows answering and offers Cancel
// (app/widgets/mail_sending_dialog.h).
class SendingWait {
 public:
  virtual ~SendingWait() = default;
  // Returns once `finished` answers true. `cancel` asks the sending to end soon; it may be
  // called from any thread, and `finished` then answers true shortly.
  virtual void Wait(const std::function<bool()>& finished, const std::function<void()>& cancel) = 0;
};

// Over CSMTP: a MIME message with one text part, sent by SmtpSending on its worker while the
// caller waits through `wait`; the message's copies of the body are wiped afterwards. A
// cancelled sending fails with the error kSmtpCancelled.
class SmtpMailSender final : public MailSender {
 public:
  explicit SmtpMailSender(SendingWait& wait) : wait_(wait) {}
  bool Send(const std::string& server, uint16_t port, const OutgoingMail& mail,
            std::string& error) override;

 private:
  SendingWait& wait_;
};

}  // namespace vaulder

#endif  // APP_MAIL_MAIL_SENDER_H
