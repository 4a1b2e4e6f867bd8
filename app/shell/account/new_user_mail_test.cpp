#include "app/shell/account/new_user_mail.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "app/mail/mail_hand_off.h"
#include "app/mail/mail_sender.h"
#include "app/mail/testing/recording_xdg_email.h"
#include "app/mail/testing/smtp_sink.h"
#include "app/records/options.h"
#include "app/shell/account/new_user_passwords_dlg.h"
#include "app/testing/sending_window_canceller.h"
#include "app/widgets/mail_sending_dialog.h"
#include "engine/secure/clear_string.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/secure_edit/secure_edit_ex.h"
#include "gui_components/testing/gui_pause_probe.h"
#include "gui_components/utilities/message_box.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// Records every mail handed to it and answers from a script (then success).
class RecordingMailSender final : public vaulder::MailSender {
 public:
  struct Sent {
    std::string server;
    uint16_t port;
    std::string sender_name, sender_address, recipient_name, recipient_address, subject, body;
  };
  bool Send(const std::string& server, uint16_t port, const vaulder::OutgoingMail& mail,
            std::string& error) override {
    sent.push_back({server, port, std::string(mail.sender_name), std::string(mail.sender_address),
                    std::string(mail.recipient_name), std::string(mail.recipient_address),
                    std::string(mail.subject), std::string(mail.body)});
    const bool ok = answers.empty() || answers.front();
    if (!answers.empty()) answers.pop_front();
    if (!ok) error = "Unable to connect to the server";
    return ok;
  }
  std::deque<bool> answers;
  std::vector<Sent> sent;
};

class FixedContext final : public NewUserMailContext {
 public:
  std::string GetUserFullName() override { return "Amy Officer"; }
  std::string GetUserName() override { return "amy"; }
  std::string GetUserEmailAddress() override { return "amy@example.com"; }
  const COptions* GetUserOptions() override { return &options; }
  COptions options;
};

// The welcome text as a new user reads it, typed out here rather than formatted by the code.
std::string ExpectedBody(const std::string& full_name, const std::string& user,
                         const std::string& password) {
  return full_name +
         ",\r\n\r\nWelcome to Vaulder.\r\n\r\nA Vaulder account has been created for you by "
         "Amy Officer (amy).\r\nThis person is a Security Officer and can help you if you have "
         "any problems.\r\n\r\nYou will need the following information to use your new "
         "account:\r\n\r\n  User name:          " +
         user + "\r\n  Office name:        Harbour\r\n  Temporary password: " + password +
         "\r\n\r\nIf you have any further questions or problems, please contact your Security "
         "Officer.\r\n";
}

// Reads the temporary passwords window as the officer does once it comes up, then presses OK:
// its title, text and rows (the name, the password, and whether it shows in clear out of reach
// of the keys).
class PasswordsWindowReader {
 public:
  struct Row {
    std::string name;
    ObfuscatedString password;
    bool read_out;
  };
  PasswordsWindowReader() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* window = dynamic_cast<CNewUserPasswordsDlg*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      ++windows;
      title = window->windowTitle().toStdString();
      text = window->Text(0)->text().toStdString();
      rows.clear();
      for (size_t i = 0; i < window->RowCount(); ++i) {
        vaulder_gui::CSecureEditEx* password = window->Password(i);
        Row row{window->Name(i)->text().toStdString(),
                {},
                !password->IsMasked() && password->focusPolicy() == Qt::NoFocus};
        password->GetSecureText(row.password);
        rows.push_back(std::move(row));
      }
      window->Button(CNewUserPasswordsDlg::kIdOk)->click();
    });
    timer_.start(10);
  }

  int windows = 0;
  std::string title, text;
  std::vector<Row> rows;

 private:
  QTimer timer_;
};

class NewUserMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vaulder_gui::SetMessageBoxes(&boxes_);
    // The program keeps a popup registry: the waiting window and the passwords window are
    // among its popups.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    context_.options.EmailTransport = 1;
    context_.options.SmtpServer = "mail.example.com";
  }
  void TearDown() override {
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }
  void KeepOneUser() {
    emails_.resize(1);
    names_.resize(1);
    offices_.resize(1);
    full_names_.resize(1);
    passwords_.resize(1);
  }
  bool Send(bool with_passwords) {
    return mail_.SendNewUserEmail(emails_, names_, offices_, full_names_,
                                  with_passwords ? &passwords_ : nullptr);
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.shown()) texts.push_back(box.text.toStdString());
    return texts;
  }

  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::PopupRegistry registry_;
  FixedContext context_;
  RecordingMailSender sender_;
  NewUserMail mail_{context_, sender_, nullptr};
  std::vector<std::string> emails_ = {"bob@example.com", "cat@example.com", "dan@example.com"};
  std::vector<std::string> names_ = {"bob", "cat", "dan"};
  std::vector<std::string> offices_ = {"Harbour", "Harbour", "Harbour"};
  std::vector<std::string> full_names_ = {"Bob New", "Cat New", "Dan New"};
  std::vector<ObfuscatedString> passwords_ = {
      ObfuscatedString("Tmp-1a"), ObfuscatedString("Tmp-2b"), ObfuscatedString("Tmp-3c")};
};

