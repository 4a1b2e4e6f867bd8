// The security policy editor offscreen: the sheet's titles, tabs, OK and " *", the Cancel
// questions of both modes, the wizard's steps and Finish, and the key, password and
// miscellaneous pages' control rules and harvests.
#include "app/policy/office_options_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "app/policy/office_options_key_page.h"
#include "app/policy/office_options_password_pages.h"
#include "app/policy/office_options_summary_dlg.h"
#include "app/policy/policy_controls.h"
#include "app/records/office_options.h"
#include "app/testing/recording_policy_services.h"
#include "app/testing/users_fixtures.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {

using testing::KeyState;

class OfficeOptionsDlgTest : public ::testing::Test {
 protected:
  OfficeOptionsDlgTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    policy_.Configured = true;
    // The sheet's constructor treats a level of -1 as fatal, so the cases that open it need a
    // level here.
    policy_.SecurityLevel = 0;
    // alice and bob can serve as recovery agents. carol, whose last field is false, and dave, who
    // has no keys, are the two that the key page drops from a stored agent list.
    users_ = testing::MakeUserList({{"alice", "Alice A", "", "", KeyState::kUsable, 1, true, true},
                                    {"bob", "Bob B"},
                                    {"carol", "Carol C", "", "", KeyState::kUsable, 1, false},
                                    {"dave", "Dave D", "", "", KeyState::kNone}});
    // A plain pointer to the list that the fixture owns. Setting it to null plays the part of a
    // user list that cannot be read.
    services_.users = users_.get();
  }
  ~OfficeOptionsDlgTest() override {
    // Both globals point at members of this fixture, so they are reset here, before those members
    // are destroyed.
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // Shows the window and lets the pages' initialisation end.
  static void Open(QWidget& window) {
    window.show();
    QCoreApplication::processEvents();
    // The second pass handles work that the first one left queued.
    QCoreApplication::processEvents();
  }

  // Texts in the order the boxes appeared. Comparing the whole list also checks how many there
  // were.
  std::vector<QString> BoxTexts() const {
    std::vector<QString> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text);
    return texts;
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::RecordingPolicyServices services_;
  std::unique_ptr<vaulder_user_info> users_;
  COfficeOptions policy_;
  // The windows opened on it are locals of the test bodies, so they are gone before this parent is
  // destroyed.
  QWidget parent_;
};

TEST_F(OfficeOptionsDlgTest, SheetOkAndTitleFollowTheFirstChangeOnly) {
  COfficeOptionsDlg sheet(policy_, services_, &parent_);
  Open(sheet);
  ASSERT_EQ(sheet.tabs()->count(), 4);
  EXPECT_EQ(sheet.tabs()->tabText(0), "Key Policy");
  EXPECT_EQ(sheet.tabs()->tabText(1), "Password Policy");
  EXPECT_EQ(sheet.tabs()->tabText(2), "Miscellaneous");
  EXPECT_EQ(sheet.tabs()->tabText(3), "Text Customization");
  EXPECT_EQ(sheet.windowTitle(), "Vaulder - Security Policy");
  EXPECT_FALSE(sheet.OkButton()->isEnabled()) << "filling the page marks nothing";
  EXPECT_FALSE(sheet.buttons()->button(QDialogButtonBox::Apply)->isVisible());
  // Help opens the help and marks nothing.
  sheet.buttons()->button(QDialogButtonBox::Help)->click();
  EXPECT_EQ(services_.calls, std::vector<std::string>{"help"});
  EXPECT_FALSE(sheet.OkButton()->isEnabled());

  COfficeOptionsKeyPage* key = sheet.Pages().key;
  key->Expiry()->click();
  EXPECT_TRUE(sheet.OkButton()->isEnabled());
  EXPECT_EQ(sheet.windowTitle(), "Vaulder - Security Policy *");
  // The second click puts the box back as it was, yet the star stays: the sheet remembers that
  // something was touched and does not compare values.
  key->Expiry()->click();
  EXPECT_EQ(sheet.windowTitle(), "Vaulder - Security Policy *");

  // Changed and changed back: OK with nothing to send.
  sheet.accept();
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  // The harvest finds the same values as before, so the policy does not count as changed although
  // OK was enabled.
  EXPECT_FALSE(policy_.Changed);
  EXPECT_EQ(policy_.KeyExpiryMonths, 24);
}

