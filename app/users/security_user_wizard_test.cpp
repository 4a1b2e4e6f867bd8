// The first-login wizard over the fake engine: three pages without password reset and four
// with it, the read-me gates (Enter opens the text), Next following the live check, the order
// of the password refusals, the wizard's own question and answer rules, Back emptying a page,
// the cancel question, and what Finish hands back.
#include "app/users/security_user_wizard.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "app/users/security_rules.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeSecurityCentral;
using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::RecordingSecurityPort;

// Sixteen characters, so it clears the fixture's minimum of 8. The capital and the spaces matter
// later: an answer holding "freshlantern88" is still refused as containing it.
constexpr char kGood[] = "Fresh lantern 88";

// Each test makes its sheet as a local, so the sheet dies before the members below. That order
// matters because the sheet keeps references to the policy, user, buffer and vectors held here.
class UserSecurityWizardTest : public ::testing::Test {
 protected:
  // The registry and the scripted boxes go in before a dialog exists. The optional password checks
  // are switched off so that the minimum length, the confirmation and the history decide the
  // outcomes, and a test password is not refused for its wording.
  UserSecurityWizardTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    central_.policy.MinPasswordLength = 8;
    central_.policy.DisallowDictionaryWords = false;
    central_.policy.DisallowKnownValues = false;
    central_.policy.DoQualityChecks = false;
    central_.policy.DoBidirectionalChecks = false;
    user_ = testing::MakeUser({"newbie", "New Bie"});
  }
  // The destructor body runs before the members are destroyed, so the global pointers are cleared
  // while registry_ and boxes_ still exist.
  ~UserSecurityWizardTest() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // Shows the sheet and drains pending events before returning it, so the tests start from a
  // visible wizard that can take focus and keys.
  std::unique_ptr<CUserSecurityDlg> Make() {
    auto sheet = std::make_unique<CUserSecurityDlg>(false, *user_, central_.policy, nullptr,
                                                    central_, buffer_, questions_, answers_);
    sheet->show();
    QCoreApplication::processEvents();
    return sheet;
  }
  // QWizard sets this button from the current page's isComplete, so it reflects the live check and
  // not what validatePage would say.
  static bool NextEnabled(CUserSecurityDlg& sheet) {
    return sheet.button(QWizard::NextButton)->isEnabled();
  }
  // Clears both edits first, so a second call in one test replaces the earlier text instead of
  // adding to it.
  static void TypePassword(CUserSecurityPagePassword& page, const char* password,
                           const char* confirmation) {
    // Keys go to the edit that has the focus (the edits' keystroke shield sees to that).
    page.Fields()->Clear();
    page.Fields()->NewPassword()->setFocus();
    QTest::keyClicks(page.Fields()->NewPassword(), password);
    page.Fields()->Confirmation()->setFocus();
    QTest::keyClicks(page.Fields()->Confirmation(), confirmation);
  }
  // Both vectors need five entries, because they are indexed without a bounds check. The texts are
  // set directly, not typed, so no focus is needed and earlier contents are replaced.
  static void FillRows(QuestionAnswerRows& rows, std::vector<std::string> questions,
                       std::vector<std::string> answers) {
    for (int row = 0; row < 5; ++row) {
      rows.Question(row)->setEditText(QString::fromStdString(questions[row]));
      rows.Answer(row)->SetSecureText(ObfuscatedString(answers[row].c_str()));
    }
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  FakeUsersEngine users_engine_;
  // Declaration order matters from here: users_central_ is built on users_engine_, and central_ on
  // engine_ and users_central_, so each must come after what it is given.
  FakeUsersCentral users_central_{users_engine_, "newbie"};
  RecordingSecurityPort engine_;
  FakeSecurityCentral central_{engine_, users_central_, "newbie"};
  std::unique_ptr<vaulder_user> user_;
  ProtectedBuffer buffer_;
  std::vector<ObfuscatedString> questions_, answers_;
};

