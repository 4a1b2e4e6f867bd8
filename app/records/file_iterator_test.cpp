// The file iterator: its stored form against bytes composed from its layout with zlib's own
// compress, round trips, the document paths of each kind, the folder walk on a real folder,
// and stored file lists that do not read back (dropped, logged, never a stop).
#include "app/records/file_iterator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/records/testing/document_bytes.h"
#include "platform/testing/temp_dir.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using strings = std::vector<std::string>;
using vaulder::test_support::log_capture;

// The stored file block for `paths`, made with zlib's compress (default level).
bytes file_block(const strings& paths) {
  // Each path goes in with a closing zero byte, the last one too, so the joined length counts one
  // extra byte per path. An empty list joins to nothing and still yields a block.
  bytes joined;
  for (const std::string& path : paths) {
    joined.insert(joined.end(), path.begin(), path.end());
    joined.push_back(0);
  }
  const size_t n = joined.size();
  // The block is sized for the worst case, not for what the stream turns out to need. (n + 99) /
  // 100 is N / 100 rounded up: 22 joined bytes give 4 + 22 + 1 + 120 = 147, and none give 4 + 0 +
  // 0 + 120 = 124.
  const size_t total = 4 + n + (n + 99) / 100 + 120;  // 4 + ceil(1.01 N) + 120
  // Zero-filled, so the bytes behind the end of the stream have a known value and whole blocks can
  // be compared byte for byte.
  bytes block(total, 0);
  // The uncompressed length N goes in front, lowest byte first.
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(n >> (8 * i));
  // compress reads size as the room available and overwrites it with the stream's length. That
  // result is not used, because the block keeps its full size whatever the stream takes.
  uLongf size = static_cast<uLongf>(total - 4);
  EXPECT_EQ(compress(block.data() + 4, &size, joined.data(), static_cast<uLong>(n)), Z_OK);
  return block;
}

