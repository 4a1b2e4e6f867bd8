#include "app/mail/smtp.h"

#include <arpa/inet.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "app/mail/mime_message.h"
#include "app/mail/testing/smtp_sink.h"
#include "platform/testing/faulty_sockets.h"
#include "platform/testing/loopback_listener.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

using mail_test::SinkMessage;
using mail_test::SmtpSink;

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

// One SMTP sink for the suite; each test scripts the answers of its connections.
class SmtpSinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sink_ = new SmtpSink();
    started_ = sink_->Start();
  }
  static void TearDownTestSuite() {
    delete sink_;
    sink_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(started_) << "the SMTP sink (python3-aiosmtpd) did not start";
    sink_->Script("");
    before_ = sink_->Messages().size();
  }
  std::string Server() const { return "127.0.0.1:" + std::to_string(sink_->port()); }
  // The messages that arrived during this test.
  std::vector<SinkMessage> NewMessages() {
    std::vector<SinkMessage> all = sink_->Messages();
    return std::vector<SinkMessage>(all.begin() + static_cast<long>(std::min(before_, all.size())),
                                    all.end());
  }
  static void Fill(CMIMEMessage& message) {
    message.SetSender("Alice Example", "alice@example.com");
    message.AddAddressee("bob@example.com", "Bob", CMailMessage::kTo);
    message.AddAddressee("bad@example.com", "", CMailMessage::kTo);
    message.AddAddressee("carol@example.com", "Carol", CMailMessage::kCc);
    message.AddAddressee("dave@example.com", "Dave", CMailMessage::kBcc);
    message.SetSubject("Status");
    message.SetBody("Line one\r\n");
  }

  static SmtpSink* sink_;
  static bool started_;
  size_t before_ = 0;
};
SmtpSink* SmtpSinkTest::sink_ = nullptr;
bool SmtpSinkTest::started_ = false;

TEST_F(SmtpSinkTest, DeliversEnvelopeHeadersTextAndAttachment) {
  platform::testing::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 37 + i / 251) & 0xFF);
  const std::string path = (dir.path() / "Überblick 2026.bin").string();
  std::ofstream(path, std::ios::binary) << bytes;

  CMIMEMessage message;
  message.SetSender("Zoë Ångström", "zoe@example.com");
  message.AddAddressee("bob@example.com", "Bob Smith", CMailMessage::kTo);
  message.AddAddressee("erin@example.com", "", CMailMessage::kTo);
  message.AddAddressee("carol@example.com", "Carol", CMailMessage::kCc);
  message.AddAddressee("dave@example.com", "Dave", CMailMessage::kBcc);
  message.SetSubject("Vaulder Notification: Prüfbericht März.docx");
  const std::string body =
      "Hello,\r\n.\r\n.leading dot\r\nGrüße aus Köln\r\n" + std::string(90, '=') + "\r\n";
  message.SetBody(body);
  message.AddPart(path, "", CMIMEMessage::kAppOctetStream);

  CSMTP smtp(Server(), 25);
  std::string error;
  {
    SmtpSending sending(smtp, message);
    ASSERT_TRUE(sending.Join(&error)) << error;
  }
  const std::vector<SinkMessage> received = NewMessages();
  ASSERT_EQ(received.size(), 1u);
  const SinkMessage& m = received[0];
  EXPECT_FALSE(m.helo.empty());
  EXPECT_EQ(m.envelope_from, "zoe@example.com");
  EXPECT_EQ(m.envelope_to, (std::vector<std::string>{"bob@example.com", "erin@example.com",
                                                     "carol@example.com", "dave@example.com"}));
  EXPECT_EQ(m.Header("From"), std::vector<std::string>{"Zoë Ångström <zoe@example.com>"});
  EXPECT_EQ(m.Header("To"),
            std::vector<std::string>{"Bob Smith <bob@example.com>, erin@example.com"});
  EXPECT_EQ(m.Header("Cc"), std::vector<std::string>{"Carol <carol@example.com>"});
  EXPECT_TRUE(m.Header("Bcc").empty());
  for (const auto& [name, value] : m.headers)
    EXPECT_EQ(value.find("dave@"), std::string::npos) << name;
  EXPECT_EQ(m.Header("Subject"),
            std::vector<std::string>{"Vaulder Notification: Prüfbericht März.docx"});
  EXPECT_EQ(m.Header("X-Mailer"), std::vector<std::string>{"QZ Mail"});
  EXPECT_EQ(m.date, message.GetDate());
  ASSERT_EQ(m.texts.size(), 1u);
  EXPECT_EQ(m.texts[0].first, "text/plain");
  // The part's text is trimmed at both ends.
  EXPECT_EQ(m.texts[0].second, "Hello,\n.\n.leading dot\nGrüße aus Köln\n" + std::string(90, '='));
  ASSERT_EQ(m.attachments.size(), 1u);
  EXPECT_EQ(m.attachments[0].content_type, "application/octet-stream");
  EXPECT_EQ(m.attachments[0].filename, "Überblick 2026.bin");
  EXPECT_EQ(m.attachments[0].size, bytes.size());
  EXPECT_EQ(m.attachments[0].sha256, Sha256Hex(bytes));
}

