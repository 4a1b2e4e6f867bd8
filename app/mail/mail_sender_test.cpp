/*
 * Sends mails with SmtpMailSender to a test SMTP server on this machine and compares what Send
 * answers with what the server received. The cases are a delivery, a port without a listener and a
 * sending cancelled while the server stays silent. A last test needs no server and looks at Wipe
 * alone. Each test sets up its own objects, so their order does not matter.
 */
#include "app/mail/mail_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/mail/mime_message.h"
#include "app/mail/testing/polling_wait.h"
#include "app/mail/testing/smtp_sink.h"
#include "platform/testing/loopback_listener.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

using mail_test::PollingWait;

// The mail only views `body`, so the string must outlive Send. In Send(..., Welcome("x"), error)
// the temporary lives until the end of the full expression, which is long enough.
OutgoingMail Welcome(const std::string& body) {
  OutgoingMail mail;
  mail.sender_name = "Amy Officer";
  mail.sender_address = "amy@example.com";
  mail.recipient_name = "Bob New";
  mail.recipient_address = "bob@example.com";
  mail.subject = "Your new Vaulder account info";
  mail.body = body;
  return mail;
}

TEST(SmtpMailSenderTest, SendsOneTextMailThroughTheServer) {
  mail_test::SmtpSink sink;
  ASSERT_TRUE(sink.Start()) << "the SMTP sink (python3-aiosmtpd) did not start";
  const std::string body = "Bob New,\r\n\r\n  Temporary password: pw-1\r\n";
  std::string error;
  PollingWait wait;
  SmtpMailSender sender(wait);
  // The port in the server string is the one that counts; 25 would apply only without it.
  ASSERT_TRUE(sender.Send("127.0.0.1:" + std::to_string(sink.port()), 25, Welcome(body), error))
      << error;
  const auto received = sink.Messages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].envelope_from, "amy@example.com");
  EXPECT_EQ(received[0].envelope_to, std::vector<std::string>{"bob@example.com"});
  EXPECT_EQ(received[0].Header("From"), std::vector<std::string>{"Amy Officer <amy@example.com>"});
  EXPECT_EQ(received[0].Header("To"), std::vector<std::string>{"Bob New <bob@example.com>"});
  EXPECT_EQ(received[0].Header("Subject"),
            std::vector<std::string>{"Your new Vaulder account info"});
  ASSERT_EQ(received[0].texts.size(), 1u);
  // AddPart trims the text at both ends, so the final line end is gone, while the two blanks
  // before "Temporary" are inside the text and stay.
  EXPECT_EQ(received[0].texts[0].second, "Bob New,\n\n  Temporary password: pw-1");
}

TEST(SmtpMailSenderTest, AnUnreachableServerGivesTheClientsError) {
  // A port that was just free: nobody listens there.
  uint16_t port = 0;
  {
    platform::testing::LoopbackListener listener;
    port = listener.port();
  }
  std::string error;
  PollingWait wait;
  SmtpMailSender sender(wait);
  EXPECT_FALSE(sender.Send("127.0.0.1:" + std::to_string(port), 25, Welcome("x"), error));
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error, "OK");
}

// The sender waits through its wait, whose cancel ends a sending to a server that never
// answers at once.
TEST(SmtpMailSenderTest, TheWaitsCancelEndsTheSending) {
  mail_test::SmtpSink sink;
  ASSERT_TRUE(sink.Start()) << "the SMTP sink (python3-aiosmtpd) did not start";
  sink.Script("greeting silent\n");
  std::string error;
  PollingWait wait(5);
  SmtpMailSender sender(wait);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sender.Send("127.0.0.1:" + std::to_string(sink.port()), 25, Welcome("x"), error));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GE(wait.polls, 5);
  EXPECT_EQ(error, "Cancelled");
  EXPECT_TRUE(sink.Messages().empty());
}

// BuildHeader runs first so that there is a header to wipe. BuildBody does not run, so the body
// and the part are still separate copies and each is checked. The part itself stays in the list;
// only its content is emptied.
TEST(MailMessageWipeTest, HeaderBodyAndPartsAreEmptiedAfterSending) {
  CMIMEMessage message;
  message.SetSender("Amy", "amy@example.com");
  message.SetBody("secret body");
  message.AddPart("secret part", "", CMIMEMessage::kTextPlain);
  message.BuildHeader();
  message.Wipe();
  EXPECT_EQ(message.GetHeader(), "");
  EXPECT_EQ(message.GetBody(), "");
  ASSERT_EQ(message.GetParts().size(), 1u);
  EXPECT_EQ(message.GetParts()[0].content, "");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
