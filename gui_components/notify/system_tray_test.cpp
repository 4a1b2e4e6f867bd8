/*
 * Runs CSystemTray against a recording target, once without and once with a tray host. The
 * constructor's last argument forces either case, so the result does not hang on the desktop the
 * tests run on.
 */
#include "gui_components/notify/system_tray.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "gui_components/images/bitmap_resources.h"
#include "gui_components/testing/qt_test_printers.h"
#include "gui_components/testing/recording_message_target.h"

namespace vaulder_gui {
namespace {
namespace VAULDER_UNITY_ID {

using RecordingTarget = RecordingMessageTarget;

TEST(SystemTrayTest, WithoutATrayHostNothingIsShown) {
  RecordingTarget frame;
  // The final false stands for a desktop without a tray; the setters must then refuse even valid
  // input.
  CSystemTray tray(&frame, 2025, "2 unread messages", {}, 0, false);
  EXPECT_FALSE(tray.IsEnabled());
  EXPECT_FALSE(tray.SetIconFromResource(kIconProgram));
  EXPECT_FALSE(tray.SetTooltipText("3 unread messages"));
  EXPECT_FALSE(tray.Icon().isVisible());
}

TEST(SystemTrayTest, TooltipsAreCutAndClicksReachTheFrame) {
  RecordingTarget frame;
  // Enabled although the icon is null: only the tray host counts for that, the icon merely delays
  // showing.
  auto tray = std::make_unique<CSystemTray>(&frame, 2025, "1 unread document", QIcon(), 0, true);
  ASSERT_TRUE(tray->IsEnabled());
  EXPECT_TRUE(tray->SetIconFromResource(kIconProgram));
  EXPECT_FALSE(tray->Icon().icon().isNull());
  // An unknown id is refused.
  EXPECT_FALSE(tray->SetIconFromResource(9999));

  const struct {
    QString text;
    QString shown;
  } cases[] = {
      {"short", "short"},
      {QString(63, 'a'), QString(63, 'a')},
      {QString(100, 'b'), QString(63, 'b')},
      // A character of two UTF-16 units at the cut is left out whole.
      {QString(62, 'c') + QString::fromUtf8("\xF0\x9F\x94\x92") + "d", QString(62, 'c')},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(tray->SetTooltipText(c.text));
    EXPECT_EQ(tray->TooltipText(), c.shown);
    EXPECT_EQ(tray->Icon().toolTip(), c.shown);
  }

  // The signals are emitted directly on the wrapped icon in place of real clicks.
  emit tray->Icon().activated(QSystemTrayIcon::Trigger);
  emit tray->Icon().activated(QSystemTrayIcon::DoubleClick);
  emit tray->Icon().activated(QSystemTrayIcon::Context);
  // Each entry is the message, the icon id and the mouse code, in the order of the clicks.
  EXPECT_EQ(frame.posted, (std::vector<RecordingTarget::Posted>{
                              {2025, 0, 0x202}, {2025, 0, 0x203}, {2025, 0, 0x205}}));
  tray.reset();  // the icon goes at once
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_gui
