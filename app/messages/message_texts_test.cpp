// The message area's text rules: wrapping and quoting, reply subjects and recipients, the
// recipients field, and the texts of the messages the client writes itself.
#include "app/messages/message_texts.h"

#include <gtest/gtest.h>

#include <random>

#include "app/records/message.h"
#include "engine/base/date_time_format.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/user_info.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using strings = std::vector<std::string>;

std::string Repeat(const std::string& unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// Pins exact output, one rule to a row. The empty text still yields one line, holding just the
// prefix.
TEST(WrapQuotedTextTest, Cases) {
  struct Row {
    const char* name;
    std::string text, prefix;
    int32_t length;
    std::string expected;
  };
  // The width left for text is the length less the prefix: 70 - 2 = 68. A run without a break may
  // go one character over, so 100 letters split into 69 and 31. With a ten-character prefix and
  // length 15, the 5 left are raised to 10, giving 11 and 1. Where a blank or comma allows a cut,
  // the line ends there: at length 12, nine letters and their comma fill the 10 exactly.
  const Row rows[] = {
      {"100 letters without a break", Repeat("a", 100), "> ", 70,
       "> " + Repeat("a", 69) + "\n> " + Repeat("a", 31) + "\n"},
      {"code points, not bytes", Repeat("\xC3\xA9", 100), "> ", 70,
       "> " + Repeat("\xC3\xA9", 69) + "\n> " + Repeat("\xC3\xA9", 31) + "\n"},
      {"five prefixes get no sixth", "> > > > > deep\n> one", "> ", 70,
       "> > > > > deep\n> > one\n"},
      {"empty text", "", "> ", 70, "> \n"},
      {"ends with a line feed", "abc\n", "> ", 70, "> abc\n> \n"},
      {"cut after the last blank", "aaaa bbbb cccc dddd eeee", "> ", 20,
       "> aaaa bbbb cccc\n> dddd eeee\n"},
      {"a comma stays on its line", "aaaaaaaaa,bbbbbbbbb", "> ", 12, "> aaaaaaaaa,\n> bbbbbbbbb\n"},
      {"width at least ten", Repeat("b", 12), "0123456789", 15,
       "0123456789" + Repeat("b", 11) + "\n0123456789b\n"},
      {"carriage return and line feed act as one", "a\r\nb", "> ", 70, "> a\n> b\n"},
      {"trailing blanks dropped", "a   \nb", ">", 70, ">a\n>b\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(WrapQuotedText(row.text, row.prefix, row.length), row.expected) << row.name;
  }
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. In "\xC3\xA9"
// the first byte is counted, while 0xA9 & 0xC0 gives 0x80, so the pair counts once.
size_t CodePoints(const std::string& text) {
  size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Strips what wrapping may add, move or drop: blanks, tabs, line ends and quote marks. What stays
// must be equal before and after, or a word was lost, doubled or moved.
std::string Letters(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>') out += c;
  }
  return out;
}

// Checks general rules instead of exact output over 300 generated texts. The fixed seed repeats
// the same sequence in each run, so a failing round can be reproduced.
TEST(WrapQuotedTextTest, PropertiesOverRandomTexts) {
  std::mt19937 random(20261215);
  const strings pieces = {"a", "bc", "word", "\xC3\xA9t\xC3\xA9", " ",   " ", "\n", "\t",
                          ";", ",",  "-",    Repeat("x", 30),     "\r\n"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 80);
    for (int i = 0; i < count; ++i) {
      if (random() % 10 == 0) text += Repeat("> ", static_cast<int>(random() % 6));
      text += pieces[random() % pieces.size()];
    }
    // Lengths run from 5 to 74. Those under 12 leave fewer than ten characters beside the prefix
    // and so reach the minimum width.
    const int32_t length = 5 + static_cast<int32_t>(random() % 70);
    const std::string out = WrapQuotedText(text, "> ", length);
    SCOPED_TRACE(::testing::Message() << "text [" << text << "] length " << length);
    EXPECT_EQ(Letters(out), Letters(text)) << "the words, in order";
    // Stops here on failure, since back() on an empty string is undefined.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    size_t begin = 0;
    // Mirrors the width rule: length 5 gives max(3, 10) = 10, length 70 gives 68. The bound on
    // each line then adds 3, two for its own prefix and one for the permitted extra character, so
    // 71 at length 70.
    const size_t width = static_cast<size_t>(std::max<int32_t>(length - 2, 10));
    while (begin < out.size()) {
      const size_t end = out.find('\n', begin);
      const std::string line = out.substr(begin, end - begin);
      // Counts "> " pairs from the start of the line. The offset moves only past a pair just
      // matched, so it cannot exceed the line's size, where compare would throw.
      int prefixes = 0;
      while (line.compare(2 * static_cast<size_t>(prefixes), 2, "> ") == 0) ++prefixes;
      EXPECT_GE(prefixes, 1) << line;
      EXPECT_LE(prefixes, 5) << line;
      // One character over the width only where the line could not be cut earlier.
      EXPECT_LE(CodePoints(line), width + 3) << line;
      begin = end + 1;
    }
  }
}

// The prefix is added unless the subject already begins with exactly that text: case and the blank
// after the colon count, and a match further in does not.
TEST(MessageTextsTest, SubjectPrefixes) {
  const std::pair<std::string, std::string> rows[] = {
      {"Plans", "Re: Plans"},
      {"Re: Plans", "Re: Plans"},
      {"re: Plans", "Re: re: Plans"},
      {"RE: Plans", "Re: RE: Plans"},
      {"About Re: x", "Re: About Re: x"},
      {"", "Re: "},
      {"Re:Plans", "Re: Re:Plans"},
  };
  for (const auto& [subject, expected] : rows) {
    EXPECT_EQ(AddSubjectPrefix(subject, "Re: "), expected) << subject;
  }
  EXPECT_EQ(AddSubjectPrefix("Fwd: x", "Fwd: "), "Fwd: x");
  EXPECT_EQ(AddSubjectPrefix("Re: x", "Fwd: "), "Fwd: Re: x");
}

// The replying user is carol in each row. Without all, the answer goes to the sender, or to nobody
// when carol wrote the message herself. With all, carol is taken out and the sender appended
// unless still present. In the last row {dave, carol, carol} shrinks to {dave}, then carol comes
// back as the sender.
TEST(MessageTextsTest, ReplyRecipients) {
  struct Row {
    const char* name;
    std::string sender;
    strings recipients;
    bool all;
    strings expected;
  };
  const Row rows[] = {
      {"reply to another", "bob", {"carol", "dave"}, false, {"bob"}},
      {"reply to one's own", "carol", {"bob"}, false, {}},
      {"all: sender appended, user taken out", "bob", {"carol", "dave"}, true, {"dave", "bob"}},
      {"all: sender already among them", "bob", {"bob", "dave"}, true, {"bob", "dave"}},
      {"all: user is sender and recipient",
       "carol",
       {"dave", "carol", "carol"},
       true,
       {"dave", "carol"}},
  };
  for (const Row& row : rows) {
    VaulderMessage original;
    original.Sender = row.sender;
    original.Recipients = row.recipients;
    EXPECT_EQ(ReplyRecipients(original, "carol", row.all), row.expected) << row.name;
  }
}

TEST(MessageTextsTest, QuotedBodyNamesEveryRecipient) {
  QuotedOriginal original{
      {"bob", "ghost", "dave"}, "alice", "Plans", "line one\nline two", 1700000000};
  // Knows three users; "ghost" has no full name and so must appear by user name alone, without
  // brackets.
  const FullNameLookup names = [](const std::string& user) -> std::optional<std::string> {
    if (user == "alice") return "Alice Archer";
    if (user == "bob") return "Bob Baker";
    if (user == "dave") return "Dave Diaz";
    return std::nullopt;
  };
  const std::string head = "\n\n-----Original Message-----\nFrom: Alice Archer (alice)\nSent: " +
                           vaulder::LongDateTimeFormat(1700000000) +
                           "\nTo: Bob Baker (bob); ghost; Dave Diaz (dave)\nSubject: Plans\n\n";
  EXPECT_EQ(BuildQuotedBody(original, names, true, "> ", 70), head + "> line one\n> line two\n");
  EXPECT_EQ(BuildQuotedBody(original, names, false, "> ", 70), head + "line one\nline two");
  original.body.clear();
  EXPECT_EQ(BuildQuotedBody(original, names, true, "| ", 70), head + "| \n");
  // A sender without a full name is named by the user name, not by " (ghost)".
  original.sender = "ghost";
  original.recipients = {"alice"};
  EXPECT_NE(BuildQuotedBody(original, names, false, "> ", 70).find("\nFrom: ghost\nSent: "),
            std::string::npos);
  // A lookup that succeeds with an empty name counts as no full name: the recipient reads "alice",
  // not " (alice)".
  const FullNameLookup empty = [](const std::string&) { return std::optional<std::string>(""); };
  EXPECT_NE(BuildQuotedBody(original, empty, false, "> ", 70).find("\nTo: alice\nSubject: "),
            std::string::npos);
}

// Semicolons and commas separate alike and may be mixed. Blanks around a name are trimmed, and
// empty pieces are dropped.
TEST(MessageTextsTest, RecipientNames) {
  const std::pair<std::string, strings> rows[] = {
      {"alice; ; bob,", {"alice", "bob"}},
      {"", {}},
      {" carol , dave;erin ", {"carol", "dave", "erin"}},
      {";;,", {}},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(SplitRecipientNames(text), expected) << text;
}

// The tests depend on exactly these names: alice and albert share the beginning "al", bob and
// boris share "b", and a further user could make a unique beginning ambiguous.
class RecipientUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& office = vaulder::records_testing::fixture_office::at_level(0);
    users_.add(office.clone_user("alice"));
    auto albert = office.clone_user("alice");
    albert->set_username("albert");
    users_.add(std::move(albert));
    auto bob = office.clone_user("bob");
    bob->set_enabled(false);
    users_.add(std::move(bob));
    // Built bare rather than cloned, so it carries no keys. Being disabled as well, it shows that
    // the missing key is reported ahead of the disabling.
    auto keyless = std::make_unique<vaulder_user>();
    keyless->set_username("boris");
    keyless->set_enabled(false);
    users_.add(std::move(keyless));
    users_.add(office.clone_user("carol"));
  }
  vaulder_user_info users_;
  platform::FakeClock clock_{vaulder::records_testing::kFixtureTime + 100};
};

TEST_F(RecipientUsersTest, ChecksInOrder) {
  const std::pair<std::string, RecipientCheck> rows[] = {
      {"alice", RecipientCheck::kValid},       {"Alice", RecipientCheck::kUnknown},
      {"nobody", RecipientCheck::kUnknown},    {"bob", RecipientCheck::kDisabled},
      {"boris", RecipientCheck::kNoUsableKey},
  };
  for (const auto& [name, expected] : rows) {
    EXPECT_EQ(CheckRecipient(users_, name, -1, clock_), expected) << name;
  }
  EXPECT_EQ(RecipientCheckText(RecipientCheck::kUnknown, "nobody"),
            "The following username is not valid:\n\nnobody\n\nNote that you must use "
            "semi-colons or commas to separate names.");
  EXPECT_EQ(RecipientCheckText(RecipientCheck::kNoUsableKey, "boris"),
            "The following user does not have sufficient keys to be a message recipient:\n\nboris");
  EXPECT_EQ(RecipientCheckText(RecipientCheck::kDisabled, "bob"),
            "The following user is disabled and cannot be a message recipient:\n\nbob");
}

// Only the piece after the last separator is completed, and only when the choice is unique:
// "alice; ca" gives "rol", while "al" fits both alice and albert and gives nothing. A name typed
// in full gives an empty string, which differs from no completion.
TEST_F(RecipientUsersTest, Completion) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"al", std::nullopt},
      {"ali", "ce"},
      {"alice", ""},
      {"alice, ", std::nullopt},
      {"alice,", std::nullopt},
      {"alice; ca", "rol"},
      {"x; b", std::nullopt},
      {"Ali", std::nullopt},
      {"alb", "ert"},
  };
  for (const auto& [text, expected] : rows) {
    EXPECT_EQ(RecipientCompletion(text, users_, -1, clock_), expected) << text;
  }
}

