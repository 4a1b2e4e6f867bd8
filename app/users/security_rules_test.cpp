// The question-and-answer rules of the enrolment and of the first-login wizard as tables (the
// two differ in what counts as a duplicate), the new-password order of checks and the
// permutation check.
#include "app/users/security_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// Masks plain literals in the form CheckQuestionsAndAnswers takes. Order is kept, so index n here
// is row n of a QaFailure. The list must hold five texts, as that function stops fatally on any
// other count.
std::vector<ObfuscatedString> Texts(const std::vector<std::string>& texts) {
  std::vector<ObfuscatedString> out;
  for (const std::string& text : texts) out.emplace_back(text.c_str());
  return out;
}

// The baseline for the cases. These stay distinct after normalising (the second becomes
// "firstpetsname"), so neither rule set rejects them and a failure comes from what a case changes.
const std::vector<std::string> kQuestions = {"Where was I born?", "First pet's name?",
                                             "Mother's maiden name?", "Favourite teacher?",
                                             "First car?"};
// No normalised answer ("lyon", "rex", "dubois", "mrhale", "beetle") contains another, so the list
// passes even the wizard's containment rule, and none equals its own question.
const std::vector<std::string> kAnswers = {"Lyon", "Rex", "Dubois", "Mr Hale", "Beetle"};

// One table row. With `row` at -1 the loop ignores `on_answer`, `title` and `text`; otherwise all
// three must match the reported failure.
struct QaCase {
  const char* name;
  QaRules rules;
  std::vector<std::string> questions;
  std::vector<std::string> answers;
  std::string password;
  int32_t row;  // -1: accepted
  bool on_answer;
  const char* title;
  const char* text;
};

// Takes the list by value, so the shared baseline stays unchanged. `index` is zero-based and
// unchecked, so it must be below the size. With(kAnswers, 3, "yon") puts "yon" in the fourth row,
// where the wizard finds it inside "lyon" from row 0.
std::vector<std::string> With(std::vector<std::string> texts, size_t index, std::string text) {
  texts[index] = std::move(text);
  return texts;
}

TEST(SecurityRules, QuestionsAndAnswersFollowEachRuleSet) {
  const auto enrol = QaRules::kEnrollment;
  const auto wizard = QaRules::kWizard;
  // The expected row of a duplicate is the later of the pair: "FIRST PETS NAME" in row 3 matches
  // row 1 and row 3 is reported. Password cases work on normalised text: "Secret 77" becomes
  // "secret77", which "Is it Secret-77?" holds as "isitsecret77". "first CAR" fails in row 4
  // because that row's question is "First car?", while the question of row 1 is accepted there as
  // an answer.
  const std::vector<QaCase> cases = {
      {"all good", enrol, kQuestions, kAnswers, "Secret 77", -1, false, "", ""},
      {"all good, wizard", wizard, kQuestions, kAnswers, "Secret 77", -1, false, "", ""},
      {"empty question", enrol, With(kQuestions, 2, ""), kAnswers, "pw", 2, false,
       "Invalid Question", "All questions must be filled in."},
      // Case only: two questions for the enrolment, one for the wizard.
      {"question differs by case", enrol, With(kQuestions, 3, "first pet's name?"), kAnswers, "pw",
       -1, false, "", ""},
      {"question differs by case, wizard", wizard, With(kQuestions, 3, "FIRST PETS NAME"), kAnswers,
       "pw", 3, false, "Duplicate Question", "All questions must be unique."},
      {"question repeated exactly", enrol, With(kQuestions, 4, "Where was I born?"), kAnswers, "pw",
       4, false, "Duplicate Question", "All questions must be unique."},
      {"question holds the password", enrol, With(kQuestions, 1, "Is it Secret-77?"), kAnswers,
       "Secret 77", 1, false, "Invalid Question", "Questions must not contain your password."},
      {"question holds the password, wizard", wizard, With(kQuestions, 1, "SECRET77 hint"),
       kAnswers, "secret 77", 1, false, "Invalid Question",
       "Questions must not contain your password."},
      {"empty answer", enrol, kQuestions, With(kAnswers, 0, ""), "pw", 0, true, "Invalid Answer",
       "All answers must be filled in."},
      {"punctuation-only answer", wizard, kQuestions, With(kAnswers, 4, "?!-- ..."), "pw", 4, true,
       "Invalid Answer", "Answers must contain at least one letter or number."},
      {"answer equals its question", enrol, kQuestions, With(kAnswers, 4, "first CAR"), "pw", 4,
       true, "Invalid Answer", "The answer must not be the same as the question."},
      {"answer equals another row's question", enrol, kQuestions,
       With(kAnswers, 4, "First pet's name"), "pw", -1, false, "", ""},
      {"answer repeats another by case and punctuation", enrol, kQuestions,
       With(kAnswers, 3, "D-U-B-O-I-S"), "pw", 3, true, "Duplicate Answer",
       "All answers must be unique."},
      // Containment: a duplicate for the wizard only.
      {"answer contains an earlier one", enrol, kQuestions, With(kAnswers, 2, "Rex Junior"), "pw",
       -1, false, "", ""},
      {"answer contains an earlier one, wizard", wizard, kQuestions,
       With(kAnswers, 2, "Rex Junior"), "pw", 2, true, "Duplicate Answer",
       "All answers must be unique."},
      {"answer contained in an earlier one, wizard", wizard, kQuestions, With(kAnswers, 3, "yon"),
       "pw", 3, true, "Duplicate Answer", "All answers must be unique."},
      {"answer holds the password", enrol, kQuestions, With(kAnswers, 1, "my.secret.77.dog"),
       "Secret 77", 1, true, "Invalid Answer", "Answers must not contain your password."},
      // A password of punctuation alone normalises to nothing and refuses nothing.
      {"punctuation-only password", enrol, With(kQuestions, 0, "?!? where"), kAnswers, "?!?", -1,
       false, "", ""},
      {"punctuation-only password, wizard", wizard, kQuestions, With(kAnswers, 0, "--"), "--", 0,
       true, "Invalid Answer", "Answers must contain at least one letter or number."},
      // Questions are all checked before any answer.
      {"questions before answers", enrol, With(kQuestions, 4, ""), With(kAnswers, 0, ""), "pw", 4,
       false, "Invalid Question", "All questions must be filled in."},
  };
  for (const QaCase& c : cases) {
    // Declared inside the loop so that texts accepted in one case can't be mistaken for the output
    // of the next.
    std::vector<ObfuscatedString> questions_out;
    std::vector<ObfuscatedString> answers_out;
    const QaFailure failure = CheckQuestionsAndAnswers(
        c.rules, Texts(c.questions), Texts(c.answers), ObfuscatedString(c.password.c_str()),
        &questions_out, &answers_out);
    // A non-fatal check, so one wrong row still lets the remaining cases run; the case name tells
    // them apart.
    EXPECT_EQ(failure.row, c.row) << c.name;
    if (c.row < 0) {
      // Fatal, because the next check reads element 0 and would run past the end of an empty
      // vector.
      ASSERT_EQ(questions_out.size(), 5u) << c.name;
      // Accepted texts come back as typed, not normalised.
      EXPECT_EQ(ObfuscatedString::Compare(c.questions[0].c_str(), questions_out[0]), 0) << c.name;
      EXPECT_EQ(answers_out.size(), 5u) << c.name;
      continue;
    }
    EXPECT_EQ(failure.on_answer, c.on_answer) << c.name;
    EXPECT_EQ(failure.title, c.title) << c.name;
    EXPECT_EQ(failure.text, c.text) << c.name;
    // Output is all or nothing. In the "empty answer" case all five questions have already passed,
    // yet none may be handed out.
    EXPECT_TRUE(questions_out.empty()) << c.name;
  }
}

