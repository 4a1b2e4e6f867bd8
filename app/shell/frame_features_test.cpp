#include "app/shell/frame_features.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "app/core/action.h"
#include "app/core/internal_command.h"
#include "app/mail/mail_sender.h"
#include "app/shell/frame_login_checks.h"
#include "app/shell/lockout/activity_tracker.h"
#include "app/shell/lockout/inactivity_lockout.h"
#include "app/shell/main_frame.h"
#include "app/shell/tray/tray_notifications.h"
#include "app/testing/log_section.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_engine_port.h"
#include "app/testing/recording_prompt_seam.h"
#include "platform/clock.h"
#include "platform/profile_settings.h"
#include "platform/testing/recording_sound.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

class NoMail final : public vaulder::MailSender {
 public:
  bool Send(const std::string&, uint16_t, const vaulder::OutgoingMail&, std::string&) override {
    return false;
  }
};

TEST(FrameFeaturesTest, HooksIntoTheFrameAndLeavesNothingBehind) {
  // The log's lock exists before any frame, as the program's first step makes it.
  vaulder_app::testing::InitializeLogOnce();
  platform::InMemoryProfileSettings settings;
  MainFrameSetup setup;
  setup.settings = &settings;
  setup.make_engine = [] { return std::make_unique<testing::RecordingEnginePort>(); };
  setup.connect_at_start = false;
  CentralLog areas_log;
  setup.make_areas = MakeRecordingAreas(areas_log);
  RecordingPromptSeam prompts;
  setup.login_checks = std::make_unique<FrameLoginChecks>(prompts);
  CMainFrame frame(std::move(setup));
  platform::testing::RecordingSound sound;
  platform::FakeClock clock(1'000'000);
  NoMail mail;
  int32_t unread_documents = 0;
  {
    FrameFeatures features(
        frame, prompts, sound, clock, mail,
        {[&] { return unread_documents; }, [] { return 0; }, [] { return size_t{0}; },
         [](const std::string&, const std::vector<std::string>&) {}, [](uint64_t) {}});
    ASSERT_TRUE(frame.on_inactivity_timer);
    ASSERT_TRUE(frame.on_notifier_message);
    ASSERT_TRUE(frame.on_session_display_changed);
    ASSERT_TRUE(frame.on_user_manager);
    EXPECT_EQ(features.Account(), nullptr);  // before the first showing

    // Outside a session the 30-second check never locks, however long nothing happens.
    clock.Set(1'000'000 + 24 * 3600);
    frame.on_inactivity_timer();
    EXPECT_FALSE(features.Lockout().IsLockedOut());
    EXPECT_FALSE(frame.IsLockedOut());

    // The display change of the disconnected state follows the unread counts.
    unread_documents = 2;
    frame.on_session_display_changed();
    EXPECT_TRUE(features.Tray().HasTrayIcon());
    unread_documents = 0;
    frame.on_session_display_changed();
    EXPECT_FALSE(features.Tray().HasTrayIcon());

    // The Lockout command does nothing while no session is open.
    features.Lockout().OnLockout();
    EXPECT_FALSE(frame.IsLockedOut());
    EXPECT_EQ(features.Security(), nullptr);

    // Past the first showing the commands exist and guard themselves.
    frame.FirstShow();
    EXPECT_NE(features.Account(), nullptr);
    EXPECT_NE(features.Security(), nullptr);
    features.OnSessionCommand(kIdLockout);
    EXPECT_FALSE(frame.IsLockedOut()) << "no session open";
    EXPECT_FALSE(frame.IsBusy());
  }
  EXPECT_FALSE(frame.on_inactivity_timer);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
