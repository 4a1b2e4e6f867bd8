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

// The INI file and the in-memory store answer alike: nested sections are listed one level
// down, sorted, whatever kind their values are; a deleted entry is gone in either kind.
TEST(QtProfileSettingsTest, SubsectionsAndDeletionsAgreeWithTheInMemoryStore) {
  platform::testing::TempDir dir;
  QtProfileSettings ini(QString::fromStdString((dir / "Vaulder.ini").string()));
  platform::InMemoryProfileSettings memory;
  for (platform::ProfileSettings* settings : {static_cast<platform::ProfileSettings*>(&ini),
                                              static_cast<platform::ProfileSettings*>(&memory)}) {
    SCOPED_TRACE(settings == &ini ? "ini" : "memory");
    EXPECT_TRUE(settings->GetProfileSubsections("Connect Settings").empty());
    ASSERT_TRUE(settings->WriteProfileString("Connect Settings", "Last Profile", "work"));
    ASSERT_TRUE(settings->WriteProfileString("Connect Settings/work", "User Name", "alice"));
    ASSERT_TRUE(settings->WriteProfileBinary("Connect Settings/b%2Fc", "Remember Password", {1}));
    ASSERT_TRUE(settings->WriteProfileString("Connect Settings/Home/deeper", "Entry", "x"));
    ASSERT_TRUE(settings->WriteProfileString("Connect Settingsx/other", "Entry", "x"));
    EXPECT_EQ(settings->GetProfileSubsections("Connect Settings"),
              (std::vector<std::string>{"Home", "b%2Fc", "work"}));
    EXPECT_EQ(settings->GetProfileSubsections("Connect Settings/Home"),
              (std::vector<std::string>{"deeper"}));

    EXPECT_TRUE(settings->DeleteProfileEntry("Connect Settings/b%2Fc", "Remember Password"));
    EXPECT_TRUE(settings->DeleteProfileEntry("Connect Settings/work", "User Name"));
    EXPECT_TRUE(settings->DeleteProfileEntry("Connect Settings/work", "Absent"));
    EXPECT_FALSE(settings->GetProfileBinary("Connect Settings/b%2Fc", "Remember Password"));
    EXPECT_FALSE(settings->GetProfileString("Connect Settings/work", "User Name"));
    EXPECT_EQ(settings->GetProfileString("Connect Settings", "Last Profile"), "work");
    EXPECT_EQ(settings->GetProfileSubsections("Connect Settings"),
              (std::vector<std::string>{"Home"}));
  }
}

}  // namespace
}  // namespace vaulder_gui
