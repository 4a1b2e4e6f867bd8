// The Root Security Officer's first login to an office whose policy nobody has configured,
// through the program's frame with the program's own dialogs (no recording seam): the
// login-time checks open the first-configuration wizard over the frame, the officer chooses
// the security level and the policy step by step and finishes; the user security wizard
// follows for the first password; the frame then completes the login. The server holds the
// office data at the chosen level with the policy as the wizard harvested it, signed by the
// officer, and the officer's keys made at that level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/engine_port.h"
#include "app/policy/office_options_dlg.h"
#include "app/policy/office_options_key_page.h"
#include "app/policy/office_options_password_pages.h"
#include "app/policy/policy_controls.h"
#include "app/records/office_options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/users/security_password_fields.h"
#include "app/users/security_user_wizard.h"
#include "engine/records/office_data.h"
#include "engine/records/user.h"
#include "engine/secure/serialization_wrappers.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/warnings/warning_dialog.h"
#include "platform/testing/recording_sound.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using vaulder::test_peer::office;
using vaulder::test_peer::office_options;

constexpr int kWaitMs = 120000;
constexpr char kNewPassword[] = "Quiet harbour lanterns 4417";
// The office's level; the wizard offers level 0 first, so choosing this one is seen.
constexpr int32_t kLevel = 1;

// Plays the officer at the wizards as they open modally over the frame, one step per tick,
// so that nothing of the test's own runs inside a nested dialog; the read-me texts the user
// security wizard opens are closed by a second timer.
class Officer {
 public:
  Officer() {
    QObject::connect(&steps_, &QTimer::timeout, [this] { Step(); });
    QObject::connect(&read_me_, &QTimer::timeout, [this] {
      if (auto* text =
              dynamic_cast<vaulder_gui::WarningDialogBase*>(QApplication::activeModalWidget())) {
        ++read_me_texts;
        text->OkButton()->click();
      }
    });
    steps_.start(20);
    read_me_.start(20);
  }

  // What the officer saw, in order: each wizard's window title at each step.
  std::vector<std::string> seen;
  int read_me_texts = 0;
  // The password rules the typed password did not meet, as the fields listed them.
  std::vector<std::string> unmet;

 private:
  void See(const QWidget& window) {
    const std::string title = window.windowTitle().toStdString();
    if (seen.empty() || seen.back() != title) seen.push_back(title);
  }

  void Step() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* wizard = dynamic_cast<COfficeOptionsWizard*>(modal)) {
      See(*wizard);
      const OfficeOptionsPages& pages = wizard->Pages();
      const QWizardPage* current = wizard->currentPage();
      const auto on = [current](COfficeOptionsPropertyPage* page) {
        auto* step = dynamic_cast<const OfficeOptionsWizardStep*>(current);
        return step != nullptr && step->Page() == page;
      };
      if (on(pages.level)) {
        pages.level->Level(kLevel)->click();
        wizard->next();
      } else if (on(pages.key)) {
        pages.key->Expiry()->setChecked(true);
        pages.key->ExpiryMonths()->setText("18");
        wizard->next();
      } else if (on(pages.password)) {
        if (!pages.password->Box(kPolicyPasswordExpiry)->isChecked())
          pages.password->Box(kPolicyPasswordExpiry)->click();
        pages.password->ExpiryDays()->setText("120");
        pages.password->MinLength()->setText("12");
        // Rules the officer's chosen password is not made for.
        for (const int rule : {kPolicyDisallowKnownValues, kPolicyDisallowDictionaryWords,
                               kPolicyQualityChecks, kPolicyBidirectionalChecks}) {
          if (pages.password->Box(rule)->isChecked()) pages.password->Box(rule)->click();
        }
        wizard->next();
      } else if (on(pages.misc)) {
        pages.misc->MaxMinutes()->setText("25");
        wizard->button(QWizard::FinishButton)->click();
      }
      return;
    }
    if (auto* sheet = dynamic_cast<CUserSecurityDlg*>(modal)) {
      See(*sheet);
      CUserSecurityPagePassword* password = sheet->PasswordPage();
      if (sheet->currentPage() == sheet->First()) {
        sheet->next();
      } else if (sheet->currentPage() == password) {
        if (!password->read_me_done()) {
          // The read-me text opens modally: clicked outside this tick.
          QMetaObject::invokeMethod(password->ReadMe(), "click", Qt::QueuedConnection);
        } else if (!sheet->button(QWizard::NextButton)->isEnabled()) {
          if (typed_) return;  // refused: the rows the fields list say why
          typed_ = true;
          QApplication::setActiveWindow(sheet);
          NewPasswordFields& fields = *password->Fields();
          fields.Clear();
          fields.NewPassword()->setFocus();
          QTest::keyClicks(fields.NewPassword(), kNewPassword);
          fields.Confirmation()->setFocus();
          QTest::keyClicks(fields.Confirmation(), kNewPassword);
          unmet = fields.Rows();
        } else {
          sheet->next();
        }
      } else if (sheet->currentPage() == sheet->Welcome()) {
        sheet->button(QWizard::FinishButton)->click();
      }
    }
  }

  QTimer steps_;
  QTimer read_me_;
  bool typed_ = false;
};

class FirstLoginServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitializeLogOnce();
    RegisterFrontEndClasses();
    office_options options;
    options.level = kLevel;
    options.user_count = 2;
    options.object_count = 0;
    vaulder::test_server::use_client_records(options.makers, kLevel);
    options.with_office_data = false;
    // user01 signs the office's keys; the root officer who logs in first is user02.
    options.members[office::user_name(1)].officer = true;
    options.members[office::user_name(1)].without_key_set = true;
    office_ = new office(options);
    server_ = new vaulder::test_server::server(*office_, {});
  }
  static void TearDownTestSuite() {
    delete server_;
    delete office_;
    server_ = nullptr;
    office_ = nullptr;
  }

  static office* office_;
  static vaulder::test_server::server* server_;
};

