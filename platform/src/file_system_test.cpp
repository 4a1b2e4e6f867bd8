#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_system_interface.h"
#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

using testing::TempDir;

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(FileSystemTest, ReadsStopAtTheEndAndWritesReportFullDevices) {
  TempDir dir;
  Put(dir / "sixty", std::string(60, 'q'));
  const int fd = open((dir / "sixty").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buffer[100];
  size_t read = 0;
  EXPECT_TRUE(ReadFully(fd, buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 60u);
  EXPECT_TRUE(ReadFully(fd, buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 0u);
  EXPECT_FALSE(WriteFully(fd, "x", 1));
  EXPECT_EQ(errno, EBADF);
  close(fd);

  const int write_only = open((dir / "sixty").c_str(), O_WRONLY);
  EXPECT_FALSE(ReadFully(write_only, buffer, sizeof buffer, &read));
  EXPECT_EQ(errno, EBADF);
  close(write_only);

  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(WriteFully(full, "abc", 3));
  EXPECT_EQ(errno, ENOSPC);
  close(full);
}

TEST(FileSystemTest, PositionsAndSizesAreSixtyFourBit) {
  TempDir dir;
  const int fd = open((dir / "sparse").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  const int64_t five_gib = int64_t{5} << 30;
  ASSERT_EQ(ftruncate(fd, five_gib), 0);
  int64_t value = 0;
  EXPECT_TRUE(FileSize(fd, &value));
  EXPECT_EQ(value, five_gib);
  EXPECT_TRUE(Seek(fd, -10, SEEK_END, &value));
  EXPECT_EQ(value, five_gib - 10);
  EXPECT_TRUE(Seek(fd, 3, SEEK_CUR, &value));
  EXPECT_EQ(value, five_gib - 7);
  EXPECT_FALSE(Seek(fd, -1, SEEK_SET, &value));
  EXPECT_EQ(value, -1);
  EXPECT_EQ(errno, EINVAL);
  close(fd);
  EXPECT_FALSE(FileSize(fd, &value));
  EXPECT_EQ(value, -1);
}

TEST(FileSystemTest, PathStates) {
  TempDir dir;
  Put(dir / "file", "x");
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  EXPECT_EQ(StatPath(dir / "file"), PathState::kExists);
  EXPECT_EQ(StatPath(dir.path()), PathState::kExists);
  EXPECT_EQ(StatPath(dir / "dangling"), PathState::kExists);
  EXPECT_EQ(StatPath(dir / "missing"), PathState::kMissing);
  EXPECT_EQ(StatPath(dir / "missing/inner"), PathState::kMissing);
  EXPECT_EQ(StatPath(dir / "file/inner"), PathState::kMissing);
  EXPECT_EQ(StatPath(dir / std::string(300, 'n')), PathState::kError);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

// A link in a data file's place is refused in every mode: nothing is read through it and
// nothing written where it points.
TEST(FileSystemTest, OpenRefusesALinkAtTheFile) {
  TempDir dir;
  Put(dir / "outside", "the target's bytes");
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "data").c_str()), 0);
  ASSERT_EQ(symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);
  FileSystem& fs = GetLinuxFileSystem();
  for (const OpenMode mode : {OpenMode::kReadExisting, OpenMode::kReadWriteExisting,
                              OpenMode::kOpenOrCreate, OpenMode::kCreateNew}) {
    errno = 0;
    EXPECT_EQ(fs.Open(dir / "data", mode), nullptr);
    EXPECT_TRUE(errno == ELOOP || errno == EEXIST) << errno;
    EXPECT_EQ(fs.Open(dir / "dangling", mode), nullptr);
  }
  EXPECT_EQ(Contents(dir / "outside"), "the target's bytes");
  EXPECT_EQ(StatPath(dir / "missing"), PathState::kMissing);
  EXPECT_NE(fs.Open(dir / "outside", OpenMode::kReadExisting), nullptr);
}

// Below a folder's descriptor nothing outside it is reached: a link at any element, a name that
// climbs out or is empty, is refused, by the kernel's one call and by the element walk alike;
// a named pipe opens without waiting for a writer when asked so.
TEST(FileSystemTest, OpenBelowReachesNothingOutsideTheFolder) {
  TempDir dir;
  const std::filesystem::path root = dir / "root";
  std::filesystem::create_directories(root / "a" / "b");
  std::filesystem::create_directories(dir / "outside");
  Put(root / "a" / "b" / "file.txt", "inside");
  Put(dir / "outside" / "file.txt", "outside");
  ASSERT_EQ(symlink("../outside", (root / "link").c_str()), 0);
  ASSERT_EQ(symlink("../../outside/file.txt", (root / "a" / "file-link").c_str()), 0);
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
  const int folder = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);

  struct Row {
    const char* relative;
    int error;  // 0: opens
  };
  const Row rows[] = {
      {"a/b/file.txt", 0},
      {"link/file.txt", ELOOP},
      {"a/file-link", ELOOP},
      {"link", ELOOP},
      {"../outside/file.txt", EINVAL},
      {"/etc/hostname", EINVAL},
      {"a//b/file.txt", EINVAL},
      {"a/./b/file.txt", EINVAL},
      {"a/b/", EINVAL},
      {"", EINVAL},
      {"a/missing/file.txt", ENOENT},
      {"a/b/file.txt/x", ENOTDIR},
  };
  using Open = int (*)(int, const std::string&, int);
  for (const Open open_below : {&OpenBelow, &OpenBelowElementwise}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.relative) +
                   (open_below == &OpenBelow ? " (one call)" : " (element walk)"));
      errno = 0;
      const int fd = open_below(folder, row.relative, O_RDONLY);
      if (row.error != 0) {
        EXPECT_LT(fd, 0);
        EXPECT_EQ(errno, row.error);
        if (fd >= 0) close(fd);
        continue;
      }
      ASSERT_GE(fd, 0) << errno;
      char bytes[16] = {};
      EXPECT_EQ(read(fd, bytes, sizeof(bytes)), 6);
      EXPECT_EQ(std::string(bytes), "inside");
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      close(fd);
    }
    const int pipe = open_below(folder, "pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0) << errno;
    struct stat info {};
    EXPECT_EQ(fstat(pipe, &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    close(pipe);
  }
  close(folder);
}

TEST(FileSystemTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto target = dir / "state";
  ASSERT_TRUE(WriteFileAtomically(target, "first", 5));
  EXPECT_EQ(Contents(target), "first");
  ASSERT_TRUE(WriteFileAtomically(target, "2nd", 3));
  EXPECT_EQ(Contents(target), "2nd");
  ASSERT_TRUE(WriteFileAtomically(target, "", 0));
  EXPECT_EQ(Contents(target), "");

  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(WriteFileAtomically(dir / "folder", "x", 1));
  EXPECT_FALSE(WriteFileAtomically(dir / "missing/state", "x", 1));
  EXPECT_EQ(errno, ENOENT);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    static_cast<void>(entry);
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // "state" and "folder"
  EXPECT_TRUE(SyncDirectory(dir.path()));
  EXPECT_FALSE(SyncDirectory(dir / "missing"));
}

TEST(FileSystemTest, RenameNeverReplaces) {
  TempDir dir;
  Put(dir / "a", "A");
  Put(dir / "b", "B");
  EXPECT_FALSE(RenameNoReplace(dir / "a", dir / "b"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Contents(dir / "b"), "B");
  EXPECT_TRUE(RenameNoReplace(dir / "a", dir / "c"));
  EXPECT_EQ(Contents(dir / "c"), "A");
  EXPECT_EQ(StatPath(dir / "a"), PathState::kMissing);
}

TEST(FileSystemTest, ExclusiveLockHasOneHolder) {
  TempDir dir;
  Put(dir / "db", "");
  const int first = open((dir / "db").c_str(), O_RDWR);
  const int second = open((dir / "db").c_str(), O_RDWR);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(TryLockExclusive(first));
  EXPECT_FALSE(TryLockExclusive(second));
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(first);
  EXPECT_TRUE(TryLockExclusive(second));
  close(second);
}

}  // namespace
}  // namespace platform