TEST_F(SmtpSinkTest, RefusedRecipientDoesNotStopTheOthers) {
  sink_->Script("reject bad@example.com\n");
  CMIMEMessage message;
  Fill(message);
  CSMTP smtp(Server(), 25);
  ASSERT_TRUE(smtp.OpenSession()) << smtp.GetLastError();
  ASSERT_TRUE(smtp.PrepareMessage(message));
  EXPECT_TRUE(smtp.TransmitMessage(message)) << smtp.GetLastError();
  EXPECT_TRUE(smtp.CloseSession());
  const std::vector<SinkMessage> received = NewMessages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].envelope_to,
            (std::vector<std::string>{"bob@example.com", "carol@example.com", "dave@example.com"}));
}

TEST_F(SmtpSinkTest, ScriptedFailuresGiveTheirTexts) {
  struct Case {
    const char* script;
    bool opens;
    const char* error;
    bool silent = false;  // waits for a reply that never comes
  } cases[] = {
      {"greeting 421\n", false, "Server didn't respond."},
      {"greeting silent\n", false, "Server didn't respond.", true},
      {"drop MAIL\n", true, "Socket Error"},
      {"drop DATA\n", true, "Socket Error"},
      {"greeting multi\n", true, nullptr},
  };
  for (const Case& c : cases) {
    sink_->Script(c.script);
    const size_t before = sink_->Messages().size();
    CMIMEMessage message;
    Fill(message);
    SmtpTimeouts timeouts;
    // Short only where nothing answers: a loaded machine may take longer than that to reply.
    if (c.silent) timeouts.reply_milliseconds = 300;
    CSMTP smtp(Server(), 25, platform::LinuxSockets(), platform::SystemResolver(), timeouts);
    ASSERT_EQ(smtp.OpenSession(), c.opens) << c.script << smtp.GetLastError();
    if (!c.opens) {
      EXPECT_EQ(smtp.GetLastError(), c.error) << c.script;
      EXPECT_FALSE(smtp.IsConnected());
      continue;
    }
    ASSERT_TRUE(smtp.PrepareMessage(message));
    const bool sent = smtp.TransmitMessage(message);
    if (c.error == nullptr) {
      EXPECT_TRUE(sent) << c.script << smtp.GetLastError();
      EXPECT_EQ(sink_->Messages().size(), before + 1) << c.script;
    } else {
      EXPECT_FALSE(sent) << c.script;
      EXPECT_EQ(smtp.GetLastError(), c.error) << c.script;
      EXPECT_EQ(sink_->Messages().size(), before) << c.script;
    }
  }
}