// A policy from the server that breaks its own rules is kept as read, and neither the editor nor
// the summary opens on it: each says so, and the log names the members. The summary without
// the modes (the password part alone) still opens.
TEST_F(OfficeOptionsDlgTest, APolicyThatBreaksItsRulesIsRefusedByTheEditorAndTheSummary) {
  // %1 takes the names of the broken members and %2 what was refused, "edited" for the editor and
  // "shown" for the summary.
  const QString refused =
      "The office security policy breaks its own rules (%1), so it cannot be %2.\n\n"
      "A Security Officer of the office needs to set the policy again.";
  policy_.RecoveryAgentCount = 3;
  // A threshold of 4 cannot be met by 3 agents, and this is the member that the message has to
  // name.
  policy_.RecoveryThreshold = 4;
  // The refusal comes before the choice of window, so both modes must return 2. The log capture
  // lives inside the loop, which makes each mode write its own line.
  for (const bool wizard : {false, true}) {
    vaulder::test_support::log_capture log;
    EXPECT_EQ(DoEditOfficeOptionsDlg(services_, policy_, wizard, &parent_), 2);
    ASSERT_FALSE(boxes_.shown().empty());
    EXPECT_EQ(boxes_.shown().back().text, refused.arg("RecoveryThreshold", "edited"));
    EXPECT_EQ(boxes_.shown().back().icon, QMessageBox::Warning);
    EXPECT_TRUE(
        log.contains("DoEditOfficeOptionsDlg: the office security policy breaks its "
                     "rules (RecoveryThreshold) and is not edited"))
        << log.all();
  }
  // The broken value is neither corrected nor cut down to 3.
  EXPECT_EQ(policy_.RecoveryThreshold, 4);
  EXPECT_FALSE(policy_.Changed);

  // The summary's message is expected to name just these two, although RecoveryThreshold is still
  // 4 over a count of 3.
  policy_.PasswordResetMode = 3;
  policy_.SecureDeleteMethod = -1;
  const size_t shown = boxes_.shown().size();
  EXPECT_EQ(DoViewOfficeOptionsDlg(policy_, services_, &parent_, nullptr, false),
            QDialog::Rejected);
  ASSERT_EQ(boxes_.shown().size(), shown + 1);
  EXPECT_EQ(boxes_.shown().back().text,
            refused.arg("PasswordResetMode, SecureDeleteMethod", "shown"));
  // The password summary shows none of those members.
  QTimer::singleShot(0, [] {
    if (QWidget* summary = QApplication::activeModalWidget()) summary->close();
  });
  // This call blocks in its own event loop until the timer closes the window, so the timer has to
  // be set first. An unchanged box count shows that nothing was refused.
  DoViewOfficeOptionsDlg(policy_, services_, &parent_, nullptr, true);
  EXPECT_EQ(boxes_.shown().size(), shown + 1);
}

// The first sheet is left untouched and closes without a question. The second has one click on it,
// so No must keep it open and Yes must close it.
TEST_F(OfficeOptionsDlgTest, SheetCancelAsksOnlyAfterAChange) {
  {
    COfficeOptionsDlg sheet(policy_, services_, &parent_);
    Open(sheet);
    sheet.reject();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(boxes_.shown().empty());
  }
  COfficeOptionsDlg sheet(policy_, services_, &parent_);
  Open(sheet);
  sheet.Pages().key->PasswordReset()->click();
  boxes_.SetNextAnswer(QMessageBox::No);
  sheet.reject();
  EXPECT_TRUE(sheet.isVisible());
  boxes_.SetNextAnswer(QMessageBox::Yes);
  sheet.reject();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
  // Two identical questions, one for the No and one for the Yes; the untouched sheet added none.
  EXPECT_EQ(BoxTexts(),
            (std::vector<QString>(2, "Are you sure you want to discard your changes?")));
  EXPECT_EQ(policy_.PasswordResetMode, 0) << "a cancelled sheet harvests nothing";
}