// Modes 0 and 2 both leave out the questions page; the tests for the four-page form use mode 1.
// The whole path is run for each mode with a fresh sheet.
TEST_F(UserSecurityWizardTest, WithoutPasswordResetThreePagesLeadToFinish) {
  for (const int mode : {0, 2}) {
    central_.policy.PasswordResetMode = mode;
    auto sheet = Make();
    EXPECT_EQ(sheet->pageIds().size(), 3u) << mode;
    EXPECT_EQ(sheet->QaPage(), nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Vaulder - User Security Wizard");
    sheet->next();
    CUserSecurityPagePassword& page = *sheet->PasswordPage();
    EXPECT_EQ(sheet->windowTitle(), "Vaulder - User Security Wizard - Password");
    // Nothing can be typed before the read-me; Enter opens it.
    EXPECT_FALSE(page.Fields()->NewPassword()->isEnabled());
    EXPECT_FALSE(NextEnabled(*sheet));
    QTest::keyClick(page.ReadMe(), Qt::Key_Return);
    EXPECT_EQ(central_.shown.back(), "read me 14");
    EXPECT_TRUE(page.Fields()->NewPassword()->isEnabled());
    EXPECT_FALSE(NextEnabled(*sheet));  // the empty password fails the length rule
    TypePassword(page, kGood, kGood);
    EXPECT_TRUE(NextEnabled(*sheet));
    sheet->next();
    EXPECT_EQ(sheet->currentPage(), sheet->Welcome());
    sheet->button(QWizard::FinishButton)->click();
    EXPECT_EQ(sheet->result(), kSecurityWizardFinish);
    ObfuscatedString password;
    password.GetFromProtectedBuffer(buffer_);
    EXPECT_EQ(ObfuscatedString::Compare(kGood, password), 0);
    EXPECT_TRUE(questions_.empty());
    EXPECT_TRUE(answers_.empty());
    // Emptied so that back() in the second pass can only find a text shown in that pass.
    central_.shown.clear();
  }
}

TEST_F(UserSecurityWizardTest, PasswordNextRefusesInOrderAndBackEmptiesThePage) {
  central_.policy.PasswordResetMode = 1;
  auto sheet = Make();
  EXPECT_EQ(sheet->pageIds().size(), 4u);
  sheet->next();
  CUserSecurityPagePassword& page = *sheet->PasswordPage();
  page.OnReadMe();
  // A valid password with another confirmation: the mismatch balloon, not the policy box.
  TypePassword(page, kGood, "Fresh lantern 89");
  EXPECT_EQ(page.Fields()->Rows().back(), kConfirmationRow);
  // validatePage is called directly, so the refusal is tested whatever state the Next button is
  // in. Both edits must come back empty afterwards.
  EXPECT_FALSE(page.validatePage());
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_EQ(page.Fields()->NewPassword()->DisplayText(), "");
  EXPECT_EQ(page.Fields()->Confirmation()->DisplayText(), "");
  // A password the policy refuses: the box first.
  TypePassword(page, "short", "short");
  // Queued before the call because the box is answered inside validatePage. No means the policy
  // text is not asked for.
  boxes_.SetNextAnswer(QMessageBox::No);
  EXPECT_FALSE(page.validatePage());
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "The password is invalid.\n\nDo you wish to view the Password Policy?");

  TypePassword(page, kGood, kGood);
  // next() runs validatePage itself, so reaching the questions page also proves that the good
  // password was accepted after two refusals.
  sheet->next();
  EXPECT_EQ(sheet->currentPage(), sheet->QaPage());
  EXPECT_EQ(sheet->windowTitle(), "Vaulder - User Security Wizard - Password Reset");
  sheet->back();
  // Coming back empties the edits; the read-me stays acknowledged.
  EXPECT_EQ(page.Fields()->NewPassword()->DisplayText(), "");
  EXPECT_TRUE(page.Fields()->NewPassword()->isEnabled());
  EXPECT_FALSE(NextEnabled(*sheet));

  // Cancel asks; No keeps the wizard.
  boxes_.SetNextAnswer(QMessageBox::No);
  sheet->reject();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "If you cancel now you will not be able to connect to Vaulder at this time.\n"
            "Are you sure you want to cancel?");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  sheet->reject();
  EXPECT_NE(sheet->result(), kSecurityWizardFinish);
}

