#include "gui_components/qt_platform/qt_profile_settings.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"

namespace vaulder_gui {
namespace {

TEST(QtProfileSettingsTest, BinaryAndStringValuesSurviveANewInstanceAndStayApart) {
  platform::testing::TempDir dir;
  const QString path = QString::fromStdString((dir / "Vaulder.ini").string());
  const std::vector<uint8_t> bytes = {0, 1, 0xFF, '/', '=', '\n', 0x80};
  {
    QtProfileSettings settings(path);
    ASSERT_TRUE(settings.WriteProfileBinary("Dialog Settings", "Audit Dialog", bytes));
    ASSERT_TRUE(
        settings.WriteProfileString("Main Window Settings", "Double Buffer List Drawing", "true"));
  }
  QtProfileSettings settings(path);
  EXPECT_EQ(settings.GetProfileBinary("Dialog Settings", "Audit Dialog"), bytes);
  EXPECT_EQ(settings.GetProfileString("Main Window Settings", "Double Buffer List Drawing"),
            "true");
  EXPECT_FALSE(settings.GetProfileString("Dialog Settings", "Audit Dialog"));
  EXPECT_FALSE(settings.GetProfileBinary("Main Window Settings", "Double Buffer List Drawing"));
  EXPECT_FALSE(settings.GetProfileBinary("Dialog Settings", "Missing"));
}

}  // namespace
}  // namespace vaulder_gui
