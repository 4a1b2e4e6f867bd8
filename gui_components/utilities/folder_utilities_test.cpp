/*
 * Checks the folder question and the file listing against real folders in a temporary directory.
 * The question test runs a table of cases, each with its own scripted boxes and creating function,
 * and compares the answer, the boxes shown and the state of the disk afterwards. The listing test
 * walks one small tree twice, without and with subfolders.
 */
#include "gui_components/utilities/folder_utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_gui {
namespace {

bool CreateWithParents(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return !error;
}
bool RefuseCreation(const std::string&) { return false; }

TEST(FolderUtilitiesTest, ConfirmingAMissingFolderAsksOnce) {
  platform::testing::TempDir dir;
  const std::string missing = (dir / "a" / "b").string();
  const struct {
    const char* name;
    std::string path;
    bool prompt;
    // Without a value no answer is queued, for the cases where no question may appear.
    std::optional<QMessageBox::StandardButton> answer;
    DirectoryCreator create;
    bool result;
    size_t boxes;
    bool exists_after;
  } cases[] = {
      {"existing: no question", dir.path().string(), true, std::nullopt, CreateWithParents, true, 0,
       true},
      {"missing, no prompt", missing, false, std::nullopt, CreateWithParents, false, 0, false},
      {"missing, No", missing, true, QMessageBox::No, CreateWithParents, false, 1, false},
      {"missing, creation fails", missing, true, QMessageBox::Yes, RefuseCreation, false, 2, false},
      {"missing, Yes: created with its parents", missing, true, QMessageBox::Yes, CreateWithParents,
       true, 1, true},
  };
  // Three cases share one missing path before the case that really creates it, so that one has to
  // stay last: the others expect the path not to exist afterwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMessageBoxes boxes;
    if (c.answer) boxes.SetNextAnswer(*c.answer);
    EXPECT_EQ(ConfirmDirectory(c.path, c.prompt, boxes, c.create), c.result);
    ASSERT_EQ(boxes.shown().size(), c.boxes);
    if (c.boxes > 0) {
      EXPECT_EQ(boxes.shown()[0].text.toStdString(),
                "The directory \"" + c.path + "\" does not exist.  Create it?");
      EXPECT_EQ(boxes.shown()[0].title, "Vaulder");
    }
    if (c.boxes > 1) {
      EXPECT_EQ(boxes.shown()[1].text.toStdString(),
                "The directory \"" + c.path + "\" could not be created.");
    }
    EXPECT_EQ(std::filesystem::is_directory(c.path), c.exists_after);
  }
}

TEST(FolderUtilitiesTest, DirectoryFilesNeverFollowALinkedFolder) {
  platform::testing::TempDir dir;
  std::filesystem::create_directories(dir / "sub" / "deeper");
  std::ofstream(dir / "top.txt") << "1";
  std::ofstream(dir / "sub" / "mid.txt") << "2";
  std::ofstream(dir / "sub" / "deeper" / "low.txt") << "3";
  // Points from sub back to the top folder, so a walk that entered it would come round to sub
  // again and again.
  std::filesystem::create_directory_symlink(dir.path(), dir / "sub" / "loop");
  std::filesystem::create_symlink(dir / "top.txt", dir / "link.txt");
  const std::string base = dir.path().string();
  for (const bool recurse : {false, true}) {
    // The entry already present checks that the walk appends and does not clear.
    std::vector<std::string> files{"kept"};
    GetDirectoryFiles(base, recurse, files);
    // A directory is read in no fixed order, so the found paths are sorted before comparing; the
    // first entry stays where it is.
    std::sort(files.begin() + 1, files.end());
    std::vector<std::string> expected{"kept", base + "/link.txt"};
    if (recurse) {
      expected.push_back(base + "/sub/deeper/low.txt");
      expected.push_back(base + "/sub/mid.txt");
    }
    expected.push_back(base + "/top.txt");
    EXPECT_EQ(files, expected) << recurse;
  }
}

}  // namespace
}  // namespace vaulder_gui
