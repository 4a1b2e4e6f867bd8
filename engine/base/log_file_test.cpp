/*
 * Follows one log through its whole life in a single test: box, file, pane, reopening, a failed
 * open and closing. Two static lists collect what the box and the pane receive, and the file is
 * read back from disk. The steps build on each other, so their order and the running counts
 * matter.
 */
#include "engine/base/log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

std::vector<std::string>& Boxed() {
  static std::vector<std::string> lines;
  return lines;
}
std::vector<std::string>& Paned() {
  static std::vector<std::string> lines;
  return lines;
}
void ToBox(const char* line) { Boxed().push_back(line); }
void ToPane(const char* line) { Paned().push_back(line); }

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The time stamp at the front varies, so lines are compared by their end.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(LogFileTest, LinesGoToTheFileThePaneOrTheBox) {
  Boxed().clear();
  Paned().clear();
  InitializeLog();
  SetLogMessageBox(&ToBox);
  // Neither a file nor a pane exists yet, so this line falls to the box.
  WriteLogLine("before the file");
  ASSERT_EQ(Boxed().size(), 1u);
  EXPECT_TRUE(EndsWith(Boxed()[0], " - before the file"));

  platform::testing::TempDir dir;
  ASSERT_TRUE(OpenLogFile(dir.path().string()));
  const auto path = dir / "vaulder_log.txt";
  EXPECT_EQ(GetLogFilePath(), path.string());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  WriteLogLine("first");
  SetLogPane(&ToPane);
  WriteLogLine("second");
  SetLogPane(nullptr);
  // The file can be read while the log still has it open because lines are flushed as they are
  // written.
  const std::string text = Contents(path);
  EXPECT_NE(text.find(" - first\n"), std::string::npos);
  EXPECT_TRUE(EndsWith(text, " - second\n"));
  // Two lines in the file and one in the pane: a pane receives lines in addition to the file, not
  // instead of it. The box count stays at 1.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  ASSERT_EQ(Paned().size(), 1u);
  EXPECT_TRUE(EndsWith(Paned()[0], " - second"));
  EXPECT_EQ(Boxed().size(), 1u);

  // Reopening with a trailing slash appends to the same file.
  ASSERT_TRUE(OpenLogFile(dir.path().string() + "/"));
  EXPECT_EQ(GetLogFilePath(), path.string());
  WriteLogLine("third");
  const std::string after = Contents(path);
  // The earlier text must be an unchanged prefix, which shows that reopening did not truncate the
  // file.
  EXPECT_EQ(after.substr(0, text.size()), text);
  EXPECT_TRUE(EndsWith(after, " - third\n"));

  EXPECT_FALSE(OpenLogFile((dir / "missing").string()));
  EXPECT_EQ(GetLogFilePath(), "");
  // The failed open closed the old file and the pane was cleared, so the line about the failure
  // itself reaches the box as its second.
  ASSERT_EQ(Boxed().size(), 2u);
  EXPECT_TRUE(EndsWith(Boxed()[1], "/missing/vaulder_log.txt: No such file or directory (2)"));

  CloseLogFile();
  EXPECT_EQ(GetLogSink(), nullptr);
  // With the sink gone this line is dropped before it could touch the deleted section.
  WriteLogLine("after the end");
  EXPECT_EQ(Boxed().size(), 2u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
