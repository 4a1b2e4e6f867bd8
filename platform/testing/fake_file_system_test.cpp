/*
 * Checks an in-memory file system that can simulate power loss and injected faults, then holds it
 * to the same behaviour as the Linux one. The first two tests drive the fake directly, comparing
 * its current contents with the image that would survive a crash. The shared contract function
 * takes any implementation and an existing directory, and runs one long sequence in which later
 * steps rely on the files left by earlier ones.
 */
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
  // At this point the synced entry is still the old name, so a crash would bring back "/d/a"
  // although the live tree has "/d/b".
  ASSERT_TRUE(fs.Rename("/d/a", "/d/b"));
  EXPECT_EQ(fs.DurableImage().files.count("/d/a"), 1u);  // the rename is not durable yet
  ASSERT_TRUE(fs.SyncDirectory("/d"));
  EXPECT_EQ(fs.DurableImage().files.count("/d/a"), 0u);
  EXPECT_EQ(fs.DurableImage().files.count("/d/b"), 1u);
}

TEST(FakeFileSystemTest, FaultsHitTheChosenOperationOnly) {
  FakeFileSystem fs;
  ASSERT_TRUE(fs.CreateDirectory("/d"));
  // Write and sync faults each count their own kind of call, while the power cut counts both
  // together. The second write is therefore operation 3 and the second sync is operation 4.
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
  // Operation 2 made the bytes durable, but "/d" was never synced, so the image has no entry
  // leading to them.
  EXPECT_EQ(fs.PowerCutImage()->files.count("/d/a"), 0u);

  FakeFileSystem small;
  small.SetCapacity(4);
  auto full = small.Open("/f", OpenMode::kCreateNew);
  EXPECT_TRUE(full->WriteAt(0, "abcd", 4));
  EXPECT_FALSE(full->WriteAt(4, "e", 1));
  EXPECT_EQ(errno, ENOSPC);
  // A reservation counts against the capacity just as written bytes do: 5 bytes do not fit in 4.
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
  // The lock belongs to the open handle, not to the process, so closing the first handle lets the
  // second one take it.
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
  // Reserving space past the end must leave the reported size at 11.
  EXPECT_TRUE(second->Reserve(11, 4096));
  ASSERT_TRUE(second->GetSize(&size));
  EXPECT_EQ(size, 11u);
  char buffer[20];
  size_t got = 0;
  // Asking for 20 bytes at offset 8 of an 11-byte file yields bytes 8 to 10, and a short read at
  // the end still counts as success.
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
  // Listing order is not part of the contract, so sorting puts "f" before "sub".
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
