/*
 * Tests a candidate passphrase against the rules an office policy switches on, and turns the
 * failed rules into lines for the user. Failures travel as bits of one int. Earlier passphrases
 * and known values go through one shared comparison, by equality when short and by four-character
 * windows otherwise, while the dictionary and quality rules read the candidate itself. The text
 * function walks the same bits upwards and reads limits and names again, so it needs the policy
 * and values the check was given. Nothing is kept between calls.
 */
#include "app/records/passphrase_validity.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <tuple>

#include "app/records/office_options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/string_printf.h"
#include "engine/secure/obfuscated_string.h"
#include "security_tools/spell/spell_checker.h"

namespace {

// Both the length of a window and the limit below which a value is compared whole: three
// characters must match entirely, four or more can match in part.
constexpr int kWindow = 4;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case counts here, unlike in the window search: "ab1" does not equal "aB1".
bool Equal(const ObfuscatedString& a, const ObfuscatedString& b) {
  return a.GetLength() == b.GetLength() && ObfuscatedString::Compare(a, b) == 0;
}

// A masked window of four characters, rewritten in place for each position so that no
// clear copy and no new storage is made per window.
class Window {
 public:
  // Fills both strings to full length first, because Take overwrites existing positions and never
  // appends.
  Window() {
    for (int i = 0; i < kWindow; ++i) forward_.Append(' ');
    reversed_ = forward_;
  }
  // The four characters of `source` from `start`, lower-cased, forwards and backwards.
  void Take(const ObfuscatedString& source, int32_t start) {
    // The caller must keep start + 4 within the source length. Position i goes to 3 - i in the
    // reversed string, so "Dana" gives "dana" and "anad".
    for (int i = 0; i < kWindow; ++i) {
      const char c = LowerAscii(source.GetAt(start + i));
      forward_.SetAt(i, c);
      reversed_.SetAt(kWindow - 1 - i, c);
    }
  }
  const ObfuscatedString& forward() const { return forward_; }
  const ObfuscatedString& reversed() const { return reversed_; }

