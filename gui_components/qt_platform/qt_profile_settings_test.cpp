/*
 * Checks the INI-backed settings against a real file, in a temporary directory that each test
 * makes for itself. In the first two tests the final state is read through a second instance on
 * the same path. Whether a call rewrote the file is told by its inode number, since a rewrite can
 * leave the same content. The last test runs the same steps on the INI file and on the in-memory
 * store, which holds both to one behaviour.
 */
#include "gui_components/qt_platform/qt_profile_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace vaulder_gui {
namespace {

TEST(QtProfileSettingsTest, BinaryAndStringValuesSurviveANewInstanceAndStayApart) {
  platform::testing::TempDir dir;
  const QString path = QString::fromStdString((dir / "Vaulder.ini").string());
  // Zero, high bytes, a newline and the characters that separate keys and values in an INI file: a
  // value stored without escaping would come back cut or altered.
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
  // The entry exists but holds the other kind, so the answer is empty rather than a converted
  // value.
  EXPECT_FALSE(settings.GetProfileString("Dialog Settings", "Audit Dialog"));
  EXPECT_FALSE(settings.GetProfileBinary("Main Window Settings", "Double Buffer List Drawing"));
  EXPECT_FALSE(settings.GetProfileBinary("Dialog Settings", "Missing"));
}

// A write of what the file holds already, or the removal of an absent entry, leaves the file
// as it is (each real change replaces it by a new one); a change still reaches the file.
TEST(QtProfileSettingsTest, OnlyAChangeRewritesTheFile) {
  platform::testing::TempDir dir;
  const std::filesystem::path file = dir / "Vaulder.ini";
  const QString path = QString::fromStdString(file.string());
  const std::vector<uint8_t> bytes = {1, 2, 3};
  QtProfileSettings settings(path);
  ASSERT_TRUE(settings.WriteProfileString("Connect Settings/work", "User Name", "alice"));
  ASSERT_TRUE(settings.WriteProfileBinary("Connect Settings/work", "Proxy Password", bytes));
  // Whether the file at the path is still the one open in `held`: held open, its number
  // cannot pass to a new file.
  const auto still_there = [&](const QFile& held) {
    // fstat follows the open descriptor and stat the path, so once a new file has taken the path
    // the two inode numbers differ.
    struct stat open_file {};
    struct stat at_path {};
    EXPECT_EQ(fstat(held.handle(), &open_file), 0);
    EXPECT_EQ(stat(file.c_str(), &at_path), 0);
    return open_file.st_ino == at_path.st_ino;
  };
  {
    QFile held(path);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.WriteProfileString("Connect Settings/work", "User Name", "alice"));
    EXPECT_TRUE(settings.WriteProfileBinary("Connect Settings/work", "Proxy Password", bytes));
    EXPECT_TRUE(settings.DeleteProfileEntry("Connect Settings/work", "Absent"));
    EXPECT_TRUE(still_there(held));
  }

  const std::string section = "Connect Settings/work";
  // The rows run in order on the state the earlier ones left: "User Name" goes from alice to bob,
  // to bytes, to absent, and "Proxy Password" from bytes to "x".
  const std::pair<const char*, std::function<bool()>> changes[] = {
      {"another text", [&] { return settings.WriteProfileString(section, "User Name", "bob"); }},
      {"text where bytes were",
       [&] { return settings.WriteProfileString(section, "Proxy Password", "x"); }},
      {"bytes where text was",
       [&] {
         // The same three letters the first row stored as text: a check for equal content that
         // ignored the kind would skip this write.
         return settings.WriteProfileBinary(section, "User Name", {'b', 'o', 'b'});
       }},
      {"a removal", [&] { return settings.DeleteProfileEntry(section, "User Name"); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // Opened anew for each row, because the previous change has already put another file at the
    // path.
    QFile held(path);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_TRUE(change());
    EXPECT_FALSE(still_there(held));
  }
  QtProfileSettings fresh(path);
  EXPECT_FALSE(fresh.GetProfileString(section, "User Name"));
  EXPECT_FALSE(fresh.GetProfileBinary(section, "User Name"));
  EXPECT_EQ(fresh.GetProfileString(section, "Proxy Password"), "x");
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
    // The percent sequence is part of the section's name and must come back as written, neither
    // decoded nor split at a slash.
    ASSERT_TRUE(settings->WriteProfileBinary("Connect Settings/b%2Fc", "Remember Password", {1}));
    ASSERT_TRUE(settings->WriteProfileString("Connect Settings/Home/deeper", "Entry", "x"));
    // Shares the leading text of "Connect Settings" but is a different section, so a plain prefix
    // match would list "other" by mistake.
    ASSERT_TRUE(settings->WriteProfileString("Connect Settingsx/other", "Entry", "x"));
    // Upper case sorts first, as in byte order. "Home" has no entry of its own and is listed for
    // the section below it; "Last Profile" is an entry and is not listed.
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
    // A section lasts as long as something is stored below it: "work" and "b%2Fc" went with their
    // single entries, while "Home" still has "deeper".
    EXPECT_EQ(settings->GetProfileSubsections("Connect Settings"),
              (std::vector<std::string>{"Home"}));
  }
}

}  // namespace
}  // namespace vaulder_gui
