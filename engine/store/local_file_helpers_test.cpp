/*
 * Tests the folder helpers partly on real temporary folders and partly on a fake file system. The
 * real folders show how links, separators and nested trees behave on disk. The fake supplies what
 * is hard or risky to arrange there: an entry that cannot be deleted, a second device, and calls
 * aimed at the root. Where log lines are compared, the capture is set up before the calls, so the
 * whole list must match.
 */
#include "engine/store/local_file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "engine/serialization/testing/serialization_test_support.h"
#include "engine/store/testing/store_test_support.h"
#include "platform/testing/fake_file_system.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using platform::testing::FakeFileSystem;
using platform::testing::TempDir;
namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next step looks at it.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(LocalFileHelpersTest, PathTests) {
  struct row {
    const char* path;
    bool root;
    const char* without_separator;
  };
  // "//" and "data//" show that just one separator is removed, however many there are, and "/"
  // becomes empty.
  const row rows[] = {{"/", true, ""},
                      {"//", true, "/"},
                      {"/data", false, "/data"},
                      {"/data/", false, "/data"},
                      {"data//", false, "data/"},
                      {"", false, ""}};
  for (const row& r : rows) {
    EXPECT_EQ(vaulder::IsDriveRoot(r.path), r.root) << r.path;
    EXPECT_EQ(vaulder::RemoveTrailingBackslash(r.path), r.without_separator) << r.path;
  }
}

TEST(LocalFileHelpersTest, CreateDirectoryPathMakesEveryMissingFolder) {
  TempDir dir;
  const std::string path = (dir / "a/b/c").string();
  EXPECT_TRUE(vaulder::CreateDirectoryPath(path));
  EXPECT_TRUE(fs::is_directory(path));
  // A second call on the same path must succeed because the folder is already there.
  EXPECT_TRUE(vaulder::CreateDirectoryPath(path));
  // The path ends in "x/y/ /". Dropping the last separator leaves "x/y/ ", whose parent is "x/y",
  // so both missing levels are made before the folder named by a single space.
  EXPECT_TRUE(vaulder::CreateDirectoryPath((dir / "x/y/ ").string() + "/"));
  EXPECT_TRUE(fs::is_directory(dir / "x/y"));
  put(dir / "file", "f");
  EXPECT_FALSE(vaulder::CreateDirectoryPath((dir / "file/below").string()));
}

TEST(LocalFileHelpersTest, DeleteAllFilesEmptiesTheTreeAndNeverFollowsLinks) {
  TempDir dir;
  const fs::path tree = dir / "data";
  fs::create_directories(tree / "sub/deeper");
  put(tree / "one", "1");
  put(tree / "sub/two", "2");
  put(tree / "sub/deeper/three", "3");
  fs::create_directories(dir / "outside");
  put(dir / "outside/keep", "k");
  // The link sits one level down, so it is met by the recursive call; following it would delete
  // outside/keep.
  fs::create_directory_symlink(dir / "outside", tree / "sub/link");
  // The trailing separator checks that entry names are joined to such a path correctly.
  EXPECT_TRUE(vaulder::DeleteAllFiles(tree.string() + "/"));
  EXPECT_TRUE(fs::is_directory(tree));
  EXPECT_TRUE(fs::is_empty(tree));
  EXPECT_TRUE(fs::exists(dir / "outside/keep"));
  EXPECT_TRUE(vaulder::DeleteAllFiles((dir / "missing").string()));
}

TEST(LocalFileHelpersTest, AnEntryThatCannotBeDeletedStopsTheWalk) {
  vaulder::test_support::log_capture log;
  FakeFileSystem fake;
  ASSERT_TRUE(fake.CreateDirectory("/data"));
  fake.SetContents("/data/a", {1});
  fake.SetContents("/data/b", {2});
  fake.SetContents("/data/c", {3});
  // The protected entry lies between two others: a is gone by then and c is never reached. This
  // relies on the fake listing entries in name order.
  fake.ProtectPath("/data/b");
  EXPECT_FALSE(vaulder::DeleteAllFiles("/data", fake));
  EXPECT_EQ(fake.Stat("/data/a"), platform::PathState::kMissing);
  EXPECT_EQ(fake.Stat("/data/b"), platform::PathState::kExists);
  EXPECT_EQ(fake.Stat("/data/c"), platform::PathState::kExists);
  // The whole log is compared, so a second line for the same failure would fail the test.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"DeleteAllFiles: cannot delete /data/b"});
}