 private:
  ObfuscatedString forward_;
  ObfuscatedString reversed_;
};

// The candidate as the rules compare it: as given, lower-cased (for the searches that
// ignore case) and reversed (for the exact comparisons of short values).
struct Candidate {
  // Lowers the candidate once for all searches. The windows are lowered as well, so a plain
  // Contains on the two ignores ASCII case.
  explicit Candidate(const ObfuscatedString& text) : exact(text), lowered(text) {
    lowered.MakeLower();
  }
  // A reference, not a copy: the string passed to the constructor must outlive this object.
  const ObfuscatedString& exact;
  ObfuscatedString lowered;
};

// One value against the candidate: exact (reversed too when asked) when it is shorter than a
// window, else every window searched ignoring case. `stop_at_first` ends the search at the
// first window that fails a rule. Answers the bits set.
int CheckValue(const Candidate& candidate, const ObfuscatedString& value, bool bidirectional,
               int bit, int reversed_bit, bool stop_at_first) {
  const int32_t n = value.GetLength();
  // An empty value forbids nothing. Without this exit it would equal an empty candidate and set a
  // bit.
  if (n == 0) return 0;
  int bits = 0;
  if (n < kWindow) {
    if (Equal(candidate.exact, value)) bits |= bit;
    if (bidirectional) {
      // Reverses the value rather than the candidate, which gives the same answer for an equality
      // test. A short palindrome such as "aba" sets both bits.
      ObfuscatedString reversed(value);
      reversed.MakeReverse();
      if (Equal(candidate.exact, reversed)) bits |= reversed_bit;
    }
    return bits;
  }
  Window window;
  // A value of ten characters has starts 0 to 6, so seven windows are tried.
  for (int32_t start = 0; start + kWindow <= n; ++start) {
    window.Take(value, start);
    // Kept per window so that both directions of the same window are reported before an early
    // stop: "abba" reads the same both ways and sets both bits.
    int found = 0;
    if (candidate.lowered.Contains(window.forward())) found |= bit;
    if (bidirectional && candidate.lowered.Contains(window.reversed())) found |= reversed_bit;
    bits |= found;
    if (stop_at_first && found != 0) break;
  }
  return bits;
}

using LocalDate = std::tuple<int, int, int>;  // year, month 1..12, day

// Converts to a calendar date in the process's local time zone. The tuple compares year, then
// month, then day, which is what lets the history loop use a plain less-than.
LocalDate LocalDateOf(int64_t time) {
  const auto t = static_cast<time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The month must be 1 to 12, since it indexes the table. 2024 and 2000 are leap years, 1900 is
// not.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Today's local date less `months`, the day lowered to the length of the month reached. The
// months are the policy's as the server sent it, any number: counted in wide arithmetic, a
// negative one gives a date to come.
LocalDate HistoryCutOff(int64_t now, int32_t months) {
  const auto [today_year, today_month, today_day] = LocalDateOf(now);
  // Counts months from year 0 so that borrowing a year needs no special case. For 31 March 2026
  // less one month: 2026 * 12 + 2 - 1 = 24313, which is year 2026 with remainder 1, so February,
  // and the day drops from 31 to 28.
  const int64_t total = int64_t{today_year} * 12 + (today_month - 1) - months;
  // Rounds towards minus infinity, where plain division would round towards zero. A total of -1
  // gives year -1 and, on the next line, month 12; the remainder therefore stays within 0 to 11
  // for negative totals too.
  const int64_t year = total >= 0 ? total / 12 : -((-total + 11) / 12);
  const int month = static_cast<int>(total - year * 12) + 1;
  const int day = std::min(today_day, DaysInMonth(static_cast<int>(year), month));
  return {static_cast<int>(year), month, day};
}

// Expects both lists to have the same length, which the caller has checked, and to run oldest
// first: the loop stops at the first entry that is too old without looking at the dates before it.
int CheckHistory(const COfficeOptions& policy, const Candidate& candidate,
                 const std::vector<ObfuscatedString>& history, const std::vector<int64_t>& dates,
                 platform::Clock& clock) {
  // Stays empty when the history is unlimited, and then no entry is turned away for its age.
  std::optional<LocalDate> cut_off;
  if (policy.PasswordHistoryMonths != COfficeOptions::kUnlimitedHistory) {
    cut_off = HistoryCutOff(clock.Now(), policy.PasswordHistoryMonths);
  }
  // Newest first: entries older than the cut-off end the visit, and so does the first entry
  // that fails the candidate.
  for (size_t i = history.size(); i-- > 0;) {
    // An entry counts through the whole cut-off day.
    if (cut_off && LocalDateOf(dates[i]) < *cut_off) break;
    // Stops at the first failing window, since one match is enough to reject the candidate. In a
    // longer entry a later window that would match the other way round is therefore not reported.
    const int bits = CheckValue(candidate, history[i], policy.DoBidirectionalChecks,
                                kPreviousPassword, kPreviousPasswordReversed, true);
    if (bits != 0) return bits;
  }
  return 0;
}

int CheckQuality(const ObfuscatedString& candidate) {
  const int32_t n = candidate.GetLength();
  // Answers a single bit for an empty candidate. Further down, half would be 1 and the distinct
  // and letter rules would fail as well.
  if (n == 0) return kTooFewClasses;
  int bits = 0;
  int lower = 0, upper = 0, digits = 0, other = 0, distinct = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char c = candidate.GetAt(i);
    if (c >= 'a' && c <= 'z') {
      ++lower;
    } else if (c >= 'A' && c <= 'Z') {
      ++upper;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      ++other;
    }
    bool seen = false;
    // Looks back over the earlier characters for an equal one, so a character is counted at its
    // first appearance. Case counts: 'a' and 'A' are two distinct characters.
    for (int32_t j = 0; j < i && !seen; ++j) seen = candidate.GetAt(j) == c;
    if (!seen) ++distinct;
  }
  const int classes = (lower > 0) + (upper > 0) + (digits > 0) + (other > 0);
  if (classes < 3) bits |= kTooFewClasses;
  // The smallest strict majority: 5 of 8 characters, 4 of 7.
  const int half = n / 2 + 1;
  if (distinct < half) bits |= kTooFewDistinct;
  if (lower + upper < half) bits |= kTooFewLetters;
  // Runs of equal characters or characters one code apart, each run starting after the last
  // character of the one before.
  for (int32_t start = 0; start < n;) {
    int32_t end = start;
    while (end + 1 < n) {
      // Fixes the sign of the bytes, because plain char is signed on some platforms and unsigned
      // on others. As signed values 0x7F and 0x80 are 127 and -128, so they are not neighbours.
      const auto here = static_cast<int8_t>(candidate.GetAt(end));
      const auto next = static_cast<int8_t>(candidate.GetAt(end + 1));
      // Direction may change within a run, so "abab" with steps +1, -1, +1 is caught by the same
      // test as "aaa", "abc" and "cba".
      const int step = next - here;
      if (step < -1 || step > 1) break;
      ++end;
      // The other quality bits are already in place, so returning at the first run of three loses
      // none of them.
      if (end - start + 1 >= 3) return bits | kPattern;
    }
    // No run can cross this point, as the step that ended the last one was too large. In "abd" the
    // run "ab" ends at two characters and the next begins at 'd'.
    start = end + 1;
  }
  return bits;
}

}  // namespace