// Composes the members in their stored order, without the class tag and version that callers put
// in front with header(). The sizes are a count followed by 64-bit values, the file block a byte
// length followed by its raw bytes. Changing the order or a width here changes what every byte
// comparison below expects.
bytes iterator_members(int32_t kind, bool recursive, const std::string& root, int64_t job_id,
                       const std::string& job_name, const std::string& target,
                       const std::vector<int64_t>& sizes, int32_t index, const bytes& block) {
  composer c;
  c.int32(kind).boolean(recursive).text(root).int64(job_id).text(job_name).text(target);
  c.varint(sizes.size());
  for (const int64_t size : sizes) c.int64(size);
  c.int32(index).varint(block.size()).raw(block);
  return c.get();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file,
// so its size is already right when an iterator asks for it.
void write_file(const std::filesystem::path& path, size_t size) {
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

TEST(FileIteratorTest, EmptyIteratorStoresFourPlus120ByteBlock) {
  VaulderFileIterator empty;
  const bytes block = file_block({});
  // No paths means N = 0, so only the length field and the fixed 120 bytes remain: 4 + 120 = 124.
  ASSERT_EQ(block.size(), 124u);
  const bytes expected =
      envelope(composer()
                   .header(0x10011, 3)
                   .raw(iterator_members(-1, false, "", -1, "", "", {}, -1, block))
                   .get());
  EXPECT_EQ(written(empty), expected);
  std::unique_ptr<VaulderFileIterator> back = read<VaulderFileIterator>(expected);
  ASSERT_NE(back, nullptr);
  // An empty list has to be told apart from a damaged one: both leave files empty, and only this
  // flag differs.
  EXPECT_FALSE(back->IsDamaged());
  EXPECT_EQ(back->kind, kFileIteratorEmpty);
  EXPECT_TRUE(back->files.empty());
  EXPECT_EQ(back->current_index, -1);
  EXPECT_EQ(back->backup_job_id, -1);
}

TEST(FileIteratorTest, ChosenFilesMatchComposedBytesAndReadBack) {
  platform::testing::TempDir dir;
  write_file(dir / "a.doc", 3);
  write_file(dir / ".hidden", 5);
  // The hidden file is placed second although it sorts first by name, so the comparison of files
  // below also shows that the chosen order is kept.
  const strings paths = {(dir / "a.doc").string(), (dir / ".hidden").string()};
  // The folder names are joined with a backslash into one target path, here Users\x's documents,
  // which is the form that gets stored.
  VaulderFileIterator iterator(paths, strings{"Users", "x's documents"});
  // Moved off its initial value, so that a store or read which dropped the index would show up in
  // the comparisons.
  iterator.current_index = 1;
  const bytes expected =
      envelope(composer()
                   .header(0x10011, 3)
                   .raw(iterator_members(0, false, "", -1, "", "Users\\x's documents", {3, 5}, 1,
                                         file_block(paths)))
                   .get());
  EXPECT_EQ(written(iterator), expected);
  // The kept block serves the second store unchanged.
  EXPECT_EQ(written(iterator), expected);

  std::unique_ptr<VaulderFileIterator> back = read<VaulderFileIterator>(expected);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->files, paths);
  EXPECT_EQ(back->file_sizes, (std::vector<int64_t>{3, 5}));
  EXPECT_EQ(back->current_index, 1);
  EXPECT_EQ(back->kind, kFileIteratorChosenFiles);
  EXPECT_EQ(back->target_path, "Users\\x's documents");
  // Storing the iterator that was read back must give the same bytes again, so nothing is lost or
  // reordered on the way through memory.
  EXPECT_EQ(written(*back), expected);
}

TEST(FileIteratorTest, UnreadableChosenFileIsSkippedWithLogLine) {
  log_capture log;
  platform::testing::TempDir dir;
  write_file(dir / "b.txt", 2);
  // The missing file comes first, so the readable one is listed only if the constructor carries on
  // after a failure.
  VaulderFileIterator iterator(strings{(dir / "missing.txt").string(), (dir / "b.txt").string()},
                               strings{"Docs"});
  EXPECT_EQ(iterator.files, strings{(dir / "b.txt").string()});
  EXPECT_TRUE(log_capture::wait_for(
      "VaulderFileIterator::AddFilesFromArray: Skipping file (GetFileLength64 failed: Error = "))
      << log_capture::all();
}

TEST(FileIteratorTest, FolderWalkTakesRegularFilesOnlyAndHiddenOnes) {
  platform::testing::TempDir dir;
  const std::filesystem::path root = dir / "root";
  std::filesystem::create_directories(root / "a" / "deeper");
  write_file(root / "top.txt", 1);
  write_file(root / ".hidden", 2);
  write_file(root / "a" / "b.txt", 3);
  write_file(root / "a" / "deeper" / "c.txt", 4);
  // Three entries that must not be listed: a link to a file, a link to a folder and a pipe. Were
  // the folder link followed, the deep walk would also list b.txt and c.txt below linked-folder.
  std::filesystem::create_symlink(root / "top.txt", root / "link.txt");
  std::filesystem::create_directory_symlink(root / "a", root / "linked-folder");
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);

  VaulderFileIterator flat(root.string(), false, strings{"Imports"});
  // The order in which a folder's entries arrive is not fixed, so a sorted copy is compared. The
  // dot sorts before letters, which puts .hidden first in the expected lists.
  strings flat_files = flat.files;
  std::sort(flat_files.begin(), flat_files.end());
  EXPECT_EQ(flat_files, (strings{(root / ".hidden").string(), (root / "top.txt").string()}));

  VaulderFileIterator deep(root.string(), true, strings{"Imports"});
  strings deep_files = deep.files;
  std::sort(deep_files.begin(), deep_files.end());
  EXPECT_EQ(deep_files,
            (strings{(root / ".hidden").string(), (root / "a" / "b.txt").string(),
                     (root / "a" / "deeper" / "c.txt").string(), (root / "top.txt").string()}));
  // The four regular files hold 1 + 2 + 3 + 4 = 10 bytes. An entry listed through a link would
  // raise the sum.
  EXPECT_EQ(deep.GetTotalSize(), 10);
  EXPECT_EQ(deep.GetRootDirectory(), root.string());
  // This uses deep.files and not the sorted copy, because file_sizes[i] belongs to files[i] in the
  // walk's own order.
  for (int32_t i = 0; i < deep.GetFileCount(); ++i) {
    EXPECT_EQ(deep.file_sizes[i], static_cast<int64_t>(std::filesystem::file_size(deep.files[i])));
  }
}