TEST_F(NewUserMailTest, EveryNewUserGetsTheWelcomeWithHisPassword) {
  EXPECT_TRUE(Send(true));
  ASSERT_EQ(sender_.sent.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& sent = sender_.sent[i];
    EXPECT_EQ(sent.server, "mail.example.com");
    EXPECT_EQ(sent.port, 25);
    EXPECT_EQ(sent.sender_name, "Amy Officer");
    EXPECT_EQ(sent.sender_address, "amy@example.com");
    EXPECT_EQ(sent.recipient_name, full_names_[i]);
    EXPECT_EQ(sent.recipient_address, emails_[i]);
    EXPECT_EQ(sent.subject, "Your new Vaulder account info");
  }
  EXPECT_EQ(sender_.sent[0].body, ExpectedBody("Bob New", "bob", "Tmp-1a"));
  EXPECT_EQ(sender_.sent[2].body, ExpectedBody("Dan New", "dan", "Tmp-3c"));
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"Email has successfully been sent to the new users."});
  EXPECT_EQ(boxes_.shown()[0].icon, QMessageBox::Information);
}

TEST_F(NewUserMailTest, WithoutPasswordsTheUsersAskTheirOfficer) {
  EXPECT_TRUE(Send(false));
  ASSERT_EQ(sender_.sent.size(), 3u);
  EXPECT_EQ(sender_.sent[1].body, ExpectedBody("Cat New", "cat", "(contact Security Officer)"));
}

TEST_F(NewUserMailTest, ASecondUserFailingAsksWhetherToGoOn) {
  // Yes: the third is mailed; the closing box names the user not mailed instead of claiming
  // success.
  sender_.answers = {true, false, true};
  boxes_.SetNextAnswer(QMessageBox::Ok);
  boxes_.SetNextAnswer(QMessageBox::Yes);
  EXPECT_FALSE(Send(true));
  EXPECT_EQ(sender_.sent.size(), 3u);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0],
            "There was an error sending the email.\n\nError:\nUnable to connect to the server");
  EXPECT_EQ(boxes_.shown()[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(boxes[1], "Unable to send email for user cat.\n\nContinue with other users?");
  EXPECT_EQ(boxes_.shown()[1].icon, QMessageBox::Warning);
  EXPECT_NE(boxes[2].find("\n  cat\n"), std::string::npos) << boxes[2];
  EXPECT_EQ(boxes[2].find("successfully"), std::string::npos);

  // No: nothing more is sent and nothing claims success.
  sender_.sent.clear();
  sender_.answers = {true, false, true};
  const size_t before = boxes_.shown().size();
  boxes_.SetNextAnswer(QMessageBox::Ok);
  boxes_.SetNextAnswer(QMessageBox::No);
  EXPECT_FALSE(Send(true));
  EXPECT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(boxes_.shown().size(), before + 2);
}

TEST_F(NewUserMailTest, TheLastUserFailingEndsWithOneWarning) {
  emails_.resize(1);
  names_.resize(1);
  offices_.resize(1);
  full_names_.resize(1);
  passwords_.resize(1);
  sender_.answers = {false};
  EXPECT_FALSE(Send(true));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "There was an error sending the email.\n\nError:\nUnable to connect to "
                         "the server",
                         "Unable to send email for user bob."}));
}

TEST_F(NewUserMailTest, TransportZeroHandsEachMailToTheUsersMailProgram) {
  context_.options.EmailTransport = 0;
  context_.options.SmtpServer = "mail.example.com";
  {
    // One mailto URL per new user (the tool keeps the last), never the SMTP server.
    const vaulder::mail_test::RecordingXdgEmail tool;
    EXPECT_TRUE(Send(false));
    EXPECT_TRUE(sender_.sent.empty());
    const std::vector<std::string> record = tool.Record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0], "1");
    // Percent-encoding's hex digits are case-insensitive.
    EXPECT_TRUE(QString::fromStdString(record[1]).startsWith(
        "mailto:dan%40example%2Ecom?subject=Your%20new%20Vaulder", Qt::CaseInsensitive))
        << record[1];
    EXPECT_NE(record[1].find("contact%20Security%20Officer"), std::string::npos);
    EXPECT_EQ(Boxes().back(), kNewUserMailOpenedText);
  }

  // Without the desktop's mail hand-off: the officer is told, it is logged, nobody is mailed;
  // the temporary passwords are shown all the same.
  vaulder::test_support::log_capture log;
  {
    const vaulder::mail_test::NoXdgEmail none;
    const PasswordsWindowReader reader;
    EXPECT_FALSE(Send(true));
    EXPECT_EQ(reader.windows, 1);
    EXPECT_EQ(reader.rows.size(), 3u);
  }
  EXPECT_TRUE(sender_.sent.empty());
  EXPECT_EQ(Boxes().back(),
            "No desktop mail program can be started (xdg-email, from the xdg-utils package, was "
            "not found).\n\nThis email cannot be sent through the desktop mail program.");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "CCentralInterface::SendNewUserEmail - the mail program cannot be reached: xdg-email "
            "is not installed");

  // No users: nothing sent, nothing shown, even without a way to send.
  const size_t boxes = boxes_.shown().size();
  emails_.clear();
  names_.clear();
  offices_.clear();
  full_names_.clear();
  passwords_.clear();
  EXPECT_TRUE(Send(true));
  EXPECT_EQ(boxes_.shown().size(), boxes);
}