TEST(MessageTextsTest, ClientWrittenTexts) {
  EXPECT_EQ(ReadReceiptText("carol", "Plans", "NOW").body,
            "This receipt notification has been automatically generated.\n\nThis message confirms "
            "that carol has viewed the message with the following subject:\n\nPlans\n\nThis event "
            "occured: NOW.\n");
  EXPECT_EQ(ReadReceiptText("carol", "Plans", "NOW").subject, "Message Receipt: Plans");
  EXPECT_EQ(ReceiptProgressText(1), "Sending 1 receipt...");
  EXPECT_EQ(ReceiptProgressText(2), "Sending 2 receipts...");
  EXPECT_EQ(ReceiptCompletionText(1), "Receipt sent");
  EXPECT_EQ(ReceiptCompletionText(2), "Receipts sent");
  // The first argument selects the wording: true for a password reset, false for an account
  // recovery. The notification texts follow the same rule.
  const MessageText log = RecoveryLogText(true, "bob", "Bob Baker", "Temp-123");
  EXPECT_EQ(log.subject, "Password Reset Log");
  EXPECT_EQ(log.body,
            "Username:               bob (Bob Baker)\nPassword:               Temp-123\n");
  EXPECT_EQ(RecoveryLogText(false, "bob", "B", "p").subject, "Account Recovery Log");
  const MessageText notice = RecoveryNotificationText(false, "bob", "Bob Baker", "alice", "Alice");
  EXPECT_EQ(notice.subject, "Account Recovery Notification");
  EXPECT_EQ(notice.body,
            "The following user's keys have been recovered using account recovery:\n\nbob (Bob "
            "Baker)\n\nThe account recovery was coordinated by the following Security "
            "Officer:\n\nalice (Alice)\n\nThis user's existing keys should be considered "
            "untrusted. You will not be able to share new information with this user until the "
            "user has generated new keys. You will receive a message informing you when the user "
            "has generated new keys.\n\nPlease contact a Security Officer for more information.");
  EXPECT_EQ(RecoveryNotificationText(true, "b", "B", "a", "A").subject,
            "Password Reset Notification");
  // Short distinct names show where each argument lands: d is the agent, a the coordinating
  // officer, b the target user.
  EXPECT_EQ(DisclosureText(false, "d", "D", "a", "A", "b", "B").body,
            "The following agent declined participation in an account recovery by revoking an "
            "earlier disclosure of key recovery cryptographic material:\n\nd (D)\n\nThe "
            "coordinating Security Officer is:\n\na (A)\n\nThe target user is:\n\nb (B)\n\nPlease "
            "contact a Security Officer for more information.");
  EXPECT_EQ(KeyRecoveryCompletionText("bob", "Bob").subject,
            "Key Recovery Completion Notification");
  EXPECT_NE(ParticipationRequestText("a", "A", "b", "B")
                .body.find("\"Participate in Account Recovery\" command. This can be found on the "
                           "\"System\\Key Recovery\" menu."),
            std::string::npos);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