TEST_F(OfficeOptionsDlgTest, WizardStepsTitlesCancelAndFinish) {
  // A default policy has no security level, so the wizard opens on the level page, whose empty
  // step name leaves the caption without a suffix.
  COfficeOptions fresh;
  COfficeOptionsWizard wizard(fresh, services_, &parent_);
  Open(wizard);
  EXPECT_EQ(wizard.windowTitle(), "Vaulder - Security Policy Wizard");
  EXPECT_FALSE(wizard.button(QWizard::BackButton)->isVisible());
  wizard.button(QWizard::HelpButton)->click();
  EXPECT_EQ(services_.calls, std::vector<std::string>{"help"});

  boxes_.SetNextAnswer(QMessageBox::No);
  wizard.reject();
  EXPECT_TRUE(wizard.isVisible()) << "the wizard asks even when nothing changed";
  EXPECT_EQ(boxes_.shown().back().icon, QMessageBox::Warning);
  EXPECT_EQ(boxes_.shown().back().text,
            "If you cancel now you will not be able to connect to Vaulder at this time.\nAre you "
            "sure you want to cancel?");

  // The third button, so 2 is what the level step has to write into the policy.
  wizard.Pages().level->Level(2)->click();
  const char* titles[] = {"Keys", "Passwords", "Miscellaneous"};
  // Each next() checks and harvests the step it leaves, then sets the title of the one it enters.
  // The text customization page is not among the titles because the wizard ends on the
  // miscellaneous step.
  for (const char* step : titles) {
    wizard.next();
    EXPECT_EQ(wizard.windowTitle(), QString("Vaulder - Security Policy Wizard - ") + step);
  }
  COfficeOptionsPassphrasePage* password = wizard.Pages().password;
  // The wizard hides this choice, yet the policy must come out with ForcePasswordUpgrade set, as
  // checked at the end.
  EXPECT_FALSE(password->Box(kPolicyForcePasswordUpgrade)->isVisible());
  EXPECT_FALSE(password->ForceUpgradeText()->isVisible());
  EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isVisible());
  EXPECT_FALSE(wizard.button(QWizard::NextButton)->isVisible()) << "the wizard ends here";
  // Finish runs the last step's check and harvest before accept() closes the wizard with its own
  // result code.
  wizard.button(QWizard::FinishButton)->click();
  EXPECT_EQ(wizard.result(), kWizardFinish);
  EXPECT_EQ(fresh.SecurityLevel, 2);
  EXPECT_TRUE(fresh.ForcePasswordUpgrade);
}

TEST_F(OfficeOptionsDlgTest, WizardNextStaysOnABadValue) {
  COfficeOptions fresh;
  COfficeOptionsWizard wizard(fresh, services_, &parent_);
  Open(wizard);
  // Passes without a click because the level page preselects its first button.
  wizard.next();
  // 61 is more than the key page accepts.
  wizard.Pages().key->ExpiryMonths()->setText("61");
  wizard.next();
  EXPECT_EQ(wizard.currentPage()->title(), QString());
  // A step sets the window title when it is entered, so the unchanged "Keys" shows that the
  // password step was never reached.
  EXPECT_EQ(wizard.windowTitle(), "Vaulder - Security Policy Wizard - Keys");
  ASSERT_TRUE(wizard.Pages().key->LastProblem());
  EXPECT_EQ(wizard.Pages().key->LastProblem()->title, "Invalid Expiry Time");
}