// Chosen files that are not regular files are left out without being opened: a pipe with no
// writer holds nothing up (the call runs on a helper so that a wait fails the test instead of
// hanging it), a device and a folder are skipped, each with its log line.
TEST(FileIteratorTest, ChosenPipesDevicesAndFoldersAreSkippedWithoutWaiting) {
  log_capture log;
  platform::testing::TempDir dir;
  write_file(dir / "kept.txt", 4);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  // The regular file stands last, so it is reached only after the pipe, the device and the folder
  // have each been passed over.
  const strings chosen = {(dir / "pipe").string(), "/dev/null", dir.path().string(),
                          (dir / "kept.txt").string()};
  std::packaged_task<strings()> listing(
      [&] { return VaulderFileIterator(chosen, strings{"Docs"}).files; });
  // The future has to be fetched before the task is moved into the thread, since the moved-from
  // task no longer has a shared state.
  std::future<strings> listed = listing.get_future();
  std::thread helper(std::move(listing));
  const bool answered = listed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!answered) {
    // A reader waiting in open(): a writer's open lets it go.
    const int writer = ::open((dir / "pipe").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  // The join comes before the assertion because a failed ASSERT returns from the test, and
  // destroying a thread that is still joinable ends the process. It also keeps chosen, which the
  // task captures by reference, alive while the helper runs.
  helper.join();
  ASSERT_TRUE(answered) << "the pipe was opened and waited for a writer";
  EXPECT_EQ(listed.get(), strings{(dir / "kept.txt").string()});
  EXPECT_TRUE(log_capture::wait_for("(GetFileLength64 failed: Error = Invalid argument (22))"))
      << log_capture::all();
}

// A walk told to stop lists nothing more; the same walk left to run lists the tree.
TEST(FileIteratorTest, AStoppedWalkEndsEarly) {
  platform::testing::TempDir dir;
  std::filesystem::create_directories(dir / "root" / "sub");
  write_file(dir / "root" / "a.txt", 1);
  write_file(dir / "root" / "sub" / "b.txt", 2);
  VaulderFileIterator stopped({}, 5, "Job", {}, "backups");
  // The flag is set before the walk begins, so not even a.txt at the top of the folder may be
  // listed. The second walk differs only in its flag, which shows that the empty result comes from
  // the stop.
  const std::atomic<bool> stop{true};
  stopped.AddFilesFromFolder((dir / "root").string(), true, stop);
  EXPECT_EQ(stopped.GetFileCount(), 0);
  const std::atomic<bool> go{false};
  VaulderFileIterator walked({}, 5, "Job", {}, "backups");
  walked.AddFilesFromFolder((dir / "root").string(), true, go);
  EXPECT_EQ(walked.GetFileCount(), 2);
}

TEST(FileIteratorTest, CompletedSizeCountsFilesBeforeTheIndex) {
  VaulderFileIterator iterator;
  iterator.files = {"/a", "/b", "/c"};
  iterator.file_sizes = {10, 20, 40};
  // The file at the index is still in progress and does not count. Index 2 gives 10 + 20 = 30, and
  // index 3, one past the last file, gives the full 70. Both -1 and 0 give 0.
  const std::pair<int32_t, int64_t> cases[] = {{-1, 0}, {0, 0}, {1, 10}, {2, 30}, {3, 70}};
  for (const auto& [index, completed] : cases) {
    iterator.current_index = index;
    EXPECT_EQ(iterator.GetCompletedSize(), completed) << index;
  }
  EXPECT_EQ(iterator.GetTotalSize(), 70);
}

// One row of the path table: the iterator's settings and a local file going in, the expected
// folder list and document name coming out.
struct path_case {
  int32_t kind;
  std::string root_or_target;  // kind 1: the root; else the target path
  std::string target;          // kind 1: the target path
  std::string local;
  std::string desktop;
  strings folders;
  std::string name;
};

TEST(FileIteratorTest, DocumentPathOfEachKind) {
  // Kind 0 puts the file straight into the target folders, and kind 1 adds the folders between the
  // root and the file. Kind 2 adds a folder named after the job, then either Desktop or My
  // Computer with the whole local path. Kind 3 strips the target path from the front of the local
  // path and uses the folders that remain.
  const path_case cases[] = {
      {0, "Users\\x's documents", "", "/home/x/a.doc", "", {"Users", "x's documents"}, "a.doc"},
      {1,
       "/root",
       "Users\\x's documents",
       "/root/a/b.txt",
       "",
       {"Users", "x's documents", "a"},
       "b.txt"},
      {1, "/root", "Imports", "/root/c.txt", "", {"Imports"}, "c.txt"},
      {2,
       "Users\\x's backups",
       "",
       "/home/x/Desktop/notes/n.txt",
       "/home/x/Desktop",
       {"Users", "x's backups", "Backup Job - nightly [42]", "Desktop", "notes"},
       "n.txt"},
      {2,
       "Users\\x's backups",
       "",
       "/srv/data/a.doc",
       "/home/x/Desktop",
       {"Users", "x's backups", "Backup Job - nightly [42]", "My Computer", "srv", "data"},
       "a.doc"},
      // Without a known desktop a desktop file is an ordinary path.
      {2,
       "B",
       "",
       "/home/x/Desktop/n.txt",
       "",
       {"B", "Backup Job - nightly [42]", "My Computer", "home", "x", "Desktop"},
       "n.txt"},
      {3,
       "/data/work",
       "",
       "/data/work/Users/x's documents/a.doc",
       "",
       {"Users", "x's documents"},
       "a.doc"},
      // A '\' in a local name stays in the name.
      {0, "Docs", "", "/tmp/a\\b.txt", "", {"Docs"}, "a\\b.txt"},
  };
  for (const path_case& c : cases) {
    VaulderFileIterator iterator;
    iterator.kind = c.kind;
    // Only kind 1 needs both a root and a target; the other kinds take the first text of the row
    // as their target path.
    if (c.kind == 1) {
      iterator.root_directory = c.root_or_target;
      iterator.target_path = c.target;
    } else {
      iterator.target_path = c.root_or_target;
    }
    // The job's id and name are set for every row, yet only kind 2 may show them, as in "Backup
    // Job - nightly [42]".
    iterator.backup_job_id = 42;
    iterator.backup_job_name = "nightly";
    iterator.files = {c.local};
    iterator.file_sizes = {1};
    strings folders;
    std::string name;
    iterator.GetFileVaulderPath(0, folders, name, c.desktop);
    EXPECT_EQ(folders, c.folders) << c.local;
    EXPECT_EQ(name, c.name) << c.local;
  }
}

TEST(FileIteratorDeathTest, PathsThatBreakTheKindsRuleStop) {
  VaulderFileIterator outside;
  outside.kind = kFileIteratorFolderTree;
  outside.root_directory = "/root";
  outside.target_path = "T";
  // The path starts with the characters "/root" but does not lie below that folder, so a plain
  // prefix comparison would wrongly accept it.
  outside.files = {"/rooted/a.txt"};
  outside.file_sizes = {1};
  strings folders;
  std::string name;
  EXPECT_VAULDER_FATAL(outside.GetFileVaulderPath(0, folders, name), "GetFileVaulderPath");
  VaulderFileIterator no_folder;
  no_folder.kind = kFileIteratorBelowFolder;
  no_folder.target_path = "/work";
  // With "/work" stripped, the file name is left without any folder, and a document needs at least
  // one.
  no_folder.files = {"/work/a.doc"};
  no_folder.file_sizes = {1};
  EXPECT_VAULDER_FATAL(no_folder.GetFileVaulderPath(0, folders, name), "invalid path");
  EXPECT_VAULDER_FATAL(no_folder.GetRootDirectory(), "GetRootDirectory");
  // One file is listed, but current_index still has its initial -1, so there is no current file to
  // name.
  EXPECT_VAULDER_FATAL(no_folder.GetCurrentFileLocalPath(), "GetCurrentFileLocalPath");
}

// Stored blocks that do not read back: the iterator is read but marked damaged, logged.
TEST(FileIteratorTest, DamagedFileBlocksMarkTheIteratorDamaged) {
  const strings paths = {"/a/one.txt", "/a/two.txt"};
  bytes good = file_block(paths);
  bytes too_long_n = good;
  // Together the four bytes read as 0x7FFFFFFF, lowest byte first.
  too_long_n[0] = 0xFF;  // N far beyond what the array holds
  too_long_n[1] = 0xFF;
  too_long_n[2] = 0xFF;
  too_long_n[3] = 0x7F;
  // One more path byte than the stream holds, the array sized for it.
  bytes other_size = file_block(paths);
  // Each path has 10 characters and a closing zero, so the two make 22 bytes. Claiming 23 needs an
  // array of 4 + 23 + 2 / 2 + 120 = 148 bytes instead of 147, which keeps the size rule satisfied
  // and leaves the short stream as the only fault.
  const uint32_t n = 22;
  other_size.resize(4 + n + 1 + (n + 1 + 99) / 100 + 120, 0);
  other_size[0] = static_cast<uint8_t>(n + 1);
  bytes bad_stream = good;
  // Offset 6 lies behind the 4 length bytes and zlib's 2 header bytes, so the header stays intact
  // and the damage is in the compressed data.
  bad_stream[6] ^= 0xFF;
  const struct {
    const char* name;
    bytes block;
    std::vector<int64_t> sizes;
  } cases[] = {
      {"N beyond the array", too_long_n, {1, 2}},
      {"stream shorter than N", other_size, {1, 2}},
      {"damaged stream", bad_stream, {1, 2}},
      {"file and size counts", good, {1}},
      {"no length", bytes{}, {}},
  };
  for (const auto& c : cases) {
    log_capture log;
    const bytes stored =
        envelope(composer()
                     .header(0x10011, 3)
                     .raw(iterator_members(0, false, "", -1, "", "T", c.sizes, 0, c.block))
                     .get());
    std::unique_ptr<VaulderFileIterator> back = read<VaulderFileIterator>(stored);
    ASSERT_NE(back, nullptr) << c.name;
    EXPECT_TRUE(back->IsDamaged()) << c.name;
    // The list must be empty even where the block itself unpacks well, as in the case with two
    // paths and only one size.
    EXPECT_TRUE(back->files.empty()) << c.name;
    EXPECT_TRUE(log_capture::wait_for("VaulderFileIterator::bufferize: damaged file list"))
        << c.name;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