TEST_F(SmtpSinkTest, CancelEndsTheWaitOfASendingOnItsWorker) {
  sink_->Script("greeting silent\n");
  CMIMEMessage message;
  Fill(message);
  CSMTP smtp(Server(), 25);  // the full 60 s reply timeout
  std::atomic<bool> called{false};
  SmtpSending sending(smtp, message, [&called] { called = true; });
  for (int i = 0; i < 20 && !sending.Finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(sending.Finished());
  sending.Cancel();
  std::string error;
  EXPECT_FALSE(sending.Join(&error));
  EXPECT_EQ(error, "Cancelled");
  EXPECT_TRUE(called);
}

std::string HostName() {
  char name[81] = {};
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// The whole dialogue as the sink received it, against a sink that refuses RFC 5321's grammar
// broken: no blank after the colon of MAIL FROM and RCPT TO, no empty header field.
TEST_F(SmtpSinkTest, TheDialogueIsRfc5321ByteForByte) {
  sink_->Script("strict yes\n");
  const size_t connections = sink_->Transcripts().size();
  CMailMessage message;
  message.SetSender("Alice Example", "alice@example.com");
  message.AddAddressee("bob@example.com", "Bob", CMailMessage::kTo);
  message.AddAddressee("dave@example.com", "", CMailMessage::kBcc);
  message.SetSubject("Status");
  message.SetBody("Line one\r\n.dot\r\n");
  CSMTP smtp(Server(), 25);
  std::string error;
  {
    SmtpSending sending(smtp, message);
    ASSERT_TRUE(sending.Join(&error)) << error;
  }
  const std::vector<std::string> transcripts = sink_->Transcripts();
  ASSERT_EQ(transcripts.size(), connections + 1);
  EXPECT_EQ(transcripts.back(), "HELO " + HostName() +
                                    "\r\n"
                                    "MAIL FROM:<alice@example.com>\r\n"
                                    "RCPT TO:<bob@example.com>\r\n"
                                    "RCPT TO:<dave@example.com>\r\n"
                                    "DATA\r\n"
                                    "From: \"Alice Example\" <alice@example.com>\r\n"
                                    "To: Bob<bob@example.com>\r\n"
                                    "Date: " +
                                    mail_test::StrftimeMailDate(message.GetDate()) +
                                    "\r\n"
                                    "Subject: Status\r\n"
                                    "X-Mailer: QZ Mail\r\n"
                                    "\r\n"
                                    "Line one\r\n"
                                    "..dot\r\n"
                                    "\r\n.\r\n"
                                    "QUIT\r\n");
  const std::vector<SinkMessage> received = NewMessages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].envelope_to,
            (std::vector<std::string>{"bob@example.com", "dave@example.com"}));
}

// A server that sends its replies a byte at a time gets one deadline per reply, not one per
// byte: the sending gives up when the reply has not come whole in time, and a reply that
// comes whole in time, however it is cut, still counts.
TEST_F(SmtpSinkTest, ADrippingServerHasOneDeadlinePerReply) {
  SmtpTimeouts timeouts;
  timeouts.reply_milliseconds = 800;
  {
    sink_->Script("drip 60\n");  // the 35-byte greeting takes about 2 s
    CSMTP smtp(Server(), 25, platform::LinuxSockets(), platform::SystemResolver(), timeouts);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(smtp.OpenSession());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1600));
    EXPECT_EQ(smtp.GetLastError(), "Server didn't respond.");
  }
  sink_->Script("drip 2\n");
  CMIMEMessage message;
  Fill(message);
  CSMTP smtp(Server(), 25, platform::LinuxSockets(), platform::SystemResolver(), timeouts);
  std::string error;
  SmtpSending sending(smtp, message);
  EXPECT_TRUE(sending.Join(&error)) << error;
  EXPECT_EQ(NewMessages().size(), 1u);
}

