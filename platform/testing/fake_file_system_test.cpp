#include "platform/testing/fake_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "platform/testing/temp_dir.h"

namespace platform::testing {
namespace {

using bytes = std::vector<uint8_t>;

TEST(FakeFileSystemTest, APowerCutKeepsOnlySyncedBytesUnderSyncedEntries) {
  FakeFileSystem fs;
  ASSERT_TRUE(fs.CreateDirectory("/d"));
  auto file = fs.Open("/d/a", OpenMode::kCreateNew);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->WriteAt(0, "abc", 3));
  ASSERT_TRUE(file->Sync());
  EXPECT_EQ(fs.DurableImage().files.count("/d/a"), 0u);  // entry not yet durable
  ASSERT_TRUE(fs.SyncDirectory("/d"));
  ASSERT_TRUE(file->WriteAt(3, "def", 3));
  EXPECT_EQ(fs.DurableImage().files.at("/d/a"), (bytes{'a', 'b', 'c'}));
  EXPECT_EQ(fs.CurrentImage().files.at("/d/a"), (bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
  ASSERT_TRUE(fs.Rename("/d/a", "/d/b"));
  EXPECT_EQ(fs.DurableImage().files.count("/d/a"), 1u);  // the rename is not durable yet
  ASSERT_TRUE(fs.SyncDirectory("/d"));
  EXPECT_EQ(fs.DurableImage().files.count("/d/a"), 0u);
  EXPECT_EQ(fs.DurableImage().files.count("/d/b"), 1u);
}

// A sync copies only what changed since the last one: after any mix of writes (inside, past
// the end, leaving a gap), truncations (shrinking, growing, shrinking then growing again) and
// partly failed writes, the durable bytes are the file's bytes at the last sync, as a plain
// copy of the whole file at each sync gives them.
TEST(FakeFileSystemTest, EverySyncMakesTheWholeFileDurable) {
  FakeFileSystem fs;
  ASSERT_TRUE(fs.CreateDirectory("/d"));
  auto file = fs.Open("/d/a", OpenMode::kCreateNew);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(fs.SyncDirectory("/d"));
  bytes current;  // the file as a model: what reads see
  bytes synced;   // the model's bytes at its last sync
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    const uint32_t kind = next(10);
    if (kind < 5) {
      const uint64_t offset = next(static_cast<uint32_t>(current.size()) + 40);
      bytes data(1 + next(30));
      for (uint8_t& b : data) b = static_cast<uint8_t>(1 + next(255));
      ASSERT_TRUE(file->WriteAt(offset, data.data(), data.size()));
      if (offset + data.size() > current.size()) current.resize(offset + data.size());
      std::copy(data.begin(), data.end(), current.begin() + static_cast<ptrdiff_t>(offset));
    } else if (kind < 7) {
      const uint64_t size = next(static_cast<uint32_t>(current.size()) + 20);
      ASSERT_TRUE(file->Truncate(size));
      current.resize(size);
    } else if (kind == 7) {
      // The write stores its first three bytes, then fails.
      fs.FailWrite(fs.writes() + 1, 3, EIO);
      const uint64_t offset = next(static_cast<uint32_t>(current.size()) + 10);
      const uint8_t data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
      EXPECT_FALSE(file->WriteAt(offset, data, sizeof data));
      if (offset + 3 > current.size()) current.resize(offset + 3);
      std::copy(data, data + 3, current.begin() + static_cast<ptrdiff_t>(offset));
    } else {
      ASSERT_TRUE(file->Sync());
      synced = current;
    }
    ASSERT_EQ(fs.CurrentImage().files.at("/d/a"), current);
    ASSERT_EQ(fs.DurableImage().files.at("/d/a"), synced);
  }
}

TEST(FakeFileSystemTest, FaultsHitTheChosenOperationOnly) {
  FakeFileSystem fs;
  ASSERT_TRUE(fs.CreateDirectory("/d"));
  fs.FailWrite(2, 1, EIO);
  fs.FailSync(2);
  fs.CutPowerAt(3);
  auto file = fs.Open("/d/a", OpenMode::kCreateNew);
  ASSERT_TRUE(file->WriteAt(0, "ab", 2));   // operation 1
  ASSERT_TRUE(file->Sync());                // operation 2
  EXPECT_FALSE(file->WriteAt(2, "cd", 2));  // operation 3: keeps one byte
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(file->Sync());  // operation 4
  EXPECT_EQ(fs.Contents("/d/a"), (bytes{'a', 'b', 'c'}));
  ASSERT_TRUE(fs.PowerCutImage().has_value());
  EXPECT_EQ(fs.PowerCutImage()->files.count("/d/a"), 0u);

  FakeFileSystem small;
  small.SetCapacity(4);
  auto full = small.Open("/f", OpenMode::kCreateNew);
  EXPECT_TRUE(full->WriteAt(0, "abcd", 4));
  EXPECT_FALSE(full->WriteAt(4, "e", 1));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(full->Reserve(0, 5));
  EXPECT_EQ(errno, ENOSPC);
}

// The same contract on the Linux file system and on the fake.
void ExpectCommonContract(FileSystem& fs, const std::filesystem::path& dir) {
  auto first = fs.Open(dir / "f", OpenMode::kOpenOrCreate);
  auto second = fs.Open(dir / "f", OpenMode::kReadWriteExisting);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->TryLockExclusive());
  EXPECT_FALSE(second->TryLockExclusive());
  EXPECT_EQ(errno, EWOULDBLOCK);
  first.reset();
  EXPECT_TRUE(second->TryLockExclusive());
  EXPECT_EQ(fs.Open(dir / "f", OpenMode::kCreateNew), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(fs.Open(dir / "missing", OpenMode::kReadExisting), nullptr);
  EXPECT_EQ(errno, ENOENT);

  ASSERT_TRUE(second->WriteAt(10, "x", 1));
  uint64_t size = 0;
  ASSERT_TRUE(second->GetSize(&size));
  EXPECT_EQ(size, 11u);
  EXPECT_TRUE(second->Reserve(11, 4096));
  ASSERT_TRUE(second->GetSize(&size));
  EXPECT_EQ(size, 11u);
  char buffer[20];
  size_t got = 0;
  ASSERT_TRUE(second->ReadAt(8, buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 3u);
  ASSERT_TRUE(second->Truncate(2));

  ASSERT_TRUE(fs.CreateDirectory(dir / "sub"));
  EXPECT_FALSE(fs.CreateDirectory(dir / "sub"));
  EXPECT_EQ(errno, EEXIST);
  auto g = fs.Open(dir / "g", OpenMode::kCreateNew);
  EXPECT_FALSE(fs.RenameNoReplace(dir / "g", dir / "f"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(fs.Rename(dir / "g", dir / "f"));
  EXPECT_TRUE(fs.SyncDirectory(dir));
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(fs.ListDirectory(dir, &entries));
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "f");
  EXPECT_EQ(entries[0].kind, EntryKind::kFile);
  EXPECT_EQ(entries[1].kind, EntryKind::kDirectory);
  EXPECT_FALSE(fs.RemoveDirectory(dir));
  EXPECT_TRUE(fs.DeleteFile(dir / "f"));
  EXPECT_FALSE(fs.DeleteFile(dir / "f"));
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileSystemContractTest, LinuxAndFakeAgree) {
  TempDir dir;
  ExpectCommonContract(GetLinuxFileSystem(), dir.path());
  FakeFileSystem fake;
  ASSERT_TRUE(fake.CreateDirectory("/t"));
  ExpectCommonContract(fake, "/t");
}

}  // namespace
}  // namespace platform::testing
