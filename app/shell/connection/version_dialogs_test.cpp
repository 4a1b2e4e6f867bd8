/*
 * Drives the version notices, and the balloon dismissal question, as a person would: a dialog is
 * shown without a modal loop, a button is clicked by its control id, and the result, the fields
 * and the recorded side effects are compared. The fixture puts its own popup registry, profile,
 * link opener and message boxes in place of the program's, so no browser starts and no box waits
 * for an answer. ScriptedServerInformation supplies the version data; a test changes it before it
 * shows the dialog, because the notices fetch on opening.
 */
#include "app/shell/connection/version_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/shell/tray/balloon_dismiss_dialog.h"
#include "app/testing/recording_engine_port.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/testing/recording_url_opener.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/url_opening.h"
#include "platform/profile_settings.h"

namespace {
namespace VAULDER_UNITY_ID {

using vaulder_app::ServerVersionInformation;
using vaulder_app::VersionNoticeBase;

// An engine client that holds what the server sent about versions (or nothing).
class ScriptedServerInformation final : public vaulder_app::testing::RecordingEnginePort {
 public:
  // When nothing is available the outputs stay untouched, so a dialog has only its own defaults to
  // show. The count rises before that check and so includes the asks that fail.
  bool get_server_information(int32_t& protocol, int32_t& minimum, int32_t& latest,
                              std::string& comment, std::string& link,
                              std::string& third) override {
    ++asked;
    if (!available) return false;
    protocol = information.protocol;
    minimum = information.minimum_client_version;
    latest = information.latest_client_version;
    comment = information.comment;
    link = information.update_link;
    third = information.third_text;
    return true;
  }
  ServerVersionInformation information;
  bool available = true;
  int asked = 0;
};

// Lends its members to process-wide pointers for the length of one test. The dialogs are locals of
// the test bodies and are gone before the members they refer to.
class VersionNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetApplicationProfile(&profile_);
    vaulder_gui::SetUrlOpener(&opener_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    // The values follow the field order of ServerVersionInformation. Protocol 16 differs from this
    // client's 15, and its version 3.0.336 lies between the minimum 3.0.330 and the latest 3.1.12,
    // so no server text equals a client text by chance.
    server_.information = {16,
                           vaulder_app::MakeVersion(3, 0, 330),
                           vaulder_app::MakeVersion(3, 1, 12),
                           "Faster uploads",
                           "https://updates.example.org/vaulder",
                           "unused"};
  }
  // The members die with the fixture, so the global pointers to them must be cleared first.
  void TearDown() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::SetUrlOpener(nullptr);
    vaulder_gui::SetApplicationProfile(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // Shows the dialog without a modal loop and lets queued work (an end at once) run.
  static void ShowAndSettle(QDialog& dialog) {
    dialog.show();
    QCoreApplication::processEvents();
  }
  static void Click(QDialog& dialog, int id) {
    // AddButton names each button with its id in decimal, which makes Update Now "1". The
    // assertion below leaves only this helper, so after a missing button the test itself goes on.
    auto* button = dialog.findChild<QPushButton*>(QString::number(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  vaulder_gui::PopupRegistry registry_;
  platform::InMemoryProfileSettings profile_;
  vaulder_gui::RecordingUrlOpener opener_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  ScriptedServerInformation server_;
};

// 0xFEFFFFFE is negative as an int32_t but must not print a negative major number: its parts are
// 0xFE, 0xFF and 0xFFFE, or 254, 255 and 65534. Zero is an ordinary version, unlike -1.
TEST(VersionTextTest, VersionsAndProtocols) {
  const struct {
    int32_t version;
    const char* text;
  } cases[] = {
      {-1, "unknown"},
      {0, "0.0.0"},
      {vaulder_app::kClientVersion, "3.0.336"},
      {vaulder_app::kMinimumClientVersion, "3.0.323"},
      {static_cast<int32_t>(0xFEFFFFFEu), "254.255.65534"},
      {0x0102000A, "1.2.10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vaulder_app::VersionText(c.version).toStdString(), c.text) << c.version;
  }
  EXPECT_EQ(vaulder_app::ProtocolText(15), "Vaulder Protocol 15");
}

// In the last row the server holds zeros but answers that it has nothing. The fields must then
// show the defaults of -1 and not 0.0.0, which proves that the zeros were not taken over.
TEST_F(VersionNoticeTest, FieldsShowTheServerAndThisClientUnknownWhereMissing) {
  const struct {
    bool available;
    int32_t protocol, minimum, latest;
    const char *protocol_text, *minimum_text, *latest_text;
  } cases[] = {
      {true, 16, vaulder_app::MakeVersion(3, 0, 330), vaulder_app::MakeVersion(3, 1, 12),
       "Vaulder Protocol 16", "3.0.330", "3.1.12"},
      {true, 16, -1, -1, "Vaulder Protocol 16", "unknown", "unknown"},
      {false, 0, 0, 0, "Vaulder Protocol -1", "unknown", "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latest_text);
    server_.available = c.available;
    server_.information.protocol = c.protocol;
    server_.information.minimum_client_version = c.minimum;
    server_.information.latest_client_version = c.latest;
    // A label with automatic format detection would render this as bold text, hence the check for
    // plain text below.
    server_.information.comment = "<b>not markup</b>";
    vaulder_app::InvalidVersionDialog dialog(nullptr, server_);
    ShowAndSettle(dialog);
    EXPECT_EQ(dialog.Field(VersionNoticeBase::kServerProtocol)->text(), c.protocol_text);
    EXPECT_EQ(dialog.Field(VersionNoticeBase::kServerMinimum)->text(), c.minimum_text);
    EXPECT_EQ(dialog.Field(VersionNoticeBase::kServerLatest)->text(), c.latest_text);
    EXPECT_EQ(dialog.Field(VersionNoticeBase::kServerComment)->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.Field(VersionNoticeBase::kClientProtocolField)->text(), "Vaulder Protocol 15");
    EXPECT_EQ(dialog.Field(VersionNoticeBase::kClientMinimum)->text(), "3.0.323");
    EXPECT_EQ(dialog.Field(VersionNoticeBase::kClientLatest)->text(), "3.0.336");
    EXPECT_EQ(dialog.windowTitle(), "Vaulder - Invalid Version");
    dialog.reject();
    // The result is 2, the Cancel button's id, where a plain QDialog would end with 0.
    EXPECT_EQ(dialog.result(), VersionNoticeBase::kCancel);
  }
}

// The three dialogs share one profile, so the choice made in the first decides whether the later
// ones show.
TEST_F(VersionNoticeTest, IgnoreUpdateSilencesThatVersionUntilAnotherIsAnnounced) {
  {
    vaulder_app::UpdateVersionDialog dialog(server_, nullptr);
    ShowAndSettle(dialog);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Field(VersionNoticeBase::kServerComment)->text(), "Faster uploads");
    Click(dialog, VersionNoticeBase::kIgnoreUpdate);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), VersionNoticeBase::kCancel);
  }
  // Stored as a plain number: 3.1.12 is 3 * 16777216 + 65536 + 12 = 50397196.
  EXPECT_EQ(profile_.GetProfileString("Warnings", "Latest Client Version"),
            std::to_string(vaulder_app::MakeVersion(3, 1, 12)));
  {
    vaulder_app::UpdateVersionDialog silent(server_, nullptr);
    ShowAndSettle(silent);
    EXPECT_FALSE(silent.isVisible());
    EXPECT_EQ(silent.result(), VersionNoticeBase::kCancel);
  }
  // One build higher is enough to bring the notice back, since only the exact version is silenced.
  server_.information.latest_client_version = vaulder_app::MakeVersion(3, 1, 13);
  vaulder_app::UpdateVersionDialog newer(server_, nullptr);
  ShowAndSettle(newer);
  EXPECT_TRUE(newer.isVisible());
  // Remind Me Later stores nothing.
  Click(newer, VersionNoticeBase::kCancel);
  EXPECT_EQ(newer.result(), VersionNoticeBase::kCancel);
  // The older choice survives Remind Me Later.
  EXPECT_EQ(vaulder_app::IgnoredClientVersion(), vaulder_app::MakeVersion(3, 1, 12));
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(VersionNoticeTest, UpdateNowOpensOnlyWebLinksAndAFailureKeepsTheDialog) {
  // The two flags part two kinds of failure: handed_to_desktop says whether the link passes
  // IsOpenableUpdateLink, opener_starts whether the opener then succeeds. The third row passes the
  // check and fails in the opener; the "denied" rows never reach it, though it would have
  // succeeded.
  const struct {
    const char* link;
    bool opener_starts;
    bool handed_to_desktop;
    const char* error;  // nullptr: opened, the dialog ends with OK
  } cases[] = {
      {"https://updates.example.org/vaulder", true, true, nullptr},
      {"HTTP://updates.example.org/get?v=3.1", true, true, nullptr},
      {"https://updates.example.org/vaulder", false, true,
       "There is no application associated\nwith the given filename extension."},
      {"file:///usr/bin/xterm", true, false, "denied"},
      {"javascript:alert(1)", true, false, "denied"},
      {"ftp://updates.example.org/vaulder.deb", true, false, "denied"},
      {"https:///no-host", true, false, "denied"},
      {"", true, false, "denied"},
      {"updates.example.org/vaulder", true, false, "denied"},
  };
  // Both notices offer the button through the same base method, so each link is tried in both.
  for (const bool invalid_dialog : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.link << (invalid_dialog ? " invalid" : " update"));
      opener_.opened.clear();
      opener_.starts = c.opener_starts;
      server_.information.update_link = c.link;
      // The recorded boxes are not cleared between cases, so each case counts from here.
      const size_t boxes_before = boxes_.shown().size();
      std::unique_ptr<VersionNoticeBase> dialog;
      if (invalid_dialog) {
        dialog = std::make_unique<vaulder_app::InvalidVersionDialog>(nullptr, server_);
      } else {
        dialog = std::make_unique<vaulder_app::UpdateVersionDialog>(server_, nullptr);
      }
      ShowAndSettle(*dialog);
      Click(*dialog, VersionNoticeBase::kUpdateNow);
      EXPECT_EQ(opener_.opened.size(), c.handed_to_desktop ? 1u : 0u);
      if (c.error == nullptr) {
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), VersionNoticeBase::kUpdateNow);
        EXPECT_EQ(boxes_.shown().size(), boxes_before);
        continue;
      }
      EXPECT_TRUE(dialog->isVisible());
      ASSERT_EQ(boxes_.shown().size(), boxes_before + 1);
      const QString text = boxes_.shown().back().text;
      EXPECT_TRUE(text.startsWith("Unable to open hyperlink:\n\n")) << text.toStdString();
      // Only a fragment is compared, so "denied" stands for the whole access error text.
      EXPECT_TRUE(text.contains(QString::fromUtf8(c.error))) << text.toStdString();
      dialog->reject();
    }
  }
}

TEST_F(VersionNoticeTest, UpdateDialogKilledBeforeItShowsEndsAtOnce) {
  vaulder_app::UpdateVersionDialog dialog(server_, nullptr);
  // The kill comes after construction and before the dialog is shown, so it has to be remembered
  // until OnInitDialog asks for it.
  registry_.KillAllPopups();
  ShowAndSettle(dialog);
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), vaulder_gui::kPopupKilled);
  // Zero asks prove that the kill is tested before the server information is fetched.
  EXPECT_EQ(server_.asked, 0);
}

