// The policy summary text: one whole golden text written out here, then the lines each policy
// value gives, read at the value column, which every line shares (W + 4, W the longest label
// with indentation).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/office_options.h"

namespace {
namespace VAULDER_UNITY_ID {

// Checks the text made by COfficeOptions::ToString from outside, as a reader would see it. Lines
// splits a text, ValueColumn finds the shared column and checks the layout on the way, and Value
// looks up one label at that column, so each lookup also checks the layout of the whole text.
// Summary gives the unsigned form that most checks start from. One test compares a complete text
// byte for byte; the others change a fresh policy and look at the lines concerned, and a death
// test covers values that have no text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value column of a summary: every line, blank lines included, has its label part padded
// with spaces to the same column (a blank line is that many spaces); fails the test otherwise.
size_t ValueColumn(const std::string& text) {
  // The text must end in a newline and hold no carriage return, so the same bytes are expected on
  // each platform.
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
  size_t column = 0;
  for (const std::string& line : Lines(text)) {
    // A blank line is padded up to the column and has nothing after it, so its length is the
    // column. The text therefore needs at least one such line; a line with neither label nor value
    // serves as well.
    if (line.find_first_not_of(' ') == std::string::npos) column = line.size();
  }
  EXPECT_GE(column, 4u);
  for (const std::string& line : Lines(text)) {
    EXPECT_GE(line.size(), column) << line;
    // The four bytes before the column must be spaces even beside the longest label, otherwise
    // label and value would run together.
    EXPECT_EQ(line.substr(column - 4, 4), "    ") << line;
    // A value starting with a space would mean that the padding goes on past the column found.
    // Lines without a value end at the column and are skipped.
    if (line.size() > column) EXPECT_NE(line[column], ' ') << line;
  }
  // The longest label reaches the column less its four spaces.
  size_t longest = 0;
  // Without this check, a column wider than needed would pass the tests above. In the default text
  // the longest label ends at 53, which gives 57.
  for (const std::string& line : Lines(text)) {
    const size_t end = line.substr(0, column - 4).find_last_not_of(' ');
    if (end != std::string::npos) longest = std::max(longest, end + 1);
  }
  EXPECT_EQ(longest + 4, column);
  return column;
}

// The value of the first line whose label (indentation removed) is `label`, or none.
std::optional<std::string> Value(const std::string& text, const std::string& label) {
  const size_t column = ValueColumn(text);
  for (const std::string& line : Lines(text)) {
    const std::string head = line.substr(0, column);
    const size_t first = head.find_first_not_of(' ');
    const size_t last = head.find_last_not_of(' ');
    // Blank lines, and lines that continue the value above them without a label, cannot be found
    // by label.
    if (first == std::string::npos) continue;
    if (head.substr(first, last - first + 1) == label) return line.substr(column);
  }
  return std::nullopt;
}

// The signer arguments are empty because an unsigned summary does not read them.
std::string Summary(const COfficeOptions& policy, bool password_only = false) {
  return policy.ToString(false, "", "", "", password_only);
}

TEST(OfficeOptionsSummaryTest, PasswordOnlyDefaultIsTheGoldenText) {
  // The longest label here is the note ending in "dictionary words,": 49 bytes and 4 of
  // indentation make W 53, so each value starts at column 57 and a blank line is 57 spaces.
  // Changing that note or adding a longer one shifts every line of this text.
  const std::string expected =
      "Password expiry:                                         none\n"
      "Disallow reuse of previous passwords within:             unlimited\n"
      "                                                         \n"
      "    Check for substrings of previous passwords.          \n"
      "    Minimum matching substring length is 4.              \n"
      "    Comparison is case-insensitive.                      \n"
      "                                                         \n"
      "Minimum password length:                                 8 characters\n"
      "Disallow known values:                                   yes\n"
      "                                                         \n"
      "    Check for substrings of username, full name,         \n"
      "    office name, etc.                                    \n"
      "    Minimum matching substring length is 4.              \n"
      "    Comparison is case-insensitive.                      \n"
      "                                                         \n"
      "Disallow dictionary words:                               yes\n"
      "                                                         \n"
      "    Match dictionary words of length 3 or more.          \n"
      "    Comparison is case-insensitive.                      \n"
      "                                                         \n"
      "Allow phrases:                                           yes\n"
      "                                                         \n"
      "    A phrase is a password with at least 3 words.        \n"
      "                                                         \n"
      "Do quality check:                                        yes\n"
      "                                                         \n"
      "    Require 3 of 4 character classes (digit, upper,      \n"
      "    lower, other).                                       \n"
      "    Check for patterns ('aaa', 'abc', 'abab') of         \n"
      "    length 3 or more.                                    \n"
      "    Check that a majority of the characters are          \n"
      "    unique.                                              \n"
      "    Check that a majority of the characters are          \n"
      "    high-entropy (lower or upper).                       \n"
      "                                                         \n"
      "Do bi-directional checks:                                yes\n"
      "                                                         \n"
      "    Check for reverse known values, dictionary words,    \n"
      "    and previous passwords.                              \n"
      "                                                         \n";
  EXPECT_EQ(Summary(COfficeOptions(), true), expected);
}

TEST(OfficeOptionsSummaryTest, DefaultFullSummary) {
  const std::string text = Summary(COfficeOptions());
  // nullopt, not "", shows that the heading line itself is missing from an unsigned text.
  EXPECT_EQ(Value(text, "Security policy last modified:"), std::nullopt);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("Cryptographic security level:", 0), 0u) << "the level comes first";
  // The default level -1 has no parts: the line is there with an empty value.
  EXPECT_EQ(Value(text, "Cryptographic security level:"), "");
  EXPECT_EQ(Value(text, "Key expiry:"), "24 months");
  EXPECT_EQ(Value(text, "Password Reset:"), "disabled");
  EXPECT_EQ(Value(text, "Custom Password Reset suggested questions:"), "no");
  // The default policy stores a threshold and an agent count, but recovery is disabled, so the
  // numbers must not show.
  EXPECT_EQ(Value(text, "Account Recovery total agents:"), "N/A");
  EXPECT_EQ(Value(text, "Account Recovery threshold agents:"), "N/A");
  EXPECT_EQ(Value(text, "Default Recovery agents:"), "none");
  EXPECT_EQ(Value(text, "Secure delete procedure:"), "Pseudorandom Data");
  EXPECT_EQ(Value(text, "Secure delete iterations:"), "1");
  EXPECT_EQ(Value(text, "Require an encrypted working folder:"), "no");
  EXPECT_EQ(Value(text, "Inactivity timeout maximum:"), "60 minutes");
  EXPECT_EQ(Value(text, "\"Remember My Password\" command:"), "enabled");
  EXPECT_EQ(Value(text, "Display Login Warning:"), "no");
  EXPECT_EQ(Value(text, "Chat functionality:"), "enabled");
  EXPECT_EQ(Value(text, "Automatic Email Notification Default:"), "off");
  EXPECT_EQ(Value(text, "Custom Edit Warning:"), "no");
  EXPECT_EQ(Value(text, "Custom Welcome Message:"), "no");
  EXPECT_EQ(Value(text, "Force users to upgrade existing passwords:"), "yes");
  // The last line of the upgrade note, searched for with its indentation, shows that the note
  // comes with the "yes" above.
  EXPECT_NE(text.find("    password does not conform to new policy."), std::string::npos);
}

TEST(OfficeOptionsSummaryTest, SignedPolicyStartsWithItsSigner) {
  COfficeOptions policy;
  policy.SecurityLevel = 1;
  const std::string text = policy.ToString(true, "root", "Root Officer", "2027-03-01 10:00", false);
  const std::vector<std::string> lines = Lines(text);
  const size_t column = ValueColumn(text);
  ASSERT_GE(lines.size(), 7u);
  // The heading is 30 bytes long and has no value, so the rest of the line up to the column is
  // spaces.
  EXPECT_EQ(lines[0], std::string("Security policy last modified:").append(column - 30, ' '));
  // 4 spaces of indentation, 25 bytes of text and 4 spaces of padding make the 33 bytes compared.
  EXPECT_EQ(lines[1].substr(0, 33), "    User: root (Root Officer)    ");
  EXPECT_EQ(lines[2].rfind("    Date: 2027-03-01 10:00", 0), 0u);
  EXPECT_EQ(lines[3], std::string(column, ' '));
  // The three parts of level 1 stand on lines of their own. The curve and the MAC have no label,
  // so Value cannot find them and they are read by position.
  EXPECT_EQ(lines[4].substr(column), "AES-192");
  EXPECT_EQ(lines[5].substr(column), "ECC-NISTK409");
  EXPECT_EQ(lines[6].substr(column), "HMAC-SHA384");
  // A signer the user list no longer names: the user name alone.
  const std::string unknown = policy.ToString(true, "gone", "", "2027-03-01 10:00", true);
  // The space after the name is part of the check: it shows that padding follows, not an empty
  // pair of parentheses.
  EXPECT_EQ(Lines(unknown)[1].rfind("    User: gone ", 0), 0u);
  // A password-only text keeps the signer lines but drops the upgrade line and the policy section,
  // while the password lines remain.
  EXPECT_EQ(Value(unknown, "Force users to upgrade existing passwords:"), std::nullopt);
  EXPECT_EQ(Value(unknown, "Key expiry:"), std::nullopt);
  EXPECT_EQ(Value(unknown, "Password expiry:"), "none");
}

TEST(OfficeOptionsSummaryTest, ValuesOfEachSetting) {
  // One change to a default policy, and what the full unsigned summary then shows for one label. A
  // value of nullopt means that no line may carry the label.
  struct Case {
    std::function<void(COfficeOptions&)> set;
    const char* label;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {[](COfficeOptions& p) { p.KeyExpiryMonths = 1; }, "Key expiry:", "1 month"},
      {[](COfficeOptions& p) { p.KeyExpiryMonths = 24; }, "Key expiry:", "24 months"},
      {[](COfficeOptions& p) { p.KeyExpiryMonths = -1; }, "Key expiry:", "none"},
      {[](COfficeOptions& p) { p.PasswordResetMode = 1; }, "Password Reset:", "enabled"},
      {[](COfficeOptions& p) { p.PasswordResetMode = 2; }, "Password Reset:", "optional"},
      {[](COfficeOptions& p) { p.AccountRecoveryMode = 2; }, "Account Recovery:", "optional"},
      {[](COfficeOptions& p) {
         // Mode and counts are set together, because the counts show only while recovery is on.
         // The total and the threshold differ, so swapped lines would be caught.
         p.AccountRecoveryMode = 1;
         p.RecoveryAgentCount = 5;
         p.RecoveryThreshold = 3;
       },
       "Account Recovery total agents:", "5"},
      {[](COfficeOptions& p) {
         p.AccountRecoveryMode = 1;
         p.RecoveryAgentCount = 5;
         p.RecoveryThreshold = 3;
       },
       "Account Recovery threshold agents:", "3"},
      {[](COfficeOptions& p) {
         // Same counts with the mode left at 0: "N/A" must win over the stored numbers.
         p.RecoveryAgentCount = 5;
         p.RecoveryThreshold = 3;
       },
       "Account Recovery threshold agents:", "N/A"},
      {[](COfficeOptions& p) {
         // The list is assigned directly, so the order shown is the order stored.
         p.DefaultRecoveryAgents = {"bob", "Carol"};
       },
       "Default Recovery agents:", "bob, Carol"},
      {[](COfficeOptions& p) { p.SecureDeleteMethod = 0; },
       "Secure delete procedure:", "DoD 5220.22-M"},
      {[](COfficeOptions& p) { p.MaxInactivityMinutes = 0; },
       "Inactivity timeout maximum:", "none"},
      {[](COfficeOptions& p) { p.AllowExportToOffice = false; },
       "Export to Office command:", "disabled"},
      {[](COfficeOptions& p) { p.AutoEmailNotificationDefault = true; },
       "Automatic Email Notification Default:", "on"},
      {[](COfficeOptions& p) { p.CustomTexts[17] = "x"; }, "Custom Login Warning:", "yes"},
      {[](COfficeOptions& p) { p.PasswordExpiryDays = 90; }, "Password expiry:", "90 days"},
      {[](COfficeOptions& p) { p.PasswordHistoryMonths = 1; },
       "Disallow reuse of previous passwords within:", "1 months"},
      {[](COfficeOptions& p) { p.PasswordHistoryMonths = 12; },
       "Disallow reuse of previous passwords within:", "12 months"},
      {[](COfficeOptions& p) { p.PasswordHistoryMonths = -1; },
       "Disallow reuse of previous passwords:", "disabled"},
      {[](COfficeOptions& p) { p.PasswordHistoryMonths = -1; },
       "Check for substrings of previous passwords.", std::nullopt},
      {[](COfficeOptions& p) {
         // Phrases are allowed but the dictionary rule is off, so the flag must not show as "yes";
         // the next case expects its note to be gone as well.
         p.DisallowDictionaryWords = false;
         p.AllowPhrases = true;
       },
       "Allow phrases:", "N/A"},
      {[](COfficeOptions& p) {
         p.DisallowDictionaryWords = false;
         p.AllowPhrases = true;
       },
       "A phrase is a password with at least 3 words.", std::nullopt},
      {[](COfficeOptions& p) { p.AllowPhrases = false; }, "Allow phrases:", "no"},
      {[](COfficeOptions& p) { p.DoQualityChecks = false; }, "unique.", std::nullopt},
      {[](COfficeOptions& p) { p.ForcePasswordUpgrade = false; },
       "Users required to select a new password when the", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh policy for each case, so that no setting carries over from the case before.
    COfficeOptions policy;
    c.set(policy);
    EXPECT_EQ(Value(Summary(policy), c.label), c.value);
  }
}

TEST(OfficeOptionsSummaryDeathTest, ModesOutsideTheirValuesStop) {
  // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the braced list needs a single one.
  for (const auto set : {+[](COfficeOptions& p) { p.PasswordResetMode = 3; },
                         +[](COfficeOptions& p) { p.AccountRecoveryMode = -1; },
                         +[](COfficeOptions& p) { p.SecureDeleteMethod = 2; }}) {
    COfficeOptions policy;
    set(policy);
    // Needs the full summary, since a password-only one does not look at these members. The empty
    // pattern accepts any message; only the stop counts.
    EXPECT_DEATH(static_cast<void>(Summary(policy)), "");
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