// Each refused FillRows breaks one rule, and the focus checks show that the later row of a
// clashing pair is the one to correct.
TEST_F(UserSecurityWizardTest, FourPagesCollectQuestionsUnderTheWizardsRules) {
  central_.policy.PasswordResetMode = 1;
  auto sheet = Make();
  sheet->next();
  sheet->PasswordPage()->OnReadMe();
  TypePassword(*sheet->PasswordPage(), kGood, kGood);
  sheet->next();
  CUserSecurityPageQA& qa = *sheet->QaPage();
  EXPECT_FALSE(qa.Rows()->Question(0)->isEnabled());
  EXPECT_FALSE(NextEnabled(*sheet));
  EXPECT_EQ(qa.Rows()->Question(3)->count(), 16);
  // The keypad Enter is used here and the main Return key on the password page, so both keys are
  // covered.
  QTest::keyClick(qa.ReadMe(), Qt::Key_Enter);
  EXPECT_EQ(central_.shown.back(), "read me 15");
  // Unlike the password page, this one offers Next as soon as the read-me was shown, before the
  // rows are filled; the rows are judged when Next is pressed.
  EXPECT_TRUE(NextEnabled(*sheet));
  EXPECT_TRUE(qa.Rows()->Answer(0)->isEnabled());
  EXPECT_FALSE(qa.Rows()->Answer(0)->IsMasked());

  const std::vector<std::string> questions = {"Where was I born?", "First pet?", "First car?",
                                              "Best friend?", "Favourite book?"};
  // Questions that differ only in case and punctuation are one question here.
  FillRows(*qa.Rows(),
           {"Where was I born?", "first PET", "First car?", "Best friend?", "F.I.R.S.T pet"},
           {"Lyon", "Rex", "Beetle", "Sam", "Dune"});
  // Rows 1 and 4, "first PET" and "F.I.R.S.T pet", become the same text once case and punctuation
  // are ignored.
  EXPECT_FALSE(qa.validatePage());
  EXPECT_EQ(sheet->focusWidget(), qa.Rows()->Question(4));
  // An answer containing an earlier one is a duplicate.
  FillRows(*qa.Rows(), questions, {"Lyon", "Rex", "Beetle", "Lyon city", "Dune"});
  EXPECT_FALSE(qa.validatePage());
  // Row 3 holds "Lyon city", which contains "Lyon" from row 0.
  EXPECT_EQ(sheet->focusWidget(), qa.Rows()->Answer(3));
  // An answer holding the new password.
  FillRows(*qa.Rows(), questions, {"Lyon", "Rex", "Beetle", "Sam freshlantern88", "Dune"});
  EXPECT_FALSE(qa.validatePage());
  // The three refusals must have left the output untouched; texts are handed over only when the
  // page is accepted.
  EXPECT_TRUE(questions_.empty());

  FillRows(*qa.Rows(), questions, {"Lyon", "Rex", "Beetle", "Sam", "Dune"});
  // Masking changes only how the answers are displayed, so the texts collected by next() must
  // still be the plain ones.
  qa.Rows()->Mask()->click();
  EXPECT_TRUE(qa.Rows()->Answer(4)->IsMasked());
  sheet->next();
  EXPECT_EQ(sheet->currentPage(), sheet->Welcome());
  ASSERT_EQ(answers_.size(), 5u);
  EXPECT_EQ(ObfuscatedString::Compare("Beetle", answers_[2]), 0);
  EXPECT_EQ(ObfuscatedString::Compare("Favourite book?", questions_[4]), 0);
  sheet->Welcome()->ViewPolicy()->click();
  EXPECT_EQ(central_.shown.back(), "policy");
  // Back and forth empties the questions page.
  sheet->back();
  EXPECT_EQ(qa.Rows()->Question(0)->currentText(), "");
  EXPECT_EQ(qa.Rows()->Answer(0)->DisplayText(), "");
}

// The unreadable history is reported as soon as the page is entered, and showing the read-me must
// not unlock the edits as it does in the other tests.
TEST_F(UserSecurityWizardTest, WithoutTheEarlierPasswordsThePasswordPageNeverOffersNext) {
  engine_.history_readable = false;
  auto sheet = Make();
  sheet->next();
  CUserSecurityPagePassword& page = *sheet->PasswordPage();
  EXPECT_EQ(page.Fields()->Rows(), std::vector<std::string>{kHistoryUnreadRow});
  page.OnReadMe();
  EXPECT_FALSE(page.Fields()->NewPassword()->isEnabled());
  EXPECT_FALSE(NextEnabled(*sheet));
  EXPECT_FALSE(page.validatePage());
  // Answers the cancel question so that the sheet closes before the test ends.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  sheet->reject();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