TEST_F(OfficeOptionsDlgTest, DisabledDefaultAgentIsReportedOnceAndTheShortListSaved) {
  policy_.AccountRecoveryMode = 1;
  policy_.RecoveryAgentCount = 3;
  policy_.RecoveryThreshold = 2;
  // carol is disabled, dave has no keys and zed is not in the user list, so three of the five
  // names go. A single box covers them all.
  policy_.DefaultRecoveryAgents = {"alice", "bob", "carol", "dave", "zed"};
  COfficeOptionsDlg sheet(policy_, services_, &parent_);
  Open(sheet);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{
                            "One or more users in the default recovery agents list have been "
                            "disabled or have insufficient keys.\nThese users will be removed from "
                            "the list."});
  QTreeWidget* agents = sheet.Pages().key->Agents();
  ASSERT_EQ(agents->topLevelItemCount(), 2);
  EXPECT_EQ(agents->topLevelItem(0)->text(0), "alice");
  EXPECT_EQ(agents->topLevelItem(0)->text(2), "Yes");
  EXPECT_EQ(agents->topLevelItem(1)->text(2), "No");
  // Dropping the names counts as a change by itself, which lets the user save the shorter list
  // without touching a control.
  EXPECT_TRUE(sheet.OkButton()->isEnabled()) << "the page counts as changed";
  sheet.accept();
  // Two agents are left against a RecoveryAgentCount of 3, and the sheet still accepts them.
  EXPECT_EQ(policy_.DefaultRecoveryAgents, (std::vector<std::string>{"alice", "bob"}));
  EXPECT_TRUE(policy_.Changed);
}

// With no user list the names cannot be matched and the tree stays empty. The harvest must then
// leave the stored names alone instead of saving an empty list, and that includes carol, who would
// be dropped if the list could be read.
TEST_F(OfficeOptionsDlgTest, UnreadableUserListKeepsTheStoredAgents) {
  policy_.AccountRecoveryMode = 1;
  policy_.DefaultRecoveryAgents = {"alice", "carol"};
  services_.users = nullptr;
  COfficeOptionsDlg sheet(policy_, services_, &parent_);
  Open(sheet);
  EXPECT_EQ(sheet.Pages().key->Agents()->topLevelItemCount(), 0);
  sheet.Pages().key->Threshold()->setValue(2);
  // Marks the sheet as changed, so the accept that follows has an edit to save.
  sheet.Pages().key->Expiry()->click();
  sheet.accept();
  EXPECT_EQ(policy_.DefaultRecoveryAgents, (std::vector<std::string>{"alice", "carol"}));
}

TEST_F(OfficeOptionsDlgTest, AgentsChosenThroughThePicker) {
  policy_.AccountRecoveryMode = 1;
  policy_.DefaultRecoveryAgents = {"alice", "carol"};
  COfficeOptionsDlg sheet(policy_, services_, &parent_);
  Open(sheet);
  // Must be set before the click, since the picker answers during it.
  services_.picked = {"bob", "alice"};
  sheet.Pages().key->Button(kPolicyAddRemoveAgents)->click();
  // The picker is offered only alice as the current choice, because carol was already dropped when
  // the page was filled.
  EXPECT_EQ(services_.calls, std::vector<std::string>{"pick Default Recovery Agents 0 alice"});
  sheet.accept();
  // The picker answered bob first, but the policy ends with alice first, so the stored order is
  // not the picker's.
  EXPECT_EQ(policy_.DefaultRecoveryAgents, (std::vector<std::string>{"alice", "bob"}));
}