// The welcome mail through the program's own sender against a mail server that sends its replies
// a byte at a time: the sending never holds the GUI thread; a window with Cancel waits for it
// while the program answers, and Cancel ends it at once, the officer told whom it did not reach.
TEST_F(NewUserMailTest, ADrippingServerLeavesTheWindowAnsweringAndCancelEndsTheSending) {
  vaulder::mail_test::SmtpSink sink;
  ASSERT_TRUE(sink.Start()) << "the SMTP sink (python3-aiosmtpd) did not start";
  sink.Script("drip 100\n");  // the whole dialogue would take about 15 s
  context_.options.SmtpServer = "127.0.0.1:" + std::to_string(sink.port());
  DialogSendingWait wait;
  vaulder::SmtpMailSender sender(wait);
  NewUserMail mail(context_, sender, nullptr);
  KeepOneUser();

  vaulder_app::testing::SendingWindowCanceller canceller(30);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(mail.SendNewUserEmail(emails_, names_, offices_, full_names_, &passwords_));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_GE(canceller.TicksSeen(), 30) << "the window with Cancel while the program answered";
  EXPECT_EQ(canceller.Title(), "Vaulder - Sending Email");
  EXPECT_EQ(canceller.Text(), "Sending the email to the mail server...");
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"There was an error sending the email.\n\nError:\nCancelled",
                                      "Unable to send email for user bob."}));
  EXPECT_TRUE(sink.Messages().empty());
}

// The desktop's mail program takes its mail on its command line, which every local user reads
// in /proc while it runs: with the temporary passwords chosen, no password reaches any run's
// arguments or environment, each mail's password line reads as without passwords, and the
// officer sees the passwords once, in clear, to give each new user another way.
TEST_F(NewUserMailTest, TheMailProgramNeverGetsAPasswordTheOfficerSeesThemOnce) {
  context_.options.EmailTransport = 0;
  const vaulder::mail_test::RecordingXdgEmail tool;
  const PasswordsWindowReader reader;
  EXPECT_TRUE(Send(true));
  EXPECT_TRUE(sender_.sent.empty());
  const std::string everything = tool.Everything();
  ASSERT_FALSE(everything.empty());
  for (const char* password : {"Tmp-1a", "Tmp-2b", "Tmp-3c"}) {
    EXPECT_EQ(everything.find(password), std::string::npos) << password;
  }
  size_t lines = 0;
  const std::string line = "Temporary%20password%3a%20%28contact%20Security%20Officer%29";
  for (size_t at = everything.find(line); at != std::string::npos;
       at = everything.find(line, at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 3u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kNewUserMailOpenedText});

  EXPECT_EQ(reader.windows, 1);
  EXPECT_EQ(reader.title, "Vaulder - Temporary Passwords");
  EXPECT_EQ(reader.text, CNewUserPasswordsDlg::kText);
  ASSERT_EQ(reader.rows.size(), 3u);
  const char* expected[][2] = {
      {"Bob New (bob):", "Tmp-1a"}, {"Cat New (cat):", "Tmp-2b"}, {"Dan New (dan):", "Tmp-3c"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reader.rows[i].name, expected[i][0]);
    EXPECT_EQ(ObfuscatedString::Compare(expected[i][1], reader.rows[i].password), 0) << i;
    EXPECT_TRUE(reader.rows[i].read_out);
  }

  // The SMTP transport sends each password in its mail, and shows no window.
  context_.options.EmailTransport = 1;
  EXPECT_TRUE(Send(true));
  ASSERT_EQ(sender_.sent.size(), 3u);
  EXPECT_EQ(sender_.sent[1].body, ExpectedBody("Cat New", "cat", "Tmp-2b"));
  EXPECT_EQ(reader.windows, 1);
}

// A mail program that stays open (xdg-email runs as long as a mail program it started) never
// holds the window: the hand-off's worker waits for it until the deadline while the event loop
// runs on, and the officer is told that the mail is open in the mail program.
TEST_F(NewUserMailTest, AMailProgramThatStaysOpenNeverHoldsTheWindow) {
  context_.options.EmailTransport = 0;
  KeepOneUser();
  vaulder::mail_test::RecordingXdgEmail tool;
  tool.StayOpen(10);
  using Clock = std::chrono::steady_clock;
  vaulder_gui::GuiPauseProbe probe;
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(Send(false));
  const Clock::duration spent = Clock::now() - start;
  EXPECT_LT(probe.LongestPauseMs(), 100)
      << probe.LongestPauseMs() << " ms (" << probe.LongestLatenessMs()
      << " ms with the waits for a CPU)";
  EXPECT_GE(spent, vaulder::kMailHandOffDeadline) << "the mail program stayed open";
  EXPECT_EQ(tool.Record().size(), 2u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kNewUserMailOpenedText});
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