office* FirstLoginServerTest::office_ = nullptr;
vaulder::test_server::server* FirstLoginServerTest::server_ = nullptr;

TEST_F(FirstLoginServerTest, TheRootOfficerConfiguresThePolicyInTheWizardAndMakesKeys) {
  const std::string officer = office::user_name(1);
  FrameTestHome home(fs::temp_directory_path() /
                     ("vaulder_first_login_" + std::to_string(getpid())));
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  AnsweredFrameDialogs dialogs;
  dialogs.answer = [&](connection_parameters& profile) {
    const fs::path folder = home.root() / "data";
    fs::create_directories(folder);
    profile.user_name = officer;
    profile.office_name = office_->name();
    profile.password = office_->passphrase(officer);
    profile.use_internet_server = false;
    profile.intranet_server_host = "127.0.0.1";
    profile.server_port = std::to_string(server_->port());
    profile.keep_alive_timeout = "30";
    profile.data_directory = folder.string() + "/";
  };
  MainFrameSetup setup;
  setup.settings = &home.settings();
  setup.dialogs = &dialogs;
  platform::testing::RecordingSound sound;
  NoMailSent mail;
  ProgramFrame::Services services;  // the program's own prompts and login-time checks
  services.sound = &sound;
  services.sender = &mail;
  services.socket_path = (home.root() / "socket").string();
  const auto shown = [&boxes] {
    std::vector<std::string> out;
    for (const auto& box : boxes.shown()) out.push_back(box.text.toStdString());
    return out;
  };
  {
    Officer person;
    ProgramFrame program(std::move(setup), services);
    CMainFrame& frame = program.Frame();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return frame.GetConnectionState() == kOnline && frame.IsLoginWorkDone() &&
                 !frame.IsWaitingForServer() && frame.Central() != nullptr &&
                 frame.Central()->Queue().IsEmpty();
        },
        kWaitMs))
        << ::testing::PrintToString(shown()) << ::testing::PrintToString(person.seen)
        << ::testing::PrintToString(person.unmet);
    const std::vector<std::string> steps = {
        "Vaulder - Security Policy Wizard",
        "Vaulder - Security Policy Wizard - Keys",
        "Vaulder - Security Policy Wizard - Passwords",
        "Vaulder - Security Policy Wizard - Miscellaneous",
        "Vaulder - User Security Wizard",
        "Vaulder - User Security Wizard - Password",
    };
    ASSERT_GE(person.seen.size(), steps.size()) << ::testing::PrintToString(person.seen);
    EXPECT_EQ(std::vector<std::string>(person.seen.begin(), person.seen.begin() + 6), steps);
    EXPECT_EQ(person.read_me_texts, 1);
    EXPECT_TRUE(shown().empty()) << ::testing::PrintToString(shown());

    // The frame holds the configured policy for the rest of the session.
    ASSERT_NE(frame.GetCachedOfficeOptions(), nullptr);
    EXPECT_TRUE(frame.GetCachedOfficeOptions()->Configured);
    EXPECT_EQ(frame.GetCachedOfficeOptions()->SecurityLevel, kLevel);
    EXPECT_EQ(frame.GetCachedOfficeOptions()->MaxInactivityMinutes, 25);

    frame.Disconnect(false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame.Engine().get_state() == kEngineClosed; }, kWaitMs));
  }
  vaulder_gui::SetMessageBoxes(nullptr);

  // The server's office data: the chosen level, and the policy as the wizard harvested it in
  // its current version (class 0x10014 as a varint, then version 4), signed by the officer.
  vaulder_office_data data;
  office_->get_office_data(data);
  ASSERT_TRUE(data.is_set());
  EXPECT_EQ(data.get_security_level(), kLevel);
  const ClearBuffer& envelope = data.get_data();
  ASSERT_GT(envelope.GetSize(), 9u);
  EXPECT_EQ(std::vector<uint8_t>(envelope.GetData() + 5, envelope.GetData() + 9),
            (std::vector<uint8_t>{0x94, 0x80, 0x04, 0x04}));
  std::unique_ptr<vaulder_serialized_object> read;
  vaulder::serialize_object_from_array(envelope, vaulder::test_server::client_records_builder,
                                       COfficeOptions::kClassTag, read);
  auto* policy = dynamic_cast<COfficeOptions*>(read.get());
  ASSERT_NE(policy, nullptr);
  EXPECT_TRUE(policy->Configured);
  EXPECT_EQ(policy->SecurityLevel, kLevel);
  EXPECT_EQ(policy->KeyExpiryMonths, 18);
  EXPECT_EQ(policy->PasswordExpiryDays, 120);
  EXPECT_EQ(policy->MinPasswordLength, 12);
  EXPECT_FALSE(policy->DisallowDictionaryWords);
  EXPECT_FALSE(policy->DoQualityChecks);
  EXPECT_EQ(policy->MaxInactivityMinutes, 25);
  EXPECT_EQ(data.get_signature().get_signer_name(), officer);

  // The officer's keys at that level and the password of the user security wizard.
  const std::unique_ptr<vaulder_user> held = office_->find_user(officer);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->get_key_set_count(), 1);
  EXPECT_EQ(held->get_security_level(), kLevel);
  int32_t expiry_days = 0;
  uint32_t snapshot = 0;
  held->get_hashed_passphrase().get_passphrase_policy_snapshot(&expiry_days, &snapshot);
  EXPECT_EQ(expiry_days, 120);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