// Spaces and punctuation are dropped and capitals lowered: "Mr. O'Hale-42 !" leaves "mr", "ohale"
// and "42", nine characters. Compare returns 0 for equal texts.
TEST(SecurityRules, NormalisedKeepsLowerCaseLettersAndDigits) {
  const ObfuscatedString normal = Normalised(ObfuscatedString("Mr. O'Hale-42 !"));
  EXPECT_EQ(ObfuscatedString::Compare("mrohale42", normal), 0);
  EXPECT_EQ(normal.GetLength(), 9);
}

TEST(SecurityRules, NewPasswordChecksInTheDialogsOrder) {
  struct Case {
    const char* password;
    const char* confirmation;
    // Supplied by the case, not worked out from the password, so the same "short" can stand for a
    // refused or an accepted one. Zero means that no rule failed.
    int failed_rules;
    bool policy_applies;
    NewPasswordCheck expected;
  };
  // Several rows break more than one rule to fix the order. The first has matching empty texts and
  // a failed policy, yet must report kEmpty. "shorT" shows that the confirmation is compared with
  // case, and "short1" that a shared beginning isn't enough. The two "short" pairs with 0x4 differ
  // only in `policy_applies`, which turns kPolicy into kAccepted.
  const Case cases[] = {
      {"", "", 0x4, true, NewPasswordCheck::kEmpty},
      // A mismatch is reported before the policy, even for a password the policy refuses.
      {"short", "shorT", 0x4, true, NewPasswordCheck::kMismatch},
      {"short", "short1", 0, true, NewPasswordCheck::kMismatch},
      {"short", "short", 0x4, true, NewPasswordCheck::kPolicy},
      {"short", "short", 0x4, false, NewPasswordCheck::kAccepted},
      {"Long enough 42", "Long enough 42", 0, true, NewPasswordCheck::kAccepted},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckNewPassword(ObfuscatedString(c.password), ObfuscatedString(c.confirmation),
                               c.failed_rules, c.policy_applies),
              c.expected)
        << c.password << " / " << c.confirmation;
  }
}

TEST(SecurityRules, PermutationsHoldEachIndexOnce) {
  EXPECT_TRUE(IsPermutation({2, 0, 1}, 3));
  // Zero items have one valid order, the empty one.
  EXPECT_TRUE(IsPermutation({}, 0));
  // Too short: index 2 is missing.
  EXPECT_FALSE(IsPermutation({0, 1}, 3));
  // The length is right but 1 appears twice, so counting the elements isn't enough.
  EXPECT_FALSE(IsPermutation({0, 1, 1}, 3));
  // Three distinct values, but 3 lies just past the last index, 2.
  EXPECT_FALSE(IsPermutation({0, 1, 3}, 3));
  // A negative value must be refused as well, though the length is right and nothing repeats.
  EXPECT_FALSE(IsPermutation({0, -1, 2}, 3));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