// The total is the upper limit of the threshold. Going from 6 to 3 lowers that limit to 3 and
// pulls the threshold down from 5 to 3; equal numbers are allowed.
TEST_F(OfficeOptionsDlgTest, LoweringTheTotalLowersTheThreshold) {
  policy_.AccountRecoveryMode = 1;
  policy_.RecoveryAgentCount = 6;
  policy_.RecoveryThreshold = 5;
  COfficeOptionsDlg sheet(policy_, services_, &parent_);
  Open(sheet);
  COfficeOptionsKeyPage* key = sheet.Pages().key;
  EXPECT_EQ(key->Threshold()->value(), 5);
  key->Total()->setValue(3);
  EXPECT_EQ(key->Threshold()->value(), 3);
  EXPECT_EQ(key->Threshold()->maximum(), 3);
  sheet.accept();
  EXPECT_EQ(policy_.RecoveryAgentCount, 3);
  EXPECT_EQ(policy_.RecoveryThreshold, 3);
  EXPECT_TRUE(policy_.Changed);
}

TEST_F(OfficeOptionsDlgTest, QuestionsAddDuplicateAndResetAll) {
  policy_.PasswordResetMode = 1;
  policy_.UseCustomQuestions = true;
  policy_.PasswordResetQuestions = {"Our own question?", "Second question?"};
  COfficeOptionsDlg sheet(policy_, services_, &parent_);
  Open(sheet);
  COfficeOptionsKeyPage* key = sheet.Pages().key;
  QTreeWidget* questions = key->Questions();
  ASSERT_EQ(questions->topLevelItemCount(), 2);
  key->Button(kPolicyAddQuestion)->click();
  // The two stored questions hold rows 0 and 1, so the new one is row 2.
  QTreeWidgetItem* added = questions->topLevelItem(2);
  EXPECT_EQ(added->text(0), "New Question");
  // Ends any open editor on the new row, since the texts below are set straight on the item
  // instead of being typed.
  questions->closePersistentEditor(added, 0);
  // Repeats the text of row 1. The edit is refused with a message and the row goes back to what it
  // held before.
  added->setText(0, "Second question?");
  EXPECT_EQ(boxes_.shown().back().text, "This question already exists.");
  EXPECT_EQ(added->text(0), "New Question");
  added->setText(0, "  Third question?");
  EXPECT_EQ(added->text(0), "  Third question?") << "an accepted edit keeps the text as typed";

  // The reset asks for confirmation, so the answer has to be ready before the click.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  key->Button(kPolicyResetQuestions)->click();
  // The built-in questions replace the three rows instead of being added to them.
  EXPECT_EQ(questions->topLevelItemCount(), 16);
  EXPECT_TRUE(key->ResetToBuiltIn());
  sheet.accept();
  EXPECT_FALSE(policy_.UseCustomQuestions);
  // The built-in questions are not copied into the policy; it only records that no custom ones are
  // in use.
  EXPECT_TRUE(policy_.PasswordResetQuestions.empty());
  EXPECT_TRUE(policy_.Changed);
}

TEST_F(OfficeOptionsDlgTest, ExpiryForcesReuseAndDictionaryRemembersPhrases) {
  // -1 means that reuse is not restricted, so the reuse box starts unchecked.
  policy_.PasswordHistoryMonths = -1;
  COfficeOptionsDlg sheet(policy_, services_, &parent_);
  Open(sheet);
  // Pages are filled when first shown, so the tab has to be opened before its controls are read.
  sheet.tabs()->setCurrentIndex(1);
  COfficeOptionsPassphrasePage* page = sheet.Pages().password;
  EXPECT_TRUE(page->Box(kPolicyForcePasswordUpgrade)->isVisible());
  QCheckBox* expiry = page->Box(kPolicyPasswordExpiry);
  QCheckBox* reuse = page->Box(kPolicyDisallowReuse);
  EXPECT_FALSE(reuse->isChecked());
  // Turning expiry on checks the reuse box and locks it; turning it off brings back the earlier
  // choice. That is tried once from an unchecked box and, further down, once from a checked one.
  expiry->click();
  EXPECT_TRUE(reuse->isChecked());
  EXPECT_FALSE(reuse->isEnabled());
  expiry->click();
  EXPECT_FALSE(reuse->isChecked()) << "the choice from before comes back";
  EXPECT_TRUE(reuse->isEnabled());

  reuse->click();
  // The index is a position in the list and not a number of months: item 7 is saved as 12.
  page->History()->setCurrentIndex(7);  // "12 months"
  expiry->click();
  expiry->click();
  EXPECT_TRUE(reuse->isChecked());

  QCheckBox* dictionary = page->Box(kPolicyDisallowDictionaryWords);
  QCheckBox* phrases = page->Box(kPolicyAllowPhrases);
  EXPECT_TRUE(phrases->isChecked());
  // The phrases box follows the opposite rule: forbidding dictionary words clears and locks it,
  // and allowing them again restores the check.
  dictionary->click();
  EXPECT_FALSE(phrases->isChecked());
  EXPECT_FALSE(phrases->isEnabled());
  dictionary->click();
  EXPECT_TRUE(phrases->isChecked());

  sheet.accept();
  EXPECT_EQ(policy_.PasswordHistoryMonths, 12);
  // Four clicks on expiry leave it off, which is saved as -1.
  EXPECT_EQ(policy_.PasswordExpiryDays, -1);
}