// A peer on a loopback port that speaks what `answer` says to each received line and records
// every byte it received; for what the sink cannot show (the wire itself).
class WirePeer {
 public:
  // The reply to a whole message comes `data_reply_delay_ms` after it, or never when that is
  // negative: a server that takes its time over a message, or stops answering.
  explicit WirePeer(std::string greeting, int data_reply_delay_ms = 0)
      : data_reply_delay_ms_(data_reply_delay_ms) {
    thread_ = std::thread([this, greeting = std::move(greeting)] { Run(greeting); });
  }
  ~WirePeer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return listener_.port(); }
  // Waits for the peer's end (the client closed its side); every byte the client sent.
  std::string Received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }
  std::string data;  // the DATA payload, up to and including "\r\n.\r\n"

 private:
  void Run(const std::string& greeting) {
    const int fd = accept(listener_.fd(), nullptr, nullptr);
    if (fd < 0) return;
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    (void)!write(fd, greeting.data(), greeting.size());
    std::string pending;
    bool in_data = false;
    char buffer[65536];
    for (long n; !stopping_ && (n = read(fd, buffer, sizeof(buffer))) > 0;) {
      received_.append(buffer, static_cast<size_t>(n));
      pending.append(buffer, static_cast<size_t>(n));
      while (true) {
        if (in_data) {
          const size_t end = pending.find("\r\n.\r\n");
          if (end == std::string::npos) break;
          data = pending.substr(0, end + 5);
          pending.erase(0, end + 5);
          in_data = false;
          if (data_reply_delay_ms_ < 0) continue;
          std::this_thread::sleep_for(std::chrono::milliseconds(data_reply_delay_ms_));
          Reply(fd, "250 queued\r\n");
          continue;
        }
        const size_t end = pending.find("\r\n");
        if (end == std::string::npos) break;
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        if (line.rfind("HELO ", 0) == 0) Reply(fd, "250-peer.test\r\n250-SIZE 1000\r\n250 OK\r\n");
        if (line.rfind("MAIL FROM:", 0) == 0 || line.rfind("RCPT TO:", 0) == 0)
          Reply(fd, "250 OK\r\n");
        if (line == "DATA") {
          in_data = true;
          Reply(fd, "354 go ahead\r\n");
        }
        if (line == "QUIT") Reply(fd, "221 bye\r\n");
      }
    }
    close(fd);
  }
  static void Reply(int fd, const std::string& text) { (void)!write(fd, text.data(), text.size()); }

  const int data_reply_delay_ms_;
  std::atomic<bool> stopping_{false};
  platform::testing::LoopbackListener listener_;
  std::string received_;
  std::thread thread_;
};

TEST(SmtpWireTest, DataIsTransparentAndRepliesAreReadWhole) {
  WirePeer peer("220-peer.test first\r\n220 peer.test ready\r\n");
  platform::testing::SocketFaults faults;
  faults.max_receive = 1;  // every reply arrives a byte at a time
  faults.max_send = 7;
  platform::testing::FaultySockets sockets(faults);
  platform::testing::TableResolver names;
  names.Add("mail.test", htonl(INADDR_LOOPBACK));
  CSMTP smtp("mail.test:" + std::to_string(peer.port()), 25, sockets, names);
  CMailMessage message;
  message.SetSender("A", "a@example.com");
  message.AddAddressee("b@example.com", "", CMailMessage::kTo);
  message.SetSubject("S");
  message.SetBody("first\r\n.\r\n..two\r\nlast");
  ASSERT_TRUE(smtp.OpenSession()) << smtp.GetLastError();
  ASSERT_TRUE(smtp.PrepareMessage(message));
  ASSERT_TRUE(smtp.TransmitMessage(message)) << smtp.GetLastError();
  EXPECT_TRUE(smtp.CloseSession()) << smtp.GetLastError();
  EXPECT_EQ(peer.data, "From: \"A\" <a@example.com>\r\nTo: <b@example.com>\r\nDate: " +
                           mail_test::StrftimeMailDate(message.GetDate()) +
                           "\r\nSubject: S\r\nX-Mailer: QZ Mail\r\n\r\n"
                           "first\r\n..\r\n...two\r\nlast\r\n\r\n.\r\n");
  const std::string wire = peer.Received();
  EXPECT_EQ(wire.rfind("HELO ", 0), 0u);
  EXPECT_NE(wire.find("\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nDATA\r\n"),
            std::string::npos);
  EXPECT_EQ(wire.substr(wire.size() - 6), "QUIT\r\n");
}

// A message has one deadline for all of it, its acknowledgement included: the reply time and
// its size at the slowest rate allowed. A server that acknowledges within it has sent the
// message; one that never does is given up at it, not before and not later.
TEST(SmtpWireTest, AMessageHasOneDeadline) {
  struct Case {
    int reply_delay_ms;
    bool sent;
  } cases[] = {{700, true}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply_delay_ms);
    WirePeer peer("220 peer.test ready\r\n", c.reply_delay_ms);
    SmtpTimeouts timeouts;
    timeouts.reply_milliseconds = 300;
    // 4 s for the message below: room for a loaded machine to move a megabyte through the
    // sanitizers before the late reply.
    timeouts.message_bytes_per_second = 256 * 1024;
    CSMTP smtp("127.0.0.1", peer.port(), platform::LinuxSockets(), platform::SystemResolver(),
               timeouts);
    CMailMessage message;
    message.SetSender("A", "a@example.com");
    message.AddAddressee("b@example.com", "", CMailMessage::kTo);
    message.SetSubject("S");
    message.SetBody(std::string(1024 * 1024, 'x'));
    ASSERT_TRUE(smtp.OpenSession()) << smtp.GetLastError();
    ASSERT_TRUE(smtp.PrepareMessage(message));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(smtp.TransmitMessage(message), c.sent) << smtp.GetLastError();
    const auto spent = std::chrono::steady_clock::now() - start;
    if (!c.sent) {
      EXPECT_GE(spent, std::chrono::milliseconds(4250));
      EXPECT_LT(spent, std::chrono::milliseconds(12000));
      EXPECT_EQ(smtp.GetLastError(), "Socket Error");
    }
  }
}

