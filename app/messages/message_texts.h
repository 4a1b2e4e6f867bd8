// The message area's rules on text, without widgets: quoting and wrapping an original, the
// reply and forward subjects and recipients, the recipients field's parsing, checks and
// completion, and the texts of the messages the client writes itself (receipts, recovery
// notices). The user list is the engine's `vaulder_user_info`.
#ifndef APP_MESSAGES_MESSAGE_TEXTS_H
#define APP_MESSAGES_MESSAGE_TEXTS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

class VaulderMessage;
class vaulder_user;
class vaulder_user_info;

namespace vaulder_app {

// The quoted original's lines: at most `line_length` minus the prefix's length characters
// (UTF-8 code points; at least 10), cut after the last break character (white space, ';',
// ',', '-'), each given the prefix unless five already stand at its start, trailing white
// space dropped, every line ended by one line feed.
std::string WrapQuotedText(const std::string& text, const std::string& prefix, int32_t line_length);

// `subject` with `prefix` ("Re: ", "Fwd: ") in front unless it already begins with it.
std::string AddSubjectPrefix(const std::string& subject, const std::string& prefix);

// The recipients of a reply: the sender unless that is `user`; with `all`, the original
// recipients, the sender appended when not among them, then the first `user` taken out.
std::vector<std::string> ReplyRecipients(const VaulderMessage& original, const std::string& user,
                                         bool all);

// What the quoted original shows of its people and time.
struct QuotedOriginal {
  std::vector<std::string> recipients;
  std::string sender;
  std::string subject;
  std::string body;
  int64_t created = 0;
};
// A user's full name; none when unknown.
using FullNameLookup = std::function<std::optional<std::string>(const std::string&)>;
// The "-----Original Message-----" block, then the body (wrapped and prefixed when
// `use_prefix`). The sender and each recipient read "Full Name (user)"; someone whose full
// name is unknown or empty is named by the user name alone.
std::string BuildQuotedBody(const QuotedOriginal& original, const FullNameLookup& full_name,
                            bool use_prefix, const std::string& prefix, int32_t line_length);

// The names of a recipients field: split at ';' and ',', trimmed, empty parts dropped.
std::vector<std::string> SplitRecipientNames(const std::string& text);

enum class RecipientCheck { kValid, kUnknown, kNoUsableKey, kDisabled };
RecipientCheck CheckRecipient(const vaulder_user_info& users, const std::string& name,
                              int32_t key_expiry_months,
                              platform::Clock& clock = platform::SystemClock());
// The balloon text for a failed check, with the name.
std::string RecipientCheckText(RecipientCheck check, const std::string& name);

// The recipients field's text after typing, with the caret at its end: the completion to
// append (the rest of the one usable, enabled user whose name starts with what follows the
// last separator), or none.
std::optional<std::string> RecipientCompletion(const std::string& text,
                                               const vaulder_user_info& users,
                                               int32_t key_expiry_months,
                                               platform::Clock& clock = platform::SystemClock());

// The texts of the messages the client writes itself.
struct MessageText {
  std::string subject;
  std::string body;
};
MessageText ReadReceiptText(const std::string& user, const std::string& subject,
                            const std::string& when);
MessageText ParticipationRequestText(const std::string& user, const std::string& user_full_name,
                                     const std::string& target,
                                     const std::string& target_full_name);
// The log to oneself holds the temporary password in the clear; `password` is wiped by the
// caller.
MessageText RecoveryLogText(bool password_reset, const std::string& target,
                            const std::string& target_full_name, const std::string& password);
MessageText RecoveryNotificationText(bool password_reset, const std::string& target,
                                     const std::string& target_full_name, const std::string& user,
                                     const std::string& user_full_name);
MessageText DisclosureText(bool made, const std::string& agent, const std::string& agent_full_name,
                           const std::string& coordinator, const std::string& coordinator_full_name,
                           const std::string& target, const std::string& target_full_name);
MessageText KeyRecoveryCompletionText(const std::string& user, const std::string& user_full_name);

// "Sending %d receipt%s..." and "Receipt%s sent".
std::string ReceiptProgressText(int32_t count);
std::string ReceiptCompletionText(int32_t count);

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MESSAGE_TEXTS_H
