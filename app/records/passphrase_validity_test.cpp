// The passphrase rules over the program's own dictionary: each rule's edge cases as table
// rows, the month limit of the history against an injected clock, and the user's texts.
#include "app/records/passphrase_validity.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/records/office_options.h"
#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/secure/obfuscated_string.h"
#include "security_tools/spell/spell_checker.h"

namespace {
namespace VAULDER_UNITY_ID {

using vaulder::crypto_objects_test::local_time;

// Built at the first call and shared by all tests in the process, so the dictionary is not set up
// again for each row.
SpellChecker& Dictionary() {
  static SpellChecker checker;
  return checker;
}

// A policy with only the rules a row names (and no minimum length unless it sets one).
COfficeOptions OnlyRules(const std::function<void(COfficeOptions&)>& rules) {
  // Starts from the default policy and switches the rules off one by one. A new rule that is on by
  // default must be switched off here too, or it would add bits to rows that are about something
  // else.
  COfficeOptions policy;
  policy.MinPasswordLength = 0;
  policy.PasswordHistoryMonths = -1;
  policy.DisallowKnownValues = false;
  policy.DisallowDictionaryWords = false;
  policy.AllowPhrases = false;
  policy.DoQualityChecks = false;
  policy.DoBidirectionalChecks = false;
  // Runs last so that a row's settings override the ones above. An empty function leaves a policy
  // with no rule on.
  rules(policy);
  return policy;
}

// Default user details for rows that do not concern a particular value. "dana" occurs in the user
// name, the full name and the email address, so one candidate can fail three rules at once.
struct known_values {
  std::string user = "dana";
  std::string full = "Dana Ortiz";
  // Without its space this has the window "eoff", which exists only across the word boundary.
  std::string office = "Orrinvale Office";
  std::string email = "dana@example.org";
  std::string description = "Head of Sales";
  std::string phone = "555 0199";
};

// Runs one table row through the real check. The clock argument is left out, so the system clock
// applies; rows therefore must not depend on today's date.
int Check(const COfficeOptions& policy, const char* candidate, const known_values& known = {},
          const std::vector<std::string>& earlier = {}) {
  std::vector<ObfuscatedString> history;
  std::vector<int64_t> dates;
  for (const std::string& text : earlier) {
    history.emplace_back(text.c_str());
    // Dates every entry at the start of 1970. That suits an unlimited history or none; under an
    // ordinary month limit such entries would be too old to be compared.
    dates.push_back(0);
  }
  // Both lists are passed even when empty, so these calls take the path with lists present. The
  // null case has its own test.
  return CheckPassphraseValidity(policy, ObfuscatedString(candidate), known.user, known.full,
                                 known.office, known.email, known.description, known.phone,
                                 Dictionary(), &history, &dates);
}

// This number means no month limit, so the entries that Check dates in 1970 are still compared.
const auto kHistory = [](COfficeOptions& p) { p.PasswordHistoryMonths = 0x7FFFFFFF; };
// With both directions on, a row can show which of the two history bits is set, or that both are.
const auto kHistoryBoth = [](COfficeOptions& p) {
  p.PasswordHistoryMonths = 0x7FFFFFFF;
  p.DoBidirectionalChecks = true;
};
// The direction switch is on for all known-value rows, so a row that expects a forward bit alone
// also proves that the reversed one stays clear.
const auto kKnown = [](COfficeOptions& p) {
  p.DisallowKnownValues = true;
  p.DoBidirectionalChecks = true;
};
const auto kDictionary = [](COfficeOptions& p) { p.DisallowDictionaryWords = true; };
// Differs from the dictionary setting in the phrase switch alone, so the same candidate can be run
// under both: "horse7battery staple" passes here and fails there.
const auto kPhrases = [](COfficeOptions& p) {
  p.DisallowDictionaryWords = true;
  p.AllowPhrases = true;
};
// Looks the candidate up forwards and backwards. "9esroh9" must set the reversed bit alone, since
// "esroh" is not a word.
const auto kDictionaryBoth = [](COfficeOptions& p) {
  p.DisallowDictionaryWords = true;
  p.DoBidirectionalChecks = true;
};
// Sets no minimum length, so short candidates show the class, pattern and majority rules by
// themselves.
const auto kQuality = [](COfficeOptions& p) { p.DoQualityChecks = true; };

// Each row compares the whole bit set, so an unexpected extra failure breaks it as surely as a
// missing one. For example "Ax1!Ax1!" has 4 distinct characters and 4 letters where 8 characters
// need 5 of each, and both bits must appear; ending in '9' instead adds a fifth distinct character
// and leaves the letter bit alone.
TEST(PassphraseValidityTest, RulesEdgeCases) {
  // Compared as "josmith", whose windows are "josm", "osmi", "smit" and "mith"; the rows use one
  // after the space and one across it.
  known_values spaced;
  spaced.user = "jo smith";
  // Shorter than a window, so it must equal the whole candidate: "jo" fails, "jojo1" does not.
  known_values two_letters;
  two_letters.user = "jo";
  const struct {
    const char* name;
    COfficeOptions policy;
    const char* candidate;
    // Empty braces in a row give the default user details, not empty texts.
    known_values known;
    // Oldest first, as the check expects, so the last entry is compared first.
    std::vector<std::string> history;
    // The exact result, 0 for a valid candidate. In the last row "danaaa" has 6 of 8 characters,
    // one class, the run "aaa" and 3 distinct characters where 4 are needed; its letters do form a
    // majority, so that bit is absent.
    int bits;
  } rows[] = {
      // Every rule on, no history: nothing can be contained in an empty candidate, and the
      // dictionary rule skips it.
      {"empty, every rule", COfficeOptions(), "", {}, {}, kTooShort | kTooFewClasses},
      {"length 7 of 8",
       OnlyRules([](COfficeOptions& p) { p.MinPasswordLength = 8; }),
       "Qx7#Lm2",
       {},
       {},
       kTooShort},
      {"length 8 of 8",
       OnlyRules([](COfficeOptions& p) { p.MinPasswordLength = 8; }),
       "Qx7#Lm2!",
       {},
       {},
       0},
      // An earlier passphrase of ten characters forbids any four consecutive of them.
      {"four of ten, other case",
       OnlyRules(kHistory),
       "zz0UB4Qzz",
       {},
       {"Tr0ub4dor&"},
       kPreviousPassword},
      {"last four of ten", OnlyRules(kHistory), "Dor&", {}, {"Tr0ub4dor&"}, kPreviousPassword},
      {"three of ten", OnlyRules(kHistory), "xub4x", {}, {"Tr0ub4dor&"}, 0},
      {"four of ten reversed, one way", OnlyRules(kHistory), "q-D4BU-q", {}, {"Tr0ub4dor&"}, 0},
      {"four of ten reversed, both ways",
       OnlyRules(kHistoryBoth),
       "q-D4BU-q",
       {},
       {"Tr0ub4dor&"},
       kPreviousPasswordReversed},
      {"palindromic window, both ways",
       OnlyRules(kHistoryBoth),
       "xABBAx",
       {},
       {"abba"},
       kPreviousPassword | kPreviousPasswordReversed},
      {"three characters, equal", OnlyRules(kHistoryBoth), "aB1", {}, {"aB1"}, kPreviousPassword},
      {"three characters, other case", OnlyRules(kHistoryBoth), "ab1", {}, {"aB1"}, 0},
      {"three characters, contained", OnlyRules(kHistoryBoth), "xaB1x", {}, {"aB1"}, 0},
      {"three characters, reversed",
       OnlyRules(kHistoryBoth),
       "1Ba",
       {},
       {"aB1"},
       kPreviousPasswordReversed},
      {"empty earlier entry", OnlyRules(kHistoryBoth), "", {}, {""}, 0},
      // Newest first; the first entry that fails the candidate ends the rule, so an older one
      // that would fail it the other way is never reached.
      {"newest failing entry ends the history",
       OnlyRules(kHistoryBoth),
       "abcdXwvut",
       {},
       {"tuvw", "abcd"},
       kPreviousPassword},
      {"no history rule", OnlyRules([](COfficeOptions&) {}), "Tr0ub4dor&", {}, {"Tr0ub4dor&"}, 0},
      // Known values lose their spaces; short ones must be equal, case included.
      {"user name with a space", OnlyRules(kKnown), "xxSMITxx", spaced, {}, kUserName},
      {"user name across its space", OnlyRules(kKnown), "xxOSMIxx", spaced, {}, kUserName},
      {"two-letter user name, equal", OnlyRules(kKnown), "jo", two_letters, {}, kUserName},
      {"two-letter user name, contained", OnlyRules(kKnown), "jojo1", two_letters, {}, 0},
      {"two-letter user name, reversed",
       OnlyRules(kKnown),
       "oj",
       two_letters,
       {},
       kUserNameReversed},
      {"full name reversed", OnlyRules(kKnown), "zitr", {}, {}, kFullNameReversed},
      {"office name across its space", OnlyRules(kKnown), "xEOFFx", {}, {}, kOfficeName},
      {"email address", OnlyRules(kKnown), "9e.org", {}, {}, kEmailAddress},
      {"email address reversed", OnlyRules(kKnown), "ELPMax", {}, {}, kEmailAddressReversed},
      {"description", OnlyRules(kKnown), "ofsa", {}, {}, kDescription},
      {"phone number", OnlyRules(kKnown), "x0199x", {}, {}, kPhoneNumber},
      {"phone number reversed", OnlyRules(kKnown), "x9910x", {}, {}, kPhoneNumberReversed},
      {"every window is tried",
       OnlyRules(kKnown),
       "danaOrti",
       {},
       {},
       kUserName | kFullName | kEmailAddress},
      // Dictionary words: three or more ASCII letters, looked up whole.
      {"a dictionary word", OnlyRules(kDictionary), "7Horse7", {}, {}, kDictionaryWord},
      {"two-letter words are not looked up", OnlyRules(kDictionary), "ox9ax", {}, {}, 0},
      {"three words, phrases allowed", OnlyRules(kPhrases), "horse7battery staple", {}, {}, 0},
      {"three words, no phrases",
       OnlyRules(kDictionary),
       "horse7battery staple",
       {},
       {},
       kDictionaryWord},
      {"three words run together", OnlyRules(kPhrases), "horsebatterystaple", {}, {}, 0},
      {"two words, phrases allowed", OnlyRules(kPhrases), "horse7battery", {}, {}, kDictionaryWord},
      {"a word ended by a non-ASCII byte",
       OnlyRules(kDictionary),
       "horse\xC3\xA9",
       {},
       {},
       kDictionaryWord},
      {"a word reversed", OnlyRules(kDictionaryBoth), "9esroh9", {}, {}, kDictionaryWordReversed},
      // Quality: classes, patterns, distinct characters and letters.
      {"four classes", OnlyRules(kQuality), "xQ7#abd", {}, {}, 0},
      {"two classes", OnlyRules(kQuality), "xQvTmwPr", {}, {}, kTooFewClasses},
      {"non-ASCII bytes are other", OnlyRules(kQuality), "xQvt\xC3\xA9mw", {}, {}, 0},
      {"three equal", OnlyRules(kQuality), "xQ7#aaa", {}, {}, kPattern},
      {"three ascending", OnlyRules(kQuality), "x7Q#abc", {}, {}, kPattern},
      {"three descending", OnlyRules(kQuality), "x7Q#cba", {}, {}, kPattern},
      {"alternation", OnlyRules(kQuality), "x7Q#abab", {}, {}, kPattern},
      {"two adjacent and one two further", OnlyRules(kQuality), "x7Q#abd", {}, {}, 0},
      {"eight with four distinct",
       OnlyRules(kQuality),
       "Ax1!Ax1!",
       {},
       {},
       kTooFewDistinct | kTooFewLetters},
      {"eight with five distinct", OnlyRules(kQuality), "Ax1!Ax19", {}, {}, kTooFewLetters},
      {"eight with five letters", OnlyRules(kQuality), "Ax1!Tx1z", {}, {}, 0},
      // A failed rule never stops the others.
      {"many rules fail at once",
       COfficeOptions(),
       "danaaa",
       {},
       {"Secret99"},
       kTooShort | kUserName | kFullName | kEmailAddress | kTooFewClasses | kPattern |
           kTooFewDistinct},
  };
  for (const auto& row : rows) {
    // Adds the row's name to a failure, since the loop gives every row the same source position.
    EXPECT_EQ(Check(row.policy, row.candidate, row.known, row.history), row.bits) << row.name;
  }
}

// Null for both lists is a valid call even with the history rule on, and adds no bit.
TEST(PassphraseValidityTest, HistoryWithoutListsIsSkipped) {
  COfficeOptions policy = OnlyRules(kHistory);
  EXPECT_EQ(CheckPassphraseValidity(policy, ObfuscatedString("anything"), "", "", "", "", "", "",
                                    Dictionary(), nullptr, nullptr),
            0);
}

// The month limit: an entry dated on the cut-off day is still checked, one dated the day
// before ends the history, and the entries before it are not visited either.
TEST(PassphraseValidityTest, MonthLimitCutOff) {
  // Each row gives today's date, the month limit and the cut-off day worked out by hand. For the
  // limit of -11 from 31 March 2026: 2026 * 12 + 2 + 11 = 24325, which is year 2027 with remainder
  // 1, so February, and the day is lowered to 28.
  const struct {
    int year, month, day;  // today
    int32_t months;
    int cut_year, cut_month, cut_day;
  } rows[] = {
      {2026, 3, 31, 1, 2026, 2, 28},    // a month end lowered to February's last day
      {2024, 3, 31, 1, 2024, 2, 29},    // in a leap year
      {2026, 1, 15, 2, 2025, 11, 15},   // January borrows a year
      {2026, 1, 31, 1, 2025, 12, 31},   // January back to December
      {2026, 5, 31, 18, 2024, 11, 30},  // a year and a half, to a 30-day month
      {2027, 2, 28, 36, 2024, 2, 28},   // whole years
      {2026, 7, 10, 12, 2025, 7, 10},
      // Months a policy from the server may hold against its rules: a date to come.
      {2026, 7, 10, -5, 2026, 12, 10},
      {2026, 3, 31, -11, 2027, 2, 28},
  };
  for (const auto& row : rows) {
    COfficeOptions policy =
        OnlyRules([&](COfficeOptions& p) { p.PasswordHistoryMonths = row.months; });
    // Noon keeps the clock well inside the day, so the local date is the one the row names.
    platform::FakeClock clock(local_time(row.year, row.month, row.day, 12));
    // One minute into the cut-off day, the early end of what still counts.
    const int64_t cut_day_early = local_time(row.cut_year, row.cut_month, row.cut_day, 0) + 60;
    // One minute before the cut-off day begins. Together the two times place the limit at local
    // midnight, where a limit counted from the clock's time of day would reject both.
    const int64_t day_before_late = local_time(row.cut_year, row.cut_month, row.cut_day, 0) - 60;
    // The matching passphrase is the older entry and the newest one never matches, so the result
    // shows whether the loop got past the newest.
    const std::vector<ObfuscatedString> history = {ObfuscatedString("Tr0ub4dor&"),
                                                   ObfuscatedString("zzzzzzzz")};
    const auto check = [&](int64_t newest_date) {
      // The older entry carries a date that counts in both calls, and the newest entry's date
      // varies. When the newest is too old the loop ends there, and the match behind it is not
      // found although its own date would pass.
      const std::vector<int64_t> dates = {cut_day_early, newest_date};
      // "xTr0ubx" contains "tr0u" and "r0ub" once lowered, both windows of the older entry.
      return CheckPassphraseValidity(policy, ObfuscatedString("xTr0ubx"), "", "", "", "", "", "",
                                     Dictionary(), &history, &dates, clock);
    };
    EXPECT_EQ(check(cut_day_early), kPreviousPassword) << row.year << "-" << row.month;
    // Expecting 0 proves the stop: skipping only the outdated entry would still reach the older
    // one and report it.
    EXPECT_EQ(check(day_before_late), 0) << row.year << "-" << row.month;
  }
  // The extremes give a date in wide arithmetic: INT32_MIN months lie ever after every entry.
  for (const int32_t months : {INT32_MIN, INT32_MAX - 1}) {
    // INT32_MAX - 1 is one below the unlimited value, so it still goes through the date
    // arithmetic. From July 2026, INT32_MIN gives 24318 + 2147483648 = 2147507966 months, more
    // than 32 bits can hold, and a cut-off in the year 178958997.
    COfficeOptions policy = OnlyRules([&](COfficeOptions& p) { p.PasswordHistoryMonths = months; });
    platform::FakeClock clock(local_time(2026, 7, 10, 12));
    const std::vector<ObfuscatedString> history = {ObfuscatedString("Tr0ub4dor&")};
    // Nine days before the clock's date: far earlier than the one cut-off and far later than the
    // other, which lies in a negative year.
    const std::vector<int64_t> dates = {local_time(2026, 7, 1, 12)};
    EXPECT_EQ(CheckPassphraseValidity(policy, ObfuscatedString("xTr0ubx"), "", "", "", "", "", "",
                                      Dictionary(), &history, &dates, clock),
              months == INT32_MIN ? 0 : kPreviousPassword)
        << months;
  }
}

// Covers three things in turn: the order and wording for a few rules, one line for every rule, and
// the history lines without a month limit.
TEST(PassphraseValidityTest, ErrorTexts) {
  known_values known;
  // The defaults supply the minimum length of 8 quoted in the first expected line.
  COfficeOptions policy;
  std::vector<std::string> lines;
  const int bits = kTooShort | kUserName | kTooFewClasses | kPattern | kTooFewDistinct;
  GetPassphraseValidityErrors(bits, lines, policy, known.user, known.full, known.office,
                              known.email, known.description, known.phone);
  // The lines follow the values of the bits, not the order in which they were combined: length
  // 0x4, user name 0x20, then the quality rules.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "At least 8 characters",
                       "Must not contain part of your username (\"dana\")",
                       "At least one character from three classes: lowercase, uppercase, "
                       "digits, or other",
                       "Must not contain any patterns such as 'aaa', 'abc', or 'abab'",
                       "A majority of the characters must be unique",
                   }));

  // Position i holds the line for bit 1 << i, so the list must keep the order of the enum. A new
  // rule needs its line at the matching place and a wider mask in the call below.
  const std::vector<std::string> every_line = {
      "Must not contain part of a previous password from the last 12 months",
      "Must not contain part of a previous password in reverse from the last 12 months",
      "At least 10 characters",
      "Must not contain dictionary words",
      "Must not contain dictionary words in reverse",
      "Must not contain part of your username (\"dana\")",
      "Must not contain part of your username (\"dana\") in reverse",
      "Must not contain part of your full name (\"Dana Ortiz\")",
      "Must not contain part of your full name (\"Dana Ortiz\") in reverse",
      "Must not contain part of this office name (\"Orrinvale Office\")",
      "Must not contain part of this office name (\"Orrinvale Office\") in reverse",
      "Must not contain part of your email address (\"dana@example.org\")",
      "Must not contain part of your email address (\"dana@example.org\") in reverse",
      "Must not contain part of your user description (\"Head of Sales\")",
      "Must not contain part of your user description (\"Head of Sales\") in reverse",
      "Must not contain part of your user phone number (\"555 0199\")",
      "Must not contain part of your user phone number (\"555 0199\") in reverse",
      "At least one character from three classes: lowercase, uppercase, digits, or other",
      "Must not contain any patterns such as 'aaa', 'abc', or 'abab'",
      "A majority of the characters must be unique",
      "A majority of the characters must be lowercase or uppercase",
  };
  // Neither number is used in the first part, so the lines must take both from the policy passed
  // in.
  policy.PasswordHistoryMonths = 12;
  policy.MinPasswordLength = 10;
  // Needed before each further call, because a filled output list is a fatal stop.
  lines.clear();
  // 0x1FFFFF has the lowest 21 bits set, one for each rule from 0x1 to 0x100000.
  GetPassphraseValidityErrors(0x1FFFFF, lines, policy, known.user, known.full, known.office,
                              known.email, known.description, known.phone);
  EXPECT_EQ(lines, every_line);

  // With no limit the number must not be printed, so the wording about the last months disappears
  // from both lines.
  policy.PasswordHistoryMonths = 0x7FFFFFFF;
  lines.clear();
  GetPassphraseValidityErrors(kPreviousPassword | kPreviousPasswordReversed, lines, policy,
                              known.user, known.full, known.office, known.email, known.description,
                              known.phone);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Must not contain part of a previous password",
                       "Must not contain part of a previous password in reverse",
                   }));
}

