/*
 * Checks that ShellUsersCentral passes calls on, using a real central interface over a recording
 * frame, host and ports. The fixture connects these in SetUp; the tests then change a source, such
 * as the frame's user, the policy or the engine's scripted answer, and read the effect through
 * `users_`. Warnings open real modal dialogs, so a timer answers them while the call under test
 * blocks.
 */
#include "app/shell/users/shell_users_central.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/records/office_options.h"
#include "app/shell/central/central_interface.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_engine_port.h"
#include "app/testing/recording_request_port.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/warnings/warning_dialog.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

constexpr int32_t kKeyTrustWarning = 11;

class ShellUsersCentralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    frame_.cached_office = &policy_;
    // `users_` was built before this, which works because its constructor only stores what it is
    // given.
    central_.Initialize(&host_, &frame_, &port_);
  }

  // The warning kinds shown while `step` runs; each is accepted from inside its modal loop.
  std::vector<int> WarningsShownBy(const std::function<void()>& step) {
    std::vector<int> shown;
    QTimer timer;
    // A zero interval fires whenever the event loop is idle, including the nested loop of a modal
    // dialog, so the answer comes while `step` is still blocked.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (auto* warning =
              dynamic_cast<vaulder_gui::WarningDialogBase*>(QApplication::activeModalWidget())) {
        shown.push_back(warning->Kind());
        // Ends the modal loop; otherwise `step` would not return.
        warning->accept();
      }
    });
    timer.start();
    step();
    return shown;
  }

  // The registry dies with the fixture, so the global pointer to it is cleared first.
  void TearDown() override { vaulder_gui::PopupRegistry::SetCurrent(nullptr); }

  vaulder_gui::PopupRegistry registry_;
  CentralLog log_;
  RecordingCentralFrame frame_{log_};
  RecordingHostView host_{log_};
  RecordingRequestPort port_;
  RecordingAreas areas_{log_};
  CCentralInterface central_{std::move(areas_.areas), nullptr};
  COfficeOptions policy_;
  testing::RecordingEnginePort engine_;
  std::vector<std::string> debug_lines_;
  // Declared after `central_`, `engine_` and `debug_lines_`, which it refers to: members are
  // destroyed in reverse order, so it goes before them.
  ShellUsersCentral users_{central_, engine_,
                           [this](const std::string& line) { debug_lines_.push_back(line); }};
};

TEST_F(ShellUsersCentralTest, SessionValuesComeFromTheFrameThroughTheCentralInterface) {
  frame_.user = "bob";
  EXPECT_EQ(users_.GetUserName(), "bob");
  EXPECT_EQ(&users_.GetOfficeOptions(), &policy_) << "the policy in force, not a copy";
  frame_.cached_office = nullptr;
  EXPECT_NE(&users_.GetOfficeOptions(), &policy_);
}

TEST_F(ShellUsersCentralTest, DebugLinesGoToTheFramesPaneOrAreDropped) {
  users_.DebugLog("one");
  EXPECT_EQ(debug_lines_, std::vector<std::string>{"one"});
  ShellUsersCentral silent(central_, engine_, {});
  silent.DebugLog("dropped");
  EXPECT_EQ(debug_lines_.size(), 1u);
}

TEST_F(ShellUsersCentralTest, EngineCallsReachTheEnginePort) {
  std::string full_name;
  EXPECT_TRUE(users_.Engine().get_user_full_name("carol", full_name));
  engine_.SetAnswer("get_user_full_name", false);
  EXPECT_FALSE(users_.Engine().get_user_full_name("dave", full_name));
  EXPECT_EQ(
      engine_.Calls("get_user_full_name"),
      (std::vector<std::string>{"get_user_full_name(\"carol\")", "get_user_full_name(\"dave\")"}));
}

TEST_F(ShellUsersCentralTest, TheWarningIsShownUnlessSwitchedOffWhereTheOfficeAllowsIt) {
  struct Row {
    bool allow_suppression;
    bool show;
    bool shown;
  };
  // Just the last row hides the warning. {false, false} still shows it, because the user's choice
  // counts only where the office allows suppression.
  for (const Row& row : std::vector<Row>{
           {false, true, true}, {true, true, true}, {false, false, true}, {true, false, false}}) {
    SCOPED_TRACE(::testing::Message() << row.allow_suppression << row.show);
    policy_.AllowWarningSuppression = row.allow_suppression;
    central_.GetCurrentUserOptions().ShowKeyTrustWarning = row.show;
    const std::vector<int> shown =
        WarningsShownBy([&] { users_.ShowWarningDialog(kKeyTrustWarning, nullptr); });
    EXPECT_EQ(shown, row.shown ? std::vector<int>{kKeyTrustWarning} : std::vector<int>{});
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