TEST(SmtpWireTest, GreetingThatIsNotServiceSendsNoHelo) {
  struct Case {
    std::string greeting;
  } cases[] = {{"421 busy\r\n"}, {"554 no service\r\n"}, {std::string(70000, 'x')}, {[] {
                 std::string s;
                 while (s.size() < 70000) s += "220-more and more\r\n";
                 return s;
               }()}};
  for (const Case& c : cases) {
    WirePeer peer(c.greeting);
    CSMTP smtp("127.0.0.1", peer.port());
    EXPECT_FALSE(smtp.OpenSession());
    EXPECT_EQ(smtp.GetLastError(), "Server didn't respond.");
    EXPECT_EQ(peer.Received(), "") << c.greeting.substr(0, 20);
  }
}

TEST(SmtpClientTest, FailuresBeforeAnyReply) {
  platform::testing::TableResolver names;
  platform::testing::SocketFaults create_fails;
  create_fails.create_error = EMFILE;
  platform::testing::SocketFaults refused;
  refused.connect_error = ECONNREFUSED;
  platform::testing::FaultySockets no_socket(create_fails), no_connect(refused), plain;
  struct Case {
    platform::SocketFactory* sockets;
    const char* server;
    const char* error;
  } cases[] = {{&no_socket, "127.0.0.1", "Unable to create the socket."},
               {&no_connect, "127.0.0.1", "Unable to connect to server"},
               {&plain, "unknown.test", "Unable to connect to server"}};
  for (const Case& c : cases) {
    CSMTP smtp(c.server, 25, *c.sockets, names);
    EXPECT_FALSE(smtp.OpenSession()) << c.error;
    EXPECT_EQ(smtp.GetLastError(), c.error);
  }

  CSMTP smtp("127.0.0.1", 25, plain, names);
  CMailMessage message;
  message.SetSender("A", "a@example.com");
  message.AddAddressee("c@example.com", "", CMailMessage::kCc);
  message.AddAddressee("d@example.com", "", CMailMessage::kBcc);
  EXPECT_FALSE(smtp.PrepareMessage(message));
  EXPECT_EQ(smtp.GetLastError(), "No Recipients");
  message.AddAddressee("b@example.com\r\nRCPT TO: <x@y.zz>", "", CMailMessage::kTo);
  EXPECT_FALSE(smtp.PrepareMessage(message));
  EXPECT_EQ(smtp.GetLastError(), "Invalid email address: b@example.com  RCPT TO: <x@y.zz>");
  EXPECT_FALSE(smtp.TransmitMessage(message));
  EXPECT_EQ(smtp.GetLastError(), "Must be connected");
  EXPECT_TRUE(smtp.CloseSession());
}

TEST(SmtpClientTest, ServerMayNameItsPort) {
  struct Case {
    const char* server;
    const char* host;
    uint16_t port;
  } cases[] = {{"mail.example.com", "mail.example.com", 25},
               {"mail.example.com:2525", "mail.example.com", 2525},
               {"10.0.0.1:587", "10.0.0.1", 587},
               {"mail.example.com:0", "mail.example.com:0", 25},
               {"mail.example.com:70000", "mail.example.com:70000", 25},
               {"mail.example.com:", "mail.example.com:", 25}};
  for (const Case& c : cases) {
    CSMTP smtp(c.server, 25);
    EXPECT_EQ(smtp.GetHost(), c.host) << c.server;
    EXPECT_EQ(smtp.GetPort(), c.port) << c.server;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