// Esc must answer as kDisplay does, with 2, so that only a click on kDontDisplay gives 1.
TEST_F(VersionNoticeTest, BalloonDismissAnswers) {
  const struct {
    int button;  // 0: Esc
    int result;
  } cases[] = {
      {vaulder_app::BalloonDismissDialog::kDontDisplay, 1},
      {vaulder_app::BalloonDismissDialog::kDisplay, 2},
      {0, 2},
  };
  for (const auto& c : cases) {
    vaulder_app::BalloonDismissDialog dialog(nullptr,
                                             QStringLiteral("a new message has been received"));
    ShowAndSettle(dialog);
    EXPECT_EQ(dialog.Text()->text(),
              "You have chosen to dismiss a balloon notifying you that a new message has been "
              "received.");
    if (c.button == 0) {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      Click(dialog, c.button);
    }
    EXPECT_EQ(dialog.result(), c.result) << c.button;
  }
  vaulder_app::BalloonDismissDialog killed(nullptr, QStringLiteral("a user is online"));
  registry_.KillAllPopups();
  ShowAndSettle(killed);
  QCoreApplication::processEvents();
  EXPECT_EQ(killed.result(), vaulder_gui::kPopupKilled);
  // The sentence is still empty after a kill, though its ending was passed to the constructor.
  EXPECT_TRUE(killed.Text()->text().isEmpty());
}

// Uses the plain recording port, because ScriptedServerInformation overrides the method and keeps
// its own count. One recorded call shows that opening the notice asks once.
TEST_F(VersionNoticeTest, ReadsTheServerInformationThroughTheEnginePort) {
  vaulder_app::testing::RecordingEnginePort port;
  vaulder_app::InvalidVersionDialog dialog(nullptr, port);
  ShowAndSettle(dialog);
  EXPECT_EQ(port.Calls("get_server_information").size(), 1u);
  // The recording port sends nothing: every number is unknown.
  EXPECT_EQ(dialog.Field(VersionNoticeBase::kServerLatest)->text(), "unknown");
  EXPECT_EQ(dialog.Field(VersionNoticeBase::kServerMinimum)->text(), "unknown");
  dialog.reject();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