// Splits the candidate into lower-cased runs of ASCII letters and looks each up whole. A word
// joined to other letters is therefore not found: "horsebattery" is one lookup, "horse7battery" is
// two.
bool PassphraseHasNoDictionaryWord(SpellChecker& checker, const ObfuscatedString& candidate,
                                   bool phrases_allowed) {
  std::vector<ObfuscatedString> words;
  bool in_word = false;
  for (int32_t i = 0; i < candidate.GetLength(); ++i) {
    const char c = candidate.GetAt(i);
    if (!IsAsciiLetter(c)) {
      // Closes the word without storing anything, so several separators in a row do not produce
      // empty words.
      in_word = false;
      continue;
    }
    if (!in_word) words.emplace_back();
    in_word = true;
    words.back().Append(LowerAscii(c));
  }
  if (words.empty()) return true;
  // Counts words of any length, including those too short to be looked up below.
  if (phrases_allowed && words.size() >= 3) return true;
  for (const ObfuscatedString& word : words) {
    if (word.GetLength() >= 3 && checker.IsSecureStringDictionaryWord(word)) return false;
  }
  return true;
}

// The six texts are taken by value because their spaces are erased in place; the caller's strings
// stay as they were.
int CheckPassphraseValidity(const COfficeOptions& policy, const ObfuscatedString& candidate,
                            std::string user_name, std::string full_name, std::string office_name,
                            std::string email_address, std::string description,
                            std::string phone_number, SpellChecker& checker,
                            const std::vector<ObfuscatedString>* history,
                            const std::vector<int64_t>* dates, platform::Clock& clock) {
  // Must come before the history rule, which indexes the dates by positions in the history.
  if ((history == nullptr) != (dates == nullptr) ||
      (history != nullptr && history->size() != dates->size())) {
    VAULDER_FATAL("CheckPassphraseValidity");
  }
  const Candidate masked(candidate);
  const bool bidirectional = policy.DoBidirectionalChecks;
  int bits = 0;

  if (candidate.GetLength() < policy.MinPasswordLength) bits |= kTooShort;

  // -1 switches the history rule off. Other negative numbers are passed on as month counts.
  if (policy.PasswordHistoryMonths != -1 && history != nullptr) {
    bits |= CheckHistory(policy, masked, *history, *dates, clock);
  }

  if (policy.DisallowKnownValues) {
    const struct {
      std::string* value;
      int bit;
    } known[] = {{&user_name, kUserName},      {&full_name, kFullName},
                 {&office_name, kOfficeName},  {&email_address, kEmailAddress},
                 {&description, kDescription}, {&phone_number, kPhoneNumber}};
    for (const auto& entry : known) {
      // Lets a window span a former space: "jo smith" becomes "josmith", so "osmi" is forbidden. A
      // text of nothing but spaces becomes empty and forbids nothing.
      std::erase(*entry.value, ' ');
      const ObfuscatedString value(entry.value->c_str());
      // Each value's reversed bit is the one above its own.
      bits |= CheckValue(masked, value, bidirectional, entry.bit, entry.bit << 1, false);
    }
  }

  if (policy.DisallowDictionaryWords && candidate.GetLength() > 0) {
    if (!PassphraseHasNoDictionaryWord(checker, candidate, policy.AllowPhrases)) {
      bits |= kDictionaryWord;
    }
    if (bidirectional) {
      // Reverses the whole candidate, so that words spelled backwards read forwards for the
      // lookup: "9esroh9" is checked as "9horse9".
      ObfuscatedString reversed(candidate);
      reversed.MakeReverse();
      if (!PassphraseHasNoDictionaryWord(checker, reversed, policy.AllowPhrases)) {
        bits |= kDictionaryWordReversed;
      }
    }
  }

  if (policy.DoQualityChecks) bits |= CheckQuality(candidate);
  return bits;
}

