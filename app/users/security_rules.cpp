/*
 * Decides whether new passwords, questions and answers are acceptable, without touching a widget
 * or keeping state between calls. CheckQuestionsAndAnswers passes over all questions, then all
 * answers, and stops at the first failure, whose row and side tell the caller which control to
 * point at. CheckNewPassword reduces a new password to a single outcome. IsPermutation vets an
 * index order before it is used.
 */
#include "app/users/security_rules.h"

#include "engine/base/fatal_error.h"

namespace vaulder_app {
namespace {

bool Equal(const ObfuscatedString& first, const ObfuscatedString& second) {
  return first.GetLength() == second.GetLength() && ObfuscatedString::Compare(first, second) == 0;
}

QaFailure Failure(int32_t row, bool on_answer, const char* title, const char* text) {
  return QaFailure{row, on_answer, title, text};
}

constexpr char kInvalidQuestion[] = "Invalid Question";
constexpr char kInvalidAnswer[] = "Invalid Answer";

}  // namespace

// Works on a copy, so the caller keeps the text as typed: "Rex-1" is compared as "rex1" but
// remains "Rex-1".
ObfuscatedString Normalised(const ObfuscatedString& text) {
  ObfuscatedString copy(text);
  copy.MakeLowerAlphanumeric();
  return copy;
}

QaFailure CheckQuestionsAndAnswers(QaRules rules, const std::vector<ObfuscatedString>& questions,
                                   const std::vector<ObfuscatedString>& answers,
                                   const ObfuscatedString& password,
                                   std::vector<ObfuscatedString>* accepted_questions,
                                   std::vector<ObfuscatedString>* accepted_answers) {
  // One entry per row is the caller's duty; the loops below index both lists without further
  // tests.
  if (questions.size() != kPasswordResetQuestionCount ||
      answers.size() != kPasswordResetQuestionCount) {
    VAULDER_FATAL("CheckQuestionsAndAnswers");
  }
  // Contains() never finds an empty needle: a password of punctuation alone fails nothing.
  const ObfuscatedString normal_password = Normalised(password);
  std::vector<ObfuscatedString> normal_questions;
  for (int32_t row = 0; row < kPasswordResetQuestionCount; ++row) {
    const ObfuscatedString& question = questions[row];
    if (question.GetLength() == 0) {
      return Failure(row, false, kInvalidQuestion, "All questions must be filled in.");
    }
    ObfuscatedString normal = Normalised(question);
    for (int32_t earlier = 0; earlier < row; ++earlier) {
      // Enrolment compares the questions as typed, so "Pet?" and "pet" may stand side by side;
      // other rules compare the normalised forms and find a duplicate. Each accepted row has added
      // its form, so `earlier` is a valid index.
      const bool same = rules == QaRules::kEnrollment ? Equal(question, questions[earlier])
                                                      : Equal(normal, normal_questions[earlier]);
      if (same) {
        return Failure(row, false, "Duplicate Question", "All questions must be unique.");
      }
    }
    if (normal.Contains(normal_password)) {
      return Failure(row, false, kInvalidQuestion, "Questions must not contain your password.");
    }
    normal_questions.push_back(std::move(normal));
  }
  std::vector<ObfuscatedString> normal_answers;
  for (int32_t row = 0; row < kPasswordResetQuestionCount; ++row) {
    const ObfuscatedString& answer = answers[row];
    if (answer.GetLength() == 0) {
      return Failure(row, true, kInvalidAnswer, "All answers must be filled in.");
    }
    ObfuscatedString normal = Normalised(answer);
    // An answer such as "?!" is not empty but normalises to nothing, and would then be compared as
    // an empty text.
    if (normal.GetLength() == 0) {
      return Failure(row, true, kInvalidAnswer,
                     "Answers must contain at least one letter or number.");
    }
    // Compared only with the question of its own row.
    if (Equal(normal, normal_questions[row])) {
      return Failure(row, true, kInvalidAnswer, "The answer must not be the same as the question.");
    }
    for (const ObfuscatedString& earlier : normal_answers) {
      // Enrolment refuses equal answers only. Other rules also refuse one that contains another,
      // in either direction: "rex" and "rex2" pass the first and fail the second.
      const bool same = rules == QaRules::kEnrollment
                            ? Equal(normal, earlier)
                            : normal.Contains(earlier) || earlier.Contains(normal);
      if (same) return Failure(row, true, "Duplicate Answer", "All answers must be unique.");
    }
    // Both sides are normalised, so case and punctuation do not hide the password: "My Rex-1"
    // becomes "myrex1", which contains "rex1".
    if (normal.Contains(normal_password)) {
      return Failure(row, true, kInvalidAnswer, "Answers must not contain your password.");
    }
    normal_answers.push_back(std::move(normal));
  }
  // Written only after every row has passed, and with the texts as typed, not their normalised
  // forms. After a failure the caller's lists are unchanged; a null pointer skips that list.
  if (accepted_questions != nullptr) *accepted_questions = questions;
  if (accepted_answers != nullptr) *accepted_answers = answers;
  // A default QaFailure is the result for success.
  return QaFailure{};
}

NewPasswordCheck CheckNewPassword(const ObfuscatedString& password,
                                  const ObfuscatedString& confirmation, int failed_rules,
                                  bool policy_applies) {
  // Tested first, because two empty texts are equal and would get past the mismatch test.
  if (password.GetLength() == 0) return NewPasswordCheck::kEmpty;
  if (!Equal(password, confirmation)) return NewPasswordCheck::kMismatch;
  // Any nonzero value fails, including the -1 for an unread history. Without policy_applies the
  // bits are ignored.
  if (policy_applies && failed_rules != 0) return NewPasswordCheck::kPolicy;
  return NewPasswordCheck::kAccepted;
}

// With the right size, every value in range and none repeated, each index from 0 to count - 1 must
// occur exactly once, as in {2, 0, 1}. An empty order for a count of 0 is accepted.
bool IsPermutation(const std::vector<int>& permutation, size_t count) {
  if (permutation.size() != count) return false;
  std::vector<bool> seen(count, false);
  for (const int index : permutation) {
    // The range tests come first, as they keep seen[index] within bounds.
    if (index < 0 || static_cast<size_t>(index) >= count || seen[index]) return false;
    seen[index] = true;
  }
  return true;
}

}  // namespace vaulder_app