TEST(LocalFileHelpersTest, RootsAndEmptyPathsAreRefusedBeforeAnythingIsTouched) {
  // On the fake: nothing here can reach the real root folder.
  FakeFileSystem fake;
  ASSERT_TRUE(fake.CreateDirectory("/data"));
  fake.SetContents("/data/a", {1});
  EXPECT_VAULDER_FATAL((void)vaulder::DeleteAllFiles("/", fake), "path is drive root");
  EXPECT_VAULDER_FATAL((void)vaulder::DeleteAllFiles("//", fake), "path is drive root");
  EXPECT_VAULDER_FATAL((void)vaulder::DeleteAllFiles("", fake), "DeleteAllFiles: empty path");
  // Here the source is valid and only the target is refused, which must happen before the source
  // is listed.
  EXPECT_VAULDER_FATAL((void)vaulder::MoveAllFiles("/data", "/", fake), "path is drive root");
  EXPECT_VAULDER_FATAL((void)vaulder::MoveAllFiles("/", "/data", fake), "path is drive root");
  EXPECT_VAULDER_FATAL((void)vaulder::MoveAllFiles("", "/data", fake), "empty path");
  EXPECT_VAULDER_FATAL((void)vaulder::MoveFileWithCopyAllowed("", "/x", fake),
                       "MoveFileWithCopyAllowed");
  EXPECT_EQ(fake.Stat("/data/a"), platform::PathState::kExists);
}

TEST(LocalFileHelpersTest, MoveAllFilesMovesOnOneDeviceAndCopiesAcrossDevices) {
  TempDir dir;
  fs::create_directories(dir / "old/sub");
  put(dir / "old/one", "1");
  put(dir / "old/sub/two", "2");
  // The link points outside the tree, so finding a link at the new place proves that it was moved
  // itself and not what it points to.
  fs::create_symlink("/etc/hostname", dir / "old/link");
  fs::create_directories(dir / "new");
  EXPECT_TRUE(vaulder::MoveAllFiles((dir / "old").string(), (dir / "new").string() + "/"));
  EXPECT_TRUE(fs::is_symlink(dir / "new/link"));
  EXPECT_EQ(fs::file_size(dir / "new/sub/two"), 1u);
  // Source folders are recreated in the target rather than renamed, so the old ones remain, now
  // empty.
  EXPECT_TRUE(fs::is_directory(dir / "old/sub"));
  EXPECT_TRUE(fs::is_empty(dir / "old/sub"));

  // Across devices on the fake: copied without replacing, then deleted.
  vaulder::test_support::log_capture log;
  FakeFileSystem fake;
  for (const char* folder : {"/a", "/a/old", "/a/old/sub", "/b", "/b/new"}) {
    ASSERT_TRUE(fake.CreateDirectory(folder));
  }
  // With /b on a device of its own, renames from /a fail and each file takes the copy and delete
  // route.
  fake.SetDevice("/b");
  fake.SetContents("/a/old/one", {1});
  fake.SetContents("/a/old/sub/two", {2});
  EXPECT_TRUE(vaulder::MoveAllFiles("/a/old", "/b/new", fake));
  EXPECT_EQ(fake.Contents("/b/new/sub/two"), std::vector<uint8_t>{2});
  EXPECT_EQ(fake.Stat("/a/old/one"), platform::PathState::kMissing);

  // The name is already taken in the target by the first move. The copy must refuse it, leaving 1
  // in the target and 3 in the source.
  fake.SetContents("/a/old/one", {3});
  EXPECT_FALSE(vaulder::MoveAllFiles("/a/old", "/b/new", fake));
  EXPECT_EQ(fake.Contents("/b/new/one"), std::vector<uint8_t>{1});
  EXPECT_EQ(fake.Contents("/a/old/one"), std::vector<uint8_t>{3});
  // The capture also covers the first move, so this shows that a successful move logs nothing.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"MoveAllFiles: move file failed"});
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