// EXPECT_DEATH runs its statement in a child process, so this test goes on after each stop with
// its own variables unchanged.
TEST(PassphraseValidityDeathTest, MismatchedListsAndAFilledOutputStop) {
  // EXPECT_DEATH matches its pattern against the child's standard error, so the log has to be sent
  // there for the message to be seen.
  vaulder::SetLogSink(&vaulder::crypto_objects_test::log_to_stderr);
  COfficeOptions policy;
  // Two entries against one date: both lists are present, so the count comparison is what stops
  // the call.
  std::vector<ObfuscatedString> history(2);
  std::vector<int64_t> dates(1);
  EXPECT_DEATH(CheckPassphraseValidity(policy, ObfuscatedString("x"), "", "", "", "", "", "",
                                       Dictionary(), &history, &dates),
               "CheckPassphraseValidity");
  // One list without the other stops the call too, before any size is read through the null
  // pointer.
  EXPECT_DEATH(CheckPassphraseValidity(policy, ObfuscatedString("x"), "", "", "", "", "", "",
                                       Dictionary(), &history, nullptr),
               "CheckPassphraseValidity");
  // A single leftover line is enough; the stop comes before any bit is looked at.
  std::vector<std::string> lines = {"left over"};
  EXPECT_DEATH(GetPassphraseValidityErrors(kTooShort, lines, policy, "", "", "", "", "", ""),
               "GetPassphraseValidityErrors");
  // Removes the sink in the parent process, so that later tests do not log through it.
  vaulder::SetLogSink(nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
