#include "app/mail/mail_sender.h"

#include "app/mail/mail_message.h"
#include "app/mail/mime_message.h"
#include "app/mail/smtp.h"

namespace vaulder {

bool SmtpMailSender::Send(const std::string& server, uint16_t port, const OutgoingMail& mail,
                          std::string& error) {
  CMIMEMessage message;
  message.SetSender(mail.sender_name, mail.sender_address);
  message.SetSubject(mail.subject);
  message.AddAddressee(mail.recipient_address, mail.recipient_name, CMailMessage::kTo);
  message.AddPart(mail.body, {}, CMIMEMessage::kTextPlain);
  CSMTP smtp(server, port);
  bool sent = false;
  {
    // The worker talks to the server; the caller's thread waits through `wait_`, which may
    // cancel the sending.
    SmtpSending sending(smtp, message);
    wait_.Wait([&sending] { return sending.Finished(); }, [&sending] { sending.Cancel(); });
    sent = sending.Join(&error);
  }
  message.Wipe();
  return sent;
}

}  // namespace vaulder