// The texts are passed unchanged, so a line quotes a name with its spaces even though the check
// compared it without them.
void GetPassphraseValidityErrors(int bits, std::vector<std::string>& out,
                                 const COfficeOptions& policy, const std::string& user_name,
                                 const std::string& full_name, const std::string& office_name,
                                 const std::string& email_address, const std::string& description,
                                 const std::string& phone_number) {
  if (!out.empty()) VAULDER_FATAL("GetPassphraseValidityErrors");
  const bool unlimited = policy.PasswordHistoryMonths == COfficeOptions::kUnlimitedHistory;
  const int32_t months = policy.PasswordHistoryMonths;
  const auto known = [&](const char* what, const std::string& value, bool reversed) {
    return vaulder::StringPrintf("Must not contain part of %s (\"%s\")%s", what, value.c_str(),
                                 reversed ? " in reverse" : "");
  };
  // The return type is spelled out because some cases return a literal and others a string, which
  // the compiler could not deduce to one type.
  const auto line = [&](int bit) -> std::string {
    switch (bit) {
      case kPreviousPassword:
        return unlimited ? "Must not contain part of a previous password"
                         : vaulder::StringPrintf(
                               "Must not contain part of a previous password from the last %d "
                               "months",
                               months);
      case kPreviousPasswordReversed:
        return unlimited ? "Must not contain part of a previous password in reverse"
                         : vaulder::StringPrintf(
                               "Must not contain part of a previous password in reverse from the "
                               "last %d months",
                               months);
      case kTooShort:
        return vaulder::StringPrintf("At least %d characters", policy.MinPasswordLength);
      case kDictionaryWord:
        return "Must not contain dictionary words";
      case kDictionaryWordReversed:
        return "Must not contain dictionary words in reverse";
      case kUserName:
      case kUserNameReversed:
        // Both directions share one text, and the bit itself decides whether " in reverse" is
        // added.
        return known("your username", user_name, bit == kUserNameReversed);
      case kFullName:
      case kFullNameReversed:
        return known("your full name", full_name, bit == kFullNameReversed);
      case kOfficeName:
      case kOfficeNameReversed:
        return known("this office name", office_name, bit == kOfficeNameReversed);
      case kEmailAddress:
      case kEmailAddressReversed:
        return known("your email address", email_address, bit == kEmailAddressReversed);
      case kDescription:
      case kDescriptionReversed:
        return known("your user description", description, bit == kDescriptionReversed);
      case kPhoneNumber:
      case kPhoneNumberReversed:
        return known("your user phone number", phone_number, bit == kPhoneNumberReversed);
      case kTooFewClasses:
        return "At least one character from three classes: lowercase, uppercase, digits, or "
               "other";
      case kPattern:
        return "Must not contain any patterns such as 'aaa', 'abc', or 'abab'";
      case kTooFewDistinct:
        return "A majority of the characters must be unique";
      case kTooFewLetters:
        return "A majority of the characters must be lowercase or uppercase";
      default:
        return "";
    }
  };
  // Doubling visits each rule once only while the enum values stay consecutive powers of two
  // between these two ends. A new rule outside them would get no line, and one without a case
  // would get an empty line.
  for (int bit = kPreviousPassword; bit <= kTooFewLetters; bit <<= 1) {
    if ((bits & bit) != 0) out.push_back(line(bit));
  }
}