TEST_F(OfficeOptionsDlgTest, StoredHistoryValuesSelectTheirItems) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "1 month"}, {12, "12 months"}, {COfficeOptions::kUnlimitedHistory, "Unlimited"}};
  for (const auto& [months, text] : cases) {
    // A page is filled once, so each value gets a sheet of its own.
    policy_.PasswordHistoryMonths = months;
    COfficeOptionsDlg sheet(policy_, services_, &parent_);
    Open(sheet);
    sheet.tabs()->setCurrentIndex(1);
    EXPECT_EQ(sheet.Pages().password->History()->currentText(), text);
  }
}

TEST_F(OfficeOptionsDlgTest, MiscPageFillsAndHarvests) {
  // A stored 0 is shown as 1 and saved as 1, even though nobody edits the field.
  policy_.SecureDeleteRepetitions = 0;
  // 0 means no forced inactivity limit: the field is empty and disabled. Ticking the box suggests
  // 60, and clearing it again must save 0 and not the suggested 60.
  policy_.MaxInactivityMinutes = 0;
  policy_.AutoEmailNotificationDefault = true;
  COfficeOptionsDlg sheet(policy_, services_, &parent_);
  Open(sheet);
  sheet.tabs()->setCurrentIndex(2);
  COfficeOptionsMiscPage* page = sheet.Pages().misc;
  EXPECT_EQ(page->Repetitions()->text(), "1");
  EXPECT_EQ(page->MaxMinutes()->text(), "");
  EXPECT_FALSE(page->MaxMinutes()->isEnabled());
  EXPECT_TRUE(page->Box(kPolicyAutoEmailNotification)->isChecked());
  page->Box(kPolicyForceInactivity)->click();
  EXPECT_EQ(page->MaxMinutes()->text(), "60");
  page->Box(kPolicyForceInactivity)->click();
  sheet.accept();
  EXPECT_EQ(policy_.MaxInactivityMinutes, 0);
  EXPECT_EQ(policy_.SecureDeleteRepetitions, 1);
  EXPECT_TRUE(policy_.AutoEmailNotificationDefault);
}

TEST_F(OfficeOptionsDlgTest, LeavingAPageWithABadValueKeepsItInFront) {
  COfficeOptionsDlg sheet(policy_, services_, &parent_);
  Open(sheet);
  sheet.Pages().key->ExpiryMonths()->setText("0");
  // The tab change triggers the check of the page being left; it fails, so the sheet returns to
  // tab 0.
  sheet.tabs()->setCurrentIndex(2);
  EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
  ASSERT_TRUE(sheet.Pages().key->LastProblem());
  EXPECT_EQ(sheet.Pages().key->LastProblem()->control, kPolicyKeyExpiryMonths);
  // OK runs the same check: the sheet stays open and the policy keeps its 24 months.
  sheet.accept();
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(policy_.KeyExpiryMonths, 24);
}

}  // namespace
}  // namespace vaulder_app
