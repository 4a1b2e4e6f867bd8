/*
 * Checks the type descriptions, the template search and the special folders. Descriptions and
 * folders are read from the machine's own MIME database and environment, so most checks there
 * compare answers with each other or with Qt. The template search gets a temporary folder and does
 * not depend on the user's own templates.
 */
#include "gui_components/utilities/shell_utilities.h"

#include <gtest/gtest.h>

#include <QDir>
#include <fstream>

#include "platform/testing/temp_dir.h"

namespace vaulder_gui {
namespace {

TEST(ShellUtilitiesTest, TypeDescriptionsComeFromTheMimeDatabase) {
  QString with_dot, without_dot;
  ASSERT_TRUE(GetFileTypeDescription(".txt", with_dot));
  ASSERT_TRUE(GetFileTypeDescription("txt", without_dot));
  EXPECT_EQ(with_dot, without_dot);
  EXPECT_FALSE(with_dot.isEmpty());
  // A preset value shows that a failed lookup leaves the output alone.
  QString unknown = "unchanged";
  EXPECT_FALSE(GetFileTypeDescription("zzqq", unknown));
  EXPECT_EQ(unknown, "unchanged");
  // A format the database files under Windows is named as the format it is.
  QString bitmap;
  ASSERT_TRUE(GetFileTypeDescription("bmp", bitmap));
  EXPECT_EQ(bitmap, "BMP image");
}

TEST(ShellUtilitiesTest, TemplatesAreFilesOfTheExtensionInTheTemplatesFolder) {
  platform::testing::TempDir dir;
  std::ofstream(dir / "Letter.txt") << "Dear";
  // Its last extension is bak, so it must not count as a txt template.
  std::ofstream(dir / "notes.TXT.bak") << "";
  const QString folder = QString::fromStdString(dir.path().string());
  QString description, name;
  ASSERT_TRUE(GetShellNewTemplateIn(folder, "txt", description, name));
  EXPECT_EQ(name, folder + "/Letter.txt");
  EXPECT_FALSE(description.isEmpty());
  EXPECT_FALSE(GetShellNewTemplateIn(folder, ".odt", description, name));
  EXPECT_FALSE(GetShellNewTemplateIn(folder, "", description, name));
}

TEST(ShellUtilitiesTest, SpecialFolders) {
  QString path;
  EXPECT_TRUE(GetSpecialFolderPath(kCsidlProfile, path));
  EXPECT_EQ(path, QDir::homePath());
  EXPECT_TRUE(GetSpecialFolderPath(kCsidlPersonal, path));
  // An unknown number also has to clear the path left by the call before.
  EXPECT_FALSE(GetSpecialFolderPath(0x7777, path));
  EXPECT_TRUE(path.isEmpty());
}

}  // namespace
}  // namespace vaulder_gui
