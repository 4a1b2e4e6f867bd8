// The Options sheet offscreen: OK only after a change, the pages' edge cases, the sound Test
// through a recording player, the streaming settings and their reconnect balloon (once), and
// the summary dialog of the policy.
#include "app/policy/options_tab_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "app/policy/office_options_summary_dlg.h"
#include "app/policy/policy_controls.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/testing/recording_policy_services.h"
#include "app/testing/users_fixtures.h"
#include "engine/objects/digital_signature.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/testing/balloon_probe.h"
#include "gui_components/testing/scripted_file_dialogs.h"
#include "gui_components/utilities/message_box.h"
#include "platform/profile_settings.h"

namespace vaulder_app {
namespace {

enum Page { kDocuments, kMessages, kChat, kSecurity, kExtensions, kLocal, kOther };

class OptionsTabDlgTest : public ::testing::Test {
 protected:
  OptionsTabDlgTest() {
    vaulder_gui::SetApplicationProfile(&settings_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::SetFileDialogs(&dialogs_);
    options_.Changed = false;
  }
  ~OptionsTabDlgTest() override {
    vaulder_gui::CloseBalloons();
    sheet_.reset();
    vaulder_gui::SetFileDialogs(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetApplicationProfile(nullptr);
  }

  COptionsTabDlg& Open(int page) {
    sheet_ = std::make_unique<COptionsTabDlg>(options_, policy_, services_, &parent_);
    sheet_->show();
    sheet_->tabs()->setCurrentIndex(page);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return *sheet_;
  }
  template <class T>
  T* Control(int page, int id) {
    return sheet_->Page(page)->Get<T>(id);
  }

  platform::InMemoryProfileSettings settings_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::ScriptedFileDialogs dialogs_;
  testing::RecordingPolicyServices services_;
  COptions options_;
  COfficeOptions policy_;
  QWidget parent_;
  std::unique_ptr<COptionsTabDlg> sheet_;
};

TEST_F(OptionsTabDlgTest, OkOnlyAfterAChangeAndChangedOnlyOnADifference) {
  COptionsTabDlg& sheet = Open(kDocuments);
  EXPECT_EQ(sheet.windowTitle(), "Vaulder - Options");
  ASSERT_EQ(sheet.tabs()->count(), 7);
  const char* captions[] = {"Documents",  "Messages", "Chat", "Security",
                            "Extensions", "Local",    "Other"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(sheet.tabs()->tabText(i), captions[i]);
  EXPECT_FALSE(sheet.OkButton()->isEnabled());
  sheet.buttons()->button(QDialogButtonBox::Help)->click();
  EXPECT_EQ(services_.calls, std::vector<std::string>{"help"});
  EXPECT_FALSE(sheet.OkButton()->isEnabled()) << "Help marks nothing";
  EXPECT_EQ(Control<QLineEdit>(kDocuments, kOptionsRecentCount)->text(), "10");
  Control<QCheckBox>(kDocuments, kOptionsShowCheckInOptions)->click();
  EXPECT_TRUE(sheet.OkButton()->isEnabled());
  EXPECT_EQ(sheet.windowTitle(), "Vaulder - Options *");
  Control<QCheckBox>(kDocuments, kOptionsShowCheckInOptions)->click();
  sheet.accept();
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_FALSE(options_.Changed);
}

TEST_F(OptionsTabDlgTest, RecentDocumentCountEdges) {
  const std::pair<const char*, bool> cases[] = {
      {"0", false}, {"1", true}, {"1000", true}, {"1001", false}, {"", false}};
  for (const auto& [count, accepted] : cases) {
    SCOPED_TRACE(count);
    COptionsTabDlg& sheet = Open(kDocuments);
    Control<QLineEdit>(kDocuments, kOptionsRecentCount)->setText(count);
    sheet.accept();
    EXPECT_EQ(sheet.isVisible(), !accepted);
    if (!accepted) {
      ASSERT_TRUE(sheet.Page(kDocuments)->LastProblem());
      EXPECT_EQ(sheet.Page(kDocuments)->LastProblem()->title, "Invalid Recent Document Count");
      ASSERT_NE(vaulder_gui::ShownBalloon(), nullptr);
      EXPECT_EQ(vaulder_gui::ShownBalloon()->windowTitle(), "Invalid Recent Document Count");
      vaulder_gui::CloseBalloons();
    }
  }
}

TEST_F(OptionsTabDlgTest, PolicyMaximumCapsTheInactivityMinutes) {
  policy_.MaxInactivityMinutes = 30;
  options_.InactivityMinutes = 45;
  options_.InactivityTimeoutEnabled = false;
  COptionsTabDlg& sheet = Open(kSecurity);
  EXPECT_EQ(Control<QLineEdit>(kSecurity, kOptionsInactivityMinutes)->text(), "30");
  EXPECT_TRUE(Control<QCheckBox>(kSecurity, kOptionsInactivityTimeout)->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(kSecurity, kOptionsInactivityTimeout)->isEnabled());
  Control<QLineEdit>(kSecurity, kOptionsInactivityMinutes)->setText("31");
  sheet.tabs()->setCurrentIndex(kChat);
  EXPECT_EQ(sheet.tabs()->currentIndex(), kSecurity);
  EXPECT_EQ(sheet.Page(kSecurity)->LastProblem()->text,
            "You must enter a valid count value for inactivity timeout minutes.\nPlease enter a "
            "value between 1 and 30.");
}

TEST_F(OptionsTabDlgTest, WarningsLockedWhenTheOfficeForbidsSuppression) {
  policy_.AllowWarningSuppression = false;
  options_.ShowEditWarning = false;
  Open(kSecurity);
  for (int id : {kOptionsEditWarning, kOptionsViewWarning, kOptionsImportWarning,
                 kOptionsExportWarning, kOptionsWorkWarning, kOptionsSecureDeleteWarning,
                 kOptionsKeyTrustWarning, kOptionsEmailWarning}) {
    EXPECT_TRUE(Control<QCheckBox>(kSecurity, id)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(kSecurity, id)->isEnabled());
  }
}

TEST_F(OptionsTabDlgTest, CustomSoundWithoutAFileBlocksLeavingLocal) {
  COptionsTabDlg& sheet = Open(kLocal);
  QComboBox* combo = Control<QComboBox>(kLocal, kOptionsMessageSound);
  combo->setCurrentIndex(2);
  emit combo->activated(2);
  EXPECT_TRUE(Control<QLineEdit>(kLocal, kOptionsMessageSoundPath)->isEnabled());
  sheet.tabs()->setCurrentIndex(kOther);
  EXPECT_EQ(sheet.tabs()->currentIndex(), kLocal);
  EXPECT_EQ(sheet.Page(kLocal)->LastProblem()->control, kOptionsMessageSoundPath);

  // Test: the built-in sound, then the chosen file, through the player.
  Control<QPushButton>(kLocal, kOptionsDocumentSoundTest)->click();
  Control<QPushButton>(kLocal, kOptionsMessageSoundTest)->click();
  EXPECT_EQ(services_.sound.played.size(), 1u) << "an empty custom path plays nothing";
  dialogs_.SetNextAnswer(QStringList{"/tmp/ding.wav"});
  Control<QPushButton>(kLocal, kOptionsMessageSoundBrowse)->click();
  EXPECT_EQ(dialogs_.requests.back().title, "Please select a WAV sound file");
  Control<QPushButton>(kLocal, kOptionsMessageSoundTest)->click();
  Control<QPushButton>(kLocal, kOptionsChatSoundTest)->click();
  ASSERT_EQ(services_.sound.played.size(), 3u);
  EXPECT_TRUE(services_.sound.played[0].rfind("data ", 0) == 0);
  EXPECT_NE(services_.sound.played[0], "data 0") << "the built-in WAV 153";
  EXPECT_EQ(services_.sound.played[1], "file /tmp/ding.wav");
  EXPECT_NE(services_.sound.played[2], "data 0") << "the built-in WAV 214";
  services_.sound.answer = false;
  Control<QPushButton>(kLocal, kOptionsMessageSoundTest)->click();
  EXPECT_EQ(boxes_.shown().back().text,
            "Unable to play sound.\n\nNo sound player is installed (looked for paplay and aplay).");

  sheet.accept();
  EXPECT_EQ(options_.MessageSoundPath, "/tmp/ding.wav");
  EXPECT_TRUE(options_.Changed);
}

// Test and Browse store nothing themselves: a sound tested (played or not) and a Browse
// cancelled leave the sheet unchanged, OK off; the file Browse brings into the path marks it.
TEST_F(OptionsTabDlgTest, TestingASoundOrCancellingBrowseChangesNothing) {
  options_.ChatUseSound = true;
  options_.ChatSoundPath = "/tmp/chat.wav";
  COptionsTabDlg& sheet = Open(kLocal);
  QCoreApplication::processEvents();
  for (const bool plays : {true, false}) {
    services_.sound.answer = plays;
    Control<QPushButton>(kLocal, kOptionsDocumentSoundTest)->click();
    Control<QPushButton>(kLocal, kOptionsChatSoundTest)->click();
  }
  Control<QPushButton>(kLocal, kOptionsChatSoundBrowse)->click();
  EXPECT_EQ(services_.sound.played.size(), 4u);
  EXPECT_EQ(services_.sound.played[1], "file /tmp/chat.wav");
  EXPECT_FALSE(sheet.IsChanged());
  EXPECT_FALSE(sheet.OkButton()->isEnabled());
  dialogs_.SetNextAnswer(QStringList{"/tmp/bell.wav"});
  Control<QPushButton>(kLocal, kOptionsChatSoundBrowse)->click();
  EXPECT_TRUE(sheet.IsChanged());
}

TEST_F(OptionsTabDlgTest, ExtensionsAddOnceLowerCase) {
  COptionsTabDlg& sheet = Open(kExtensions);
  QTreeWidget* list = Control<QTreeWidget>(kExtensions, kOptionsExtensionList);
  const int before = list->topLevelItemCount();
  EXPECT_EQ(before, 21);
  Control<QLineEdit>(kExtensions, kOptionsAddExtensionEdit)->setText("Drawing.VSD");
  Control<QPushButton>(kExtensions, kOptionsAddExtension)->click();
  EXPECT_EQ(list->topLevelItemCount(), before + 1);
  EXPECT_EQ(list->findItems("vsd", Qt::MatchExactly, 0).size(), 1);
  EXPECT_EQ(list->findItems("vsd", Qt::MatchExactly, 0).first()->text(1).isEmpty(), false);
  Control<QLineEdit>(kExtensions, kOptionsAddExtensionEdit)->setText("PDF");
  Control<QPushButton>(kExtensions, kOptionsAddExtension)->click();
  EXPECT_EQ(list->topLevelItemCount(), before + 1);
  // Enter in the edit adds and leaves the sheet open.
  Control<QLineEdit>(kExtensions, kOptionsAddExtensionEdit)->setText("notes.Md");
  QTest::keyClick(Control<QLineEdit>(kExtensions, kOptionsAddExtensionEdit), Qt::Key_Return);
  EXPECT_EQ(list->findItems("md", Qt::MatchExactly, 0).size(), 1);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_TRUE(Control<QLineEdit>(kExtensions, kOptionsAddExtensionEdit)->text().isEmpty());

  // Unchecking "safe extensions only" shows the Trust List warning first.
  services_.result = vaulder_gui::kPopupKilled;
  Control<QCheckBox>(kExtensions, kOptionsTrustedOnly)->click();
  EXPECT_EQ(services_.calls, std::vector<std::string>{"warning 6"});
  EXPECT_TRUE(Control<QCheckBox>(kExtensions, kOptionsTrustedOnly)->isChecked());
  services_.result = 1;
  Control<QCheckBox>(kExtensions, kOptionsTrustedOnly)->click();
  EXPECT_FALSE(list->isEnabled());
  sheet.accept();
  EXPECT_FALSE(options_.OpenTrustedExtensionsOnly);
  EXPECT_TRUE(options_.IsExtensionTrusted("x.anything"));
  options_.OpenTrustedExtensionsOnly = true;
  EXPECT_TRUE(options_.IsExtensionTrusted("plan.vsd"));
  EXPECT_TRUE(options_.IsExtensionTrusted("notes.md"));
}

TEST_F(OptionsTabDlgTest, HidingAFilterAndRestoringItLeavesChangedClear) {
  COptionsTabDlg& sheet = Open(kOther);
  QTreeWidget* filters = Control<QTreeWidget>(kOther, kOptionsFilterList);
  ASSERT_EQ(filters->topLevelItemCount(), 12);
  QTreeWidgetItem* all = filters->findItems("All Documents", Qt::MatchExactly).first();
  all->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(sheet.OkButton()->isEnabled());
  all->setCheckState(0, Qt::Checked);
  sheet.accept();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_FALSE(options_.Changed);
  EXPECT_TRUE(options_.HiddenFilters.empty());
}

TEST_F(OptionsTabDlgTest, StreamingSettingsShownOnRequestWithOneReconnectBalloon) {
  {
    COptionsTabDlg& hidden = Open(kOther);
    auto* other = static_cast<COptionsPageOther*>(hidden.Page(kOther));
    EXPECT_FALSE(other->StreamingShown());
    EXPECT_FALSE(Control<QSpinBox>(kOther, kOptionsUploadChunkSize)->isVisible());
  }
  ASSERT_TRUE(
      settings_.WriteProfileString("Main Window Settings", "Show Streaming Settings", "true"));
  COptionsTabDlg& sheet = Open(kOther);
  auto* other = static_cast<COptionsPageOther*>(sheet.Page(kOther));
  EXPECT_TRUE(other->StreamingShown());
  QSpinBox* chunk = Control<QSpinBox>(kOther, kOptionsUploadChunkSize);
  EXPECT_TRUE(chunk->isVisible());
  EXPECT_EQ(chunk->value(), 256);
  EXPECT_EQ(Control<QSpinBox>(kOther, kOptionsDeltaCandidate)->value(), 50);
  EXPECT_EQ(other->ReconnectBalloons(), 0);
  chunk->setValue(512);
  Control<QSpinBox>(kOther, kOptionsReconMemoryLimit)->setValue(100);
  EXPECT_EQ(other->ReconnectBalloons(), 1);
  sheet.accept();
  EXPECT_EQ(options_.UploadChunkKB, 512);
  EXPECT_EQ(options_.ReconMemoryMB, 100);
}

TEST_F(OptionsTabDlgTest, SummaryDialogModesAndVerify) {
  std::unique_ptr<vaulder_user_info> users = testing::MakeUserList({{"root", "Root Officer"}});
  services_.users = users.get();
  policy_.SecurityLevel = 0;
  {
    COfficeOptionsSummaryDlg dialog(policy_, nullptr, services_, false, &parent_);
    dialog.show();
    EXPECT_FALSE(dialog.Verify()->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "Vaulder - Security Policy Summary");
    EXPECT_EQ(dialog.Text()->toPlainText().toStdString(),
              policy_.ToString(false, "", "", "", false));
    // The policy's columns line up: every character the text shows is as wide as the next.
    QTextCursor cursor(dialog.Text()->document());
    cursor.movePosition(QTextCursor::NextCharacter);
    const QFont shown =
        cursor.charFormat().font().resolve(dialog.Text()->document()->defaultFont());
    const QFontMetrics metrics(shown);
    for (const QChar c : QStringLiteral("WMil0:. ")) {
      EXPECT_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance(QLatin1Char('x')))
          << shown.family().toStdString() << " '" << QString(c).toStdString() << "'";
    }
  }
  const vaulder_digital_signature signature = testing::MakeSignature({"root", 0, 1, 1700000000});
  COfficeOptionsSummaryDlg dialog(policy_, &signature, services_, true, &parent_);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Password Policy Summary");
  EXPECT_EQ(dialog.Label()->text(), "The password policy for this office is as follows:");
  EXPECT_TRUE(dialog.Text()->toPlainText().contains("User: root (Root Officer)"));
  EXPECT_FALSE(dialog.Text()->toPlainText().contains("Key expiry:"));
  dialog.Verify()->click();
  dialog.Help()->click();
  EXPECT_EQ(services_.calls,
            (std::vector<std::string>{
                "signature root 1 This digital signature applies to the office security policy.",
                "help"}));
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace vaulder_app
