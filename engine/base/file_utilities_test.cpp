/*
 * Exercises the file calls on real descriptors in a temporary folder, and the existence test
 * through the lines it logs. Those lines are caught by a sink that appends them to a shared static
 * list.
 */
#include "engine/base/file_utilities.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
void CaptureLine(const char* line) { Lines().push_back(line); }

TEST(FileUtilitiesTest, InvalidHandleFailsWithoutTouchingThePosition) {
  int64_t position = 1234;
  EXPECT_FALSE(SeekFile(kInvalidFileHandle, 0, SEEK_SET, &position));
  EXPECT_EQ(position, 1234);
  // The same variable shows the difference: the failed seek left 1234 in place, while the failed
  // size query overwrites it with -1.
  EXPECT_FALSE(GetFileSize64(kInvalidFileHandle, &position));
  EXPECT_EQ(position, -1);
}

TEST(FileUtilitiesTest, ReadOfMoreThanTheFileHoldsGivesWhatThereIs) {
  platform::testing::TempDir dir;
  const auto path = dir / "sixty";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  const std::string sixty(60, 'z');
  ASSERT_TRUE(WriteFileFully(fd, sixty.data(), sixty.size()));
  int64_t value = 0;
  ASSERT_TRUE(GetFileSize64(fd, &value));
  EXPECT_EQ(value, 60);
  // Writing left the position at byte 60; without going back to 0 the read below would find
  // nothing.
  ASSERT_TRUE(SeekFile(fd, 0, SEEK_SET, &value));
  EXPECT_EQ(value, 0);
  char buffer[100];
  size_t read = 0;
  // Asking for 100 bytes of a 60-byte file is a success, and the count tells how much of the
  // buffer is valid.
  ASSERT_TRUE(ReadFileFully(fd, buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 60u);
  EXPECT_EQ(std::string(buffer, read), sixty);
  close(fd);
}

TEST(FileUtilitiesTest, ExistenceOfFilesAndMissingFolders) {
  platform::testing::TempDir dir;
  std::ofstream(dir / "present") << "x";
  Lines().clear();
  SetLogSink(&CaptureLine);
  EXPECT_TRUE(FileExists((dir / "present").string()));
  EXPECT_FALSE(FileExists((dir / "absent").string()));
  EXPECT_FALSE(FileExists((dir / "no-folder/absent").string()));
  EXPECT_TRUE(Lines().empty());

  // A name of 300 bytes exceeds the 255 that common Linux file systems allow, which gives
  // ENAMETOOLONG, 36.
  EXPECT_FALSE(FileExists((dir / std::string(300, 'n')).string()));
  ASSERT_EQ(Lines().size(), 1u);
  const std::string tail =
      " - FileExists - FindFile returned unexpected error: 36; filename is too long";
  // Compares the end of the line, since the time stamp in front varies.
  EXPECT_EQ(Lines()[0].substr(Lines()[0].size() - tail.size()), tail);
  // The sink is process-wide, so it is removed before other tests run.
  SetLogSink(nullptr);
}

TEST(FileUtilitiesDeathTest, EmptyPathIsFatal) {
  EXPECT_EXIT(FileExists(""), ::testing::ExitedWithCode(255), "");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
