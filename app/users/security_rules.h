// The checks of the own-security dialogs, without widgets: a new password against its
// confirmation and the policy, and five password-reset questions with their answers. The
// enrolment dialog and the first-login wizard ask questions and answers differently (see
// QaRules). Every text compared here stays masked; the normalised copies are wiped when the
// check ends.
#ifndef APP_USERS_SECURITY_RULES_H
#define APP_USERS_SECURITY_RULES_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/secure/obfuscated_string.h"

class COfficeOptions;

namespace vaulder_app {

inline constexpr int kPasswordResetQuestionCount = 5;

// Which of two rule sets the questions and answers follow.
//   kEnrollment: a question duplicates an earlier one only when equal with case; an answer
//     duplicates an earlier one when their normalised forms are equal.
//   kWizard: a question duplicates an earlier one when their normalised forms are equal; an
//     answer duplicates an earlier one when either normalised form contains the other.
// Both: the normalised form is lower-cased letters and digits only; an empty normalised
// password never makes anything fail.
enum class QaRules { kEnrollment, kWizard };

// The first failed check: `row` 0..4 (-1 none), on the answer or the question of that row,
// with the balloon's title and text.
struct QaFailure {
  int32_t row = -1;
  bool on_answer = false;
  std::string title;
  std::string text;
  bool failed() const { return row >= 0; }
};

// Checks questions 1 to 5, then answers 1 to 5 (each with its own question), against
// `password`. `questions` and `answers` hold five texts each (else a fatal stop). On success
// `accepted_questions` and `accepted_answers` (emptied first; may be null) receive the texts as
// typed.
QaFailure CheckQuestionsAndAnswers(QaRules rules, const std::vector<ObfuscatedString>& questions,
                                   const std::vector<ObfuscatedString>& answers,
                                   const ObfuscatedString& password,
                                   std::vector<ObfuscatedString>* accepted_questions = nullptr,
                                   std::vector<ObfuscatedString>* accepted_answers = nullptr);

// The lower-cased letters and digits of `text`.
ObfuscatedString Normalised(const ObfuscatedString& text);

// What a new password and its confirmation fail first, in the order the dialogs check.
enum class NewPasswordCheck { kAccepted, kEmpty, kMismatch, kPolicy };

// `failed_rules` is CheckPassphraseValidity's answer for `password`; `policy_applies` says
// whether a failed rule refuses (the wizard checks only a configured policy).
NewPasswordCheck CheckNewPassword(const ObfuscatedString& password,
                                  const ObfuscatedString& confirmation, int failed_rules,
                                  bool policy_applies);

// The balloon texts of the password dialogs (title "Invalid Password").
inline constexpr char kInvalidPasswordTitle[] = "Invalid Password";
inline constexpr char kPasswordEmptyText[] = "Your new password cannot be empty";
inline constexpr char kPasswordMismatchText[] = "Your new password did not match the confirmation";
inline constexpr char kConfirmationRow[] = "Confirmation must match the new password";

// A permutation of 0..count-1 from the engine: each index once.
bool IsPermutation(const std::vector<int>& permutation, size_t count);

}  // namespace vaulder_app

#endif  // APP_USERS_SECURITY_RULES_H
