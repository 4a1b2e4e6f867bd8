#include "app/mail/mail_hand_off.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "app/mail/testing/polling_wait.h"
#include "app/mail/testing/recording_xdg_email.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// What came of the hand-off as the caller learns it: started, the start's error, the exit
// status, opened; and whether the program saw the arguments.
TEST(MailHandOffTest, TheCallerLearnsWhatCameOfTheHandOff) {
  const struct {
    const char* what;
    int exit_status;  // the stand-in's; -1: no stand-in on PATH
    std::string argument;
    bool started;
    int error;
    std::optional<int> exit_code;
    bool opened;
  } rows[] = {
      {"taken", 0, "mailto:bob%40example%2ecom", true, 0, 0, true},
      {"refused by the mail program", 3, "mailto:x", true, 0, 3, false},
      {"no xdg-email", -1, "mailto:x", false, ENOENT, std::nullopt, false},
      // One argument longer than the kernel takes (MAX_ARG_STRLEN, 128 KiB): the start fails,
      // as it does for more attachments than fit.
      {"too long", 0, std::string(200 * 1024, 'a'), false, E2BIG, std::nullopt, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<mail_test::RecordingXdgEmail> tool;
    std::unique_ptr<mail_test::NoXdgEmail> none;
    if (row.exit_status >= 0) {
      tool = std::make_unique<mail_test::RecordingXdgEmail>();
      tool->ExitWith(row.exit_status);
    } else {
      none = std::make_unique<mail_test::NoXdgEmail>();
    }
    mail_test::PollingWait wait;
    const MailHandOffResult result = HandToMailProgram({"xdg-email", row.argument}, wait);
    EXPECT_EQ(result.started, row.started);
    EXPECT_EQ(result.error, row.error);
    EXPECT_EQ(result.exit_code, row.exit_code);
    EXPECT_EQ(result.Opened(), row.opened);
    if (row.started) {
      EXPECT_EQ(tool->Record(), (std::vector<std::string>{"1", row.argument}));
    }
  }
}

// A mail program that stays open has taken the mail: the hand-off ends at its deadline, or at
// once when its wait is cut short, and the program is left to run.
TEST(MailHandOffTest, AMailProgramThatStaysOpenHasTakenTheMail) {
  mail_test::RecordingXdgEmail tool;
  tool.StayOpen(5);
  {
    const auto start = steady_clock::now();
    MailHandOff hand_off({"xdg-email", "mailto:x"}, milliseconds(300));
    mail_test::PollingWait wait;
    wait.Wait([&] { return hand_off.Finished(); }, [&] { hand_off.Cancel(); });
    const MailHandOffResult result = hand_off.Join();
    const auto spent = steady_clock::now() - start;
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, std::nullopt);
    EXPECT_TRUE(result.Opened());
    EXPECT_GE(spent, milliseconds(300));
    EXPECT_LT(spent, milliseconds(3000));
  }
  {
    // The wait cut short at its third poll, long before a deadline of a minute.
    const auto start = steady_clock::now();
    MailHandOff hand_off({"xdg-email", "mailto:y"}, milliseconds(60000));
    mail_test::PollingWait wait(3);
    wait.Wait([&] { return hand_off.Finished(); }, [&] { hand_off.Cancel(); });
    const MailHandOffResult result = hand_off.Join();
    EXPECT_LT(steady_clock::now() - start, milliseconds(10000));
    EXPECT_GE(wait.polls, 3);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, std::nullopt);
    EXPECT_TRUE(result.Opened());
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
