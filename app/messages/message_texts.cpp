/*
 * Builds and parses the plain text around messages: quoted originals, reply subjects and
 * recipients, the recipients field, and the notices sent by the client. BuildQuotedBody puts a
 * header block before the body and, when asked, passes that body through WrapQuotedText, which
 * measures in code points and hands every finished line to EmitLine. For the recipients field,
 * SplitRecipientNames yields names, CheckRecipient classifies one of them and RecipientCheckText
 * words the result, while RecipientCompletion applies the same key and enabled tests to a
 * half-typed name. The functions share no state, so the only order is that of their results.
 */
#include "app/messages/message_texts.h"

#include <algorithm>

#include "app/records/message.h"
#include "engine/base/date_time_format.h"
#include "engine/base/string_printf.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"

namespace vaulder_app {
namespace {

// The byte offset of every code point of `text` (a continuation byte starts none).
std::vector<size_t> CodePointStarts(const std::string& text) {
  std::vector<size_t> starts;
  starts.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the top bits 10, so masking with 0xC0 leaves 0x80 for them
    // alone. "é" takes two bytes but adds one entry.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

bool IsBreak(char c) {
  // Vertical tab and form feed count as white space in IsWhite but are no place to cut a line.
  return c == '\r' || c == '\n' || c == '\t' || c == ' ' || c == ';' || c == ',' || c == '-';
}

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Appends one finished line to `out`. The prefix is added before the trimming and is not trimmed
// itself, so an empty line with the prefix "> " comes out as "> " and a line feed.
void EmitLine(std::string& out, const std::string& line, const std::string& prefix) {
  int count = 0;
  if (!prefix.empty()) {
    size_t at = 0;
    // Counts whole copies of the prefix standing back to back at the start. `at` moves only past a
    // full match, so it never exceeds the line's size, which compare() would answer with an
    // exception. With "> ", the line "> > hi" counts two and gets a third; a line with five stays
    // as it is, which bounds the quoting depth.
    while (count < 5 && line.compare(at, prefix.size(), prefix) == 0) {
      ++count;
      at += prefix.size();
    }
    if (count < 5) out += prefix;
  }
  // This also removes the line feed or CR LF that ended the source line, so the one added below is
  // the only one.
  size_t end = line.size();
  while (end > 0 && IsWhite(line[end - 1])) --end;
  out.append(line, 0, end);
  out += '\n';
}

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsWhite(text[begin])) ++begin;
  while (end > begin && IsWhite(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// Walks the text once by code point index, remembering the latest break character, and cuts when a
// line feed arrives or the line grows past the width. With line length 12 and prefix "> " the
// width is 10, and "hello brave world" becomes "> hello", "> brave" and "> world".
std::string WrapQuotedText(const std::string& text, const std::string& prefix,
                           int32_t line_length) {
  const std::vector<size_t> starts = CodePointStarts(text);
  const int64_t prefix_length = static_cast<int64_t>(CodePointStarts(prefix).size());
  // The floor of 10 keeps a long prefix or a small line length from producing a zero or negative
  // width.
  const int64_t width = std::max<int64_t>(line_length - prefix_length, 10);
  const int64_t n = static_cast<int64_t>(starts.size());
  // Maps a code point index to its byte offset. An index at or past the end gives the text's size,
  // so offset(end + 1) is valid for a cut at the last character.
  auto offset = [&](int64_t index) {
    return index >= n ? text.size() : starts[static_cast<size_t>(index)];
  };
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 16);
  int64_t line_start = 0;
  int64_t last_break = -1;
  for (int64_t i = 0;; ++i) {
    // The remainder is emitted even when empty, so an empty text gives one prefixed line, and a
    // text ending in a line feed gives a last line with nothing but the prefix.
    if (i >= n) {
      EmitLine(out, text.substr(offset(line_start), text.size() - offset(line_start)), prefix);
      break;
    }
    char c = text[starts[static_cast<size_t>(i)]];
    // CR LF counts as one line end. Stepping onto the line feed makes the cut fall after both
    // characters. A lone CR is only a break character and does not end the line.
    if (c == '\r' && i + 1 < n && text[starts[static_cast<size_t>(i + 1)]] == '\n') {
      ++i;
      c = '\n';
    }
    if (IsBreak(c)) last_break = i;
    if (c == '\n' || i - line_start + 1 > width) {
      // A line feed has just become `last_break`, so it is always the cut itself. Otherwise the
      // cut goes back to the last break in this line, or stays at `i` when there is none, as in a
      // long word.
      const int64_t end = last_break >= line_start ? last_break : i;
      EmitLine(out, text.substr(offset(line_start), offset(end + 1) - offset(line_start)), prefix);
      line_start = end + 1;
      // `i` is not moved back after a cut at an earlier break. The characters from the new line
      // start up to `i` hold no break, or `last_break` would have been later, so resetting it
      // loses nothing.
      last_break = -1;
    }
  }
  return out;
}

std::string AddSubjectPrefix(const std::string& subject, const std::string& prefix) {
  // The comparison is exact, case included: "Re: x" stays, while "re: x" becomes "Re: re: x". A
  // subject shorter than the prefix simply does not match.
  if (subject.compare(0, prefix.size(), prefix) == 0) return subject;
  return prefix + subject;
}

std::vector<std::string> ReplyRecipients(const VaulderMessage& original, const std::string& user,
                                         bool all) {
  std::vector<std::string> out;
  if (!all) {
    // Replying to one's own message therefore gives an empty list.
    if (original.Sender != user) out.push_back(original.Sender);
    return out;
  }
  out = original.Recipients;
  if (!original.IsSenderRecipient()) out.push_back(original.Sender);
  for (auto it = out.begin(); it != out.end(); ++it) {
    if (*it == user) {
      // erase() invalidates the iterator, so the loop must stop here. A second entry of the same
      // user stays in the list.
      out.erase(it);
      break;
    }
  }
  return out;
}

std::string BuildQuotedBody(const QuotedOriginal& original, const FullNameLookup& full_name,
                            bool use_prefix, const std::string& prefix, int32_t line_length) {
  // "Full Name (user)", or the user name alone for someone without a known full name, so
  // that neither line reads " (user)" with nobody before it.
  const auto named = [&full_name](const std::string& user) {
    const std::optional<std::string> name = full_name(user);
    return name && !name->empty() ? *name + " (" + user + ")" : user;
  };
  std::string to;
  for (const std::string& recipient : original.recipients) {
    if (!to.empty()) to += "; ";
    to += named(recipient);
  }
  const std::string from = named(original.sender);
  std::string out = "\n\n-----Original Message-----\nFrom: " + from +
                    "\nSent: " + vaulder::LongDateTimeFormat(original.created) + "\nTo: " + to +
                    "\nSubject: " + original.subject + "\n\n";
  // The prefix and line length matter only on the wrapped path; otherwise the body is copied
  // unchanged. The header block above never gets the prefix.
  out += use_prefix ? WrapQuotedText(original.body, prefix, line_length) : original.body;
  return out;
}

// Keeps the order and any duplicates, and leaves spaces inside a name alone: "ann; bob lee,,ann"
// gives "ann", "bob lee" and "ann".
std::vector<std::string> SplitRecipientNames(const std::string& text) {
  std::vector<std::string> names;
  size_t begin = 0;
  for (;;) {
    const size_t separator = text.find_first_of(";,", begin);
    const std::string part = Trim(
        text.substr(begin, separator == std::string::npos ? std::string::npos : separator - begin));
    if (!part.empty()) names.push_back(part);
    if (separator == std::string::npos) break;
    // After a trailing separator `begin` equals the text's size, which substr() accepts. The empty
    // part is dropped and the loop ends.
    begin = separator + 1;
  }
  return names;
}

RecipientCheck CheckRecipient(const vaulder_user_info& users, const std::string& name,
                              int32_t key_expiry_months, platform::Clock& clock) {
  const vaulder_user* user = users.lookup(name, false);
  if (user == nullptr) return RecipientCheck::kUnknown;
  // The first failed test decides the result, so a disabled user without a usable key is reported
  // as kNoUsableKey, not kDisabled.
  if (!user->has_usable_key(key_expiry_months, clock)) return RecipientCheck::kNoUsableKey;
  if (!user->is_enabled()) return RecipientCheck::kDisabled;
  return RecipientCheck::kValid;
}

std::string RecipientCheckText(RecipientCheck check, const std::string& name) {
  switch (check) {
    case RecipientCheck::kUnknown:
      return "The following username is not valid:\n\n" + name +
             "\n\nNote that you must use semi-colons or commas to separate names.";
    case RecipientCheck::kNoUsableKey:
      return "The following user does not have sufficient keys to be a message recipient:\n\n" +
             name;
    case RecipientCheck::kDisabled:
      return "The following user is disabled and cannot be a message recipient:\n\n" + name;
    case RecipientCheck::kValid:
      break;
  }
  return {};
}

// Completes only when exactly one eligible user fits. For "bob; al" the part compared is "al", and
// a sole match "alice" returns "ice". Case counts, and white space after the typed part is kept,
// so "al " does not match "alice".
std::optional<std::string> RecipientCompletion(const std::string& text,
                                               const vaulder_user_info& users,
                                               int32_t key_expiry_months, platform::Clock& clock) {
  const size_t separator = text.find_last_of(";,");
  // Directly after a separator no new name has been started, so nothing is offered.
  if (separator != std::string::npos && separator + 1 == text.size()) return std::nullopt;
  std::string prefix = separator == std::string::npos ? text : text.substr(separator + 1);
  size_t lead = 0;
  while (lead < prefix.size() && IsWhite(prefix[lead])) ++lead;
  prefix.erase(0, lead);
  const vaulder_user* match = nullptr;
  int matches = 0;
  for (const auto& user : users.get_users()) {
    const std::string& name = user->get_username();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // Disabled users and those without a usable key are skipped before counting, so they do not
    // make a match ambiguous.
    if (!user->is_enabled() || !user->has_usable_key(key_expiry_months, clock)) continue;
    match = user.get();
    if (++matches > 1) return std::nullopt;
  }
  if (matches != 1) return std::nullopt;
  // A name typed in full returns an empty string, not nullopt, so callers can't take a value to
  // mean there is something to append.
  return match->get_username().substr(prefix.size());
}

MessageText ReadReceiptText(const std::string& user, const std::string& subject,
                            const std::string& when) {
  return {"Message Receipt: " + subject,
          "This receipt notification has been automatically generated.\n\nThis message "
          "confirms that " +
              user + " has viewed the message with the following subject:\n\n" + subject +
              "\n\nThis event occured: " + when + ".\n"};
}

// The full names go between the brackets as passed, without the fallback to the bare user name
// that BuildQuotedBody has, so the caller must resolve them first. The other recovery notices
// treat their names the same way.
MessageText ParticipationRequestText(const std::string& user, const std::string& user_full_name,
                                     const std::string& target,
                                     const std::string& target_full_name) {
  return {"Account Recovery Participation Request",
          "The following Security Officer is coordinating an account recovery and is requesting "
          "that you participate:\n\n" +
              user + " (" + user_full_name + ")\n\nAccount recovery target user:\n\n" + target +
              " (" + target_full_name +
              ")\n\nIf you agree to participate in the recovery of the target user's account, "
              "please use the \"Participate in Account Recovery\" command. This can be found on "
              "the \"System\\Key Recovery\" menu.\n\nPlease contact a Security Officer for more "
              "information."};
}

MessageText RecoveryLogText(bool password_reset, const std::string& target,
                            const std::string& target_full_name, const std::string& password) {
  // Both labels are padded to the same width, so the values line up in a fixed-width font.
  return {password_reset ? "Password Reset Log" : "Account Recovery Log",
          "Username:               " + target + " (" + target_full_name +
              ")\nPassword:               " + password + "\n"};
}

MessageText RecoveryNotificationText(bool password_reset, const std::string& target,
                                     const std::string& target_full_name, const std::string& user,
                                     const std::string& user_full_name) {
  // The flag selects the wording in three places, the subject, this phrase and the coordinator
  // sentence, which must stay in step.
  const std::string how = password_reset ? "password reset" : "account recovery";
  const std::string coordinated =
      password_reset ? "The password reset was" : "The account recovery was";
  return {password_reset ? "Password Reset Notification" : "Account Recovery Notification",
          "The following user's keys have been recovered using " + how + ":\n\n" + target + " (" +
              target_full_name + ")\n\n" + coordinated +
              " coordinated by the following Security Officer:\n\n" + user + " (" + user_full_name +
              ")\n\nThis user's existing keys should be considered untrusted. You will not be "
              "able to share new information with this user until the user has generated new "
              "keys. You will receive a message informing you when the user has generated new "
              "keys.\n\nPlease contact a Security Officer for more information."};
}

// `made` changes only the opening; the subject and the rest are shared. All six names are plain
// strings, so a swapped pair still compiles and would name the wrong person in a role.
MessageText DisclosureText(bool made, const std::string& agent, const std::string& agent_full_name,
                           const std::string& coordinator, const std::string& coordinator_full_name,
                           const std::string& target, const std::string& target_full_name) {
  const std::string opening =
      made ? "The following agent has participated in an account recovery by disclosing key "
             "recovery cryptographic material:\n\n"
           : "The following agent declined participation in an account recovery by revoking an "
             "earlier disclosure of key recovery cryptographic material:\n\n";
  return {"Account Recovery Participation Notification",
          opening + agent + " (" + agent_full_name +
              ")\n\nThe coordinating Security Officer is:\n\n" + coordinator + " (" +
              coordinator_full_name + ")\n\nThe target user is:\n\n" + target + " (" +
              target_full_name + ")\n\nPlease contact a Security Officer for more information."};
}

MessageText KeyRecoveryCompletionText(const std::string& user, const std::string& user_full_name) {
  return {"Key Recovery Completion Notification",
          "The following user has completed the key recovery process by generating new "
          "keys:\n\n" +
              user + " (" + user_full_name +
              ")\n\nYou may now share new information with this user.  This should not be done "
              "until this user's keys are trusted.  You can either wait until this user has "
              "performed a mutual key signing with a Security Officer or you may establish your "
              "own trust relationship through key signing.  This depends on your organization's "
              "Security Policies.\n\nPlease contact a Security Officer for more information."};
}

std::string ReceiptProgressText(int32_t count) {
  // One gives "Sending 1 receipt...", three gives "Sending 3 receipts...".
  return vaulder::StringPrintf("Sending %d receipt%s...", count, count > 1 ? "s" : "");
}

std::string ReceiptCompletionText(int32_t count) {
  return vaulder::StringPrintf("Receipt%s sent", count > 1 ? "s" : "");
}

}  // namespace vaulder_app
