// Sending one prepared mail through the office's SMTP server, behind an interface that the
// account commands use and tests replace with a recording sender.
#ifndef APP_MAIL_MAIL_SENDER_H
#define APP_MAIL_MAIL_SENDER_H

#include <cstdint>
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

// Over CSMTP: a MIME message with one text part, sent by SmtpSending on its worker while the
// caller waits; the message's copies of the body are wiped afterwards.
class SmtpMailSender final : public MailSender {
 public:
  bool Send(const std::string& server, uint16_t port, const OutgoingMail& mail,
            std::string& error) override;
};

}  // namespace vaulder

#endif  // APP_MAIL_MAIL_SENDER_H
