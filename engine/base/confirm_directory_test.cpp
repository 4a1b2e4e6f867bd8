/*
 * Builds a temporary tree and runs a table of paths through ConfirmDirectory, checking which ones
 * count as usable folders.
 */
#include "engine/base/confirm_directory.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/temp_dir.h"

namespace {
namespace VAULDER_UNITY_ID {

TEST(ConfirmDirectoryTest, AcceptsOnlyExistingListableFoldersWithoutRefusedCharacters) {
  platform::testing::TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  // A regular file exists but opendir refuses it, which tells the listing test from a plain
  // existence test.
  std::ofstream(dir / "file.txt") << "x";
  std::filesystem::create_directory(dir / "a,b");
  const std::string base = dir.path().string();
  const struct {
    std::string path;
    bool usable;
  } cases[] = {
      {base, true},
      {base + "/sub", true},
      {base + "/sub///", true},
      {"/", true},
      {"", false},
      {base + "/missing", false},
      {base + "/file.txt", false},
      {base + "/a,b", false},  // exists, but a comma is refused
      {base + "/s*b", false},
      {base + "/s?b", false},
      {base + "/\"sub\"", false},
      {base + "/<sub>", false},
      {base + "/a|b", false},
  };
  for (const auto& c : cases) {
    // The trace names the path of a failing row, which the two bools alone would not show.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(vaulder::ConfirmDirectory(c.path), c.usable);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
